/*
 * Creates three zoom actions owned by this object, gives them shortcuts and routes their triggers
 * to slots that compute the next factor with ZoomSteps and store it in the shared ZoomSetting. The
 * slots never touch the actions' enabled state: refresh runs once here and then on every
 * zoomScaleChanged, so any writer of the setting updates them.
 */
#include "ZoomCommands.h"

#include "ZoomSetting.h"
#include "ZoomSteps.h"

#include <QAction>
#include <QMenu>

namespace Quillmox {

namespace {

// Shortcuts are written as the menus show them; the portable form reads the same everywhere.
QKeySequence keys(const char *text)
{
    // PortableText reads the modifier names in their English form, whatever the user's locale.
    return QKeySequence::fromString(QLatin1String(text), QKeySequence::PortableText);
}

} // namespace

ZoomCommands::ZoomCommands(QObject *parent)
    : QObject(parent), m_zoomIn(new QAction(tr("Zoom In"), this)),
      m_zoomOut(new QAction(tr("Zoom Out"), this)),
      m_actualSize(new QAction(tr("Actual Size"), this))
{
    m_zoomIn->setObjectName(QStringLiteral("zoomInAction"));
    m_zoomOut->setObjectName(QStringLiteral("zoomOutAction"));
    m_actualSize->setObjectName(QStringLiteral("actualSizeAction"));
    // Ctrl+= is Ctrl++ without the Shift that "+" needs on most keyboards.
    m_zoomIn->setShortcuts({ keys("Ctrl++"), keys("Ctrl+=") });
    m_zoomOut->setShortcut(keys("Ctrl+-"));
    m_actualSize->setShortcut(keys("Ctrl+0"));

    connect(m_zoomIn, &QAction::triggered, this, &ZoomCommands::zoomIn);
    connect(m_zoomOut, &QAction::triggered, this, &ZoomCommands::zoomOut);
    connect(m_actualSize, &QAction::triggered, this, &ZoomCommands::resetZoom);
    connect(&ZoomSetting::shared(), &ZoomSetting::zoomScaleChanged, this, &ZoomCommands::refresh);
    // Sets the enabled state from the stored factor, since no change signal has arrived yet.
    refresh();
}

ZoomCommands::~ZoomCommands() = default;

QList<QAction *> ZoomCommands::actions() const
{
    return { m_zoomIn, m_zoomOut, m_actualSize };
}

void ZoomCommands::addTo(QMenu *menu) const
{
    menu->addSeparator();
    // The menu order is the order of actions(): Zoom In, Zoom Out, Actual Size.
    menu->addActions(actions());
}

double ZoomCommands::zoomScale() const
{
    return ZoomSetting::shared().zoomScale();
}

void ZoomCommands::zoomIn()
{
    // The setting's change signal then calls refresh, which disables this action once ZoomSteps
    // says no further step in is possible.
    ZoomSetting::shared().setZoomScale(ZoomSteps::zoomedIn(zoomScale()));
}

void ZoomCommands::zoomOut()
{
    ZoomSetting::shared().setZoomScale(ZoomSteps::zoomedOut(zoomScale()));
}

void ZoomCommands::resetZoom()
{
    ZoomSetting::shared().setZoomScale(ZoomSteps::actualSize);
}

void ZoomCommands::refresh()
{
    const double z = zoomScale();
    m_zoomIn->setEnabled(ZoomSteps::canZoomIn(z));
    m_zoomOut->setEnabled(ZoomSteps::canZoomOut(z));
    m_actualSize->setEnabled(ZoomSteps::canResetZoom(z));
}

} // namespace Quillmox
