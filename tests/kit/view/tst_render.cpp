// The sample document, the HTML of real READMEs and a page of math blocks laid out and painted
// the way the reading column shows them, at three window widths, in both appearances and at two
// zoom factors: the page has the size of the laid-out view, every block lies on it, and every
// block drew. view_renders writes the same pages to PNG files for people to look at.

#include "RenderPages.h"
#include "ViewFixture.h"

#include <QtTest>

using namespace Quillmox;

namespace {

// Whether any pixel of the page inside the rectangle differs from the background.
bool drewIn(const QImage &image, const QRect &rect, QRgb background)
{
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (line[x] != background)
                return true;
        }
    }
    return false;
}

// The page has the window's width and the laid-out view's height plus the column's padding;
// every box lies on the page (a table cell may run past the right edge: a table wider than the
// column scrolls sideways), and every block with something to show painted some of it there.
void verifyPage(StructuredTextView &view, int width, const QPalette &palette)
{
    const Test::RenderedPage page = Test::renderPage(view, width, palette);
    const LayoutMetrics metrics = computeLayoutMetrics(width);
    QVERIFY(view.height() > 0);
    QCOMPARE(page.image.size(), QSize(width, view.height() + int(2 * metrics.verticalPadding)));

    const QVector<BlockGeometry> boxes = view.blockGeometry();
    QVERIFY(!boxes.isEmpty());
    const QRgb background = palette.color(QPalette::Base).rgba();
    const QRect viewArea(page.viewOrigin, view.size());
    for (const BlockGeometry &g : boxes) {
        const QString what
            = QStringLiteral("box of kind %1 for block %2").arg(int(g.kind)).arg(g.block);
        const QRect box = g.rect.toAlignedRect().translated(page.viewOrigin);
        QVERIFY2(!box.isEmpty(), qPrintable(what + QStringLiteral(" is empty")));
        const bool onPage = box.top() >= viewArea.top() && box.bottom() <= viewArea.bottom()
            && box.left() >= viewArea.left()
            && (g.kind == BlockGeometry::Kind::TableCell ? box.left() < viewArea.right()
                                                         : box.right() <= viewArea.right());
        QVERIFY2(onPage, qPrintable(what + QStringLiteral(" lies off the page")));
        const bool container = g.kind == BlockGeometry::Kind::BlockQuote
            || g.kind == BlockGeometry::Kind::List || g.kind == BlockGeometry::Kind::ListItem
            || g.kind == BlockGeometry::Kind::Table;
        // A block whose lines hold nothing (an empty table cell) has nothing to paint.
        const bool empty = g.lineCount > 0 && g.textBounds.width() <= 0;
        if (!container && !empty) {
            QVERIFY2(drewIn(page.image, box.intersected(viewArea), background),
                qPrintable(what + QStringLiteral(" drew nothing")));
        }
    }
}

} // namespace

class TestRender : public QObject {
    Q_OBJECT

private slots:
    void sample_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        for (int width : { 640, 900, 1600 }) {
            QTest::addRow("light %d", width) << width << false;
            QTest::addRow("dark %d", width) << width << true;
        }
    }

    void sample()
    {
        QFETCH(int, width);
        QFETCH(bool, dark);
        const QString path = QStringLiteral(QUILLMOX_SOURCE_DIR "/docs/sample.md");
        const QString markdown = Test::readText(path);
        QVERIFY(!markdown.isNull());
        const LayoutMetrics metrics = computeLayoutMetrics(width);
        const QPalette palette = dark ? Test::darkPalette() : Test::lightPalette();
        StructuredTextView view(Test::withoutFrontmatter(markdown), QUrl::fromLocalFile(path));
        view.setPalette(palette);
        view.setEnvironment(Test::readingColumnStyle(metrics.tableRelativeWidth, 1.0));
        view.resize(int(metrics.readableWidth), 100);
        view.show();
        QVERIFY(view.isParsed());
        QTRY_VERIFY(!view.isLoadingImages());
        verifyPage(view, width, palette);
    }

    // References resolve against the document's own definitions, as in one whole section.
    void readme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light") << false;
        QTest::addRow("dark") << true;
    }

    void readme()
    {
        QFETCH(bool, dark);
        const QString path = QStringLiteral(QUILLMOX_SOURCE_DIR "/docs/readme-html.md");
        const QString markdown = Test::readText(path);
        QVERIFY(!markdown.isNull());
        const LayoutMetrics metrics = computeLayoutMetrics(900);
        const QPalette palette = dark ? Test::darkPalette() : Test::lightPalette();
        StructuredTextView view(markdown, QUrl::fromLocalFile(path));
        view.setPalette(palette);
        view.setEnvironment(Test::readingColumnStyle(metrics.tableRelativeWidth, 1.0));
        view.resize(int(metrics.readableWidth), 100);
        view.show();
        QTRY_VERIFY(!view.isLoadingImages());
        verifyPage(view, 900, palette);
    }

    void math_data()
    {
        QTest::addColumn<qreal>("zoom");
        QTest::addColumn<bool>("dark");
        for (qreal zoom : { 1.0, 1.6 }) {
            QTest::addRow("light %g", zoom) << zoom << false;
            QTest::addRow("dark %g", zoom) << zoom << true;
        }
    }

    void math()
    {
        QFETCH(qreal, zoom);
        QFETCH(bool, dark);
        const QPalette palette = dark ? Test::darkPalette() : Test::lightPalette();
        StructuredTextView view(Test::mathPage(), QUrl());
        view.setPalette(palette);
        view.setEnvironment(Test::readingColumnStyle(1.15, zoom));
        view.resize(600, 100);
        view.show();
        QVERIFY(view.isParsed());
        QVERIFY(!Test::boxesOf(view, BlockGeometry::Kind::MathBlock).isEmpty());
        verifyPage(view, 900, palette);
    }
};

QTEST_MAIN(TestRender)
#include "tst_render.moc"
