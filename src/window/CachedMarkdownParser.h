#pragma once

#include "MarkdownParser.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <list>
#include <optional>

namespace Quillmox {

/// The kit's Markdown parser with its results kept by text, for one parser configuration (the
/// base URL): a text parsed once is handed out again from the cache, and every reader of it gets
/// that one result. The reading column makes and drops section and chunk views as they scroll by
/// and find steps along, and a view made again finds its text parsed; find's plain text of a
/// chunk, its marks and its drawn view all come from the same parse. The results are those of
/// the MarkdownParser it was made with.
///
/// The cache keeps the results used last, up to a budget of bytes (texts and results together),
/// so a long document does not keep the parse of every part it has shown or measured. A text
/// whose result was let go is parsed again when it is next asked for; the parse depends on the
/// text alone (and the configuration), so the result is the same.
///
/// Owned by the window and shared with its views; main thread only.
class CachedMarkdownParser : public MarkupParser {
public:
    /// How many bytes the results kept may hold by default: the parses of a document of a few
    /// megabytes, whole.
    static constexpr qsizetype defaultBudget = 32 * 1024 * 1024;

    explicit CachedMarkdownParser(const QUrl &baseUrl, qsizetype budget = defaultBudget);
    /// Parses with `parser`, configured as the window needs.
    explicit CachedMarkdownParser(MarkdownParser parser, qsizetype budget = defaultBudget);

    QUrl baseUrl() const { return m_parser.baseUrl(); }

    /// The parse of `markdown`, from the cache when it is there.
    MarkupParseResult parseMarkup(const QString &markdown) const override;

    /// Whether the parse of `markdown` is kept now.
    bool contains(const QString &markdown) const { return m_results.contains(markdown); }
    /// The parser behind the cache; unlike the cache, it may be used from any thread.
    const MarkdownParser &parser() const { return m_parser; }
    /// The kept parse of `markdown`, if there is one (counts as a use).
    std::optional<MarkupParseResult> cached(const QString &markdown) const;
    /// Keeps a parse that `parser()` made of `markdown` elsewhere (on another thread, say).
    void insert(const QString &markdown, const MarkupParseResult &result) const;

    /// Forgets every result whose text is not among `markdowns` (the document's sections and
    /// chunks now).
    void keepOnly(const QSet<QString> &markdowns);
    int size() const { return int(m_results.size()); }
    /// About how many bytes the kept texts and results hold; at most the budget, unless the one
    /// result used last alone holds more.
    qsizetype heldBytes() const { return m_heldBytes; }
    qsizetype budget() const { return m_budget; }

private:
    struct Entry {
        MarkupParseResult result;
        qsizetype bytes = 0;
        std::list<QString>::iterator use; // its place in m_uses
    };

    void keep(const QString &markdown, const MarkupParseResult &result) const;
    void forget(QHash<QString, Entry>::iterator entry) const;

    MarkdownParser m_parser;
    qsizetype m_budget;
    mutable QHash<QString, Entry> m_results;
    /// The texts of m_results, the one used last first.
    mutable std::list<QString> m_uses;
    mutable qsizetype m_heldBytes = 0;
};

} // namespace Quillmox
