#pragma once

#include <QPainterPath>

class QColor;
class QPainter;
class QRectF;

namespace Quillmox {

/// The background of a code block: a rectangle with rounded corners, filled smoothly. The
/// document's code blocks and the window's code blocks under find share it.
namespace CodeBlockBackground {

/// Fills `rect` with rounded corners of `radius` (at most half its width or height) in `color`,
/// and gives the shape, for clipping what is drawn on it.
QPainterPath paint(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color);

} // namespace CodeBlockBackground

} // namespace Quillmox
