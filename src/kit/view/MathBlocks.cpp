#include "MathBlocks.h"
#include "MathFormulaCache.h"

#include <QCoreApplication>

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

MathFormula MathBlocks::formula(const QString &source, qreal pixelSize, const QColor &color)
{
    std::unique_ptr<MathFormulaCache> &cache = sharedCache();
    if (!cache) {
        cache = std::make_unique<MathFormulaCache>(CacheCapacity);
        qAddPostRoutine(releaseSharedCache);
    }
    return cache->formula(source, pixelSize, color);
}

} // namespace Quillmox
