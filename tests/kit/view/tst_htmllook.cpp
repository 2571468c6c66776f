// What the HTML that READMEs use looks like once laid out: aligned blocks, right-to-left
// paragraphs, headings of their level, tables, the summary of a details element.

#include "ViewFixture.h"

#include <QtTest>

using namespace Quillmox;
using Kind = BlockGeometry::Kind;
using Test::boxesOf;
using Test::makeView;

// Each case builds a view at a column width of 600 through makeView and checks the laid-out boxes
// that boxesOf returns for one block kind.
class TestHtmlLook : public QObject {
    Q_OBJECT

private slots:
    void alignment_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("side"); // -1 left, 0 centre, 1 right
        QTest::newRow("plain") << QStringLiteral("Short text.") << -1;
        QTest::newRow("centred p") << QStringLiteral("<p align=\"center\">Short text.</p>") << 0;
        QTest::newRow("right div around Markdown")
            << QStringLiteral("<div align=\"right\">\n\nShort *text*.\n\n</div>") << 1;
        QTest::newRow("center element") << QStringLiteral("<center>Short text.</center>") << 0;
        // The expected sides follow the first strongly directional letter: Hebrew before Latin
        // puts the paragraph on the right, and Latin before Hebrew (the next row) keeps it on the
        // left.
        QTest::newRow("right-to-left text") << QStringLiteral("שלום עולם, Hello.") << 1;
        QTest::newRow("left-to-right first, Hebrew after")
            << QStringLiteral("Hello, שלום עולם.") << -1;
        QTest::newRow("Arabic") << QStringLiteral("مرحبا بالعالم") << 1;
        // An explicit align attribute wins over the direction of the text.
        QTest::newRow("right-to-left text asked to align left")
            << QStringLiteral("<p align=\"left\">שלום עולם</p>") << -1;
    }

    void alignment()
    {
        QFETCH(QString, markdown);
        QFETCH(int, side);
        const auto view = makeView(markdown, 600);
        // Only the first paragraph box is read, so each row's markdown must produce its paragraph
        // first.
        const BlockGeometry block = boxesOf(*view, Kind::Paragraph).first();
        const QRectF text = block.textBounds;
        // The text is short, so its bounds must be well under half the 600 column; a text box
        // spanning the whole block would pass every side check below without testing anything.
        QVERIFY(text.width() > 10 && text.width() < 300);
        switch (side) {
        case -1:
            // Left allows under 1 point of slack; centre and right allow 2, for rounding in
            // centring and trailing glyph edges.
            QVERIFY2(text.left() - block.rect.left() < 1, qPrintable(QString::number(text.left())));
            break;
        case 0:
            QVERIFY(std::abs(text.center().x() - block.rect.center().x()) < 2);
            break;
        case 1:
            QVERIFY2(
                block.rect.right() - text.right() < 2, qPrintable(QString::number(text.right())));
            break;
        }
    }

    void headingsOfTheirLevel()
    {
        const auto view
            = makeView(QStringLiteral("<h1>One</h1>\n<h3 align=\"center\">Three</h3>\n"), 600);
        const QVector<BlockGeometry> headings = boxesOf(*view, Kind::Heading);
        QCOMPARE(headings.size(), 2);
        // These are absolute pixel sizes from the fixture's style at zoom 1, so changing that
        // style's base size changes both expected values.
        QCOMPARE(headings[0].fontSize, 32.0);
        QCOMPARE(headings[1].fontSize, 20.0);
        // The align attribute must centre a heading's text as it does a paragraph's.
        QVERIFY(std::abs(headings[1].textBounds.center().x() - headings[1].rect.center().x()) < 2);
    }

    void htmlTableIsATable()
    {
        const auto view = makeView(QStringLiteral("<table><tr><th>a</th><th>b</th></tr>"
                                                  "<tr><td>1</td></tr></table>"),
            600);
        QCOMPARE(boxesOf(*view, Kind::Table).size(), 1);
        const QVector<BlockGeometry> cells = boxesOf(*view, Kind::TableCell);
        // The second row has one cell, yet four cells come out: the short row is padded to the
        // header's two columns, so the table stays rectangular.
        QCOMPARE(cells.size(), 4);
        // Cells 2 and 3 form the second row, so they must share a top edge.
        QCOMPARE(cells[2].rect.top(), cells[3].rect.top());
    }

    void summaryStandsBesideADisclosureMarker()
    {
        const auto view = makeView(
            QStringLiteral("<details>\n<summary>More</summary>\n\nHidden no more.\n\n</details>"),
            600);
        const QVector<BlockGeometry> items = boxesOf(*view, Kind::ListItem);
        QCOMPARE(items.size(), 1);
        // The summary is laid out as a single list item whose marker is the disclosure shape, not
        // a bullet.
        QCOMPARE(items.first().marker, BlockGeometry::Marker::Disclosure);
        const QVector<BlockGeometry> paragraphs = boxesOf(*view, Kind::Paragraph);
        // One paragraph is the summary text and the other is the details body.
        QCOMPARE(paragraphs.size(), 2);
        // The summary's text right of its marker, the content below at the column's edge.
        QVERIFY(paragraphs[0].rect.left() > items.first().markerShape.right());
        // The body is not indented like list content: it starts at the column's left edge.
        QCOMPARE(paragraphs[1].rect.left(), 0.0);
        QVERIFY(paragraphs[1].rect.top() > paragraphs[0].rect.bottom());
    }
};

QTEST_MAIN(TestHtmlLook)
#include "tst_htmllook.moc"
