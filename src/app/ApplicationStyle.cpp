/*
 * Paints the toolbar extension-button icons as double chevrons instead of taking them from the
 * base style, and passes every other standard icon on to it. standardIcon turns the horizontal or
 * vertical request into an orientation and takes the button-text colour from the widget's palette,
 * or from the application's when there is no widget.
 */
#include "ApplicationStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace Quillmox {

namespace {

/// A double chevron pointing right (») or down, in the text colour of the buttons.
QIcon chevronIcon(Qt::Orientation orientation, const QColor &color)
{
    QIcon icon;
    for (const int size : { 16, 24, 32 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (orientation == Qt::Vertical) {
            // Translating by size before the quarter turn keeps the drawing inside the pixmap;
            // rotation alone would move it to negative x.
            painter.translate(size, 0);
            painter.rotate(90);
        }
        const qreal unit = size / 16.0;
        QPainterPath path;
        // Each chevron runs from (x, 4.5) to a tip at (x + 3.5, 8) and back to (x, 11.5), in
        // sixteenths of the pixmap.
        for (const qreal x : { 4.0, 8.5 }) {
            path.moveTo(x * unit, 4.5 * unit);
            path.lineTo((x + 3.5) * unit, 8 * unit);
            path.lineTo(x * unit, 11.5 * unit);
        }
        painter.setPen(QPen(color, 1.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

ApplicationStyle::ApplicationStyle() = default;

QIcon ApplicationStyle::standardIcon(
    StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    switch (standardIcon) {
    case SP_ToolBarHorizontalExtensionButton:
    case SP_ToolBarVerticalExtensionButton: {
        const QPalette palette = widget ? widget->palette() : QApplication::palette();
        return chevronIcon(
            standardIcon == SP_ToolBarHorizontalExtensionButton ? Qt::Horizontal : Qt::Vertical,
            palette.color(QPalette::ButtonText));
    }
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}

} // namespace Quillmox
