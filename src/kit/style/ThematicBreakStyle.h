#pragma once

#include "BlockSpacing.h"
#include "StyleColor.h"

namespace Quillmox {

/// The look of a thematic break: a filled divider line across the column.
struct ThematicBreakStyle {
    Length thickness = Length::em(0.25);
    StyleColor color = ColorRole::Border;
    BlockSpacing spacing { Length::points(24), Length::points(24) };

    static ThematicBreakStyle gitHub() { return {}; }
};

} // namespace Quillmox
