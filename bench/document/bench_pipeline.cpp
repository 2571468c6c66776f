// The document model's pipeline against its yardstick: cmark-gfm parsing the same text in the
// same run. The goal is a ratio of at most 1.0, and time that grows linearly with the document.

#include "CmarkYardstick.h"
#include "DocumentAnalysis.h"
#include "GeneratedDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Quillmox;

namespace {

QString inputFor(int which)
{
    if (which == 0)
        return Bench::sourceFile(QStringLiteral("docs/sample.md"));
    return Bench::generatedDocument(which * 256 * 1024);
}

const char *labelFor(int which)
{
    return which == 0 ? "sample.md" : "generated";
}

void pipeline(benchmark::State &state)
{
    const QString text = inputFor(int(state.range(0)));
    for (auto _ : state) {
        DocumentAnalysis analysis = analyseDocument(text);
        benchmark::DoNotOptimize(analysis);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size());
    state.SetLabel(labelFor(int(state.range(0))));
}

void cmarkGfmParse(benchmark::State &state)
{
    const QByteArray bytes = inputFor(int(state.range(0))).toUtf8();
    for (auto _ : state)
        Bench::parseWithCmarkGfm(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.SetLabel(labelFor(int(state.range(0))));
}

// Both in one loop on the 1 MiB document, so the ratio is printed beside its goal of 1.0.
void pipelineToCmarkRatio(benchmark::State &state)
{
    const QString text = inputFor(4);
    const QByteArray bytes = text.toUtf8();
    double pipelineSeconds = 0;
    double cmarkSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        DocumentAnalysis analysis = analyseDocument(text);
        benchmark::DoNotOptimize(analysis);
        auto middle = std::chrono::steady_clock::now();
        Bench::parseWithCmarkGfm(bytes);
        auto end = std::chrono::steady_clock::now();
        pipelineSeconds += std::chrono::duration<double>(middle - start).count();
        cmarkSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["pipeline_ms"] = 1000 * pipelineSeconds / double(state.iterations());
    state.counters["cmark_ms"] = 1000 * cmarkSeconds / double(state.iterations());
    state.counters["ratio"] = cmarkSeconds > 0 ? pipelineSeconds / cmarkSeconds : 0;
    state.counters["goal_ratio"] = 1.0;
}

// 0 is docs/sample.md; 1, 2 and 4 are generated documents of 256 KiB, 512 KiB and 1 MiB.
BENCHMARK(pipeline)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(cmarkGfmParse)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(pipelineToCmarkRatio)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
