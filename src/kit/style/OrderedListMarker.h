#pragma once

#include "Length.h"

namespace Quillmox {

/// The marker of an ordered list item: its number and a full stop ("3."), digits of equal width,
/// in a box aligned to its trailing edge.
struct OrderedListMarker {
    Length minimumWidth = Length::em(1.5);
    bool monospacedDigits = true;

    static OrderedListMarker gitHub() { return {}; }
};

} // namespace Quillmox
