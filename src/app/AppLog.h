#pragma once

#include <QLoggingCategory>

namespace Quillmox {

/// The application shell's log, quiet below warnings unless enabled through QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

/// Start-up milestones (the first painted frame), for the start-up benchmark: quiet unless
/// "quillmox.app.startup.info=true" is set in QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcAppStartup)

} // namespace Quillmox
