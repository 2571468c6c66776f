// Speed of the math typesetter: laying out every corpus formula from a cold start, and
// repainting a screen of cached formulas. Goals: the corpus under 30 ms, a repaint under 2 ms.
#include "MathFormulaCache.h"
#include "MathTypesetter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace Quillmox;

namespace {

QString corpusPath()
{
#ifdef QUILLMOX_SOURCE_DIR
    return QStringLiteral(QUILLMOX_SOURCE_DIR "/tests/kit/math/data/corpus.tex");
#else
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath()
        + QStringLiteral("/../../tests/kit/math/data/corpus.tex");
#endif
}

// The formulas of corpus.tex: blocks between lines holding only %%, comment lines dropped.
const QStringList &corpus()
{
    static const QStringList blocks = [] {
        QStringList out;
        QFile file(corpusPath());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        QString current;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.trimmed() == QLatin1String("%%")) {
                out << current;
                current.clear();
            } else if (!line.startsWith(QLatin1Char('%'))) {
                current += line + QLatin1Char('\n');
            }
        }
        out << current;
        return out;
    }();
    return blocks;
}

const QStringList mathFontFiles = {
    QStringLiteral("/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf"),
    QStringLiteral("/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf"),
};

// Every corpus formula laid out with nothing cached: the fonts are read and parsed anew and
// every glyph lookup starts empty.
void BM_CorpusLayoutColdFonts(benchmark::State &state)
{
    for (auto _ : state) {
        const MathTypesetter typesetter(mathFontFiles);
        if (!typesetter.isValid()) {
            state.SkipWithError("Latin Modern Math is not installed");
            return;
        }
        for (const QString &source : corpus())
            benchmark::DoNotOptimize(typesetter.typeset(source, 16, Qt::black));
    }
    state.counters["formulas"] = corpus().size();
}
BENCHMARK(BM_CorpusLayoutColdFonts)->Unit(benchmark::kMillisecond);

// Every corpus formula laid out with the process's fonts loaded but no formula cached: what
// opening a document full of math costs once the viewer runs.
void BM_CorpusLayout(benchmark::State &state)
{
    const MathTypesetter typesetter;
    if (!typesetter.isValid()) {
        state.SkipWithError("no math font installed");
        return;
    }
    for (const QString &source : corpus()) // warm the font caches once
        typesetter.typeset(source, 16, Qt::black);
    for (auto _ : state) {
        for (const QString &source : corpus())
            benchmark::DoNotOptimize(typesetter.typeset(source, 16, Qt::black));
    }
    state.counters["formulas"] = corpus().size();
}
BENCHMARK(BM_CorpusLayout)->Unit(benchmark::kMillisecond);

// A scrolled screen (1280 x 960) full of display formulas, each taken from the cache and
// painted, as the view does on every scroll step.
void BM_RepaintScreen(benchmark::State &state)
{
    MathFormulaCache cache;
    const qreal pixelSize = 16;
    QStringList screen;
    qreal height = 0;
    for (const QString &source : corpus()) {
        const MathFormula formula = cache.formula(source, pixelSize, Qt::black);
        if (height + formula.height() + 16 > 960)
            continue;
        height += formula.height() + 16;
        screen << source;
    }
    QImage image(1280, 960, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        qreal y = 0;
        for (const QString &source : screen) {
            const MathFormula formula = cache.formula(source, pixelSize, Qt::black);
            formula.paint(&painter, QPointF((1280 - formula.width()) / 2, y));
            y += formula.height() + 16;
        }
    }
    state.counters["formulas"] = screen.size();
}
BENCHMARK(BM_RepaintScreen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // QRawFont needs one
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
