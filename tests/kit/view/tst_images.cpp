#include "ImageStore.h"
#include "ViewFixture.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace Quillmox;
using Kind = BlockGeometry::Kind;
using Test::boxesOf;
using Test::makeView;

class TestImages : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QUrl writePng(const QString &name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(name);
        image.save(path);
        return QUrl::fromLocalFile(path);
    }

    // The height of the one line of a paragraph that holds an image, once it has loaded.
    qreal lineHeight(const QString &markdown, int width)
    {
        const auto view = makeView(markdown, width, 1.0, 1.15,
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("doc.md"))));
        if (!QTest::qWaitFor([&] { return !view->isLoadingImages(); }, 5000))
            return -1;
        return boxesOf(*view, Kind::Paragraph).first().rect.height();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        writePng(QStringLiteral("wide.png"), 2000, 400);
        writePng(QStringLiteral("small.png"), 40, 200);
        writePng(QStringLiteral("photo.png"), 300, 200);
        QFile svg(m_dir.filePath(QStringLiteral("shape.svg")));
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"90\">"
                  "<rect width=\"120\" height=\"90\" fill=\"teal\"/></svg>");
    }

    void bombsAreRefusedBeforeDecoding_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("100000 x 100000") << QStringLiteral("bomb-area.png");
        QTest::newRow("20000 x 1") << QStringLiteral("bomb-width.png");
    }

    void bombsAreRefusedBeforeDecoding()
    {
        QFETCH(QString, file);
        QFile bomb(QStringLiteral(QUILLMOX_TEST_DATA "/pathological/") + file);
        QVERIFY(bomb.open(QIODevice::ReadOnly));
        QString why;
        QVERIFY(ImageStore::decodeRaster(bomb.readAll(), &why).isNull());
        QVERIFY(why.contains(QStringLiteral("too large")));
        QVERIFY(ImageStore::decodeRaster(QByteArray("not an image"), &why).isNull());
    }

    void sizes_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<qreal>("imageHeight");
        // Scaled down to the 500-point column with its aspect ratio: 2000 x 400 becomes 500 x 100.
        QTest::newRow("wider than the column") << QStringLiteral("![w](wide.png)") << 100.0;
        QTest::newRow("smaller than the column is never enlarged")
            << QStringLiteral("![s](small.png)") << 200.0;
        QTest::newRow("SVG at its natural size") << QStringLiteral("![v](shape.svg)") << 90.0;
        QTest::newRow("HTML size wins")
            << QStringLiteral("<img src=\"wide.png\" width=\"50\" height=\"30\">") << 30.0;
        QTest::newRow("HTML width keeps the aspect ratio")
            << QStringLiteral("<img src=\"wide.png\" width=\"1000\">") << 100.0;
    }

    void sizes()
    {
        QFETCH(QString, markdown);
        QFETCH(qreal, imageHeight);
        const qreal height = lineHeight(markdown, 500);
        // The picture stands on the baseline; below it only the font's descent.
        QVERIFY2(height >= imageHeight && height <= imageHeight + 8,
            qPrintable(QString::number(height)));
    }

    void missingImageShowsItsAltText()
    {
        const qreal text = lineHeight(QStringLiteral("plain"), 500);
        const qreal missing = lineHeight(QStringLiteral("![the alt text](nowhere.png)"), 500);
        QVERIFY(missing > 0 && missing < 2 * text);
        // No base URL to resolve against, and schemes that load nothing: alt text as well.
        const auto view = makeView(QStringLiteral("![a](relative.png) ![b](ftp://x/y.png)"), 500);
        QTRY_VERIFY(!view->isLoadingImages());
        QVERIFY(boxesOf(*view, Kind::Paragraph).first().rect.height() < 2 * text);
    }

    // An image that wraps onto a line of its own makes that line tall, not the one above it.
    void imageOnItsOwnLineLeavesTheLineAboveAlone()
    {
        const qreal text = lineHeight(QStringLiteral("plain"), 500);
        const qreal height = lineHeight(
            QStringLiteral("word ").repeated(30) + QStringLiteral("![p](photo.png)"), 500);
        // Three lines of text at most, then the 200 point picture on its own line.
        QVERIFY2(
            height >= 200 + text && height <= 200 + 4 * text, qPrintable(QString::number(height)));
    }

    // Before the pixels arrive, a size the document declares or the file's header states is
    // already reserved: the page does not move when the picture comes.
    void sizeIsReservedBeforeThePicture_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<qreal>("imageHeight");
        QTest::newRow("local file: its header") << QStringLiteral("![p](photo.png)") << 200.0;
        QTest::newRow("local file scaled to the column")
            << QStringLiteral("![w](wide.png)") << 100.0;
        QTest::newRow("declared width and height")
            << QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\" width=\"80\" height=\"60\">")
            << 60.0;
        QTest::newRow("declared width with the header's aspect ratio")
            << QStringLiteral("<img src=\"wide.png\" width=\"250\">") << 50.0;
    }

    void sizeIsReservedBeforeThePicture()
    {
        QFETCH(QString, markdown);
        QFETCH(qreal, imageHeight);
        const auto view = makeView(markdown, 500, 1.0, 1.15,
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("doc.md"))));
        // Laid out before the event loop ran: nothing has loaded yet.
        QVERIFY(view->isLoadingImages());
        const qreal before = boxesOf(*view, Kind::Paragraph).first().rect.height();
        QVERIFY2(before >= imageHeight && before <= imageHeight + 8,
            qPrintable(QString::number(before)));
        QTRY_VERIFY(!view->isLoadingImages());
        if (!markdown.contains(QLatin1String("127.0.0.1"))) {
            view->resize(500, view->heightForWidth(500));
            QCOMPARE(boxesOf(*view, Kind::Paragraph).first().rect.height(), before);
        }
    }

    // The alt text of an image that is not there stays at the text's size and wraps within the
    // column, however long it is; without alt text a failed image is a small box (the
    // broken-image symbol).
    void altTextStaysReadable_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("minimumLines");
        QTest::newRow("short") << 10 << 1;
        QTest::newRow("100 characters") << 100 << 2;
        QTest::newRow("400 characters") << 400 << 6;
    }

    void altTextStaysReadable()
    {
        QFETCH(int, characters);
        QFETCH(int, minimumLines);
        const qreal text = lineHeight(QStringLiteral("plain"), 500);
        const QString alt
            = QStringLiteral("alt text ").repeated(characters / 9 + 1).left(characters);
        const qreal height
            = lineHeight(QStringLiteral("![%1](missing.png)").arg(alt.trimmed()), 500);
        QVERIFY2(height >= minimumLines * text * 0.9, qPrintable(QString::number(height)));
        QVERIFY2(
            height <= (characters * 9.0 / 480 + 2) * text, qPrintable(QString::number(height)));
    }

    void failedImageWithoutAltIsASmallBox()
    {
        const qreal text = lineHeight(QStringLiteral("plain"), 500);
        const auto view = makeView(QStringLiteral("a ![](missing.png) b"), 500, 1.0, 1.15,
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("doc.md"))));
        QTRY_VERIFY(!view->isLoadingImages());
        view->resize(500, view->heightForWidth(500));
        const qreal height = boxesOf(*view, Kind::Paragraph).first().rect.height();
        QVERIFY2(height >= text && height < 1.6 * text, qPrintable(QString::number(height)));
    }
};

QTEST_MAIN(TestImages)
#include "tst_images.moc"
