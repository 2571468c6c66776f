#pragma once

#include "Length.h"

namespace Quillmox {

/// The look of a list item: its marker beside its blocks, the marker centred on the first line.
struct ListItemStyle {
    Length markerSpacing = Length::em(0.5);
    /// Space between neighbouring items of one list, and between an item's text and a list
    /// nested in it.
    Length itemSpacing = Length::em(0.25);

    static ListItemStyle gitHub() { return {}; }
};

} // namespace Quillmox
