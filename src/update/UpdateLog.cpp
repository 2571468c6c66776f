/*
 * Defines the update log category, with messages below warnings off by default.
 */
#include "UpdateLog.h"

namespace Quillmox {

Q_LOGGING_CATEGORY(lcUpdate, "quillmox.update", QtWarningMsg)

} // namespace Quillmox
