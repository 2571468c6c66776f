#include "Icons.h"

#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

static void initIconResources()
{
    // The icons live in a static library: without this reference the linker may drop them.
    Q_INIT_RESOURCE(icons);
}

namespace Quillmox {

QIcon themedIcon(const QString &name, const QPalette &palette)
{
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    initIconResources();
    QFile file(QStringLiteral(":/quillmox/icons/") + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return QIcon();
    // Our drawings paint in "currentColor", which QtSvg does not know: put the colour in.
    QByteArray svg = file.readAll();
    svg.replace("currentColor", palette.color(QPalette::ButtonText).name().toLatin1());
    QSvgRenderer renderer(svg);
    QIcon icon;
    for (const int size : { 16, 22, 24, 32, 48, 64 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace Quillmox
