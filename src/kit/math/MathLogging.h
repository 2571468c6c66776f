#pragma once

#include <QLoggingCategory>

namespace Quillmox {

/// The math typesetter's log: font discovery and budget overruns; quiet by default.
Q_DECLARE_LOGGING_CATEGORY(lcMath)

} // namespace Quillmox
