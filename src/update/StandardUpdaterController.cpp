/*
 * Holds the standard user driver and an updater that reports through it. It starts the updater
 * when constructed and passes on user-requested checks.
 */
#include "StandardUpdaterController.h"

#include "StandardUserDriver.h"
#include "Updater.h"

namespace Quillmox {

StandardUpdaterController::StandardUpdaterController(QObject *parent)
    : QObject(parent), m_userDriver(std::make_unique<StandardUserDriver>()),
      m_updater(std::make_unique<Updater>(m_userDriver.get()))
{
    m_updater->startUpdater();
}

StandardUpdaterController::~StandardUpdaterController() = default;

void StandardUpdaterController::checkForUpdates()
{
    m_updater->checkForUpdates();
}

} // namespace Quillmox
