#pragma once

namespace Quillmox {

/// What a code block or table wider than the column does: wrap its lines (a table is squeezed
/// into the column), or keep its natural width and scroll sideways inside its own box.
enum class OverflowMode { Wrap, Scroll };

} // namespace Quillmox
