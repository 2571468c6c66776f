#pragma once

#include "TextProperties.h"

namespace Quillmox {

/// The look of the inline roles of rendered text: code, emphasis, link, strong and strikethrough.
/// A run with several roles takes the properties of each, strong and emphasis combining freely.
struct InlineStyle {
    TextProperties code;
    TextProperties emphasis;
    TextProperties link;
    TextProperties strong;
    TextProperties strikethrough;

    /// The GitHub-like inline style: monospaced code at 0.85 of the font on the code background,
    /// italic emphasis, semibold strong, a line through struck text, links in the accent colour.
    static InlineStyle gitHub();

    /// This style with the link properties replaced by exactly the given ones.
    InlineStyle withLink(const TextProperties &link) const;

    friend bool operator==(const InlineStyle &a, const InlineStyle &b)
    {
        return a.code == b.code && a.emphasis == b.emphasis && a.link == b.link
            && a.strong == b.strong && a.strikethrough == b.strikethrough;
    }
    friend bool operator!=(const InlineStyle &a, const InlineStyle &b) { return !(a == b); }
};

} // namespace Quillmox
