#pragma once

namespace Quillmox {

/// Which of the two colour sets a view draws with. A view is in the dark appearance when its
/// palette's window colour is dark, and switches at once when the palette changes.
enum class Appearance : unsigned char {
    Light,
    Dark,
};

} // namespace Quillmox
