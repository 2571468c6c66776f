#pragma once

#include <QLoggingCategory>

namespace Quillmox {

/// The update framework's log, quiet below warnings unless enabled through QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

} // namespace Quillmox
