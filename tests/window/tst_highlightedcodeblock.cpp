// A code block while find is active: its height from its lines alone, its marks, its font
// following the zoom factor, and sideways scrolling of long lines.

#include "FoldedText.h"
#include "HighlightedCodeBlock.h"
#include "SearchHighlighting.h"
#include "WindowTestSupport.h"

#include <QFontInfo>
#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace Quillmox;

class HighlightedCodeBlockTest : public QObject {
    Q_OBJECT

private slots:
    void heightFromLinesAlone_data();
    void heightFromLinesAlone();
    void backgroundByColourScheme();
    void marksHits_data();
    void marksHits();
    void marksLeaveNeighbouringGlyphsWhole();
    void partOfTheBlockPaintsAsTheWhole();
    void fontFollowsZoom();
    void longLinesScrollSideways();

private:
    Test::IsolatedSettings m_settings;
};

void HighlightedCodeBlockTest::heightFromLinesAlone_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("lines");
    // Empty content still takes one line's height.
    QTest::newRow("empty content is one empty line") << QString() << 1;
    QTest::newRow("one line") << QStringLiteral("int a;") << 1;
    QTest::newRow("three lines") << QStringLiteral("a\nb\nc") << 3;
    // A trailing newline starts an empty last line, which counts: "a\n" is two lines.
    QTest::newRow("an empty last line counts") << QStringLiteral("a\n") << 2;
    // Long lines do not wrap, so 500 characters stay one line; the block scrolls sideways instead.
    QTest::newRow("one very long line") << QString(500, QLatin1Char('x')) << 1;
}

void HighlightedCodeBlockTest::heightFromLinesAlone()
{
    QFETCH(QString, content);
    QFETCH(int, lines);
    HighlightedCodeBlock block(content, QString(), std::nullopt);
    const QFont font = block.codeFont();
    // Each line takes its font's line spacing rounded up, plus 16 above and below: a spacing of
    // 15.4 becomes 16, so three lines give 3 × 16 + 32 = 80.
    const int expected
        = int(std::ceil(lines * std::ceil(QFontMetricsF(font).lineSpacing()) + 2 * 16));
    // The same height at widths 120 and 2000 shows that width never enters it, and the static
    // heightFor gives the same value from the content and font alone.
    QCOMPARE(block.heightForWidth(120), expected);
    QCOMPARE(block.heightForWidth(2000), expected);
    QCOMPARE(HighlightedCodeBlock::heightFor(content, font), expected);
}

void HighlightedCodeBlockTest::backgroundByColourScheme()
{
    QCOMPARE(HighlightedCodeBlock::backgroundColor(ColorScheme::Dark), QColor(37, 38, 42));
    QCOMPARE(HighlightedCodeBlock::backgroundColor(ColorScheme::Light), QColor(247, 247, 249));
    QCOMPARE(HighlightedCodeBlock::cornerRadius, 6.0);
    QCOMPARE(HighlightedCodeBlock::inset, 16.0);
}

void HighlightedCodeBlockTest::marksHits_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("current");
    QTest::addColumn<QVector<bool>>("currentHits"); // per hit: drawn as the current one

    // Markup characters in code are text like any other.
    QTest::newRow("current is hit 1")
        << QStringLiteral("**") << 1 << QVector<bool> { false, true, false, false };
    // -2 stands for no current index at all: marksHits passes std::nullopt for it.
    QTest::newRow("no current hit here")
        << QStringLiteral("**") << -2 << QVector<bool> { false, false, false, false };
    // Hits run 0 to 3, so index 4 marks every hit in the plain colour.
    QTest::newRow("current past the last hit")
        << QStringLiteral("**") << 4 << QVector<bool> { false, false, false, false };
    // Folding makes "CAFE" match the one "café", and that hit is current.
    QTest::newRow("case and accents fold") << QStringLiteral("CAFE") << 0 << QVector<bool> { true };
    QTest::newRow("empty query marks nothing") << QString() << 0 << QVector<bool> {};
}

void HighlightedCodeBlockTest::marksHits()
{
    QFETCH(QString, query);
    QFETCH(int, current);
    QFETCH(QVector<bool>, currentHits);
    const QString content = QStringLiteral("**a** and\n**b** café");
    HighlightedCodeBlock block(
        content, query, current == -2 ? std::nullopt : std::optional<qint64>(current));
    const AttributedText text = block.highlightedCode();
    QCOMPARE(text.text(), content);
    // findMatches yields the expected hits, and equal sizes tie the table's flags to them one by
    // one.
    const QVector<TextMatch> hits = findMatches(query, content);
    QCOMPARE(hits.size(), currentHits.size());
    for (int i = 0; i < hits.size(); ++i) {
        for (int position = hits[i].start; position < hits[i].end; ++position) {
            const AttributedText::Run run = text.runAt(position);
            QCOMPARE(run.background,
                currentHits[i] ? currentMatchHighlightColor() : matchHighlightColor());
            QVERIFY(!run.foreground.isValid()); // backgrounds only: no inline code here
        }
    }
    // Marked characters add up to the hit lengths, so no background spills beyond a hit.
    int marked = 0;
    for (const AttributedText::Run &run : text.runs())
        marked += run.background.isValid() ? run.length : 0;
    int hitLength = 0;
    for (const TextMatch &hit : hits)
        hitLength += hit.end - hit.start;
    QCOMPARE(marked, hitLength);
}

// The text beside a mark is drawn as it is without marks: an underscore reaches into a line's
// last row of pixels, which clipping the text around the marks to whole pixels once cut away.
void HighlightedCodeBlockTest::marksLeaveNeighbouringGlyphsWhole()
{
    const QString line = QStringLiteral("ab_cd_ef");
    QStringList lines;
    for (int i = 0; i < 9; ++i)
        lines.append(line);
    const QString content = lines.join(QLatin1Char('\n'));
    // At zoom factors whose line heights fall between whole pixels.
    for (const qreal scale : { 1.0, 1.1, 1.25, 1.3, 1.5, 1.75 }) {
        StyleEnvironment zoomed;
        zoomed.fontScale = scale;
        // "ab" hits the start of each line with hit 0 current; "zz" hits nothing, giving the
        // unmarked rendering to compare against.
        HighlightedCodeBlock marked(content, QStringLiteral("ab"), 0);
        HighlightedCodeBlock plain(content, QStringLiteral("zz"), std::nullopt);
        QImage images[2];
        HighlightedCodeBlock *blocks[2] = { &marked, &plain };
        for (int i = 0; i < 2; ++i) {
            blocks[i]->setEnvironment(zoomed);
            blocks[i]->resize(300, blocks[i]->heightForWidth(300));
            images[i] = blocks[i]->grab().toImage();
        }
        for (int row = 0; row < lines.size(); ++row) {
            // Each line is eight characters plus a newline, so row 2 starts at 18.
            const int start = row * (line.size() + 1);
            // The rect covers "_cd_ef" after the mark, one pixel in from its left edge and one
            // pixel past its top and bottom, clipped to the image.
            const QRect beside = marked.rangeRect(start + 2, start + line.size())
                                     .toAlignedRect()
                                     .adjusted(1, -1, 0, 1)
                                     .intersected(images[0].rect());
            QVERIFY(!beside.isEmpty());
            // The pixels beside the mark must match the unmarked block's exactly, the underscores'
            // bottom row included.
            QVERIFY2(images[0].copy(beside) == images[1].copy(beside),
                qPrintable(QStringLiteral("zoom %1, line %2").arg(scale).arg(row)));
        }
    }
}

// A repaint of a strip (what a scroll uncovers) draws the lines that reach into it whole within
// the strip, as a repaint of the whole block does.
void HighlightedCodeBlockTest::partOfTheBlockPaintsAsTheWhole()
{
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines.append(QStringLiteral("line %1 of the block, with text to draw").arg(i));
    HighlightedCodeBlock block(lines.join(QLatin1Char('\n')), QStringLiteral("text"), 0);
    block.resize(400, block.heightForWidth(400));
    const QImage whole = block.grab().toImage();
    // Nine-pixel strips every seven pixels overlap by two, so every pixel row up to the last full
    // strip is covered; with height 200 the tops run 0, 7, … 189.
    for (int top = 0; top + 9 <= block.height(); top += 7) {
        const QRect strip(0, top, block.width(), 9);
        // grab(strip) repaints just that rectangle, which must match the same part of the full
        // paint.
        QVERIFY2(block.grab(strip).toImage() == whole.copy(strip),
            qPrintable(QStringLiteral("strip at %1").arg(top)));
    }
}

void HighlightedCodeBlockTest::fontFollowsZoom()
{
    HighlightedCodeBlock block(QStringLiteral("a\nb"), QString(), std::nullopt);
    const QFont plain = block.codeFont();
    QVERIFY(QFontInfo(plain).fixedPitch());
    // The font in effect, not a smaller code size.
    QCOMPARE(plain.pointSizeF(), block.font().pointSizeF());
    const int plainHeight = block.heightForWidth(300);

    StyleEnvironment zoomed;
    zoomed.fontScale = 1.6;
    block.setEnvironment(zoomed);
    // Scale 1.6 multiplies the point size by 1.6, within 0.01, and the taller lines raise the
    // height.
    QVERIFY(qAbs(block.codeFont().pointSizeF() - 1.6 * plain.pointSizeF()) < 0.01);
    QVERIFY(block.heightForWidth(300) > plainHeight);
    // The static codeFontFor, given the widget font, environment and vertical DPI, matches what
    // the block uses.
    QCOMPARE(HighlightedCodeBlock::codeFontFor(block.font(), zoomed, block.logicalDpiY()),
        block.codeFont());
}

void HighlightedCodeBlockTest::longLinesScrollSideways()
{
    const QString content = QStringLiteral("short\n") + QString(300, QLatin1Char('x'));
    HighlightedCodeBlock block(content, QStringLiteral("x"), 0);
    block.resize(300, block.heightForWidth(300));
    block.show();
    QVERIFY(QTest::qWaitForWindowExposed(&block));
    const int height = block.height();
    // A line of 300 x's is far wider than the 300-pixel block, hence a range above 1000.
    QVERIFY(block.scrollRange() > 1000);
    QCOMPARE(block.scrollOffset(), 0.0);

    // A sideways wheel turn scrolls; an upright one is left to the reading column.
    const QPoint centre = block.rect().center();
    QWheelEvent sideways(QPointF(centre), QPointF(block.mapToGlobal(centre)), QPoint(),
        QPoint(-120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A leftward delta of -120 counts as a sideways turn: the block accepts it and moves off zero.
    QApplication::sendEvent(&block, &sideways);
    QVERIFY(sideways.isAccepted());
    QVERIFY(block.scrollOffset() > 0);
    const qreal offset = block.scrollOffset();
    QWheelEvent upright(QPointF(centre), QPointF(block.mapToGlobal(centre)), QPoint(),
        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&block, &upright);
    // An upright turn is left unaccepted, so it passes on to the reading column, and the offset
    // stays put.
    QVERIFY(!upright.isAccepted());
    QCOMPARE(block.scrollOffset(), offset);

    // Offsets are clamped to the range.
    block.setScrollOffset(1e9);
    QCOMPARE(block.scrollOffset(), block.scrollRange());
    // Wide enough for every line: nothing to scroll, and the offset goes back to 0.
    block.resize(int(block.scrollRange()) + 400, height);
    QCOMPARE(block.scrollRange(), 0.0);
    QCOMPARE(block.scrollOffset(), 0.0);
    QCOMPARE(block.heightForWidth(block.width()), height);
}

QTEST_MAIN(HighlightedCodeBlockTest)
#include "tst_highlightedcodeblock.moc"
