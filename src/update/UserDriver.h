#pragma once

#include "UpdateError.h"
#include "UpdateFeedItem.h"

#include <functional>

namespace Quillmox {

/// What the user chose for an update that was found.
enum class UpdateChoice {
    OpenDownloadPage, ///< open the release page in the browser
    SkipThisVersion, ///< never announce this version again in automatic checks
    RemindMeLater, ///< close; the next automatic check announces it again
};

/// The user interface of the updater: the updater decides what to show, the driver shows it.
/// The standard driver uses dialogs; tests use a recording one. All calls come on the main
/// thread, and a driver must not call back into the updater from within a call except through
/// the callbacks it is handed.
class UserDriver {
public:
    virtual ~UserDriver();

    /// A user-initiated check has started. cancel() stops it; the driver calls it at most once,
    /// and not after dismissUserInitiatedUpdateCheck().
    virtual void showUserInitiatedUpdateCheck(std::function<void()> cancel) = 0;

    /// The user-initiated check has ended (with any result, or cancelled).
    virtual void dismissUserInitiatedUpdateCheck() = 0;

    /// A user-initiated check found no newer version than runningVersion.
    virtual void showUpdateNotFound(const QString &runningVersion) = 0;

    /// A newer version was found. The driver calls reply exactly once with the user's choice;
    /// closing its window counts as RemindMeLater.
    virtual void showUpdateFound(const UpdateFeedItem &item, const QString &runningVersion,
        std::function<void(UpdateChoice)> reply)
        = 0;

    /// A user-initiated check failed.
    virtual void showUpdaterError(const UpdateError &error) = 0;
};

} // namespace Quillmox
