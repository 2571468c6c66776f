#include "MathBlocks.h"
#include "MathFormulaCache.h"

#include <QCoreApplication>
#include <QHash>
#include <QRawFont>

namespace Quillmox {

namespace {

// Formulas hold raw fonts, which must go while the GUI application still exists: the cache is
// let go with the application, never by a static destructor at exit (the holder itself is
// deliberately never deleted).
std::unique_ptr<MathFormulaCache> &sharedCache()
{
    static auto *holder = new std::unique_ptr<MathFormulaCache>();
    return *holder;
}

void releaseSharedCache()
{
    sharedCache().reset();
}

// A few screens of formulas at two or three zoom factors in both appearances.
constexpr int CacheCapacity = 1024;

MathFormulaCache &cache()
{
    std::unique_ptr<MathFormulaCache> &cache = sharedCache();
    if (!cache) {
        cache = std::make_unique<MathFormulaCache>(CacheCapacity);
        qAddPostRoutine(releaseSharedCache);
    }
    return *cache;
}

} // namespace

bool MathBlocks::isMathBlock(const AttributedText::Block &block)
{
    return block.kind == AttributedText::Block::Kind::CodeBlock
        && block.language.compare(QLatin1String("math"), Qt::CaseInsensitive) == 0;
}

QString MathBlocks::source(const AttributedText &text, const AttributedText::Block &block)
{
    return QStringView(text.text()).mid(block.start, block.length).trimmed().toString();
}

MathFormula MathBlocks::formula(
    const QString &source, qreal pixelSize, const QColor &color, const MathNumbering &numbering)
{
    return cache().formula(source, pixelSize, color, numbering);
}

qreal MathBlocks::pixelSize(const QFont &bodyFont, qreal em)
{
    // The text face's x-height as a share of its size, from its own metrics, once per face.
    static QHash<QString, qreal> ratios;
    const QString face = bodyFont.family() + QLatin1Char('/') + QString::number(bodyFont.weight())
        + QLatin1Char('/') + QString::number(int(bodyFont.style()));
    auto it = ratios.constFind(face);
    if (it == ratios.constEnd()) {
        // Measured large: the font engine answers whole pixels.
        constexpr qreal large = 1000;
        QRawFont raw = QRawFont::fromFont(bodyFont);
        qreal ratio = 0;
        if (raw.isValid()) {
            raw.setPixelSize(large);
            ratio = raw.xHeight() / large;
        }
        it = ratios.insert(face, ratio);
    }
    if (it.value() <= 0)
        return em;
    return cache().typesetter().pixelSizeForXHeight(it.value() * em, em);
}

} // namespace Quillmox
