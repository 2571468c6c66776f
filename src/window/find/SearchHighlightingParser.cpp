/*
 * Parses through the shared source or a fresh Markdown parser for baseURL, then marks the query's
 * hits on the result.
 */
#include "SearchHighlightingParser.h"

#include "MarkdownParser.h"
#include "SearchHighlighting.h"

namespace Quillmox {

MarkupParseResult SearchHighlightingParser::parseMarkup(const QString &markdown) const
{
    MarkupParseResult result
        = source ? source->parseMarkup(markdown) : MarkdownParser(baseURL).parseMarkup(markdown);
    // A failed parse goes back unchanged, with no marks.
    if (!result.isValid())
        return result;
    AttributedText text = result.takeText();
    highlightMatches(text, query, currentMatchOccurrence);
    return MarkupParseResult::success(std::move(text));
}

} // namespace Quillmox
