#pragma once

#include <QObject>
#include <QTextObjectInterface>

#include <functional>

namespace Quillmox {

/// Sizes and paints the images inside a paragraph's text: each image character carries its index
/// in the text's images, and the handler asks the layout how large it is and who paints it.
class ImageObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int ObjectType = QTextFormat::UserObject + 1;
    static constexpr int IndexProperty = QTextFormat::UserProperty + 1;

    /// The size for an image at most `maxWidth` wide (no limit when negative).
    using Sizer = std::function<QSizeF(int index, qreal maxWidth, const QFont &font)>;
    using Painter = std::function<void(QPainter &, const QRectF &, int index, const QFont &font)>;

    ImageObjectHandler(Sizer sizer, Painter painter, QObject *parent = nullptr);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
        const QTextFormat &format) override;

private:
    Sizer m_sizer;
    Painter m_painter;
};

} // namespace Quillmox
