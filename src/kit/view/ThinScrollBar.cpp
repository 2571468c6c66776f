/*
 * Computes and paints a thin horizontal scroll bar along the bottom of a box that scrolls
 * sideways. track() places the strip inside the box. thumb() sizes and places the handle from the
 * visible width, content width and offset. hits(), pagedOffset() and draggedOffset() turn pointer
 * positions back into offsets.
 */
#include "ThinScrollBar.h"
#include "DocumentColors.h"

#include <QPainter>

#include <algorithm>

namespace Quillmox {

QRectF ThinScrollBar::track(const QRectF &box)
{
    if (box.isEmpty())
        return {};
    return QRectF(
        box.left() + Inset, box.bottom() - Inset - Thickness, box.width() - 2 * Inset, Thickness);
}

QRectF ThinScrollBar::thumb(
    const QRectF &track, qreal visibleWidth, qreal contentWidth, qreal offset)
{
    if (track.isEmpty() || contentWidth <= 0)
        return {};
    // For example, a track 100 wide, 200 visible of 400 content: the thumb is 50 wide, the range
    // is 200, and an offset of 100 puts it 25 from the left.
    const qreal ratio = std::min<qreal>(1, visibleWidth / contentWidth);
    const qreal width = std::max(track.width() * ratio, 2 * Thickness);
    const qreal range = std::max<qreal>(0, contentWidth - visibleWidth);
    const qreal x = range > 0 ? (track.width() - width) * offset / range : 0;
    return QRectF(track.left() + x, track.top(), width, track.height());
}

bool ThinScrollBar::hits(const QRectF &track, const QPointF &point)
{
    // Accepts points up to 4 units above or below the strip, so the thin bar is easier to hit.
    return track.adjusted(0, -4, 0, 4).contains(point);
}

qreal ThinScrollBar::pagedOffset(const QRectF &thumb, qreal x, qreal offset, qreal boxWidth)
{
    const qreal page = boxWidth * 0.9;
    // Moves by 90% of the box width, towards the side of the thumb that was clicked.
    return offset + (x < thumb.left() ? -page : page);
}

qreal ThinScrollBar::draggedOffset(
    const QRectF &track, const QRectF &thumb, qreal x, qreal grab, qreal range, qreal offset)
{
    const qreal free = track.width() - thumb.width();
    if (free <= 0)
        return offset;
    // `grab` is where the pointer holds the thumb, measured from the thumb's left edge. The
    // thumb's left edge, as a fraction of its free travel, maps linearly onto the scroll range.
    return std::clamp<qreal>((x - grab - track.left()) / free, 0, 1) * range;
}

void ThinScrollBar::paint(
    QPainter &painter, const QRectF &track, const QRectF &thumb, const QPalette &palette)
{
    QColor color = DocumentColors::color(ColorRole::Text, palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    color.setAlphaF(0.12);
    painter.setBrush(color);
    // Corner radius of half the height gives rounded ends; the track is drawn at 12% opacity and
    // the thumb at 40%.
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    color.setAlphaF(0.4);
    painter.setBrush(color);
    painter.drawRoundedRect(thumb, thumb.height() / 2, thumb.height() / 2);
    painter.restore();
}

} // namespace Quillmox
