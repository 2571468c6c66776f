// What a window holds per byte of its document, offscreen: a generated 50 MB Markdown file is
// read and opened as the application opens it (a 900 × 700 window, shown), and once the window
// has settled (every section measured by the background layout, the plain text find searches
// filled in) its resident memory above that of a window showing an empty document is divided by
// the file's size. Goal: at most 8 bytes per byte of Markdown. A summary of the figures beside
// their goals ends the output.

#include "ContentView.h"
#include "DocumentWindow.h"
#include "GeneratedDocument.h"
#include "GoalFigures.h"
#include "MarkdownDocument.h"
#include "OffscreenWindows.h"
#include "ReadingColumn.h"
#include "ResidentMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Quillmox;

namespace {

/// 50 MB, or QUILLMOX_BENCH_DOCUMENT_MB megabytes (for profiling a smaller case).
int documentCharacters()
{
    const int megabytes = qEnvironmentVariableIntValue("QUILLMOX_BENCH_DOCUMENT_MB");
    return (megabytes > 0 ? megabytes : 50) << 20;
}

/// The generated document, written to a file once; its size in bytes goes to `bytes`.
QString generatedFile(qint64 *bytes)
{
    static QTemporaryDir directory;
    static qint64 size = 0;
    static const QString path = [] {
        const QString file = directory.filePath(QStringLiteral("generated.md"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            size = out.write(Bench::generatedDocument(documentCharacters()).toUtf8());
        return file;
    }();
    *bytes = size;
    return path;
}

/// A window opened on the file as the application opens one, shown, once its first frame is
/// painted, its background layout has measured every section and its plain text is filled in.
std::unique_ptr<DocumentWindow> openSettled(const QString &path, double *settleMs)
{
    QElapsedTimer clock;
    clock.start();
    const MarkdownDocumentRead read = readMarkdownDocumentFile(path);
    auto window = std::make_unique<DocumentWindow>(read.document(), QUrl::fromLocalFile(path));
    ContentView *view = window->contentView();
    bool painted = false;
    QObject::connect(view, &ContentView::firstFramePainted, [&painted] { painted = true; });
    window->resize(900, 700);
    window->show();
    // Up to ten minutes: the background work on a 50 MB document takes a while.
    while ((!painted || !view->readingColumn()->isFullyLaidOut()
               || view->findSession().chunkPlainText().isEmpty())
        && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A last round for what the settling posted.
    QCoreApplication::processEvents();
    *settleMs = double(clock.nsecsElapsed()) / 1e6;
    return window;
}

void BM_ResidentPerMarkdownByte(benchmark::State &state)
{
    qint64 bytes = 0;
    const QString path = generatedFile(&bytes);
    for (auto _ : state) {
        double emptyMs = 0;
        QTemporaryDir directory;
        const QString emptyPath = directory.filePath(QStringLiteral("empty.md"));
        QFile(emptyPath).open(QIODevice::WriteOnly);
        std::unique_ptr<DocumentWindow> empty = openSettled(emptyPath, &emptyMs);
        const double emptyMB = Bench::residentMegabytes();
        empty.reset();
        QCoreApplication::processEvents();

        double settleMs = 0;
        std::unique_ptr<DocumentWindow> window = openSettled(path, &settleMs);
        const double documentMB = Bench::residentMegabytes();
        state.SetIterationTime(settleMs / 1000);

        const double perByte = (documentMB - emptyMB) * 1024 * 1024 / double(bytes);
        state.counters["markdown_MB"] = double(bytes) / (1024 * 1024);
        state.counters["empty_window_MB"] = emptyMB;
        state.counters["resident_MB"] = documentMB;
        state.counters["bytes_per_byte"] = perByte;
        state.counters["goal"] = 8;
        const std::string size = std::to_string(documentCharacters() >> 20) + " MB";
        Bench::goalFigures()["resident above the empty window, " + size] = { perByte, 8, "B/B" };
        Bench::goalFigures()["empty window"] = { emptyMB, 0, "MB" };
        Bench::goalFigures()["window with the " + size + " document"] = { documentMB, 0, "MB" };
        Bench::goalFigures()["open to settled, " + size] = { settleMs / 1000, 0, "s" };
        window.reset();
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_ResidentPerMarkdownByte)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return Bench::runOnOffscreenWindows(
        argc, argv, [] { Bench::printGoalFigures("Memory per byte of Markdown", 44); });
}
