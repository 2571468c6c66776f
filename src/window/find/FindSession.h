#pragma once

#include "FindSource.h"
#include "MatchList.h"

#include <QString>

#include <optional>

namespace Quillmox {

/// The find state of one document window and its steps, without widgets: the query, the hits in
/// document order, the current hit, the version that every step advances, and the plain text of
/// every chunk that the hits are counted in (filled whole at once or in timed steps).
///
/// The session reads the document from its FindSource on each call; after the source's content
/// changed, documentDidChange() brings the text cache and the hits up to date.
class FindSession {
public:
    explicit FindSession(const FindSource &source);

    /// The scroll id of the frontmatter card, the target of a hit in a frontmatter value.
    static QString frontmatterScrollID();

    const QString &findQuery() const { return m_findQuery; }
    const MatchLocationList &matchLocations() const { return m_matchLocations; }
    qint64 currentMatchIndex() const { return m_currentMatchIndex; }
    /// Advanced by every change of query, step and close; only its changes matter.
    qint64 searchVersion() const { return m_searchVersion; }
    /// The text find searches in each chunk, shaped like the source's chunks; empty until filled.
    const ChunkPlainTextCache &chunkPlainText() const { return m_chunkPlainText; }

    /// A new query: its hits, the first one current, the version advanced. The same query as now
    /// does nothing and answers false.
    bool setFindQuery(const QString &query);
    /// One step forward (direction > 0) or back with wrap-around, the version advanced. Nothing
    /// happens without hits (false).
    bool step(int direction);
    /// Makes the hit at `index` current as it is (an index out of range names no hit).
    void setCurrentMatchIndex(qint64 index);
    /// Sets the version as it is (a window restoring one, a test at the edge of the range).
    void setSearchVersion(qint64 version) { m_searchVersion = version; }
    /// Closing the find bar: no query, no hits, index 0, the version advanced (once more for
    /// the change of a query that was not empty).
    void close();

    /// The source's document changed: every chunk's plain text is extracted anew and the hits
    /// counted again for the unchanged query; the current index stays while it is in range.
    void documentDidChange();
    /// Extracts every chunk's plain text unless that is done already.
    void fillChunkPlainTextIfNeeded();
    /// Extracts chunks' plain text for about `budgetMs` milliseconds, carrying on where the last
    /// call stopped; the cache is stored only once whole. True once it is filled.
    bool fillChunkPlainTextFor(qint64 budgetMs);

    /// The current hit; none when the index names none.
    std::optional<MatchLocation> currentMatch() const;
    /// The scroll id of the current hit's target: the frontmatter card, or the first anchor of
    /// the hit's section. None without a current hit or when its section has no anchor.
    std::optional<QString> currentMatchTargetID() const;
    /// The number of the current hit among the hits of `scope`, or none when it lies elsewhere.
    std::optional<qint64> currentOccurrenceIn(const MatchLocation::Scope &scope) const;
    bool hasMatchesIn(const MatchLocation::Scope &scope) const
    {
        return m_matchLocations.contains(scope);
    }

private:
    void updateMatches();
    void advanceSearchVersion();
    QVector<SearchableText> sectionPlainText(const QVector<MarkdownChunk> &chunks) const;

    const FindSource &m_source;
    QString m_findQuery;
    MatchLocationList m_matchLocations;
    qint64 m_currentMatchIndex = 0;
    qint64 m_searchVersion = 0;
    ChunkPlainTextCache m_chunkPlainText;
    /// A fill under way, and the chunks it was started for.
    ChunkPlainTextCache m_partialPlainText;
    QVector<QVector<MarkdownChunk>> m_partialPlainTextChunks;
};

} // namespace Quillmox
