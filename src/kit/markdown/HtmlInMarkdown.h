#pragma once

#include <QByteArray>
#include <QVector>

namespace Quillmox {

/// The small HTML tokenizer the Markdown parser reads raw HTML with: it recognises one tag,
/// comment or other markup construct at a time and hands out a tag's name and attributes. cmark-gfm
/// has already decided where HTML is (its HTML block and inline HTML nodes, after CommonMark's
/// rules); this only reads the tags inside them. Works on UTF-8 bytes; no tree, no validation:
/// HTML in Markdown is a fragment, often unbalanced, and the parser keeps the few elements it
/// draws on a stack of its own.
///
/// Our own tokenizer rather than an HTML5 parser: the tags in Markdown are already cut out by
/// cmark-gfm, the grammar needed is CommonMark's tag grammar (a few dozen lines), and Debian
/// packages no small HTML5 tokenizer that works on such fragments without building a document.
class HtmlInMarkdown {
public:
    enum class Kind {
        NotMarkup, // the '<' does not start markup: it is text
        Hidden, // a comment, processing instruction, declaration or CDATA section
        StartTag, // <name ...> or <name ... />
        EndTag, // </name>
    };

    struct Attribute {
        QByteArray name; // lower case
        QByteArray value; // raw (entity-encoded); empty when the attribute has no value
    };

    struct Markup {
        Kind kind = Kind::NotMarkup;
        /// Bytes taken from the input, the '<' included; 0 for NotMarkup.
        qsizetype length = 0;
        /// The tag name in lower case ("img"), for tags.
        QByteArray name;
        /// A start tag written "<name ... />".
        bool selfClosing = false;
        /// A start tag's attributes in order (at most `MaximumAttributes`).
        QVector<Attribute> attributes;

        bool isTag() const { return kind == Kind::StartTag || kind == Kind::EndTag; }
        /// The raw value of the first attribute of that (lower-case) name; a null array when
        /// the tag has none.
        QByteArray attribute(const char *name) const;
        bool hasAttribute(const char *name) const;
    };

    static constexpr int MaximumAttributes = 32;

    /// Reads the markup starting at `data[0]` (which should be '<'). Markup cut off by the end of
    /// the input is a comment-like construct running to the end (Hidden) or, for an unclosed tag,
    /// NotMarkup.
    static Markup read(const char *data, qsizetype size);

    /// A declared image size: a positive whole number, optionally followed by "px"; else 0.
    static int parseSize(const QByteArray &value);
};

} // namespace Quillmox
