#pragma once

#include <QDialog>

namespace Quillmox {

class UpdaterService;
class UpdaterSettingsView;

/// The Settings window (Edit ▸ Preferences…): the update settings pane and nothing else, at the
/// pane's own size. Not modal; the document windows stay usable while it is open. It shows the
/// shared update service and keeps no state of its own, so reopening it shows the same values.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(UpdaterService *updater, QWidget *parent = nullptr);

    UpdaterSettingsView *pane() const { return m_pane; }

private:
    UpdaterSettingsView *m_pane;
};

} // namespace Quillmox
