/*
 * Fills a window's toolbar with the shared zoom actions placed around a percentage label, then
 * keeps the label's text, colour and the actions' icons in step with the factor. The constructor
 * lays out the widgets and connects ZoomSetting's signal to refresh. An event filter on the
 * toolbar reruns refreshIcons and refresh when the toolbar's palette changes, and refresh alone
 * when its locale changes, so the colour, icons and number format stay current.
 */
#include "ZoomToolbar.h"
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

ZoomToolbar::ZoomToolbar(QToolBar *toolbar)
    : QObject(toolbar), m_actions(ZoomActions::shared()), m_toolbar(toolbar), m_percent(new QLabel)
{
    // The group sits at the trailing end of the toolbar, where a window's main actions go.
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    // The minimum width keeps the buttons from moving when the text changes length, for example
    // between "90%" and "100%".
    m_percent->setMinimumWidth(44);
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setTextFormat(Qt::PlainText);
    m_percent->setForegroundRole(QPalette::WindowText);
    m_percent->setAccessibleName(tr("Zoom"));
    QFont caption = m_percent->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_percent->setFont(caption);

    // The label sits between Zoom Out and Zoom In, and Actual Size comes after them.
    toolbar->addAction(zoomOutAction());
    toolbar->addWidget(m_percent);
    toolbar->addAction(zoomInAction());
    toolbar->addAction(actualSizeAction());

    connect(&ZoomSetting::shared(), &ZoomSetting::zoomScaleChanged, this, &ZoomToolbar::refresh);
    toolbar->installEventFilter(this);
    refreshIcons();
    refresh();
}

void ZoomToolbar::refresh()
{
    const QString percent = ZoomSteps::percentText(ZoomSetting::shared().zoomScale());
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
    // The actions are the application's shared ones, so these icons show wherever the actions
    // appear, including the View menu's actions and other windows' toolbars.
    zoomOutAction()->setIcon(themedIcon(QStringLiteral("zoom-out"), palette));
    zoomInAction()->setIcon(themedIcon(QStringLiteral("zoom-in"), palette));
    actualSizeAction()->setIcon(themedIcon(QStringLiteral("zoom-original"), palette));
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
    // Every event is passed on, because the filter only watches events and never consumes one.
    return QObject::eventFilter(watched, event);
}

} // namespace Quillmox
