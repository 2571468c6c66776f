// Find as you type in a 900 × 700 window showing the generated 1 MB document, offscreen, each
// figure from the key event to the painted frame that follows it: the first keystroke (every
// section goes from whole to chunk by chunk; goal under 150 ms), a further keystroke (new hits
// everywhere; goal under 30 ms) and a step to the next hit (goal under 30 ms). A summary of the
// figures beside their goals ends the output.

#include "ContentView.h"
#include "DocumentWindow.h"
#include "FindBar.h"
#include "GeneratedDocument.h"
#include "MarkdownDocument.h"
#include "OffscreenWindows.h"
#include "ReadingColumn.h"
#include "ResidentMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace Quillmox;

namespace {

struct Figure {
    double mean = 0;
    double worst = 0;
    double goal = 0;
};
std::map<std::string, Figure> &figures()
{
    static std::map<std::string, Figure> all;
    return all;
}

/// Notes when the window is asked to paint what changed: once that request is handled, the frame
/// is on screen.
class FrameWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

/// One window for every benchmark: opened, fully laid out, its plain text extracted and its find
/// bar open, as a reader has it a moment after opening the file.
struct Session {
    std::unique_ptr<DocumentWindow> window;
    ContentView *view = nullptr;
    FrameWatch watch;

    Session()
    {
        const QString text = Bench::generatedDocument(1 << 20);
        window = std::make_unique<DocumentWindow>(
            MarkdownDocument(text), QUrl::fromLocalFile(QStringLiteral("/bench/document.md")));
        view = window->contentView();
        bool painted = false;
        QObject::connect(view, &ContentView::firstFramePainted, [&painted] { painted = true; });
        window->resize(900, 700);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            std::fprintf(stderr, "the window did not become active: shortcuts may not work\n");
        Bench::spinUntil([&] { return painted; });
        view->fillChunkPlainTextIfNeeded();
        view->readingColumn()->layoutEverything();
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        settle();
        window->installEventFilter(&watch);
    }

    QLineEdit *field() const { return view->findBarOverlay()->searchField(); }

    /// Lets animations end and the column measure what a switch left unmeasured.
    void settle()
    {
        Bench::spinUntil([this] {
            return view->readingColumn()->scrollAnimation()->state() != QAbstractAnimation::Running;
        });
        QTest::qWait(200); // the find bar's slide
        view->readingColumn()->layoutEverything();
        QCoreApplication::processEvents();
    }

    /// Milliseconds from the event to the frame painted after it.
    double frameAfter(const std::function<void()> &event)
    {
        QCoreApplication::processEvents();
        watch.painted = false;
        QElapsedTimer clock;
        clock.start();
        event();
        Bench::spinUntil([this] { return watch.painted; });
        return double(clock.nsecsElapsed()) / 1e6;
    }

    void setQuery(const QString &query)
    {
        QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
        if (query.isEmpty())
            QTest::keyClick(field(), Qt::Key_Backspace);
        else
            QTest::keyClicks(field(), query);
        settle();
    }
};

/// Made on first use, gone before the application is.
std::unique_ptr<Session> &sessionHolder()
{
    static std::unique_ptr<Session> holder;
    return holder;
}

Session &session()
{
    if (!sessionHolder())
        sessionHolder() = std::make_unique<Session>();
    return *sessionHolder();
}

void record(
    benchmark::State &state, const std::string &name, double total, double worst, double goal)
{
    const double mean = total / double(state.iterations());
    state.counters["mean_ms"] = mean;
    state.counters["worst_ms"] = worst;
    state.counters["goal_ms"] = goal;
    figures()[name] = { mean, worst, goal };
}

void BM_FirstKeystroke(benchmark::State &state)
{
    Session &s = session();
    double total = 0;
    double worst = 0;
    double background = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.setQuery(QString());
        state.ResumeTiming();
        const double ms = s.frameAfter([&] { QTest::keyClick(s.field(), Qt::Key_D); });
        state.SetIterationTime(ms / 1000);
        total += ms;
        worst = std::max(worst, ms);
        // What the column then measures in the background, in small steps between events.
        state.PauseTiming();
        QElapsedTimer clock;
        clock.start();
        s.view->readingColumn()->layoutEverything();
        background += double(clock.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["background_layout_ms"] = background / double(state.iterations());
    record(state, "first keystroke (whole to chunked)", total, worst, 150);
}

void BM_FurtherKeystroke(benchmark::State &state)
{
    Session &s = session();
    s.setQuery(QStringLiteral("d"));
    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        const double ms = s.frameAfter([&] { QTest::keyClick(s.field(), Qt::Key_E); });
        state.SetIterationTime(ms / 1000);
        total += ms;
        worst = std::max(worst, ms);
        state.PauseTiming();
        QTest::keyClick(s.field(), Qt::Key_Backspace);
        s.settle();
        state.ResumeTiming();
    }
    record(state, "further keystroke", total, worst, 30);
    // Searching keeps the chunks' parses for measuring beside the sections' own.
    state.counters["resident_MB"] = Bench::residentMegabytes();
}

void BM_NextStep(benchmark::State &state)
{
    Session &s = session();
    s.setQuery(QStringLiteral("de"));
    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        const double ms = s.frameAfter([&] { QTest::keyClick(s.field(), Qt::Key_Down); });
        state.SetIterationTime(ms / 1000);
        total += ms;
        worst = std::max(worst, ms);
        state.PauseTiming();
        s.settle();
        state.ResumeTiming();
    }
    record(state, "next step", total, worst, 30);
}

BENCHMARK(BM_FirstKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_FurtherKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_NextStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    return Bench::runOnOffscreenWindows(argc, argv, [] {
        sessionHolder().reset();
        std::printf("\n%-40s %10s %10s %10s\n", "Find in the window", "mean", "worst", "goal");
        for (const auto &[name, figure] : figures()) {
            std::printf("%-40s %7.1f ms %7.1f ms %5s %.0f ms  %s\n", name.c_str(), figure.mean,
                figure.worst, "<", figure.goal, figure.worst < figure.goal ? "met" : "MISSED");
        }
    });
}
