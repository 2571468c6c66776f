#include "UpdaterService.h"

#include "StandardUpdaterController.h"
#include "Updater.h"

namespace Quillmox {

UpdaterService::UpdaterService(QObject *parent) : QObject(parent)
{
    // The order matters: the flag is false before the updater exists, the updater starts with
    // the controller, and the setting is read once without writing it back.
    m_controller = std::make_unique<StandardUpdaterController>();
    m_automaticallyChecksForUpdates = m_controller->updater()->automaticallyChecksForUpdates();

    // The updater may report from any thread, and reports its current value right now, while
    // we are still being built. Every value is therefore posted to our own thread and written
    // in a later turn of its event loop, in the order the updater gave them.
    m_canCheckSubscription
        = m_controller->updater()->observeCanCheckForUpdates(this, [this](bool canCheck) {
              QMetaObject::invokeMethod(
                  this, [this, canCheck] { assignCanCheckForUpdates(canCheck); },
                  Qt::QueuedConnection);
          });
}

UpdaterService::~UpdaterService()
{
    m_controller.reset();
    // Values already posted to us are discarded with this object by Qt itself.
    disconnect(m_canCheckSubscription);
}

void UpdaterService::setAutomaticallyChecksForUpdates(bool on)
{
    emit objectWillChange();
    m_automaticallyChecksForUpdates = on;
    emit changed();
    m_controller->updater()->setAutomaticallyChecksForUpdates(m_automaticallyChecksForUpdates);
}

void UpdaterService::assignCanCheckForUpdates(bool canCheck)
{
    emit objectWillChange();
    m_canCheckForUpdates = canCheck;
    emit changed();
}

} // namespace Quillmox
