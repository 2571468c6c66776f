#pragma once

#include <QExplicitlySharedDataPointer>
#include <QString>
#include <QStringView>
#include <QVector>

namespace Quillmox {

/// One hit of a query in a text: whole grapheme clusters, given both as cluster indices (the
/// positions find counts in) and as UTF-16 offsets (for marking the text).
struct TextMatch {
    int clusterStart = 0;
    int clusterEnd = 0;
    int start = 0;
    int end = 0;

    friend bool operator==(const TextMatch &a, const TextMatch &b)
    {
        return a.clusterStart == b.clusterStart && a.clusterEnd == b.clusterEnd
            && a.start == b.start && a.end == b.end;
    }
};

/// A query folded as FoldedText folds texts (FoldedText::foldQuery), made ready once to search
/// many texts with: how far a search may skip on past each unit, and where it goes on after a
/// mismatch. A value; copies share.
class FoldedQuery {
public:
    FoldedQuery() = default;
    /// Folds the query.
    explicit FoldedQuery(QStringView query);
    /// A query that is folded already.
    static FoldedQuery fromFolded(const QString &folded);

    const QString &folded() const { return m_folded; }
    bool isEmpty() const { return m_folded.isEmpty(); }
    /// How far a search window may move on when its last folded unit is `unit`.
    int skip(char16_t unit) const { return m_skips[unit & 0xFF]; }
    /// For each number k + 1 of matched units, the length of the longest shorter start of the
    /// query that ends them too.
    const QVector<int> &prefixes() const { return m_prefixes; }

private:
    QString m_folded;
    QVector<int> m_skips; // by the low byte of a unit
    QVector<int> m_prefixes;
};

/// A text prepared for find: each grapheme cluster folded so that comparing folded texts is
/// comparing case- and diacritic-insensitively with canonically equivalent sequences equal.
/// Folding a cluster decomposes it canonically, drops the non-spacing marks and takes the full
/// case folding of the rest; no width or kana folding.
///
/// Most text is made of code units that are each a cluster of their own wherever they stand, and
/// most of those fold to one unit ("A" to "a", "É" to "e", "Σ" to "σ", a CJK ideograph to
/// itself; "ß" folds to "ss" and a Hangul syllable to its jamo). Such units are folded while a
/// query is searched, through a table made once, so a text of them holds nothing beside the text
/// itself. Only the other clusters (a letter with a combining mark, an emoji, CR LF) are kept,
/// with their folded forms, when the text is prepared. A search costs one pass over the text,
/// however long the query is.
class FoldedText {
public:
    FoldedText();
    /// Prepares the text (shared, not copied).
    explicit FoldedText(QString text);
    FoldedText(const FoldedText &other);
    FoldedText(FoldedText &&other) noexcept;
    FoldedText &operator=(const FoldedText &other);
    FoldedText &operator=(FoldedText &&other) noexcept;
    ~FoldedText();

    const QString &text() const { return m_text; }

    /// The query folded the same way, as one run. A query that folds to nothing (only
    /// combining marks) gives the empty text, which has no hits.
    static QString foldQuery(QStringView query);

    /// The hits of the folded query in text order, each search resuming where the previous hit
    /// ended. An empty folded query gives none.
    QVector<TextMatch> matches(const FoldedQuery &query) const;
    QVector<TextMatch> matches(const QString &foldedQuery) const;
    /// The number of matches(query), without building the list.
    int countMatches(const FoldedQuery &query) const;
    int countMatches(const QString &foldedQuery) const;

    int clusterCount() const;
    /// Whether every code unit of the text is a cluster of its own that folds to one unit (the
    /// quickest text to search).
    bool foldsUnitByUnit() const { return !m_irregular; }
    /// How many clusters are kept beside the text: those that are not one standalone unit.
    int keptClusterCount() const;

    /// The clusters of a text that does not fold unit by unit; shared by copies.
    struct Irregular;

private:
    QString m_text;
    QExplicitlySharedDataPointer<Irregular> m_irregular; // null: the text folds unit by unit
};

/// The match rule in one call: the number of non-overlapping hits of query in text. The empty
/// query has no hits; the query is never trimmed.
int countMatches(QStringView query, QStringView text);
/// The hits of query in text, as countMatches counts them.
QVector<TextMatch> findMatches(QStringView query, QStringView text);

} // namespace Quillmox
