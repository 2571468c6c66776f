#include "Icons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

static void initIconResources()
{
    // The icons live in a static library: without this reference the linker may drop them.
    Q_INIT_RESOURCE(icons);
}

namespace Quillmox {

namespace {

/// One of our drawings, rendered at the size asked for when it is first painted: a window shows
/// each icon at one size, so rendering every size up front would be work thrown away at start-up.
class DrawingIconEngine : public QIconEngine {
public:
    DrawingIconEngine(const QString &name, const QByteArray &svg)
        : m_key(QStringLiteral("quillmox-icon:") + name + QLatin1Char(':')
            + QString::number(qHash(svg))),
          m_svg(svg)
    {
    }

    QIconEngine *clone() const override { return new DrawingIconEngine(*this); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        QPixmap image = pixmap(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), image);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        const QString key = m_key + QLatin1Char(':') + QString::number(size.width())
            + QLatin1Char('x') + QString::number(size.height()) + QLatin1Char(':')
            + QString::number(int(mode));
        QPixmap result;
        if (QPixmapCache::find(key, &result))
            return result;
        result = QPixmap(size);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        QSvgRenderer(m_svg).render(&painter);
        painter.end();
        // The other modes look as the style makes them for any icon (a disabled one greyed).
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QApplication::palette();
            result = QApplication::style()->generatedIconPixmap(mode, result, &option);
        }
        QPixmapCache::insert(key, result);
        return result;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

private:
    QString m_key;
    QByteArray m_svg;
};

} // namespace

QIcon themedIcon(const QString &name, const QPalette &palette)
{
    // Without an icon theme of the desktop's, Qt names the fallback theme "hicolor", which
    // holds application icons, not actions; asking it would still read its index of some six
    // hundred folders before the first frame.
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != QLatin1String("hicolor") && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    initIconResources();
    QFile file(QStringLiteral(":/quillmox/icons/") + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return QIcon();
    // Our drawings paint in "currentColor", which QtSvg does not know: put the colour in.
    QByteArray svg = file.readAll();
    svg.replace("currentColor", palette.color(QPalette::ButtonText).name().toLatin1());
    return QIcon(new DrawingIconEngine(name, svg));
}

} // namespace Quillmox
