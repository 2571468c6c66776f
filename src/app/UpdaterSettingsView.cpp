/*
 * Builds the settings pane: one framed group holding the automatic-check toggle, a hairline
 * divider and the check-now button, fixed at paneWidth wide. A toggle click writes to the service,
 * and the service's changed() signal runs refresh, which copies both service fields back into the
 * widgets. The height is recomputed from the layout at construction and after each layout, font or
 * style event. With no service, or once it is destroyed (m_updater is a QPointer), the toggle
 * shows unchecked and the button stays disabled.
 */
#include "UpdaterSettingsView.h"

#include "StandardUpdaterController.h"
#include "UpdaterService.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>

namespace Quillmox {

UpdaterSettingsView::UpdaterSettingsView(UpdaterService *updater, QWidget *parent)
    : QWidget(parent), m_updater(updater)
{
    // The grouped form: the rows sit in one framed panel, divided by a hairline.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);

    auto *group = new QFrame(this);
    group->setObjectName(QStringLiteral("group"));
    group->setFrameShape(QFrame::StyledPanel);
    group->setFrameShadow(QFrame::Plain);
    auto *rows = new QVBoxLayout(group);
    rows->setContentsMargins(12, 8, 12, 8);

    m_toggle = new QCheckBox(tr("Automatically check for updates"), group);
    rows->addWidget(m_toggle);

    auto *divider = new QFrame(group);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    rows->addWidget(divider);

    m_checkButton = new QPushButton(tr("Check for Updates Now"), group);
    rows->addWidget(m_checkButton, 0, Qt::AlignLeft);

    outer->addWidget(group);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedWidth(paneWidth);

    // clicked fires only for user clicks, not for setChecked, so refresh updating the box never
    // writes back to the service.
    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) {
        if (m_updater)
            m_updater->setAutomaticallyChecksForUpdates(on);
    });
    connect(m_checkButton, &QPushButton::clicked, this, &UpdaterSettingsView::checkForUpdatesNow);
    if (m_updater)
        connect(m_updater, &UpdaterService::changed, this, &UpdaterSettingsView::refresh);

    // The widgets take the service's values before the first height is measured.
    refresh();
    fitHeightToContent();
}

void UpdaterSettingsView::checkForUpdatesNow()
{
    if (m_updater)
        m_updater->controller()->checkForUpdates();
}

bool UpdaterSettingsView::event(QEvent *event)
{
    // The base class handles the event first, so the layout has done its work before the height is
    // read.
    const bool handled = QWidget::event(event);
    // A new font or style changes the rows' heights; the pane follows them and never stretches.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange
        || event->type() == QEvent::StyleChange)
        fitHeightToContent();
    return handled;
}

void UpdaterSettingsView::refresh()
{
    const bool automatic = m_updater && m_updater->automaticallyChecksForUpdates();
    if (m_toggle->isChecked() != automatic)
        m_toggle->setChecked(automatic);
    m_checkButton->setEnabled(m_updater && m_updater->canCheckForUpdates());
}

void UpdaterSettingsView::fitHeightToContent()
{
    QLayout *content = layout();
    // The layout's total height includes the outer 20 px margins; for content whose height depends
    // on width, it is taken at exactly paneWidth.
    const int height = content->hasHeightForWidth() ? content->totalHeightForWidth(paneWidth)
                                                    : content->totalSizeHint().height();
    // The height is set only when it, the minimum or the maximum differs, so a layout request that
    // leaves the height unchanged ends here.
    if (height != this->height() || minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

} // namespace Quillmox
