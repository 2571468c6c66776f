// Renders the sample document the way the reading column shows it, at three window widths in
// the light and the dark palette, into PNG files in the build folder. Nothing is compared: the
// pictures are for people to look at after a change of the look.

#include "ReadingColumn.h"
#include "StructuredTextView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace Quillmox;

// The window shows frontmatter as a card of its own; the view gets the body after it.
static QString withoutFrontmatter(const QString &markdown)
{
    QStringList lines = markdown.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("---"))
        return markdown;
    for (int i = 1; i < std::min<int>(lines.size(), 51); ++i) {
        if (lines[i].trimmed() == QLatin1String("---"))
            return lines.mid(i + 1).join(QLatin1Char('\n'));
    }
    return markdown;
}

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
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            QTest::qSkip("docs/sample.md is not there", __FILE__, __LINE__);
            return;
        }
        const QString body = withoutFrontmatter(QString::fromUtf8(file.readAll()));

        const Test::ColumnMetrics metrics = Test::columnMetrics(width);
        const QPalette palette = dark ? Test::darkPalette() : Test::lightPalette();
        StructuredTextView view(body, QUrl::fromLocalFile(path));
        view.setPalette(palette);
        view.setEnvironment(Test::sectionEnvironment(metrics.tableRelativeWidth, 1.0));
        const int columnWidth = int(metrics.readableWidth);
        view.resize(columnWidth, 100);
        view.show();
        QVERIFY(view.isParsed());
        // Local images load at once; remote ones may take a moment or fail: give them a while.
        QTest::qWait(200);
        const int height = view.heightForWidth(columnWidth);
        QVERIFY(height > 0);
        view.resize(columnWidth, height);

        QImage image(width, height + int(2 * metrics.verticalPadding), QImage::Format_ARGB32);
        image.fill(palette.color(QPalette::Base));
        QPainter painter(&image);
        // The column is centred between the side margins.
        const qreal left
            = metrics.horizontalPadding + (width - 2 * metrics.horizontalPadding - columnWidth) / 2;
        view.render(&painter, QPoint(int(left), int(metrics.verticalPadding)), QRegion(),
            QWidget::DrawChildren);
        painter.end();
        QDir().mkpath(QStringLiteral(QUILLMOX_RENDER_DIR));
        const QString out = QStringLiteral(QUILLMOX_RENDER_DIR "/sample-%1-%2.png")
                                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                .arg(width);
        QVERIFY(image.save(out));
    }
};

QTEST_MAIN(TestRender)
#include "tst_render.moc"
