#include "ZoomToolbar.h"
#include "ContentView.h"
#include "Icons.h"
#include "SecondaryText.h"
#include "ZoomSetting.h"
#include "ZoomSteps.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QSizePolicy>
#include <QToolBar>

namespace Quillmox {

ZoomToolbar::ZoomToolbar(ContentView *view, QToolBar *toolbar)
    : QObject(toolbar), m_view(view), m_toolbar(toolbar),
      m_zoomOut(new QAction(tr("Zoom Out"), this)), m_zoomIn(new QAction(tr("Zoom In"), this)),
      m_actualSize(new QAction(tr("Actual Size"), this)), m_percent(new QLabel)
{
    // The group sits at the trailing end of the toolbar, where a window's main actions go.
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    m_percent->setMinimumWidth(44);
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setTextFormat(Qt::PlainText);
    m_percent->setForegroundRole(QPalette::WindowText);
    m_percent->setAccessibleName(tr("Zoom"));
    QFont caption = m_percent->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_percent->setFont(caption);

    toolbar->addAction(m_zoomOut);
    toolbar->addWidget(m_percent);
    toolbar->addAction(m_zoomIn);
    toolbar->addAction(m_actualSize);

    connect(m_zoomOut, &QAction::triggered, view, &ContentView::zoomOut);
    connect(m_zoomIn, &QAction::triggered, view, &ContentView::zoomIn);
    connect(m_actualSize, &QAction::triggered, view, &ContentView::resetZoom);
    connect(&ZoomSetting::shared(), &ZoomSetting::zoomScaleChanged, this, &ZoomToolbar::refresh);
    toolbar->installEventFilter(this);
    refreshIcons();
    refresh();
}

void ZoomToolbar::refresh()
{
    const double z = m_view->zoomScale();
    m_zoomOut->setEnabled(ZoomSteps::canZoomOut(z));
    m_zoomIn->setEnabled(ZoomSteps::canZoomIn(z));
    m_actualSize->setEnabled(ZoomSteps::canResetZoom(z));
    const QString percent = m_view->zoomPercentText();
    m_percent->setText(percent);
    m_percent->setAccessibleDescription(percent);
    // The secondary style: the palette's secondary text colour over the toolbar.
    QPalette palette = m_toolbar->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    m_percent->setPalette(palette);
}

void ZoomToolbar::refreshIcons()
{
    const QPalette palette = m_toolbar->palette();
    m_zoomOut->setIcon(themedIcon(QStringLiteral("zoom-out"), palette));
    m_zoomIn->setIcon(themedIcon(QStringLiteral("zoom-in"), palette));
    m_actualSize->setIcon(themedIcon(QStringLiteral("zoom-original"), palette));
}

bool ZoomToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_toolbar) {
        switch (event->type()) {
        case QEvent::PaletteChange:
            refreshIcons();
            refresh();
            break;
        case QEvent::LocaleChange:
            refresh();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmox
