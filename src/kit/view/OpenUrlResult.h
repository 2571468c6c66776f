#pragma once

namespace Quillmox {

/// What an open-URL handler did with a clicked link: dealt with it, or left it to the system's
/// default handling (QDesktopServices).
enum class OpenUrlResult { Handled, SystemAction };

} // namespace Quillmox
