#include "SettingsDialog.h"

#include "UpdaterSettingsView.h"

#include <QVBoxLayout>

namespace Quillmox {

SettingsDialog::SettingsDialog(UpdaterService *updater, QWidget *parent)
    : QDialog(parent), m_pane(new UpdaterSettingsView(updater, this))
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(tr("Settings"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pane);
    // The pane decides its size (380 wide, as tall as its rows); the window follows it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace Quillmox
