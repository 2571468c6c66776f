#pragma once

#include <Qt>

namespace Quillmox {

/// What a key does to the document's scroll position when it reaches the reading column.
enum class DocumentScrollKey { None, Top, Bottom, PageDown, PageUp };

/// Home and Ctrl+Home go to the top, End and Ctrl+End to the bottom, Space pages down and
/// Shift+Space up; a key from the keypad counts the same. Anything else is None.
DocumentScrollKey documentScrollKey(int key, Qt::KeyboardModifiers modifiers);

} // namespace Quillmox
