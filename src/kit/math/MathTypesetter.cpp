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
    qint64 size;
    QRgb color;
    bool operator==(const RunKey &o) const
    {
        return font == o.font && size == o.size && color == o.color;
    }
};

uint qHash(const RunKey &key, uint seed = 0)
{
    return ::qHash(quintptr(key.font), seed) ^ ::qHash(key.size, seed) ^ ::qHash(key.color, seed);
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

MathFormula MathTypesetter::typeset(
    const QString &source, qreal pixelSize, const QColor &color) const
{
    auto data = std::make_shared<MathFormula::Data>();
    data->source = source.trimmed();
    data->pixelSize = std::isfinite(pixelSize) ? std::clamp<qreal>(pixelSize, 1, 1000) : 16;
    data->color = color.isValid() ? color : QColor(Qt::black);
    MathFormula formula;
    if (!isValid()) {
        data->errorString = errorString();
        formula.d = data;
        return formula;
    }
    MathParser parser(data->source);
    const MathList list = parser.parse();
    // Error marks in a red that stands out from the text in either appearance.
    const QRgb errorColor = data->color.lightnessF() > 0.5 ? qRgb(255, 105, 97) : qRgb(204, 0, 0);
    MathLayout layout(*m_fonts, data->pixelSize, data->color.rgba(), errorColor);
    const MathBox box = layout.layout(list);

    // The drawn ink may overhang the box (accents, italic letters): grow the formula to cover
    // it, so a view that clips to the formula's rectangle loses nothing.
    qreal left = 0, right = std::max<qreal>(0, box.width);
    qreal top = std::max<qreal>(0, box.height), bottom = -std::max<qreal>(0, box.depth);
    for (const MathBoxItem &item : box.items) {
        if (item.type == MathBoxItem::Type::Glyph) {
            const MathFont::GlyphMetrics &m = item.font->metrics(item.glyph);
            const qreal k = item.size / item.font->unitsPerEm();
            left = std::min(left, item.x + m.xMin * k);
            right = std::max(right, item.x + m.xMax * k);
            top = std::max(top, item.y + m.yMax * k);
            bottom = std::min(bottom, item.y + m.yMin * k);
        } else {
            left = std::min(left, item.x);
            right = std::max(right, item.x + item.w);
            top = std::max(top, item.y + item.h);
            bottom = std::min(bottom, item.y);
        }
    }
    const qreal dx = -left;
    data->width = right - left;
    data->ascent = top;
    data->descent = -bottom;

    QHash<RunKey, int> runIndex;
    QVector<QVector<quint32>> glyphs;
    QVector<QVector<QPointF>> positions;
    for (const MathBoxItem &item : box.items) {
        const QPointF at(item.x + dx, top - item.y);
        switch (item.type) {
        case MathBoxItem::Type::Glyph: {
            const RunKey key { item.font, qint64(std::llround(item.size * 64)), item.color };
            auto it = runIndex.find(key);
            if (it == runIndex.end()) {
                it = runIndex.insert(key, data->runs.size());
                MathFormula::GlyphRun run;
                run.run.setRawFont(item.font->rawFont(item.size));
                run.color = QColor::fromRgba(item.color);
                data->runs.push_back(run);
                glyphs.push_back({});
                positions.push_back({});
            }
            glyphs[it.value()].push_back(item.glyph);
            positions[it.value()].push_back(at);
            break;
        }
        case MathBoxItem::Type::Rule:
            data->rules.push_back(
                { QRectF(at.x(), at.y() - item.h, item.w, item.h), QColor::fromRgba(item.color) });
            break;
        case MathBoxItem::Type::ErrorFrame:
            if (item.error >= 0 && size_t(item.error) < layout.errors().size()) {
                const MathLayout::Error &e = layout.errors()[size_t(item.error)];
                data->errors.push_back(
                    { QRectF(at.x(), at.y() - item.h, item.w, item.h), e.source, e.message });
            }
            break;
        }
    }
    for (int i = 0; i < data->runs.size(); ++i) {
        data->runs[i].run.setGlyphIndexes(glyphs[i]);
        data->runs[i].run.setPositions(positions[i]);
    }
    data->valid = true;
    formula.d = data;
    return formula;
}

} // namespace Quillmox
