#include "ZoomActions.h"

#include "ZoomSetting.h"
#include "ZoomSteps.h"

#include <QAction>
#include <QCoreApplication>

namespace Quillmox {

ZoomActions &ZoomActions::shared()
{
    // Parented to the application so that it goes with it and never outlives QCoreApplication.
    static ZoomActions *instance
        = new ZoomActions(ZoomSetting::shared(), QCoreApplication::instance());
    return *instance;
}

ZoomActions::ZoomActions(ZoomSetting &setting, QObject *parent)
    : QObject(parent), m_setting(setting), m_zoomIn(new QAction(tr("Zoom In"), this)),
      m_zoomOut(new QAction(tr("Zoom Out"), this)),
      m_actualSize(new QAction(tr("Actual Size"), this))
{
    m_zoomIn->setObjectName(QStringLiteral("zoomInAction"));
    m_zoomOut->setObjectName(QStringLiteral("zoomOutAction"));
    m_actualSize->setObjectName(QStringLiteral("actualSizeAction"));
    // Ctrl+= is Ctrl++ without the Shift that "+" needs on most keyboards.
    m_zoomIn->setShortcuts({ Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal });
    m_zoomOut->setShortcut(Qt::CTRL | Qt::Key_Minus);
    m_actualSize->setShortcut(Qt::CTRL | Qt::Key_0);
    // The toolbar gives the actions icons; the menu shows their text alone.
    for (QAction *action : actions())
        action->setIconVisibleInMenu(false);

    connect(m_zoomIn, &QAction::triggered, &setting, &ZoomSetting::zoomIn);
    connect(m_zoomOut, &QAction::triggered, &setting, &ZoomSetting::zoomOut);
    connect(m_actualSize, &QAction::triggered, &setting, &ZoomSetting::resetZoom);
    connect(&setting, &ZoomSetting::zoomScaleChanged, this, &ZoomActions::refresh);
    refresh();
}

ZoomActions::~ZoomActions() = default;

void ZoomActions::refresh()
{
    const double z = m_setting.zoomScale();
    m_zoomIn->setEnabled(ZoomSteps::canZoomIn(z));
    m_zoomOut->setEnabled(ZoomSteps::canZoomOut(z));
    m_actualSize->setEnabled(ZoomSteps::canResetZoom(z));
}

} // namespace Quillmox
