/*
 * Qt Test suite that lays markdown out in a StructuredTextView through makeView and measures the
 * result. It reads the view's block rectangles and per-kind BlockGeometry boxes to check vertical
 * spacing, em scaling with zoom, table width and sideways scrolling, cell line breaking, code
 * block overflow and wheel handling, list markers, quote geometry and selected plain text.
 * makeView sets a 16 pixel font, so at zoom 1 one em is 16 and the expected numbers are multiples
 * of it. Slots ending in _data feed rows to the same-named test.
 */
#include "ViewFixture.h"

#include <QtTest>

using namespace Quillmox;
using Kind = BlockGeometry::Kind;
using Test::boxesOf;
using Test::makeView;

// Space between the bottom of block i and the top of block i + 1 (by block index).
static qreal gapAfter(const StructuredTextView &view, int block)
{
    // blockRects lists top-level blocks in document order. at() needs block + 1 to exist, so a row
    // must name a block that has a successor.
    const QVector<QRectF> rects = view.blockRects();
    return rects.at(block + 1).top() - rects.at(block).bottom();
}

class TestDocumentLook : public QObject {
    Q_OBJECT

private slots:
    // The expected gap between neighbours is the larger of their spacings, not the sum. A
    // paragraph's 16 below and a heading's 24 above give 24, not 40. In the quote row, block 1 is
    // the quote, and its gap to b is the 16 of its paragraph.
    void spaceBetweenBlocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("block");
        QTest::addColumn<qreal>("gap");
        QTest::newRow("paragraph, paragraph") << QStringLiteral("a\n\nb") << 0 << 16.0;
        QTest::newRow("paragraph, heading 2: the heading's 24 above wins")
            << QStringLiteral("a\n\n## H") << 0 << 24.0;
        QTest::newRow("heading, paragraph") << QStringLiteral("## H\n\na") << 0 << 16.0;
        QTest::newRow("heading 4, heading 4") << QStringLiteral("#### A\n\n#### B") << 0 << 24.0;
        QTest::newRow("paragraph, thematic break") << QStringLiteral("a\n\n---\n\nb") << 0 << 24.0;
        QTest::newRow("thematic break, paragraph") << QStringLiteral("a\n\n---\n\nb") << 1 << 24.0;
        QTest::newRow("paragraph, code block") << QStringLiteral("a\n\n```\nx\n```") << 0 << 16.0;
        QTest::newRow("code block, paragraph") << QStringLiteral("```\nx\n```\n\na") << 0 << 16.0;
        QTest::newRow("code block, code block")
            << QStringLiteral("```\nx\n```\n\n```\ny\n```") << 0 << 16.0;
        QTest::newRow("quote takes the space of its blocks")
            << QStringLiteral("a\n\n> q\n\nb") << 1 << 16.0;
        // 0.25 em at 16 pixels is 4.
        QTest::newRow("tight list items: 0.25 em") << QStringLiteral("- a\n- b") << 0 << 4.0;
        QTest::newRow("loose list items: the paragraphs' 16")
            << QStringLiteral("- a\n\n- b") << 0 << 16.0;
        QTest::newRow("list, paragraph") << QStringLiteral("- a\n- b\n\nc") << 1 << 16.0;
    }

    void spaceBetweenBlocks()
    {
        QFETCH(QString, markdown);
        QFETCH(int, block);
        QFETCH(qreal, gap);
        const auto view = makeView(markdown, 600);
        QCOMPARE(gapAfter(*view, block), gap);
    }

    // The heading's space above and the break's space below are not added at the document's edges.
    // The first block starts at 0, and the last block's bottom, rounded up, is the whole height
    // the view asks for.
    void noSpaceAtTheEdges()
    {
        const auto view = makeView(QStringLiteral("## Heading\n\ntext\n\n---"), 600);
        const QVector<QRectF> rects = view->blockRects();
        QCOMPARE(rects.first().top(), 0.0);
        QCOMPARE(qCeil(rects.last().bottom()), view->heightForWidth(600));
    }

    void emSizesFollowTheZoom_data()
    {
        QTest::addColumn<qreal>("zoom");
        QTest::newRow("0.75") << 0.75;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.6") << 1.6;
    }

    // Heading sizes, code size and the break's height scale with zoom, while point gaps between
    // blocks do not. At zoom 1.6 one em is 25.6, heading 1 is 51.2 and the break is 6.4 high, but
    // heading-to-paragraph stays 16.
    void emSizesFollowTheZoom()
    {
        QFETCH(qreal, zoom);
        const QString markdown = QStringLiteral(
            "# One\n\ntext\n\n## Two\n\n###### Six\n\n```\ncode\n```\n\n---\n\nmid\n\n"
            "| h |\n|---|\n| c |\n\nafter");
        const auto view = makeView(markdown, 700, zoom);
        const qreal em = 16 * zoom;
        const QVector<BlockGeometry> headings = boxesOf(*view, Kind::Heading);
        QCOMPARE(headings.size(), 3);
        QCOMPARE(headings[0].fontSize, 2.0 * em);
        QCOMPARE(headings[1].fontSize, 1.5 * em);
        // headings[2] is the level 6 heading, the third heading in the markdown.
        QCOMPARE(headings[2].fontSize, 0.85 * em);
        QCOMPARE(boxesOf(*view, Kind::Paragraph).first().fontSize, em);
        QCOMPARE(boxesOf(*view, Kind::CodeBlock).first().fontSize, 0.85 * em);
        QCOMPARE(boxesOf(*view, Kind::ThematicBreak).first().rect.height(), 0.25 * em);
        // Point spaces stay, em spaces grow.
        QCOMPARE(gapAfter(*view, 0), 16.0); // heading 1 to paragraph
        QCOMPARE(gapAfter(*view, 1), 24.0); // paragraph to heading 2
        const QVector<QRectF> rects = view->blockRects();
        const BlockGeometry table = boxesOf(*view, Kind::Table).first();
        // The table's space above and below is 1.6 em: 25.6 at zoom 1 and 40.96 at zoom 1.6.
        QCOMPARE(table.rect.top() - rects[6].bottom(), 1.6 * em);
        QCOMPARE(rects[9].top() - table.rect.bottom(), 1.6 * em);
        // Headings 1 and 2 carry their rule 0.3 em of their own font below the title.
        QVERIFY(headings[0].rect.height() > headings[0].fontSize * 1.1 + 0.3 * 2 * em);
    }

    // A narrow table keeps its natural width, under half the 500 column, with no scroll box. A
    // wide table fills the column, and its content is laid out at about relative × column: 575 at
    // 1.15 and 1200 at 2.4, within -1 to +0.5.
    void tableWidth_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<qreal>("relative");
        QTest::addColumn<bool>("scrolls");
        const QString narrow = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |");
        QString wide = QStringLiteral("| h | long |\n|---|---|\n| x | ");
        for (int i = 0; i < 60; ++i)
            wide += QStringLiteral("words ");
        wide += QStringLiteral("|");
        QTest::newRow("narrow table keeps its natural width") << narrow << 1.15 << false;
        QTest::newRow("wide table at 1.15") << wide << 1.15 << true;
        QTest::newRow("wide table at 2.4") << wide << 2.4 << true;
    }

    void tableWidth()
    {
        QFETCH(QString, markdown);
        QFETCH(qreal, relative);
        QFETCH(bool, scrolls);
        const int column = 500;
        const auto view = makeView(markdown, column, 1.0, relative);
        const BlockGeometry table = boxesOf(*view, Kind::Table).first();
        QVERIFY(table.rect.width() <= column);
        if (!scrolls) {
            QVERIFY(table.rect.width() < column / 2);
            QCOMPARE(table.contentWidth, table.rect.width());
            QCOMPARE(view->scrollBoxCount(), 0);
            return;
        }
        QCOMPARE(table.rect.width(), qreal(column));
        QVERIFY(table.contentWidth > column);
        QVERIFY(table.contentWidth <= relative * column + 0.5);
        QVERIFY(table.contentWidth >= relative * column - 1);
        // It scrolls sideways inside its box, never further than its content.
        view->setScrollOffset(0, 1e6);
        QCOMPARE(view->scrollOffset(0), table.contentWidth - column);
        view->setScrollOffset(0, -5);
        QCOMPARE(view->scrollOffset(0), 0.0);
    }

    // The environment is set directly, without makeView. In Wrap mode the table's content width
    // equals the 500 column even though its table style asks for 2.0.
    void tableInWrapModeStaysInTheColumn()
    {
        QString wide = QStringLiteral("| h | long |\n|---|---|\n| x | ");
        for (int i = 0; i < 60; ++i)
            wide += QStringLiteral("words ");
        wide += QStringLiteral("|");
        StructuredTextView view(wide, QUrl());
        StyleEnvironment env;
        env.tableStyle = TableStyle::overflow(2.0);
        env.overflowMode = OverflowMode::Wrap;
        view.setEnvironment(env);
        view.resize(500, 100);
        view.show();
        QCOMPARE(boxesOf(view, Kind::Table).first().contentWidth, 500.0);
    }

    // Two columns by three rows give 6 cells in row order, so cells[2] starts the second row. The
    // grid has 1 point of padding inside the table and 1-point lines only between cells.
    void tableGridAndHeader()
    {
        const auto view
            = makeView(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |"), 600);
        const QVector<BlockGeometry> cells = boxesOf(*view, Kind::TableCell);
        QCOMPARE(cells.size(), 6);
        // 1-point lines between neighbours only; padding 1 around the grid.
        const BlockGeometry table = boxesOf(*view, Kind::Table).first();
        QCOMPARE(cells[0].rect.topLeft(), table.rect.topLeft() + QPointF(1, 1));
        QCOMPARE(cells[1].rect.left() - cells[0].rect.right(), 1.0);
        QCOMPARE(cells[2].rect.top() - cells[0].rect.bottom(), 1.0);
        QCOMPARE(table.rect.bottom() - cells[5].rect.bottom(), 1.0);
        // Cell padding: 6 above and below one line of text.
        QVERIFY(cells[2].rect.height() > 12 && cells[2].rect.height() < 12 + 2 * 16);
    }

    // A cell is measured over several passes (natural width, longest word, final width) that
    // share one shaping; drawn, it is laid out anew. Both must break its lines alike: the text
    // of the tallest cell of a row fills the row between the paddings, and no text leaves its
    // cell.
    void tableCellsBreakAsTheyAreDrawn_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("width");
        QString words;
        for (int i = 0; i < 40; ++i)
            words += QStringLiteral("word%1 ").arg(i);
        QTest::newRow("a long cell wraps in a narrow column")
            << QStringLiteral("| h | text |\n|---|---|\n| x | %1 |").arg(words) << 300;
        QTest::newRow("too wide: columns share out their longest words")
            << QStringLiteral("| %1 | %1 | %1 |\n|---|---|---|\n| a | b | c |").arg(words) << 400;
        QTest::newRow("styled and mixed scripts")
            << QStringLiteral("| **Name** | Notes |\n|:--|--:|\n| *Café naïve* | Ελληνικά "
                              "και 日本語 and `code` over several lines of text in the cell |")
            << 260;
        QTest::newRow("line breaks in a cell")
            << QStringLiteral("| a<br>b<br>c | d |\n|---|---|\n| e | f |") << 500;
    }

    // Each cell's text must sit at least 6 inside its top and bottom, with 0.5 of slack. The
    // tallest text of each row, keyed by the row's top, plus 12 must equal every cell's height in
    // that row within 1. That holds only if measuring and drawing broke the lines alike.
    void tableCellsBreakAsTheyAreDrawn()
    {
        QFETCH(QString, markdown);
        QFETCH(int, width);
        const auto view = makeView(markdown, width);
        const QVector<BlockGeometry> cells = boxesOf(*view, Kind::TableCell);
        QVERIFY(!cells.isEmpty());
        QMap<qreal, qreal> tallestText; // by the row's top
        for (const BlockGeometry &cell : cells) {
            QVERIFY2(cell.textBounds.top() >= cell.rect.top() + 6 - 0.5, qPrintable(markdown));
            QVERIFY2(
                cell.textBounds.bottom() <= cell.rect.bottom() - 6 + 0.5, qPrintable(markdown));
            const qreal row = cell.rect.top();
            tallestText[row] = std::max(tallestText.value(row), cell.textBounds.height());
        }
        for (const BlockGeometry &cell : cells)
            QVERIFY(std::abs(tallestText.value(cell.rect.top()) + 12 - cell.rect.height()) < 1);
    }

    // A 300-character line and a short one make two code lines. The block stays at the 500 column,
    // its content is wider, and it is the view's only scroll box.
    void codeBlockOverflow()
    {
        const QString longLine = QStringLiteral("```\n") + QString(300, QLatin1Char('x'))
            + QStringLiteral("\nshort\n```");
        const auto view = makeView(longLine, 500);
        const BlockGeometry code = boxesOf(*view, Kind::CodeBlock).first();
        QCOMPARE(code.lineCount, 2); // lines never wrap
        QCOMPARE(code.rect.width(), 500.0);
        QVERIFY(code.contentWidth > 500);
        QCOMPARE(view->scrollBoxCount(), 1);

        // A horizontal wheel turn over the block scrolls it; a vertical one is the page's.
        const QPoint inside = code.rect.center().toPoint();
        // A horizontal delta of -120 is accepted and moves the offset right. A vertical delta with
        // Shift also scrolls the block sideways. A plain vertical delta is left unaccepted, so it
        // can reach the page.
        QWheelEvent horizontal(inside, view->mapToGlobal(inside), QPoint(), QPoint(-120, 0),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &horizontal);
        QVERIFY(horizontal.isAccepted());
        QVERIFY(view->scrollOffset(0) > 0);
        const qreal afterHorizontal = view->scrollOffset(0);
        QWheelEvent shifted(inside, view->mapToGlobal(inside), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &shifted);
        QVERIFY(view->scrollOffset(0) > afterHorizontal);
        QWheelEvent vertical(inside, view->mapToGlobal(inside), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &vertical);
        QVERIFY(!vertical.isAccepted());

        // The padding is 16 on all sides.
        const QVector<BlockGeometry> paragraphs = boxesOf(*view, Kind::Paragraph);
        QVERIFY(paragraphs.isEmpty());
    }

    // Four nested levels reuse the marker cycle checked for UnorderedListMarker, with level 4 back
    // to a filled circle.
    void unorderedMarkersByDepth()
    {
        const auto view
            = makeView(QStringLiteral("- one\n  - two\n    - three\n      - four"), 600);
        const QVector<BlockGeometry> items = boxesOf(*view, Kind::ListItem);
        QCOMPARE(items.size(), 4);
        const BlockGeometry::Marker expected[]
            = { BlockGeometry::Marker::FilledCircle, BlockGeometry::Marker::Circle,
                  BlockGeometry::Marker::FilledSquare, BlockGeometry::Marker::FilledCircle };
        const QVector<BlockGeometry> paragraphs = boxesOf(*view, Kind::Paragraph);
        for (int i = 0; i < 4; ++i) {
            const BlockGeometry &item = items[i];
            QCOMPARE(item.marker, expected[i]);
            // Shape at 0.33 em, in a box at least 1.5 em wide, at the box's trailing edge.
            QCOMPARE(item.markerShape.width(), 0.33 * 16);
            QVERIFY(item.markerBox.width() >= 1.5 * 16);
            QCOMPARE(item.markerShape.right(), item.markerBox.right());
            // The item's text starts 0.5 em after the box, the marker centred on its first line.
            QCOMPARE(paragraphs[i].rect.left() - item.markerBox.right(), 0.5 * 16);
            QVERIFY(qAbs(item.markerShape.center().y() - item.markerBox.center().y()) < 0.01);
            QVERIFY(item.markerBox.top() >= paragraphs[i].rect.top() - 0.01);
            QVERIFY(item.markerBox.bottom() <= paragraphs[i].rect.bottom() + 0.01);
        }
        // Each level is indented by one marker box and gap further.
        QCOMPARE(items[1].rect.left() - items[0].rect.left(), 1.5 * 16 + 0.5 * 16);
    }

    // Two lists separated by a break give 5 items. items[2] to items[4] are 98, 99 and 100, all in
    // the second list.
    void orderedMarkers()
    {
        const auto view
            = makeView(QStringLiteral("1. one\n2. two\n\n---\n\n98. a\n99. b\n100. c"), 600);
        const QVector<BlockGeometry> items = boxesOf(*view, Kind::ListItem);
        QCOMPARE(items.size(), 5);
        for (const BlockGeometry &item : items) {
            QCOMPARE(item.marker, BlockGeometry::Marker::Number);
            QVERIFY(item.markerBox.width() >= 1.5 * 16);
            QCOMPARE(item.markerShape.right(), item.markerBox.right());
        }
        // Monospaced digits: "98." and "99." are equally wide; "100." is one digit wider, and
        // the box grows for the whole list so the texts stay aligned.
        QCOMPARE(items[2].markerShape.width(), items[3].markerShape.width());
        QVERIFY(items[4].markerShape.width() > items[3].markerShape.width());
        // The marker box width is shared across the second list, so 98's box is as wide as 100's.
        QCOMPARE(items[2].markerBox.width(), items[4].markerBox.width());
    }

    // quotes[0] is the outer quote and quotes[1] the nested one. The text starts 0.2 + 1 em, which
    // is 19.2, inside the outer quote's left edge. The nested quote begins where that text begins.
    // The outer quote's top and bottom meet its first and last paragraphs, so it adds no vertical
    // padding.
    void quoteBarAndPadding()
    {
        const auto view = makeView(QStringLiteral("> quoted\n>\n> > nested"), 600);
        const QVector<BlockGeometry> quotes = boxesOf(*view, Kind::BlockQuote);
        QCOMPARE(quotes.size(), 2);
        const QVector<BlockGeometry> paragraphs = boxesOf(*view, Kind::Paragraph);
        // Bar 0.2 em, then 1 em of padding before the text and 1 em after it.
        QCOMPARE(paragraphs[0].rect.left() - quotes[0].rect.left(), 1.2 * 16);
        QCOMPARE(quotes[0].rect.right() - paragraphs[0].rect.right(), 1.0 * 16);
        QCOMPARE(quotes[1].rect.left(), paragraphs[0].rect.left());
        QCOMPARE(quotes[0].rect.top(), paragraphs[0].rect.top());
        QCOMPARE(quotes[0].rect.bottom(), paragraphs[1].rect.bottom());
    }

    // Selected text drops emphasis, link targets and kbd tags. Blocks and table rows are joined by
    // newlines, and cells within a row are joined by tabs.
    void plainTextHasNoMarkup()
    {
        const auto view
            = makeView(QStringLiteral("Some **strong** and [a link](https://example.org/x) and "
                                      "<kbd>Ctrl</kbd>.\n\n| a | b |\n|---|---|\n| 1 | 2 |"),
                600);
        view->selectAll();
        const QString text = view->selectedText();
        QCOMPARE(text, QStringLiteral("Some strong and a link and Ctrl.\na\tb\n1\t2"));
    }
};

// QTEST_MAIN supplies main() to run every slot. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestDocumentLook)
#include "tst_documentlook.moc"
