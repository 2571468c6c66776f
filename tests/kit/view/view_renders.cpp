// Writes the reading column's pages to PNG files for a person to look at after a change of the
// look: docs/sample.md at 640, 900 and 1600 points wide, docs/readme-html.md at 900, and a page of
// math blocks at zoom 1 and 1.6, each light and dark; and display formulas of the math corpus at
// 24 px. view_renders [folder] (default: renders). Not a test: nothing is compared.

#include "RenderPages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include "MathTypesetter.h"

#include <cmath>

using namespace Quillmox;

namespace {

// Lays a view out like the window's column and waits (a while at most) for its pictures.
QImage page(const QString &markdown, const QUrl &base, int width, qreal zoom, int viewWidth,
    const QPalette &palette)
{
    const LayoutMetrics metrics = computeLayoutMetrics(width);
    StructuredTextView view(markdown, base);
    view.setPalette(palette);
    view.setEnvironment(
        Test::readingColumnStyle(viewWidth > 0 ? 1.15 : metrics.tableRelativeWidth, zoom));
    view.resize(viewWidth > 0 ? viewWidth : int(metrics.readableWidth), 100);
    view.show();
    QElapsedTimer waited;
    waited.start();
    while (view.isLoadingImages() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return Test::renderPage(view, width, palette).image;
}

// The display formulas of the corpus, blocks separated by lines of "%%"; lines starting with
// "%" are notes.
QStringList corpusFormulas()
{
    QStringList blocks { QString() };
    const QString text
        = Test::readText(QStringLiteral(QUILLMOX_SOURCE_DIR "/tests/kit/math/data/corpus.tex"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed() == QLatin1String("%%"))
            blocks.append(QString());
        else if (!line.startsWith(QLatin1Char('%')))
            blocks.last() += line + QLatin1Char('\n');
    }
    return blocks;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("renders"));
    if (!folder.mkpath(QStringLiteral("math-reference"))) {
        QTextStream(stderr) << "cannot make " << folder.path() << '\n';
        return 1;
    }
    int failures = 0;
    const auto save = [&](const QImage &image, const QString &name) {
        if (!image.save(folder.filePath(name))) {
            QTextStream(stderr) << "cannot write " << folder.filePath(name) << '\n';
            ++failures;
        }
    };

    const QString samplePath = QStringLiteral(QUILLMOX_SOURCE_DIR "/docs/sample.md");
    const QString sample = Test::withoutFrontmatter(Test::readText(samplePath));
    const QString readmePath = QStringLiteral(QUILLMOX_SOURCE_DIR "/docs/readme-html.md");
    const QString readme = Test::readText(readmePath);
    const QString math = Test::mathPage();
    const QStringList formulas = corpusFormulas();
    const MathTypesetter typesetter;

    for (const bool dark : { false, true }) {
        const QString appearance = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QPalette palette = dark ? Test::darkPalette() : Test::lightPalette();
        for (int width : { 640, 900, 1600 }) {
            save(page(sample, QUrl::fromLocalFile(samplePath), width, 1.0, 0, palette),
                QStringLiteral("sample-%1-%2.png").arg(appearance).arg(width));
        }
        save(page(readme, QUrl::fromLocalFile(readmePath), 900, 1.0, 0, palette),
            QStringLiteral("readme-html-%1-900.png").arg(appearance));
        for (qreal zoom : { 1.0, 1.6 }) {
            save(page(math, QUrl(), 900, zoom, 600, palette),
                QStringLiteral("math-%1-%2.png").arg(appearance).arg(zoom));
        }
        for (int index : { 0, 7, 13, 20, 24, 28, 36, 59, 67, 70 }) {
            if (index >= formulas.size())
                break;
            const MathFormula formula = typesetter.typeset(
                formulas[index], 24, dark ? QColor(230, 230, 232) : QColor(Qt::black));
            QImage image(
                QSize(int(std::ceil(formula.width())) + 32, int(std::ceil(formula.height())) + 32),
                QImage::Format_ARGB32_Premultiplied);
            image.fill(dark ? QColor(30, 30, 32) : QColor(Qt::white));
            QPainter painter(&image);
            formula.paint(&painter, QPointF(16, 16));
            painter.end();
            save(image,
                QStringLiteral("math-reference/corpus-%1-%2.png")
                    .arg(index, 2, 10, QLatin1Char('0'))
                    .arg(appearance));
        }
    }
    QTextStream(stdout) << "wrote the pages to " << folder.absolutePath() << '\n';
    return failures == 0 ? 0 : 1;
}
