#pragma once

#include "MarkdownParser.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

namespace Quillmox {

/// The kit's Markdown parser with its results kept by text, for one base URL and one set of the
/// document's link reference definitions: the reading column
/// makes and drops section views as they scroll by, and a section's view made again should not
/// parse again. The results are those of MarkdownParser for the same text, base URL and
/// definitions.
///
/// Owned by the window and shared with its section views; main thread only.
class CachedMarkdownParser : public MarkupParser {
public:
    explicit CachedMarkdownParser(
        const QUrl &baseUrl, const LinkReferences &linkReferences = LinkReferences());

    QUrl baseUrl() const { return m_parser.baseUrl(); }

    /// The parse of `markdown`, from the cache when it was parsed before.
    MarkupParseResult parseMarkup(const QString &markdown) const override;

    /// Forgets every result whose text is not among `markdowns` (the document's sections now).
    void keepOnly(const QSet<QString> &markdowns);
    int size() const { return int(m_results.size()); }

private:
    MarkdownParser m_parser;
    mutable QHash<QString, MarkupParseResult> m_results;
};

} // namespace Quillmox
