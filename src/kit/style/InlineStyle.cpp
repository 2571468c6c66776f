#include "InlineStyle.h"

namespace Quillmox {

InlineStyle InlineStyle::gitHub()
{
    InlineStyle style;
    style.code.family = TextProperties::Family::Monospaced;
    style.code.fontScale = 0.85;
    style.code.background = ColorRole::CodeBackground;
    style.emphasis.italic = true;
    style.strong.weight = QFont::DemiBold;
    style.strikethrough.strikeOut = true;
    style.link.foreground = ColorRole::Accent;
    return style;
}

InlineStyle InlineStyle::withLink(const TextProperties &link) const
{
    InlineStyle style = *this;
    style.link = link;
    return style;
}

} // namespace Quillmox
