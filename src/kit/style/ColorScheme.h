#pragma once

namespace Quillmox {

/// Whether the look is drawn for a light or a dark window: dark exactly when the palette's
/// window colour is dark.
enum class ColorScheme { Light, Dark };

} // namespace Quillmox
