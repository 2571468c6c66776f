// Renders docs/sample.md in a document window at 640, 900 and 1600 points wide, light and dark,
// to PNG files for a person to look at: window_snapshots [folder [pages [zoom [query]]]], where a
// query opens the find bar with it typed in. Not a test.

#include "ContentView.h"
#include "DocumentWindow.h"
#include "MarkdownDocument.h"
#include "ReadingColumn.h"
#include "WindowTestSupport.h"
#include "ZoomSetting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>

using namespace Quillmox;

// Reads the sample document once. Then, for each palette (light before dark) and each width, it
// makes a fresh window, opens the find bar with the query if there is one, lays out the whole
// reading column and saves one PNG per scrolled page into the folder. The optional arguments set
// the folder, the number of pages, the shared zoom factor and the query.
int main(int argc, char *argv[])
{
    // Must be set before QApplication is built, so that the offscreen platform is used and no
    // window appears on screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Test::IsolatedSettings settings;
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("snapshots");
    QDir().mkpath(folder);
    const QString path = QStringLiteral(QUILLMOX_SOURCE_DIR "/docs/sample.md");
    const MarkdownDocumentRead read = readMarkdownDocumentFile(path);
    if (!read.isValid()) {
        qWarning("%s", qUtf8Printable(read.errorString()));
        return 1;
    }
    // A page count that doesn't parse becomes 0, and then no image is saved.
    const int scrolls = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1;
    // Set on the shared holder before any window is made; a factor that doesn't parse becomes 0.0.
    if (argc > 3)
        ZoomSetting::shared().setZoomScale(QString::fromLocal8Bit(argv[3]).toDouble());
    const QString query = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    for (const bool dark : { false, true }) {
        // The palette is set before each window is built, so the window takes the current theme.
        QApplication::setPalette(dark ? Test::darkPalette() : Test::lightPalette());
        for (const int width : { 640, 900, 1600 }) {
            DocumentWindow window(read.document(), QUrl::fromLocalFile(path));
            window.resize(width, 900);
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                qWarning("window not exposed");
            ReadingColumn *column = window.contentView()->readingColumn();
            if (!query.isEmpty()) {
                window.contentView()->showFindBar();
                window.contentView()->fillChunkPlainTextIfNeeded();
                window.contentView()->setFindQuery(query);
                QTest::qWait(250); // the bar's slide and the scroll to the first hit
            }
            column->layoutEverything();
            QTest::qWait(50);
            for (int page = 0; page < scrolls; ++page) {
                // Each page scrolls by the viewport height less 40, so neighbouring images overlap
                // by 40 pixels; with a 700-pixel viewport, pages start at 0, 660 and 1320.
                column->verticalScrollBar()->setValue(page * (column->viewport()->height() - 40));
                QTest::qWait(20);
                const QString name
                    = QStringLiteral("%1/window-%2-%3-%4.png")
                          .arg(folder)
                          .arg(width)
                          .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                          .arg(page);
                window.grab().save(name);
                // Stops once the bottom is reached, so no two files show the same last screen.
                if (column->verticalScrollBar()->value() >= column->verticalScrollBar()->maximum())
                    break;
            }
        }
    }
    return 0;
}
