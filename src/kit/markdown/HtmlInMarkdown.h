#pragma once

#include <QByteArray>

namespace Quillmox {

/// The small HTML reader the Markdown parser needs for raw HTML in Markdown: it recognises one
/// tag, comment or other markup construct at a time, so that tags are never shown as text, `<br>`
/// breaks the line, `<img>` becomes an image and everything else is dropped. Works on UTF-8 bytes;
/// no tree, no validation: HTML in Markdown is a fragment, often unbalanced.
class HtmlInMarkdown {
public:
    enum class Kind {
        NotMarkup, // the '<' does not start markup: it is text
        Hidden, // a comment, processing instruction, declaration or CDATA section
        LineBreak, // <br>, </br>
        Image, // <img ...>
        HidingStart, // <script ...>, <style ...>: their content is not text either
        HidingEnd, // </script>, </style>
        BlockTag, // a tag of a block-level element: a word boundary in running text
        OtherTag, // any other tag: dropped without a trace
    };

    struct Markup {
        Kind kind = Kind::NotMarkup;
        /// Bytes taken from the input, the '<' included; 0 for NotMarkup.
        qsizetype length = 0;
        /// The tag name in lower case ("script"), for tags.
        QByteArray name;
        bool closing = false;
        /// Raw (entity-encoded) attribute values of an image; empty when absent.
        QByteArray src, alt, title, width, height;
    };

    /// Reads the markup starting at `data[0]` (which should be '<'). Markup cut off by the end of
    /// the input is a comment-like construct running to the end (Hidden) or, for an unclosed tag,
    /// NotMarkup.
    static Markup read(const char *data, qsizetype size);

    /// Where the content hidden by a `HidingStart` tag named `name` ends: the offset of its closing
    /// tag's '<', or `size` when there is none.
    static qsizetype findHidingEnd(const char *data, qsizetype size, const QByteArray &name);

    /// A declared image size: a positive whole number, optionally followed by "px"; else 0.
    static int parseSize(const QByteArray &value);
};

} // namespace Quillmox
