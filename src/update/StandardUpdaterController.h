#pragma once

#include <QObject>

#include <memory>

namespace Quillmox {

class StandardUserDriver;
class Updater;

/// The entry point of the update framework: it owns an updater with the framework's standard
/// user interface and starts it as it is created, so automatic checks run as configured with
/// no further call. It has no delegates. Create it on the main thread, after the
/// application object.
class StandardUpdaterController : public QObject {
    Q_OBJECT

public:
    explicit StandardUpdaterController(QObject *parent = nullptr);
    ~StandardUpdaterController() override;

    /// The controller's updater, already started; owned by the controller.
    Updater *updater() const { return m_updater.get(); }

    /// The standard user interface the updater shows its checks with.
    StandardUserDriver *userDriver() const { return m_userDriver.get(); }

public slots:
    /// A user-initiated check with the framework's own windows; nothing comes back. Does
    /// nothing while the updater cannot check.
    void checkForUpdates();

private:
    // The driver is declared first so that it outlives the updater that talks to it.
    std::unique_ptr<StandardUserDriver> m_userDriver;
    std::unique_ptr<Updater> m_updater;
};

} // namespace Quillmox
