/*
 * Defines the application's two logging categories, both quiet below warnings by default.
 */
#include "AppLog.h"

namespace Quillmox {

Q_LOGGING_CATEGORY(lcApp, "quillmox.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAppStartup, "quillmox.app.startup", QtWarningMsg)

} // namespace Quillmox
