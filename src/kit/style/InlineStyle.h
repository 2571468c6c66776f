#pragma once

#include "TextProperties.h"

namespace Quillmox {

/// The look of the inline roles of rendered text: code, emphasis, link, strong and strikethrough,
/// and those only HTML gives (superscript, subscript, underline, highlight, small). A run with
/// several roles takes the properties of each, strong and emphasis combining freely.
struct InlineStyle {
    TextProperties code;
    TextProperties emphasis;
    TextProperties link;
    TextProperties strong;
    TextProperties strikethrough;
    TextProperties superscript;
    TextProperties subscript;
    TextProperties underline;
    TextProperties highlight;
    TextProperties small;

    /// The GitHub-like inline style: monospaced code at 0.85 of the font on the code background,
    /// italic emphasis, semibold strong, a line through struck text, links in the accent colour;
    /// raised and lowered smaller text for superscript and subscript, a single underline,
    /// highlighted text on the highlight background, small text at 0.85 of the font.
    static InlineStyle gitHub();

    /// This style with the link properties replaced by exactly the given ones.
    InlineStyle withLink(const TextProperties &link) const;

    friend bool operator==(const InlineStyle &a, const InlineStyle &b)
    {
        return a.code == b.code && a.emphasis == b.emphasis && a.link == b.link
            && a.strong == b.strong && a.strikethrough == b.strikethrough
            && a.superscript == b.superscript && a.subscript == b.subscript
            && a.underline == b.underline && a.highlight == b.highlight && a.small == b.small;
    }
    friend bool operator!=(const InlineStyle &a, const InlineStyle &b) { return !(a == b); }
};

} // namespace Quillmox
