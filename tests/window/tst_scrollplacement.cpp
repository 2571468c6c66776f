// Where a scroll puts its target: at the top or the centre of the part of the viewport below a
// floating bar, within the scroll range, and a hit that must stay in sight under its heading.

#include "ScrollPlacement.h"

#include <QTest>

using namespace Quillmox;

Q_DECLARE_METATYPE(ScrollRequest)

class ScrollPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
};

void ScrollPlacementTest::placement_data()
{
    QTest::addColumn<ScrollRequest>("request");
    QTest::addColumn<qreal>("obscuredTop");
    QTest::addColumn<int>("expected");

    // A viewport 600 high, a scroll range of 0 to 5000.
    const QRectF line(50, 2000, 300, 20);
    const auto top = [](const QRectF &rect) {
        return ScrollRequest { rect, ScrollAlignment::Top, std::nullopt };
    };
    const auto centre = [](const QRectF &rect) {
        return ScrollRequest { rect, ScrollAlignment::Center, std::nullopt };
    };
    QTest::newRow("top") << top(line) << qreal(0) << 2000;
    QTest::newRow("top below a bar") << top(line) << qreal(70) << 1930;
    QTest::newRow("centre") << centre(line) << qreal(0) << 2010 - 300;
    // The centre of the 530 points below the bar: 70 + 265.
    QTest::newRow("centre below a bar") << centre(line) << qreal(70) << 2010 - 335;
    QTest::newRow("taller than the visible area: its top at the top")
        << centre(QRectF(0, 2000, 300, 900)) << qreal(70) << 1930;
    QTest::newRow("clamped at the start") << centre(QRectF(0, 40, 300, 20)) << qreal(70) << 0;
    QTest::newRow("clamped at the end") << top(QRectF(0, 5500, 300, 20)) << qreal(0) << 5000;

    // A heading at the top below the bar, its hit 200 below it: both in sight, the heading wins.
    QTest::newRow("heading at the top, hit in sight")
        << ScrollRequest { QRectF(0, 2000, 1, 1), ScrollAlignment::Top, QRectF(50, 2200, 100, 20) }
        << qreal(70) << 1930;
    // The hit 2000 below its heading: it is centred instead.
    QTest::newRow("hit far below its heading is centred")
        << ScrollRequest { QRectF(0, 2000, 1, 1), ScrollAlignment::Top, QRectF(50, 4000, 100, 20) }
        << qreal(70) << 4010 - 335;
    // A hit that the bar would cover (right at the heading, the heading under the bar's edge)
    // does not count as in sight.
    QTest::newRow("hit just below the visible bottom is centred")
        << ScrollRequest { QRectF(0, 2000, 1, 1), ScrollAlignment::Top, QRectF(50, 2525, 100, 20) }
        << qreal(70) << 2535 - 335;
}

void ScrollPlacementTest::placement()
{
    QFETCH(ScrollRequest, request);
    QFETCH(qreal, obscuredTop);
    QFETCH(int, expected);
    const int value = scrollValueFor(request, 600, obscuredTop, 0, 5000);
    QCOMPARE(value, expected);
    if (request.mustShow)
        QVERIFY(isInVisibleArea(*request.mustShow, value, 600, obscuredTop));
}

QTEST_APPLESS_MAIN(ScrollPlacementTest)
#include "tst_scrollplacement.moc"
