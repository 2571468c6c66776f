// The reading column's numbers: margins, width and table limit for a window width, and the space
// above each section.

#include "LayoutMetrics.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Quillmox;

// Registers the section type with the meta-type system, so that a QVector of sections can serve as
// a data column in sectionSpacing_data.
Q_DECLARE_METATYPE(Quillmox::MarkdownSection)

namespace {

// Uses a relative tolerance of 1e-9 of the expected value, with an absolute floor of 1e-9 for
// values under 1. For an expected 820, a difference up to 8.2e-7 passes, which absorbs rounding in
// products such as 0.88 × 699.
bool near(qreal a, qreal b)
{
    return std::fabs(a - b) < 1e-9 * std::max<qreal>(1, std::fabs(b));
}

// Sets only the id and the body flag; every other field keeps its default, which is all
// sectionTopSpacing is tested on here.
MarkdownSection section(qint64 id, bool hasBodyContent)
{
    MarkdownSection s;
    s.id = id;
    s.hasBodyContent = hasBodyContent;
    return s;
}

} // namespace

class LayoutMetricsTest : public QObject {
    Q_OBJECT

private slots:
    void metrics_data();
    void metrics();
    void breakpoints_data();
    void breakpoints();
    void oddWidthsGiveFiniteNumbers();
    void contentWidth();
    void sectionSpacing_data();
    void sectionSpacing();
};

// The rows follow these figures. The side margin is 6% of the width until it stops at 72 at 1200
// wide. The column is 88% of the width until 820, then 72% of the width less both margins (1400:
// 0.72 × 1256 = 904.32) until 1120. The top margin is 24 below 700 and 36 from 700 on.
void LayoutMetricsTest::metrics_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("horizontalPadding");
    QTest::addColumn<qreal>("readableWidth");
    QTest::addColumn<qreal>("verticalPadding");
    QTest::addColumn<qreal>("tableRelativeWidth");

    // At 640 the column over 560 is 563.2 / 560, about 1.006, which lies under the 1.15 floor, so
    // 1.15 is expected.
    QTest::newRow("640: narrowest window") << 640.0 << 38.4 << 563.2 << 24.0 << 1.15;
    QTest::newRow("699: still the small top margin") << 699.0 << 41.94 << 615.12 << 24.0 << 1.15;
    QTest::newRow("700: the large top margin") << 700.0 << 42.0 << 616.0 << 36.0 << 1.15;
    // Here the table limit is the column over 560, 704 / 560; it climbs this way until it reaches
    // 1 / 0.72 near 884 wide.
    QTest::newRow("800: table limit grows") << 800.0 << 48.0 << 704.0 << 36.0 << 704.0 / 560.0;
    QTest::newRow("900: default window") << 900.0 << 54.0 << 792.0 << 36.0 << 792.0 / 570.24;
    QTest::newRow("1000: column held at 820") << 1000.0 << 60.0 << 820.0 << 36.0 << 1 / 0.72;
    QTest::newRow("1200: side margin reaches 72") << 1200.0 << 72.0 << 820.0 << 36.0 << 1 / 0.72;
    QTest::newRow("1400: column grows again") << 1400.0 << 72.0 << 904.32 << 36.0 << 1 / 0.72;
    QTest::newRow("1600") << 1600.0 << 72.0 << 1048.32 << 36.0 << 1 / 0.72;
    // Past a 1120 column, the limit is the width less both 72 margins over the column: (1800 −
    // 144) / 1120.
    QTest::newRow("1800: column at its widest")
        << 1800.0 << 72.0 << 1120.0 << 36.0 << 1656.0 / 1120.0;
    QTest::newRow("2560") << 2560.0 << 72.0 << 1120.0 << 36.0 << 2416.0 / 1120.0;
    // (3200 − 144) / 1120 would exceed 2.4, so the cap is expected.
    QTest::newRow("3200: table limit at its largest") << 3200.0 << 72.0 << 1120.0 << 36.0 << 2.4;
}

void LayoutMetricsTest::metrics()
{
    QFETCH(qreal, width);
    QFETCH(qreal, horizontalPadding);
    QFETCH(qreal, readableWidth);
    QFETCH(qreal, verticalPadding);
    QFETCH(qreal, tableRelativeWidth);
    const LayoutMetrics m = computeLayoutMetrics(width);
    // On failure, the message prints the value actually computed.
    QVERIFY2(near(m.horizontalPadding, horizontalPadding),
        qPrintable(QString::number(m.horizontalPadding)));
    QVERIFY2(near(m.readableWidth, readableWidth), qPrintable(QString::number(m.readableWidth)));
    // Compared exactly, since the expected top margins are the whole steps 24 and 36.
    QCOMPARE(m.verticalPadding, verticalPadding);
    // Seventeen significant digits in the message, so that a near miss of a ratio such as 1 / 0.72
    // is visible.
    QVERIFY2(near(m.tableRelativeWidth, tableRelativeWidth),
        qPrintable(QString::number(m.tableRelativeWidth, 'g', 17)));
}

void LayoutMetricsTest::breakpoints_data()
{
    // Where the piecewise rules meet: just below and above each corner the value changes course.
    QTest::addColumn<qreal>("width");
    QTest::addColumn<qreal>("readableWidth");
    QTest::addColumn<qreal>("tableRelativeWidth");

    // 820 / 0.88 is about 931.82, the width at which 88% of the view first equals 820.
    const qreal w820 = 820 / 0.88; // the usable width reaches 820
    QTest::newRow("column reaches 820") << w820 << 820.0 << 820 / 590.4;
    // 0.72 × (1282.89 − 144) is about 820.0, where the column starts its second growth.
    QTest::newRow("column leaves 820") << 1282.89 << 820.0 << 1 / 0.72;
    // 731.82 × 0.88 is about 644, and 644 / 560 = 1.15, the point where the limit first rises
    // above its floor.
    QTest::newRow("table limit leaves 1.15") << 731.82 << 731.82 * 0.88 << 1.15;
    // The expression reduces to 1 / 0.72; 883.84 × 0.88 × 0.72 is about 560, so the column over
    // 560 meets the 1 / 0.72 ceiling here.
    QTest::newRow("table limit reaches 1/0.72")
        << 883.84 << 883.84 * 0.88 << 883.84 * 0.88 / (0.72 * 883.84 * 0.88);
    // 0.72 × (1699.56 − 144) is about 1120, the widest column.
    QTest::newRow("column reaches 1120") << 1699.56 << 1120.0 << 1 / 0.72;
    // (2832 − 144) / 1120 = 2.4, where the table limit stops growing.
    QTest::newRow("table limit reaches 2.4") << 2832.0 << 1120.0 << 2.4;
}

void LayoutMetricsTest::breakpoints()
{
    QFETCH(qreal, width);
    QFETCH(qreal, readableWidth);
    QFETCH(qreal, tableRelativeWidth);
    const LayoutMetrics m = computeLayoutMetrics(width);
    // The tolerances are loose because the breakpoint widths are rounded to two decimals.
    QVERIFY2(std::fabs(m.readableWidth - readableWidth) < 0.01,
        qPrintable(QString::number(m.readableWidth)));
    QVERIFY2(std::fabs(m.tableRelativeWidth - tableRelativeWidth) < 0.001,
        qPrintable(QString::number(m.tableRelativeWidth)));
}

void LayoutMetricsTest::oddWidthsGiveFiniteNumbers()
{
    // Zero, negative, NaN and infinite widths must still give usable metrics.
    for (const qreal width : { 0.0, -100.0, std::numeric_limits<qreal>::quiet_NaN(),
             std::numeric_limits<qreal>::infinity() }) {
        const LayoutMetrics m = computeLayoutMetrics(width);
        QVERIFY(std::isfinite(m.horizontalPadding));
        QVERIFY(std::isfinite(m.readableWidth));
        QVERIFY(std::isfinite(m.tableRelativeWidth));
        // Whatever the input, the column stays within 560–1120 and the table limit within
        // 1.15–2.4.
        QVERIFY(m.readableWidth >= 560 && m.readableWidth <= 1120);
        QVERIFY(m.tableRelativeWidth >= 1.15 && m.tableRelativeWidth <= 2.4);
    }
}

void LayoutMetricsTest::contentWidth()
{
    // The column never pushes into the margins, however narrow the view.
    QCOMPARE(columnContentWidth(computeLayoutMetrics(900), 900), 792.0);
    QCOMPARE(columnContentWidth(computeLayoutMetrics(1600), 1600), 1048.32);
    const LayoutMetrics narrow = computeLayoutMetrics(500);
    // At 500 the view less its margins is narrower than the 560 floor of readableWidth, so the
    // content width expected is the view less both margins.
    QCOMPARE(columnContentWidth(narrow, 500), 500 - 2 * narrow.horizontalPadding);
    // A 10-wide view expects exactly 0, not a negative width.
    QCOMPARE(columnContentWidth(computeLayoutMetrics(10), 10), 0.0);
}

void LayoutMetricsTest::sectionSpacing_data()
{
    QTest::addColumn<QVector<MarkdownSection>>("sections");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<qreal>("spacing");

    // Sections 0, 2 and 3 have body text; section 1 is heading only.
    const QVector<MarkdownSection> sections { section(0, true), section(1, false), section(2, true),
        section(3, true) };
    // The first section gets no space above it.
    QTest::newRow("first section") << sections << qint64(0) << 0.0;
    QTest::newRow("after a section with text") << sections << qint64(1) << 52.0;
    // Section 2 follows the heading-only section 1, so it expects 28 rather than 52.
    QTest::newRow("after a heading-only section") << sections << qint64(2) << 28.0;
    QTest::newRow("after text again") << sections << qint64(3) << 52.0;
    // An id that matches no section yields 0, as does an empty list.
    QTest::newRow("unknown id") << sections << qint64(9) << 0.0;
    QTest::newRow("no sections") << QVector<MarkdownSection>() << qint64(0) << 0.0;
    const QVector<MarkdownSection> repeated { section(0, false), section(1, true),
        section(1, true) };
    // The first section with id 1 is at index 1, after section 0, which has no body text, so 28 is
    // expected. The duplicate at index 2 follows text and would give 52.
    QTest::newRow("repeated id: its first section counts") << repeated << qint64(1) << 28.0;
}

void LayoutMetricsTest::sectionSpacing()
{
    QFETCH(QVector<MarkdownSection>, sections);
    QFETCH(qint64, id);
    QFETCH(qreal, spacing);
    QCOMPARE(sectionTopSpacing(sections, id), spacing);
}

QTEST_GUILESS_MAIN(LayoutMetricsTest)
#include "tst_layoutmetrics.moc"
