#pragma once

#include "LinkReferences.h"
#include "MarkupParser.h"

#include <QByteArray>
#include <QUrl>

namespace Quillmox {

/// The kit's Markdown parser, over cmark-gfm: CommonMark with the GitHub extensions tables,
/// strikethrough (`~x~` and `~~x~~`), autolinks (www., http(s)://, e-mail) and task list items.
/// Nothing else: no `$` math, no emoji shortcodes, no footnotes, no smart punctuation.
///
/// What the text holds (see `AttributedText` for the layout of characters and blocks):
/// - Relative link targets and image sources are resolved against `baseUrl()` (when it is set);
///   absolute ones are kept. A link with an empty target (`[a]()`) is shown as plain text.
/// - Code blocks keep their text verbatim; the language is the first word of the fence's info
///   string. A `math` fence is a code block with language "math" like any other.
/// - Reference links resolve against the text's own definitions and the document's (see
///   `setLinkReferences`), the first definition of a label winning.
/// - HTML: tags are never characters. The elements GitHub keeps are drawn (see
///   `CmarkConverter`): inline roles (`<b>`, `<em>`, `<code>`, `<kbd>`, `<sup>`, `<sub>`,
///   `<del>`, `<ins>`, `<mark>`, `<small>` ...), `<a href>` links, `<img>` images with their
///   `src` (resolved), `alt`, `title`, `width`, `height` and `align`, paragraphs, divisions and
///   headings with their `align`, `<hr>`, `<pre>`, quotes, lists, tables, `<details>` with its
///   `<summary>`. Text in HTML blocks flows as in a browser (entities decoded, white space
///   collapsed). Comments, processing instructions and declarations are hidden; the tags of
///   GFM's tag filter (`<script>`, `<style>`, `<title>` ...) show as text, as on GitHub; every
///   other tag is dropped and its text kept.
///
/// What can fail (an invalid result with a message, never a partial text):
/// - nesting deeper than `MaximumNestingDepth`: containers (block quotes, lists, list items)
///   plus inline nesting (emphasis, strong, strikethrough, links) on the path from the document
///   to any text. The bound keeps every consumer of the text (layout, painting) within a small,
///   fixed depth and so no input can exhaust the stack.
/// - Markdown larger than `MaximumInputSize` bytes of UTF-8.
/// - Markdown that would cost cmark-gfm more work than its size warrants (link references
///   expanded thousands of times, tables padded to millions of cells, constructs cmark-gfm scans
///   quadratically): the parse is refused or abandoned by a work budget that the input alone
///   fixes (`ParseWorkBudget`), so no input can exhaust memory or hang the caller, and the same
///   input always gets the same outcome. Ordinary documents stay far below the budget.
/// - cmark-gfm failing to produce a document (a missing extension).
///
/// A value type: copy it freely; `parseMarkup` is const and re-entrant.
class MarkdownParser : public MarkupParser {
public:
    /// The deepest nesting a document may have, see above.
    static constexpr int MaximumNestingDepth = 64;
    /// The largest input accepted, in bytes of UTF-8 (positions in the text are `int`).
    static constexpr qsizetype MaximumInputSize = 64 * 1024 * 1024;

    /// A parser without a base URL: relative links and images stay relative.
    MarkdownParser() = default;
    explicit MarkdownParser(const QUrl &baseUrl) : m_baseUrl(baseUrl) { }

    /// The URL relative link targets and image sources resolve against (usually the document's
    /// file URL). An empty URL means none.
    QUrl baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QUrl &baseUrl) { m_baseUrl = baseUrl; }

    /// The document's link reference definitions, for a parser of one part of a document:
    /// reference links in the text resolve against them too. None by default.
    const LinkReferences &linkReferences() const { return m_linkReferences; }
    void setLinkReferences(const LinkReferences &references) { m_linkReferences = references; }

    MarkupParseResult parseMarkup(const QString &markdown) const override;
    /// The same from UTF-8 bytes; malformed UTF-8 sequences and NUL become U+FFFD.
    MarkupParseResult parseUtf8(const QByteArray &utf8) const;

    /// The link reference definitions of a whole document as cmark-gfm reads them: once per
    /// document text, for the parsers of its parts. Empty when the document defines none, or
    /// is too large or complex to read.
    static LinkReferences collectLinkReferences(const QString &markdown);

private:
    QUrl m_baseUrl;
    LinkReferences m_linkReferences;
};

} // namespace Quillmox
