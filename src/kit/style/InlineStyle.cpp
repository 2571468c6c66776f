/*
 * Builds the GitHub-like inline style and copies of it with the link role replaced.
 */
#include "InlineStyle.h"

namespace Quillmox {

InlineStyle InlineStyle::gitHub()
{
    // Starts from empty TextProperties, so a role not set below, or a field left alone in a set
    // role, leaves the surrounding text as it is.
    InlineStyle style;
    style.code.family = TextProperties::Family::Monospaced;
    style.code.fontScale = 0.85;
    style.code.background = ColorRole::CodeBackground;
    style.emphasis.italic = true;
    style.strong.weight = QFont::DemiBold;
    style.strikethrough.strikeOut = true;
    style.link.foreground = ColorRole::Accent;
    style.superscript.baseline = TextProperties::Baseline::Superscript;
    style.subscript.baseline = TextProperties::Baseline::Subscript;
    style.underline.underline = true;
    style.highlight.background = ColorRole::Highlight;
    style.small.fontScale = 0.85;
    return style;
}

InlineStyle InlineStyle::withLink(const TextProperties &link) const
{
    InlineStyle style = *this;
    style.link = link;
    return style;
}

} // namespace Quillmox
