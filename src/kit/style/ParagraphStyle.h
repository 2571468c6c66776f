#pragma once

#include "BlockSpacing.h"

namespace Quillmox {

/// The look of a paragraph: the font in effect with extra space between its lines.
struct ParagraphStyle {
    Length lineSpacing = Length::em(0.25);
    BlockSpacing spacing { Length::points(0), Length::points(16) };

    static ParagraphStyle gitHub() { return {}; }
};

} // namespace Quillmox
