/*
 * Defines the view log category; messages below warnings stay silent by default.
 */
#include "KitLogging.h"

namespace Quillmox {

Q_LOGGING_CATEGORY(lcKitView, "quillmox.kit.view", QtWarningMsg)

} // namespace Quillmox
