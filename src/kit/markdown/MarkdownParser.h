#pragma once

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
/// - HTML: tags are never characters. `<br>` is a hard line break; `<img>` becomes an image with
///   its `src` (resolved), `alt`, `title`, `width` and `height`; comments, processing
///   instructions and declarations are hidden, and so is the content of `<script>` and `<style>`;
///   every other tag is dropped and its text kept. An HTML block becomes a paragraph of its text
///   content (entities decoded, white space collapsed as HTML does), or nothing when it has none.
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

    MarkupParseResult parseMarkup(const QString &markdown) const override;
    /// The same from UTF-8 bytes; malformed UTF-8 sequences and NUL become U+FFFD.
    MarkupParseResult parseUtf8(const QByteArray &utf8) const;

private:
    QUrl m_baseUrl;
};

} // namespace Quillmox
