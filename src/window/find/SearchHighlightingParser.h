#pragma once

#include "LinkReferences.h"
#include "MarkupParser.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace Quillmox {

/// The markup parser a prose chunk is drawn through while find is active: the kit's Markdown
/// parser, then every hit of the query marked, the current one in its own colour. Made anew for
/// each chunk view; holds nothing else.
class SearchHighlightingParser : public MarkupParser
{
public:
    SearchHighlightingParser(QUrl baseURL, QString query, std::optional<qint64> currentMatchOccurrence,
                             LinkReferences linkReferences = LinkReferences())
        : baseURL(std::move(baseURL))
        , query(std::move(query))
        , currentMatchOccurrence(currentMatchOccurrence)
        , linkReferences(std::move(linkReferences))
    {
    }

    /// The parsed and highlighted text; the parser's error unchanged when it fails.
    MarkupParseResult parseMarkup(const QString &markdown) const override;

    QUrl baseURL;
    QString query;
    /// The 0-based number of the current hit among this text's hits, or none.
    std::optional<qint64> currentMatchOccurrence;
    /// The document's link reference definitions, which references in the chunk resolve against.
    LinkReferences linkReferences;
};

} // namespace Quillmox
