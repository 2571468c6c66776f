#pragma once

#include "MarkupParser.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Quillmox {

/// The markup parser a prose chunk is drawn through while find is active: the kit's Markdown
/// parser, then every hit of the query marked, the current one in its own colour. Made anew for
/// each chunk view. A window hands it the parses it shares (`source`), so that the marks go on
/// the very text find counted in; without one it parses with a parser for `baseURL`.
class SearchHighlightingParser : public MarkupParser {
public:
    SearchHighlightingParser(
        QUrl baseURL, QString query, std::optional<qint64> currentMatchOccurrence)
        : baseURL(std::move(baseURL)), query(std::move(query)),
          currentMatchOccurrence(currentMatchOccurrence)
    {
    }
    SearchHighlightingParser(std::shared_ptr<const MarkupParser> source, QString query,
        std::optional<qint64> currentMatchOccurrence)
        : query(std::move(query)), currentMatchOccurrence(currentMatchOccurrence),
          source(std::move(source))
    {
    }

    /// The parsed and highlighted text; the parser's error unchanged when it fails.
    MarkupParseResult parseMarkup(const QString &markdown) const override;

    QUrl baseURL;
    QString query;
    /// The 0-based number of the current hit among this text's hits, or none.
    std::optional<qint64> currentMatchOccurrence;
    /// The parser whose result is marked; none for the kit's parser with `baseURL`.
    std::shared_ptr<const MarkupParser> source;
};

} // namespace Quillmox
