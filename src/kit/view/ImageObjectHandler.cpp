/*
 * Lets Qt text layout size and draw inline images through two callbacks, given the image index
 * stored in the character's format and its font.
 */
#include "ImageObjectHandler.h"

#include <QTextDocument>

namespace Quillmox {

ImageObjectHandler::ImageObjectHandler(Sizer sizer, Painter painter, QObject *parent)
    : QObject(parent), m_sizer(std::move(sizer)), m_painter(std::move(painter))
{
}

QSizeF ImageObjectHandler::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const int index = format.intProperty(IndexProperty);
    // The document's text width caps the width; it is negative when unset.
    return m_sizer(index, document->textWidth(), format.toCharFormat().font());
}

void ImageObjectHandler::drawObject(
    QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &format)
{
    m_painter(*painter, rect, format.intProperty(IndexProperty), format.toCharFormat().font());
}

} // namespace Quillmox
