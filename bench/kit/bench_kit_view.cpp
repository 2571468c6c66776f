// Speed and memory of the structured-text view against its goals, each measured in the same run
// as its yardstick: parse plus full layout of a generated 1 MB document at 820 points against a
// bare QTextLayout of the same characters (at most 1.5 times), the repaint of one screenful after
// a scroll (under 4 ms), and what a laid-out 1 MB document holds beyond an empty view (under
// 40 MB). Runs on the offscreen platform; a summary of figures and goals ends the output.

#include "GeneratedDocument.h"
#include "MarkdownParser.h"
#include "ReadingColumnStyle.h"
#include "StructuredTextView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace Quillmox;

namespace {

constexpr int ColumnWidth = 820;
constexpr int ScreenHeight = 700;

const QString &document()
{
    static const QString markdown = Bench::generatedDocument(1 << 20);
    return markdown;
}

std::unique_ptr<StructuredTextView> makeView(const QString &markdown)
{
    auto view = std::make_unique<StructuredTextView>(markdown, QUrl());
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->setEnvironment(Test::readingColumnStyle(1.3889, 1.0));
    view->resize(ColumnWidth, ScreenHeight);
    return view;
}

// A shown view lays a long text out a screen at a time; the figures below are for all of it.
int layOutWhole(const StructuredTextView &view)
{
    view.blockRects();
    return view.heightForWidth(ColumnWidth);
}

// The characters the view draws, as one plain QTextLayout with the body font: the floor.
void BM_BareTextLayoutFloor(benchmark::State &state)
{
    auto view = makeView(document());
    view->show();
    QString text = view->attributedText().text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = view->font();
    for (auto _ : state) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(ColumnWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        benchmark::DoNotOptimize(y);
    }
    state.counters["characters"] = text.size();
}

void BM_ParseAndLayout(benchmark::State &state)
{
    for (auto _ : state) {
        auto view = makeView(document());
        view->show(); // parses
        benchmark::DoNotOptimize(layOutWhole(*view));
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = document().toUtf8().size();
}

// The parser's share of the above, for the record: the kit's parser is a separate piece.
void BM_ParseOnly(benchmark::State &state)
{
    const MarkdownParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.parseMarkup(document()));
}

void BM_RepaintAfterScroll(benchmark::State &state)
{
    auto view = makeView(document());
    view->show();
    const int height = layOutWhole(*view);
    view->resize(ColumnWidth, height);
    QImage screen(ColumnWidth, ScreenHeight, QImage::Format_ARGB32_Premultiplied);
    int top = 0;
    for (auto _ : state) {
        // Every step scrolls a whole screenful on, so nothing painted before is on screen.
        top += ScreenHeight;
        if (top + ScreenHeight > height)
            top = 0;
        QPainter painter(&screen);
        view->render(&painter, QPoint(0, -top), QRegion(0, top, ColumnWidth, ScreenHeight),
            QWidget::DrawChildren);
    }
}

// From a new view of the 1 MB document in one piece to its first screen painted, the view in a
// window a screen tall as in the reading column: the text in sight is laid out first, the rest
// later.
void BM_FirstScreenOfLongText(benchmark::State &state)
{
    QImage screen(ColumnWidth, ScreenHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(ColumnWidth, ScreenHeight);
        auto *view = new StructuredTextView(document(), QUrl(), &window);
        view->setEnvironment(Test::readingColumnStyle(1.3889, 1.0));
        view->resize(ColumnWidth, ScreenHeight);
        window.show(); // parses
        view->resize(ColumnWidth, view->heightForWidth(ColumnWidth));
        QPainter painter(&screen);
        window.render(&painter);
        painter.end();
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}

// What a window pays per section: a new view of a short text, parsed and laid out.
void BM_NewSmallView(benchmark::State &state)
{
    const QString markdown = QStringLiteral("A short paragraph with `code` and *emphasis*.");
    for (auto _ : state) {
        auto view = makeView(markdown);
        view->show();
        benchmark::DoNotOptimize(view->heightForWidth(ColumnWidth));
    }
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

void BM_MemoryOfLaidOutDocument(benchmark::State &state)
{
    const QString &markdown = document();
    qint64 held = 0;
    for (auto _ : state) {
        malloc_trim(0);
        auto empty = makeView(QString());
        empty->show();
        empty->heightForWidth(ColumnWidth);
        const qint64 before = heapInUse();
        auto view = makeView(markdown);
        view->show();
        layOutWhole(*view);
        held = heapInUse() - before;
    }
    state.counters["held_MB"] = double(held) / (1024 * 1024);
}

// The shared machines this runs on are noisy: the best of five runs stands for each figure.
double fastest(const std::vector<double> &times)
{
    return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_BareTextLayoutFloor)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseAndLayout)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ParseOnly)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ComputeStatistics("min", fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RepaintAfterScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewSmallView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstScreenOfLongText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryOfLaidOutDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps the figures of each run so the goals can be printed beside them at the end.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const bool best = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (run.run_type != Run::RT_Iteration && !best)
                continue;
            const std::string name = run.run_name.function_name;
            if (best || !milliseconds.count(name))
                milliseconds[name] = run.GetAdjustedRealTime();
            for (const auto &counter : run.counters)
                counters[name + "/" + counter.first] = counter.second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
    std::map<std::string, double> counters;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto time = [&](const char *name) {
        const auto it = reporter.milliseconds.find(name);
        return it == reporter.milliseconds.end() ? -1.0 : it->second;
    };
    std::printf("\nGoals\n");
    const double floor = time("BM_BareTextLayoutFloor");
    const double full = time("BM_ParseAndLayout");
    if (floor > 0 && full > 0)
        std::printf("  parse + layout of 1 MB at %d pt: %.1f ms = %.2f x the bare QTextLayout "
                    "(%.1f ms); goal <= 1.5 x: %s\n",
            ColumnWidth, full, full / floor, floor, full / floor <= 1.5 ? "met" : "MISSED");
    const double parse = time("BM_ParseOnly");
    if (floor > 0 && full > 0 && parse > 0)
        std::printf("    of which parsing alone: %.1f ms (%.2f x), layout %.1f ms (%.2f x)\n",
            parse, parse / floor, full - parse, (full - parse) / floor);
    const double first = time("BM_FirstScreenOfLongText");
    if (first > 0 && full > 0)
        std::printf(
            "  first screen of the 1 MB document painted after %.1f ms (all of it laid out: "
            "%.1f ms)\n",
            first, full);
    const double repaint = time("BM_RepaintAfterScroll");
    if (repaint > 0)
        std::printf("  repaint of one screenful after a scroll: %.2f ms; goal < 4 ms: %s\n",
            repaint, repaint < 4 ? "met" : "MISSED");
    const auto held = reporter.counters.find("BM_MemoryOfLaidOutDocument/held_MB");
    if (held != reporter.counters.end())
        std::printf(
            "  a laid-out 1 MB document holds %.1f MB more than an empty view; goal < 40 MB: "
            "%s\n",
            held->second, held->second < 40 ? "met" : "MISSED");
    benchmark::Shutdown();
    return 0;
}
