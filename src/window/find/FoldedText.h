#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

#include <vector>

namespace Quillmox {

/// One hit of a query in a text: whole grapheme clusters, given both as cluster indices (the
/// positions find counts in) and as UTF-16 offsets (for marking the text).
struct TextMatch
{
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

/// A text prepared for find: each grapheme cluster folded so that comparing folded texts is
/// comparing case- and diacritic-insensitively with canonically equivalent sequences equal.
/// Folding a cluster decomposes it canonically, drops the non-spacing marks and takes the full
/// case folding of the rest; no width or kana folding. Build once per text, then search it for
/// every keystroke's query at the cost of a scan.
class FoldedText
{
public:
    FoldedText() = default;
    explicit FoldedText(QStringView text);

    /// The query folded the same way, as one run. A query that folds to nothing (only
    /// combining marks) gives the empty text, which has no hits.
    static QString foldQuery(QStringView query);

    /// The hits of the folded query in text order, each search resuming where the previous hit
    /// ended. An empty folded query gives none.
    QVector<TextMatch> matches(const QString &foldedQuery) const;
    /// The number of matches(foldedQuery), without building the list.
    int countMatches(const QString &foldedQuery) const;

    int clusterCount() const { return int(m_clusterStarts.size()) - 1; }
    const QString &folded() const { return m_folded; }

private:
    template<typename Visit>
    void forEachMatch(const QString &foldedQuery, Visit visit) const;

    QString m_folded;
    /// UTF-16 offset in the original text of each cluster, then the text's length.
    QVector<int> m_clusterStarts;
    /// Offset in m_folded of each cluster's folded form, then m_folded's length.
    QVector<int> m_foldedStarts;
    /// For each offset of m_folded and its end: whether a cluster's folded form starts there.
    std::vector<bool> m_isBoundary;
    /// Whether every cluster folded to exactly one unit (so every offset is a boundary), as in
    /// most text: counting is then a plain search.
    bool m_oneUnitPerCluster = true;
};

/// The match rule in one call: the number of non-overlapping hits of query in text. The empty
/// query has no hits; the query is never trimmed.
int countMatches(QStringView query, QStringView text);
/// The hits of query in text, as countMatches counts them.
QVector<TextMatch> findMatches(QStringView query, QStringView text);

} // namespace Quillmox
