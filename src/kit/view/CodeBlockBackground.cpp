/*
 * Fills a rounded rectangle smoothly and returns its outline for clipping.
 */
#include "CodeBlockBackground.h"

#include <QPainter>

#include <algorithm>

namespace Quillmox {

QPainterPath CodeBlockBackground::paint(
    QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
{
    QPainterPath shape;
    // Radius 8 on a 10 by 6 rect becomes 3, so opposite corners never overlap.
    const qreal r = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    shape.addRoundedRect(rect, r, r);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, color);
    // Restores the caller's own antialiasing hint afterwards.
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    return shape;
}

} // namespace Quillmox
