// What opening a document costs the user, measured offscreen against the goals: from the file's
// bytes to the first painted frame of a 900 × 700 window (docs/sample.md and the generated 1 MB
// document; goal under 250 ms), a resize of the window that lays out every section again (goal
// under 150 ms; on as many layout threads as the process may use: run it under `taskset -c 0,1`
// for a 2-core machine), and what a window showing the 1 MB document holds (goal under 120 MB
// resident in total), right after laying it out and at rest, once the layout threads have ended.
// A summary of the figures beside their goals ends the output.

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
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace Quillmox;

namespace {

QByteArray documentBytes(int which)
{
    if (which == 0) {
        QFile file(QStringLiteral(QUILLMOX_SOURCE_DIR "/docs/sample.md"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static const QByteArray generated = Bench::generatedDocument(1 << 20).toUtf8();
    return generated;
}

const char *documentName(int which)
{
    return which == 0 ? "sample.md" : "generated 1 MB";
}

std::unique_ptr<DocumentWindow> openWindow(const QByteArray &bytes, bool *painted)
{
    const MarkdownDocumentRead read = readMarkdownDocument(bytes);
    auto window = std::make_unique<DocumentWindow>(
        read.document(), QUrl::fromLocalFile(QStringLiteral("/bench/document.md")));
    *painted = false;
    QObject::connect(window->contentView(), &ContentView::firstFramePainted, window.get(),
        [painted] { *painted = true; });
    window->resize(900, 700);
    window->show();
    return window;
}

void BM_BytesToFirstFrame(benchmark::State &state)
{
    const int which = int(state.range(0));
    const QByteArray bytes = documentBytes(which);
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bool painted = false;
        std::unique_ptr<DocumentWindow> window = openWindow(bytes, &painted);
        Bench::spinUntil([&] { return painted; });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        total += ms;
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        // A window's background layout runs on worker threads; those busy with a job when the
        // window goes finish it on their own. Each open starts from a quiet process, as a user's
        // does.
        QThread::msleep(50);
        state.ResumeTiming();
    }
    const double mean = total / double(state.iterations());
    state.counters["first_frame_ms"] = mean;
    state.counters["goal_ms"] = 250;
    state.SetLabel(documentName(which));
    Bench::goalFigures()[std::string("first frame, ") + documentName(which)] = { mean, 250 };
}

void BM_Resize(benchmark::State &state)
{
    bool painted = false;
    std::unique_ptr<DocumentWindow> window = openWindow(documentBytes(1), &painted);
    Bench::spinUntil([&] { return painted; });
    ReadingColumn *column = window->contentView()->readingColumn();
    column->layoutEverything();
    window->contentView()->fillChunkPlainTextIfNeeded();
    QCoreApplication::processEvents();
    const double resident = Bench::residentMegabytes();

    int width = 900;
    double visibleTotal = 0;
    double everythingTotal = 0;
    for (auto _ : state) {
        width = width == 900 ? 1240 : 900; // both sides of a change of the table limit
        QElapsedTimer clock;
        clock.start();
        window->resize(width, 700);
        // What is on screen is laid out again during the resize itself.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const double visible = double(clock.nsecsElapsed()) / 1e6;
        column->layoutEverything();
        const double everything = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(everything / 1000);
        visibleTotal += visible;
        everythingTotal += everything;
    }
    // The layout workers end two seconds after their last job, and the fonts they loaded go
    // with them: what the window holds at rest.
    QElapsedTimer rest;
    rest.start();
    while (rest.elapsed() < 2500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    const double residentAtRest = Bench::residentMegabytes();

    const double n = double(state.iterations());
    state.counters["screen_ms"] = visibleTotal / n;
    state.counters["every_section_ms"] = everythingTotal / n;
    state.counters["goal_ms"] = 150;
    state.counters["resident_MB"] = resident;
    state.counters["at_rest_MB"] = residentAtRest;
    state.counters["goal_MB"] = 120;
    Bench::goalFigures()["resize, on screen"] = { visibleTotal / n, 150 };
    Bench::goalFigures()["resize, every section"] = { everythingTotal / n, 150 };
    Bench::goalFigures()["resident with the 1 MB document"] = { resident, 120, "MB" };
    Bench::goalFigures()["resident with the 1 MB document, at rest"]
        = { residentAtRest, 120, "MB" };
}

BENCHMARK(BM_BytesToFirstFrame)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Resize)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    return Bench::runOnOffscreenWindows(argc, argv, [] { Bench::printGoalFigures("Window", 40); });
}
