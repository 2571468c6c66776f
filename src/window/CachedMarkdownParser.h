#pragma once

#include "MarkdownParser.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace Quillmox {

/// The kit's Markdown parser with its results kept by text, for one parser configuration (the
/// base URL): each text is parsed once, and every reader of it gets that one result. The reading
/// column makes and drops section and chunk views as they scroll by and find steps along, and a
/// view made again finds its text parsed; find's plain text of a chunk, its marks and its drawn
/// view all come from the same parse. The results are those of the MarkdownParser it was made
/// with.
///
/// Owned by the window and shared with its views; main thread only.
class CachedMarkdownParser : public MarkupParser {
public:
    explicit CachedMarkdownParser(const QUrl &baseUrl);
    /// Parses with `parser`, configured as the window needs.
    explicit CachedMarkdownParser(MarkdownParser parser);

    QUrl baseUrl() const { return m_parser.baseUrl(); }

    /// The parse of `markdown`, from the cache when it was parsed before.
    MarkupParseResult parseMarkup(const QString &markdown) const override;

    /// The parser behind the cache; unlike the cache, it may be used from any thread.
    const MarkdownParser &parser() const { return m_parser; }
    /// The kept parse of `markdown`, if there is one.
    std::optional<MarkupParseResult> cached(const QString &markdown) const;
    /// Keeps a parse that `parser()` made of `markdown` elsewhere (on another thread, say).
    void insert(const QString &markdown, const MarkupParseResult &result) const;

    /// Forgets every result whose text is not among `markdowns` (the document's sections and
    /// chunks now).
    void keepOnly(const QSet<QString> &markdowns);
    int size() const { return int(m_results.size()); }

private:
    MarkdownParser m_parser;
    mutable QHash<QString, MarkupParseResult> m_results;
};

} // namespace Quillmox
