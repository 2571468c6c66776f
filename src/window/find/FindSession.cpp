/*
 * Keeps one window's find state: the query, the hits from recomputeMatches, the current index, a
 * search version, and a cache of each chunk's searchable text. Query changes, steps and close each
 * advance the version. documentDidChange rebuilds the cache in one go. fillChunkPlainTextFor
 * builds it in timed slices, keeping a partial result tied to the chunk lists it started from.
 * Every recount goes through updateMatches, which passes in the current index and takes back the
 * adjusted one.
 */
#include "FindSession.h"

#include <QElapsedTimer>

namespace Quillmox {

FindSession::FindSession(const FindSource &source) : m_source(source) { }

QString FindSession::frontmatterScrollID()
{
    return QStringLiteral("__quillmox_frontmatter");
}

bool FindSession::setFindQuery(const QString &query)
{
    // An unchanged query returns before any recount, so the answer tells the caller whether
    // anything changed.
    if (query == m_findQuery)
        return false;
    m_findQuery = query;
    updateMatches();
    advanceSearchVersion();
    // The reset comes after updateMatches, which may have kept the old index, so that a new query
    // always starts at its first hit.
    m_currentMatchIndex = 0;
    return true;
}

bool FindSession::step(int direction)
{
    const qint64 count = m_matchLocations.size();
    if (count == 0)
        return false;
    // An index that names no hit, such as -1, is stepped from 0.
    const qint64 from
        = m_currentMatchIndex < 0 || m_currentMatchIndex >= count ? 0 : m_currentMatchIndex;
    // With 3 hits, stepping back from 0 gives (0 - 1 + 3) % 3 = 2, the last hit, and stepping
    // forward from 2 gives 0.
    m_currentMatchIndex = direction > 0 ? (from + 1) % count : (from - 1 + count) % count;
    advanceSearchVersion();
    return true;
}

void FindSession::setCurrentMatchIndex(qint64 index)
{
    m_currentMatchIndex = index;
}

void FindSession::close()
{
    const bool queryChanged = !m_findQuery.isEmpty();
    m_findQuery.clear();
    m_matchLocations.clear();
    m_currentMatchIndex = 0;
    // Closing with a non-empty query moves the version from 5 to 7, while closing with an empty
    // one moves it only to 6.
    advanceSearchVersion();
    if (queryChanged)
        advanceSearchVersion();
}

void FindSession::documentDidChange()
{
    // Any fill under way was started for the old chunks, so it is dropped before the whole cache
    // is rebuilt at once.
    m_partialPlainText.clear();
    m_partialPlainTextChunks.clear();
    const QVector<QVector<MarkdownChunk>> &sectionChunks = m_source.sectionChunks();
    ChunkPlainTextCache plainText;
    plainText.reserve(sectionChunks.size());
    for (const QVector<MarkdownChunk> &chunks : sectionChunks)
        plainText.append(sectionPlainText(chunks));
    m_chunkPlainText = std::move(plainText);
    updateMatches();
}

void FindSession::fillChunkPlainTextIfNeeded()
{
    fillChunkPlainTextFor(-1);
}

bool FindSession::fillChunkPlainTextFor(qint64 budgetMs)
{
    // Only an empty cache triggers a fill. With zero sections the cache stays empty, so each call
    // repeats the fill, finds nothing to do and returns true.
    if (!m_chunkPlainText.isEmpty())
        return true;
    const QVector<QVector<MarkdownChunk>> &sectionChunks = m_source.sectionChunks();
    // Carry on with a fill under way only when it was started for these chunks.
    if (m_partialPlainTextChunks != sectionChunks) {
        m_partialPlainText.clear();
        m_partialPlainText.reserve(sectionChunks.size()); // kept whole once filled
        m_partialPlainTextChunks = sectionChunks;
    }
    QElapsedTimer clock;
    clock.start();
    // At least one section a call, so that every call gets on.
    while (m_partialPlainText.size() < sectionChunks.size()) {
        m_partialPlainText.append(sectionPlainText(sectionChunks[m_partialPlainText.size()]));
        // A budget of -1, as fillChunkPlainTextIfNeeded passes it, never breaks the loop, so every
        // remaining section is filled in one call.
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
            break;
    }
    if (m_partialPlainText.size() < sectionChunks.size())
        return false;
    m_chunkPlainText = std::move(m_partialPlainText);
    // Clearing after the move leaves a known empty state, so the next fill starts fresh.
    m_partialPlainText.clear();
    m_partialPlainTextChunks.clear();
    return true;
}

std::optional<MatchLocation> FindSession::currentMatch() const
{
    if (m_currentMatchIndex < 0 || m_currentMatchIndex >= m_matchLocations.size())
        return std::nullopt;
    return m_matchLocations.at(m_currentMatchIndex);
}

std::optional<QString> FindSession::currentMatchTargetID() const
{
    const std::optional<MatchLocation> match = currentMatch();
    if (!match)
        return std::nullopt;
    if (match->scope.isFrontmatter())
        return frontmatterScrollID();
    const QVector<MarkdownSection> &sections = m_source.documentSections();
    const qint64 section = match->scope.sectionIndex;
    // Hits in frontmatter were handled above, so this check guards only section indexes that the
    // current document may no longer have.
    if (section < 0 || section >= sections.size() || sections[int(section)].anchorIDs.isEmpty())
        return std::nullopt;
    return sections[int(section)].anchorIDs.first();
}

std::optional<qint64> FindSession::currentOccurrenceIn(const MatchLocation::Scope &scope) const
{
    const std::optional<MatchLocation> match = currentMatch();
    if (match && match->scope == scope)
        return match->occurrenceInScope;
    return std::nullopt;
}

void FindSession::updateMatches()
{
    // The current index goes in so the recount can keep it while it is still in range, and the
    // adjusted value comes back in the update.
    MatchListUpdate update = Quillmox::recomputeMatches(m_findQuery, m_source.frontmatterEntries(),
        m_source.sectionChunks(), m_chunkPlainText, m_source.parser(), m_currentMatchIndex);
    m_matchLocations = std::move(update.matchLocations);
    m_currentMatchIndex = update.currentMatchIndex;
}

void FindSession::advanceSearchVersion()
{
    // After the largest value it goes on at the smallest, without overflowing.
    m_searchVersion = qint64(quint64(m_searchVersion) + 1u);
}

QVector<SearchableText> FindSession::sectionPlainText(const QVector<MarkdownChunk> &chunks) const
{
    QVector<SearchableText> texts;
    texts.reserve(chunks.size());
    for (const MarkdownChunk &chunk : chunks)
        texts.append(SearchableText(chunkSearchText(chunk, m_source.parser())));
    return texts;
}

} // namespace Quillmox
