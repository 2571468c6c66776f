#pragma once

#include <QLoggingCategory>

namespace Quillmox {

/// The view half of the rendering kit logs here; quiet unless enabled by QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcKitView)

} // namespace Quillmox
