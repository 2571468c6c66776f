/*
 * Turns TeX source into a MathFormula in three passes: parse, lay out with the shared font set,
 * then walk the resulting box items twice. The first walk measures the ink of every item to size
 * the formula. The second flattens the items into glyph runs, rules, lines and error rectangles in
 * a y-down frame. Equation tags come from the layout separately and are placed right-aligned in a
 * column after the formula. Glyph indexes and positions collect in per-run vectors and are
 * attached to their runs only after every item is placed.
 */
#include "MathTypesetter.h"

#include "MathFontSet.h"
#include "MathFormulaData.h"
#include "MathLayout.h"
#include "MathParser.h"

#include <QHash>

#include <cmath>

namespace Quillmox {

namespace {

// Glyphs that share font, size and colour go into one QGlyphRun: one draw call each.
struct RunKey {
    MathFont *font;
    // Pixel size in 1/64 units, so sizes that differ only by rounding noise share a run.
    qint64 size;
    QRgb color;
    // 0 for none, 1 horizontal, 2 vertical, as translated when the run is created.
    quint8 pieceAxis;
    bool tag;
    bool operator==(const RunKey &o) const
    {
        return font == o.font && size == o.size && color == o.color && pieceAxis == o.pieceAxis
            && tag == o.tag;
    }
};

// Packs pieceAxis into the low two bits and tag into bit 2, then XORs all field hashes; it hashes
// the same fields operator== compares, so equal keys hash equally.
uint qHash(const RunKey &key, uint seed = 0)
{
    return ::qHash(quintptr(key.font), seed) ^ ::qHash(key.size, seed) ^ ::qHash(key.color, seed)
        ^ ::qHash(int(key.pieceAxis) | int(key.tag) << 2, seed);
}

} // namespace

MathTypesetter::MathTypesetter() : m_fonts(MathFontSet::systemFonts()) { }

MathTypesetter::MathTypesetter(const QStringList &fontFiles)
    : m_fonts(MathFontSet::fromFiles(fontFiles))
{
}

bool MathTypesetter::isValid() const
{
    return m_fonts && m_fonts->isValid();
}

QString MathTypesetter::errorString() const
{
    return m_fonts ? m_fonts->errorString() : QString();
}

qreal MathTypesetter::pixelSizeForXHeight(qreal xHeight, qreal fallback) const
{
    MathFont *font = isValid() ? m_fonts->primary() : nullptr;
    // The negated comparison also sends a NaN xHeight to the fallback.
    if (!font || font->xHeight() <= 0 || !(xHeight > 0))
        return fallback;
    // For example, 20 px wanted, 1000 units per em and a font x-height of 430 units give about
    // 46.5 px.
    return xHeight * font->unitsPerEm() / font->xHeight();
}

MathFormula MathTypesetter::typeset(const QString &source, qreal pixelSize, const QColor &color,
    const MathNumbering &numbering) const
{
    auto data = std::make_shared<MathFormula::Data>();
    data->source = source.trimmed();
    // Non-finite sizes become 16; others are clamped to 1..1000, so 0.2 becomes 1.
    data->pixelSize = std::isfinite(pixelSize) ? std::clamp<qreal>(pixelSize, 1, 1000) : 16;
    data->color = color.isValid() ? color : QColor(Qt::black);
    MathFormula formula;
    // Without fonts the formula carries the error string but stays invalid.
    if (!isValid()) {
        data->errorString = errorString();
        formula.d = data;
        return formula;
    }
    MathParser parser(data->source, numbering);
    const MathList list = parser.parse();
    // Error marks in a red that stands out from the text in either appearance.
    const QRgb errorColor = data->color.lightnessF() > 0.5 ? qRgb(255, 105, 97) : qRgb(204, 0, 0);
    MathLayout layout(*m_fonts, data->pixelSize, data->color.rgba(), errorColor);
    const MathBox box = layout.layout(list);

    // The drawn ink may overhang the box (accents, italic letters): grow the formula to cover
    // it, so a view that clips to the formula's rectangle loses nothing.
    qreal left = 0, right = std::max<qreal>(0, box.width);
    qreal top = std::max<qreal>(0, box.height), bottom = -std::max<qreal>(0, box.depth);
    // Tags stand right of the formula in a column of their own: they cover only its height.
    enum class Extent { WidthAndHeight, Height };
    const auto cover = [&](const MathBoxItem &item, qreal dy, Extent extent) {
        qreal x0 = item.x, x1 = item.x + item.w, y0 = item.y, y1 = item.y + item.h;
        // Glyphs use their ink bounds, scaled from font units; at size 20 with 1000 units per em,
        // an xMin of -50 gives x0 = x - 1.
        if (item.type == MathBoxItem::Type::Glyph) {
            const MathFont::GlyphMetrics &m = item.font->metrics(item.glyph);
            const qreal k = item.size / item.font->unitsPerEm();
            x0 = item.x + m.xMin * k;
            x1 = item.x + m.xMax * k;
            y0 = item.y + m.yMin * k;
            y1 = item.y + m.yMax * k;
        } else if (item.type == MathBoxItem::Type::Line) {
            const qreal half = item.size / 2;
            x0 = std::min(item.x, item.x + item.w) - half;
            x1 = std::max(item.x, item.x + item.w) + half;
            y0 = std::min(item.y, item.y + item.h) - half;
            y1 = std::max(item.y, item.y + item.h) + half;
        }
        if (extent == Extent::WidthAndHeight) {
            left = std::min(left, x0);
            right = std::max(right, x1);
        }
        top = std::max(top, y1 + dy);
        bottom = std::min(bottom, y0 + dy);
    };
    for (const MathBoxItem &item : box.items)
        cover(item, 0, Extent::WidthAndHeight);
    // Equation numbers stand in their own column right of the formula, on their lines.
    qreal tagColumn = 0;
    for (const MathLayout::Tag &tag : layout.tags()) {
        tagColumn = std::max(tagColumn, tag.box.width);
        top = std::max(top, tag.baseline + tag.box.height);
        bottom = std::min(bottom, tag.baseline - tag.box.depth);
        for (const MathBoxItem &item : tag.box.items)
            cover(item, tag.baseline, Extent::Height);
    }
    // Shifts every item so that the leftmost ink lands at x = 0; a left of -1.5 gives dx 1.5.
    const qreal dx = -left;
    data->width = right - left;
    data->ascent = top;
    data->descent = -bottom;
    // The gap between formula and tag column is one pixel size.
    const qreal tagGap = layout.tags().empty() ? 0 : data->pixelSize;
    data->tagWidth = layout.tags().empty() ? 0 : tagGap + tagColumn;

    QHash<RunKey, int> runIndex;
    QVector<QVector<quint32>> glyphs;
    QVector<QVector<QPointF>> positions;
    const auto place = [&](const MathBoxItem &item, const QPointF &at, bool tag) {
        switch (item.type) {
        case MathBoxItem::Type::Glyph: {
            const RunKey key { item.font, qint64(std::llround(item.size * 64)), item.color,
                item.pieceAxis, tag };
            auto it = runIndex.find(key);
            if (it == runIndex.end()) {
                // The new run's index keeps glyphs and positions parallel to data->runs.
                it = runIndex.insert(key, data->runs.size());
                MathFormula::GlyphRun run;
                run.run.setRawFont(item.font->rawFont(item.size));
                run.color = QColor::fromRgba(item.color);
                if (item.pieceAxis != 0)
                    run.pieceAxis = item.pieceAxis == 1 ? Qt::Horizontal : Qt::Vertical;
                run.tag = tag;
                data->runs.push_back(run);
                glyphs.push_back({});
                positions.push_back({});
            }
            glyphs[it.value()].push_back(item.glyph);
            positions[it.value()].push_back(at);
            // Vertical pieces swap and negate from and to because y grows downward here.
            if (item.pieceAxis == 1)
                data->runs[it.value()].pieces.push_back({ at.x() + item.from, at.x() + item.to });
            else if (item.pieceAxis == 2)
                data->runs[it.value()].pieces.push_back({ at.y() - item.to, at.y() - item.from });
            break;
        }
        case MathBoxItem::Type::Rule:
            // The item's point is its bottom-left corner, so the rectangle extends h upward.
            data->rules.push_back({ QRectF(at.x(), at.y() - item.h, item.w, item.h),
                QColor::fromRgba(item.color), tag });
            break;
        case MathBoxItem::Type::Line:
            data->lines.push_back({ QLineF(at, at + QPointF(item.w, -item.h)), item.size,
                QColor::fromRgba(item.color) });
            break;
        case MathBoxItem::Type::ErrorFrame:
            // Frames whose index falls outside layout.errors() produce no error rectangle.
            if (item.error >= 0 && size_t(item.error) < layout.errors().size()) {
                const MathLayout::Error &e = layout.errors()[size_t(item.error)];
                data->errors.push_back(
                    { QRectF(at.x(), at.y() - item.h, item.w, item.h), e.source, e.message });
            }
            break;
        }
    };
    for (const MathBoxItem &item : box.items)
        place(item, QPointF(item.x + dx, top - item.y), false);
    for (const MathLayout::Tag &tag : layout.tags()) {
        // Right-aligned in the column after the gap.
        const qreal x = data->width + tagGap + tagColumn - tag.box.width;
        for (const MathBoxItem &item : tag.box.items)
            place(item, QPointF(x + item.x, top - tag.baseline - item.y), true);
    }
    // Indexes and positions are set only now, once each run's vectors are complete.
    for (int i = 0; i < data->runs.size(); ++i) {
        data->runs[i].run.setGlyphIndexes(glyphs[i]);
        data->runs[i].run.setPositions(positions[i]);
    }
    data->valid = true;
    formula.d = data;
    return formula;
}

} // namespace Quillmox
