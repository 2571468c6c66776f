// Find on every keystroke: recomputing the match list of the generated 1 MiB document with its
// plain-text cache filled, beside a plain case-sensitive substring count over the same
// characters (goal: each under 10 ms and at most 3 times the plain count), and filling that cache
// beside cmark-gfm's parse of the whole text (goal: at most twice).

#include "CmarkYardstick.h"
#include "DocumentAnalysis.h"
#include "GeneratedDocument.h"
#include "MarkdownParser.h"
#include "MatchList.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Quillmox;

namespace {

// Built once by fixture() before either timed loop: the analysed generated document, its
// plain-text cache, and that cache joined into one string, so the yardstick scans the same
// characters the match list searches.
struct Fixture {
    DocumentAnalysis analysis;
    ChunkPlainTextCache cache;
    QString allText; // every cached text, joined: what the yardstick counts in

    Fixture()
    {
        // Analysis comes first because fill() walks its chunks, and allText is built from the
        // finished cache.
        analysis = analyseDocument(Bench::generatedDocument());
        cache = fill(analysis);
        for (const auto &texts : qAsConst(cache))
            for (const SearchableText &text : texts)
                allText += text.text() + QLatin1Char('\n');
    }

    // Static so fillCacheVersusCmark can time the same fill without a second Fixture; cache[i][j]
    // holds the text of analysis.chunks[i][j], in the same order.
    static ChunkPlainTextCache fill(const DocumentAnalysis &analysis)
    {
        ChunkPlainTextCache cache;
        cache.reserve(analysis.chunks.size());
        for (const auto &chunks : analysis.chunks) {
            QVector<SearchableText> texts;
            texts.reserve(chunks.size());
            for (const MarkdownChunk &chunk : chunks)
                texts.append(SearchableText(chunkSearchText(chunk, MarkdownParser())));
            cache.append(std::move(texts));
        }
        return cache;
    }
};

// A function-local static, so the first benchmark to call it pays for analysis and filling, and
// does so before its own timed loop.
const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

// Selected by state.range(0), which DenseRange(0, 2) runs over 0, 1 and 2; a fourth query needs
// that range widened too.
const QString queries[]
    = { QStringLiteral("e"), QStringLiteral("details"), QStringLiteral("zebra") };

// Both searches run in each iteration and are timed separately with steady_clock; the ratio
// divides their sums, e.g. 6 ms recompute against 2.5 ms plain gives 2.4, under the goal of 3.
void recomputeVersusPlainCount(benchmark::State &state)
{
    const Fixture &f = fixture();
    const QString &query = queries[state.range(0)];
    double recomputeSeconds = 0;
    double plainSeconds = 0;
    qsizetype hits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const MatchListUpdate update = recomputeMatches(
            query, f.analysis.frontmatterEntries, f.analysis.chunks, f.cache, MarkdownParser(), 0);
        benchmark::DoNotOptimize(update);
        const auto middle = std::chrono::steady_clock::now();
        const qsizetype plain = f.allText.count(query, Qt::CaseSensitive);
        benchmark::DoNotOptimize(plain);
        const auto end = std::chrono::steady_clock::now();
        recomputeSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        // Only the last iteration's count is reported.
        hits = update.matchLocations.size();
    }
    const double n = double(state.iterations());
    state.counters["hits"] = double(hits);
    state.counters["recompute_ms"] = 1000 * recomputeSeconds / n;
    state.counters["goal_ms"] = 10;
    state.counters["plain_count_ms"] = 1000 * plainSeconds / n;
    // A zero plain time would divide by zero, so the ratio is then reported as 0.
    state.counters["ratio"] = plainSeconds > 0 ? recomputeSeconds / plainSeconds : 0;
    state.counters["goal_ratio"] = 3;
    state.SetLabel(query.toStdString());
}

void fillCacheVersusCmark(benchmark::State &state)
{
    const Fixture &f = fixture();
    // Encoded once, outside the loop, so the cmark time covers parsing only and not the conversion
    // to UTF-8.
    const QByteArray bytes = Bench::generatedDocument().toUtf8();
    double fillSeconds = 0;
    double cmarkSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ChunkPlainTextCache cache = Fixture::fill(f.analysis);
        // Keeps the filled cache from being optimised away before the middle timestamp.
        benchmark::DoNotOptimize(cache);
        const auto middle = std::chrono::steady_clock::now();
        Bench::parseWithCmarkGfm(bytes);
        const auto end = std::chrono::steady_clock::now();
        fillSeconds += std::chrono::duration<double>(middle - start).count();
        cmarkSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double n = double(state.iterations());
    state.counters["fill_ms"] = 1000 * fillSeconds / n;
    state.counters["cmark_ms"] = 1000 * cmarkSeconds / n;
    // For example, a 40 ms fill against a 25 ms parse gives 1.6, within the goal of 2.
    state.counters["ratio"] = cmarkSeconds > 0 ? fillSeconds / cmarkSeconds : 0;
    state.counters["goal_ratio"] = 2;
}

BENCHMARK(recomputeVersusPlainCount)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(fillCacheVersusCmark)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
