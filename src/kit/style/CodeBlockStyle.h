#pragma once

#include "BlockSpacing.h"
#include "StyleColor.h"

namespace Quillmox {

/// The look of a code block: monospaced lines that never wrap, padded on a rounded background.
/// Em lengths here are ems of the code font.
struct CodeBlockStyle {
    qreal fontScale = 0.85;
    Length lineSpacing = Length::em(0.225);
    qreal padding = 16;
    StyleColor background = ColorRole::CodeBackground;
    StyleColor foreground = ColorRole::CodeForeground;
    qreal cornerRadius = 6;
    BlockSpacing spacing { Length::points(0), Length::points(16) };

    static CodeBlockStyle gitHub() { return {}; }
};

} // namespace Quillmox
