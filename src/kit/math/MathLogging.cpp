/*
 * Declares the math typesetter's logging category, which logs only warnings and above unless
 * configured otherwise.
 */
#include "MathLogging.h"

namespace Quillmox {

Q_LOGGING_CATEGORY(lcMath, "quillmox.kit.math", QtWarningMsg)

} // namespace Quillmox
