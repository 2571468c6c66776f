#pragma once

#include <QMetaObject>
#include <QObject>

#include <memory>

namespace Quillmox {

class StandardUpdaterController;

/// The application's one bridge to the update framework. It starts the framework's updater
/// when it is created, mirrors whether a check can start now and whether checks are
/// automatic, writes the user's choice of automatic checks through to the updater, and hands
/// out the controller that the "Check for Updates…" commands call. The application creates
/// one on the main thread and keeps it for the whole run; views share it by pointer.
///
/// objectWillChange() is emitted before, and changed() after, every write of either field,
/// whether or not the value differs.
class UpdaterService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY changed)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
            setAutomaticallyChecksForUpdates NOTIFY changed)

public:
    /// Creates and starts the updater. canCheckForUpdates() is false until the updater's first
    /// value arrives in a later turn of the event loop; automaticallyChecksForUpdates() is the
    /// updater's setting as read now, and nothing is written back.
    explicit UpdaterService(QObject *parent = nullptr);
    ~UpdaterService() override;

    /// Whether a check can start now, as last delivered by the updater on the main thread.
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

    /// Whether the updater checks by itself: read once at construction, then the last value
    /// set here. Changes the framework makes later on its own are not followed.
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }

    /// Stores the value, announcing the change, and writes it through to the updater, every
    /// time, also when the value is unchanged.
    void setAutomaticallyChecksForUpdates(bool on);

    /// The framework's controller, owned by the service; send it checkForUpdates().
    StandardUpdaterController *controller() const { return m_controller.get(); }

signals:
    /// A field is about to be written.
    void objectWillChange();
    /// A field has been written; views read the fields again.
    void changed();

private:
    void assignCanCheckForUpdates(bool canCheck);

    std::unique_ptr<StandardUpdaterController> m_controller;
    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
    QMetaObject::Connection m_canCheckSubscription;
};

} // namespace Quillmox
