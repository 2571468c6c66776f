/*
 * Read-only accessors over the shared Data behind a MathFormula, each returning an empty or zero
 * value when the formula holds no data, plus the painter that draws it. paint() works in three
 * passes over what the typesetter stored: rules with antialiasing off, regrown to one device pixel
 * where thinner; then antialiased lines; then glyph runs. A run with a piece axis is drawn glyph
 * by glyph, each glyph snapped to device pixels and clipped to its own stretch of the axis. Rules
 * and runs flagged as tag are drawn tagShift further right.
 */
#include "MathFormula.h"

#include "MathFormulaData.h"

#include <QPainter>

#include <cmath>

namespace Quillmox {

MathFormula::MathFormula() = default;

// A default-constructed formula has no data, so each accessor checks d before reading it.
bool MathFormula::isValid() const
{
    return d && d->valid;
}
QString MathFormula::errorString() const
{
    return d ? d->errorString : QString();
}
QString MathFormula::source() const
{
    return d ? d->source : QString();
}
qreal MathFormula::pixelSize() const
{
    return d ? d->pixelSize : 0;
}
QColor MathFormula::color() const
{
    return d ? d->color : QColor();
}
qreal MathFormula::width() const
{
    return d ? d->width : 0;
}
qreal MathFormula::tagWidth() const
{
    return d ? d->tagWidth : 0;
}
qreal MathFormula::ascent() const
{
    return d ? d->ascent : 0;
}
qreal MathFormula::descent() const
{
    return d ? d->descent : 0;
}
bool MathFormula::hasErrors() const
{
    return d && !d->errors.isEmpty();
}
QVector<MathFormula::Error> MathFormula::errors() const
{
    return d ? d->errors : QVector<Error>();
}
QVector<MathFormula::GlyphRun> MathFormula::glyphRuns() const
{
    return d ? d->runs : QVector<GlyphRun>();
}
QVector<MathFormula::Rule> MathFormula::rules() const
{
    return d ? d->rules : QVector<Rule>();
}
QVector<MathFormula::Line> MathFormula::lines() const
{
    return d ? d->lines : QVector<Line>();
}

// Rounds in device space and maps the result back. A transform that cannot be inverted, such as
// one with a zero scale, leaves the point as given because there is no way back.
QPointF MathFormula::snappedToDevice(const QPointF &point, const QTransform &device)
{
    bool invertible = false;
    const QTransform back = device.inverted(&invertible);
    if (!invertible)
        return point;
    const QPointF at = device.map(point);
    return back.map(QPointF(std::round(at.x()), std::round(at.y())));
}

void MathFormula::paint(QPainter *painter, const QPointF &topLeft, qreal tagShift) const
{
    if (!painter || !isValid())
        return;
    painter->save();
    // Rules are drawn crisp on the device grid and at least one device pixel thick, so a
    // fraction bar never fades or vanishes at small sizes.
    const QTransform device = painter->deviceTransform();
    // Only the diagonal scale factors convert one device pixel into formula units. The floor of
    // 1e-6 keeps the divisions below finite when a scale is zero.
    const qreal sx = std::max<qreal>(std::abs(device.m11()), 1e-6);
    const qreal sy = std::max<qreal>(std::abs(device.m22()), 1e-6);
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QPointF tagAt = topLeft + QPointF(tagShift, 0);
    for (const Rule &rule : d->rules) {
        QRectF r = rule.rect.translated(rule.tag ? tagAt : topLeft);
        // Example: a 0.4-unit bar at scale 2 is 0.8 device pixels tall, so it is regrown around
        // its centre to 0.5 units, exactly one device pixel.
        if (r.height() * sy < 1) {
            const qreal c = r.center().y();
            r.setTop(c - 0.5 / sy);
            r.setHeight(1 / sy);
        }
        if (r.width() * sx < 1) {
            const qreal c = r.center().x();
            r.setLeft(c - 0.5 / sx);
            r.setWidth(1 / sx);
        }
        painter->fillRect(r, rule.color);
    }
    // Antialiasing is turned back on only for the strokes, which may be diagonal. The restore() at
    // the end puts back the painter's own setting.
    if (!d->lines.isEmpty()) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        for (const Line &line : d->lines) {
            painter->setPen(QPen(line.color, line.width, Qt::SolidLine, Qt::FlatCap));
            painter->drawLine(line.line.translated(topLeft));
        }
    }
    for (const GlyphRun &run : d->runs) {
        painter->setPen(run.color);
        const QPointF at = run.tag ? tagAt : topLeft;
        if (!run.pieceAxis) {
            painter->drawGlyphRun(at, run.run);
            continue;
        }
        // Each piece of a stretched glyph on whole device pixels, painting its own stretch of
        // the axis only, cut on pixel edges: two pieces never paint the same pixel (which would
        // darken a thin stroke where they overlap) and never leave one out.
        const bool horizontal = run.pieceAxis.testFlag(Qt::Horizontal);
        // Glyphs and pieces are paired by index. Glyphs beyond the shorter of the two vectors are
        // not drawn.
        const QVector<quint32> ids = run.run.glyphIndexes();
        const QVector<QPointF> positions = run.run.positions();
        for (int i = 0; i < ids.size() && i < run.pieces.size(); ++i) {
            const QPointF p = snappedToDevice(at + positions[i], device);
            // Snaps a piece boundary, given as an offset along the axis from the formula origin,
            // to the device grid. The glyph's own snapped position is kept across the axis.
            const auto edge = [&](qreal along) {
                const QPointF e = snappedToDevice(
                    horizontal ? QPointF(at.x() + along, p.y()) : QPointF(p.x(), at.y() + along),
                    device);
                return horizontal ? e.x() : e.y();
            };
            const qreal from = edge(run.pieces[i].first), to = edge(run.pieces[i].second);
            // A piece that rounds to zero length at this scale is skipped.
            if (to <= from)
                continue;
            // The clip limits only the axis direction. Across it the rectangle reaches 1e5 units
            // to either side of the glyph, so it cuts only along the axis.
            constexpr qreal across = 1e5;
            painter->save();
            painter->setClipRect(horizontal ? QRectF(from, p.y() - across, to - from, 2 * across)
                                            : QRectF(p.x() - across, from, 2 * across, to - from),
                Qt::IntersectClip);
            QGlyphRun piece;
            piece.setRawFont(run.run.rawFont());
            piece.setGlyphIndexes({ ids[i] });
            piece.setPositions({ p });
            // The position is already absolute in painter coordinates, so the one-glyph run is
            // drawn at the origin.
            painter->drawGlyphRun(QPointF(), piece);
            painter->restore();
        }
    }
    painter->restore();
}

} // namespace Quillmox
