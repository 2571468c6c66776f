#pragma once

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QPushButton;

namespace Quillmox {

class UpdaterService;

/// The content of the Settings dialog: the toggle "Automatically check for updates", bound
/// both ways to the service, and the button "Check for Updates Now", disabled while the
/// service cannot check. It keeps no state of its own and does not own the service. Always
/// 380 px wide and exactly as tall as its content.
class UpdaterSettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int paneWidth = 380;

    explicit UpdaterSettingsView(UpdaterService *updater, QWidget *parent = nullptr);

    QCheckBox *automaticCheckToggle() const { return m_toggle; }
    QPushButton *checkNowButton() const { return m_checkButton; }

public slots:
    /// Starts a user-initiated check through the service's controller, exactly as the menu
    /// item "Check for Updates…" does. Nothing happens while the updater cannot check.
    void checkForUpdatesNow();

protected:
    bool event(QEvent *event) override;

private:
    void refresh();
    void fitHeightToContent();

    QPointer<UpdaterService> m_updater;
    QCheckBox *m_toggle = nullptr;
    QPushButton *m_checkButton = nullptr;
};

} // namespace Quillmox
