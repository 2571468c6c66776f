#include "MatchList.h"

#include "SearchHighlighting.h"

namespace Quillmox {

QString chunkSearchText(const MarkdownChunk &chunk, const QUrl &baseUrl,
                        const LinkReferences &linkReferences)
{
    if (chunk.isCodeBlock())
        return chunk.content;
    return extractPlainText(chunk.markdown, baseUrl, linkReferences);
}

MatchListUpdate recomputeMatches(const QString &query,
                                 const QVector<FrontmatterEntry> &frontmatterEntries,
                                 const QVector<QVector<MarkdownChunk>> &sectionChunks,
                                 const ChunkPlainTextCache &chunkPlainText,
                                 const QUrl &baseUrl,
                                 qint64 currentMatchIndex,
                                 const LinkReferences &linkReferences)
{
    MatchListUpdate update;
    if (query.isEmpty())
        return update;

    const QString foldedQuery = FoldedText::foldQuery(query);
    // Count every place first and fill the list in one allocation: a one-letter query in a large
    // document has tens of thousands of hits.
    QVector<QPair<MatchLocation::Scope, int>> counts;
    qsizetype total = 0;
    const auto append = [&counts, &total](MatchLocation::Scope scope, int count) {
        if (count > 0) {
            counts.append({scope, count});
            total += count;
        }
    };

    for (int j = 0; j < frontmatterEntries.size(); ++j)
        append(MatchLocation::Scope::frontmatter(j),
               FoldedText(frontmatterEntries[j].value).countMatches(foldedQuery));

    for (int s = 0; s < sectionChunks.size(); ++s) {
        const QVector<MarkdownChunk> &chunks = sectionChunks[s];
        for (int c = 0; c < chunks.size(); ++c) {
            const bool cached = s < chunkPlainText.size() && c < chunkPlainText[s].size();
            const int count = cached ? chunkPlainText[s][c].folded().countMatches(foldedQuery)
                                     : FoldedText(chunkSearchText(chunks[c], baseUrl, linkReferences)).countMatches(foldedQuery);
            append(MatchLocation::Scope::sectionChunk(s, c), count);
        }
    }

    update.matchLocations.resize(total);
    MatchLocation *out = update.matchLocations.data();
    for (const auto &[scope, count] : qAsConst(counts)) {
        for (int k = 0; k < count; ++k)
            *out++ = MatchLocation{scope, k};
    }

    update.currentMatchIndex = currentMatchIndex < update.matchLocations.size() ? currentMatchIndex : 0;
    return update;
}

} // namespace Quillmox
