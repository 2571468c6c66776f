/*
 * Looks up a laid-out formula by source, quantised size, colour and the numbering it depends on,
 * typesetting and storing a copy on a miss. Each entry costs 1, so the QCache's maximum cost
 * counts formulas.
 */
#include "MathFormulaCache.h"

#include <QHash>

#include <cmath>

namespace Quillmox {

MathFormulaCache::MathFormulaCache(int capacity, const MathTypesetter &typesetter)
    : m_cache(std::max(1, capacity)), m_typesetter(typesetter)
{
}

MathFormula MathFormulaCache::formula(
    const QString &source, qreal pixelSize, const QColor &color, const MathNumbering &numbering)
{
    // Size is keyed in 1/64 px: 12.0 and 12.005 both round to 768 and share an entry. A non-finite
    // size keys as 0.
    Key key { source, qint64(std::isfinite(pixelSize) ? std::llround(pixelSize * 64) : 0),
        color.rgba(), numbering.dependencyKey(source) };
    if (const MathFormula *cached = m_cache.object(key))
        return *cached;
    MathFormula formula = m_typesetter.typeset(source, pixelSize, color, numbering);
    m_cache.insert(key, new MathFormula(formula), 1);
    return formula;
}

uint qHash(const MathFormulaCache::Key &key, uint seed)
{
    return ::qHash(key.source, seed) ^ ::qHash(key.size, seed) ^ ::qHash(key.color, seed)
        ^ ::qHash(key.numbering, seed);
}

} // namespace Quillmox
