#pragma once

#include <QRectF>

class QPainter;
class QPalette;

namespace Quillmox {

/// The thin sideways scroll bar of a box whose content is wider than the box (a code block, a
/// table, a formula): a rounded track along the bottom edge, inside it, and a thumb whose length
/// shows how much of the content is in sight. Pure geometry and painting; the owner keeps the
/// offset and handles the mouse.
namespace ThinScrollBar {

constexpr qreal Thickness = 5;
/// The space between the track and the box's left, right and bottom edges.
constexpr qreal Inset = 3;

/// The track in a box; empty for an empty box.
QRectF track(const QRectF &box);
/// The thumb on `track` for `visibleWidth` of `contentWidth` in sight, scrolled by `offset`;
/// empty for an empty track or no content.
QRectF thumb(const QRectF &track, qreal visibleWidth, qreal contentWidth, qreal offset);
/// Whether a point is on the track, or within a few points above or below it.
bool hits(const QRectF &track, const QPointF &point);
/// The offset after a click on the track beside the thumb: nine tenths of `boxWidth` towards `x`.
qreal pagedOffset(const QRectF &thumb, qreal x, qreal offset, qreal boxWidth);
/// The offset that keeps the thumb under `x` while it is dragged by the point `grab` from its
/// left edge, for a scroll range of `range`; `offset` where the thumb fills the track.
qreal draggedOffset(
    const QRectF &track, const QRectF &thumb, qreal x, qreal grab, qreal range, qreal offset);
/// Paints the track and the thumb in translucent shades of the palette's text colour.
void paint(QPainter &painter, const QRectF &track, const QRectF &thumb, const QPalette &palette);

} // namespace ThinScrollBar

} // namespace Quillmox
