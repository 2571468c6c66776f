#pragma once

#include "BlockSpacing.h"
#include "StyleColor.h"

namespace Quillmox {

/// The look of a block quote: a rounded bar on the leading side as tall as the quote, and the
/// quoted blocks beside it, padded and in the quote text colour.
struct BlockQuoteStyle {
    Length barWidth = Length::em(0.2);
    qreal barCornerRadius = 6;
    StyleColor barColor = ColorRole::Border;
    StyleColor textColor = ColorRole::QuoteText;
    Length paddingLeading = Length::em(1);
    Length paddingTrailing = Length::em(1);
    /// A quote has no space of its own; its first and last blocks decide.
    BlockSpacing spacing;

    static BlockQuoteStyle gitHub() { return {}; }
};

} // namespace Quillmox
