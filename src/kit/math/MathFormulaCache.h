#pragma once

#include "MathFormula.h"
#include "MathTypesetter.h"

#include <QCache>
#include <QColor>
#include <QString>

namespace Quillmox {

/// Laid-out formulas by source, size, colour and the equation numbering they depend on, least
/// recently used dropped first, so that
/// scrolling repaints from memory and a zoom or appearance change lays out again. Owned by the
/// view that draws the formulas; not thread-safe.
class MathFormulaCache {
public:
    /// A cache of at most capacity formulas over the installed fonts.
    explicit MathFormulaCache(
        int capacity = 256, const MathTypesetter &typesetter = MathTypesetter());

    /// The formula for the source at the size in the colour with the numbering: from the cache,
    /// or typeset now.
    MathFormula formula(const QString &source, qreal pixelSize, const QColor &color,
        const MathNumbering &numbering = MathNumbering());
    const MathTypesetter &typesetter() const { return m_typesetter; }

    int count() const { return m_cache.count(); }
    int capacity() const { return m_cache.maxCost(); }
    void clear() { m_cache.clear(); }

    struct Key {
        QString source;
        qint64 size = 0; // pixel size in 1/64 px
        QRgb color = 0;
        QString numbering; // what of the numbering the formula shows (MathNumbering)
        bool operator==(const Key &other) const
        {
            return size == other.size && color == other.color && source == other.source
                && numbering == other.numbering;
        }
    };

private:
    QCache<Key, MathFormula> m_cache;
    MathTypesetter m_typesetter;
};

uint qHash(const MathFormulaCache::Key &key, uint seed = 0);

} // namespace Quillmox
