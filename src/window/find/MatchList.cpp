#include "MatchList.h"

#include "SearchHighlighting.h"

namespace Quillmox {

QString chunkSearchText(const MarkdownChunk &chunk, const MarkupParser &parser)
{
    if (chunk.isCodeBlock())
        return chunk.content.toString();
    return extractPlainText(chunk.markdown.toString(), parser);
}

MatchListUpdate recomputeMatches(const QString &query,
    const QVector<FrontmatterEntry> &frontmatterEntries,
    const QVector<QVector<MarkdownChunk>> &sectionChunks, const ChunkPlainTextCache &chunkPlainText,
    const MarkupParser &parser, qint64 currentMatchIndex)
{
    MatchListUpdate update;
    if (query.isEmpty())
        return update;

    // Folded and made ready once, then searched for in every text.
    const FoldedQuery foldedQuery(query);
    // Each place is stored once with its number of hits, so the list costs nothing per hit: a
    // one-letter query in a large document has millions of them.
    MatchLocationList &list = update.matchLocations;
    for (int j = 0; j < frontmatterEntries.size(); ++j)
        list.append(MatchLocation::Scope::frontmatter(j),
            FoldedText(frontmatterEntries[j].value).countMatches(foldedQuery));

    for (int s = 0; s < sectionChunks.size(); ++s) {
        const QVector<MarkdownChunk> &chunks = sectionChunks[s];
        for (int c = 0; c < chunks.size(); ++c) {
            const bool cached = s < chunkPlainText.size() && c < chunkPlainText[s].size();
            const int count = cached
                ? chunkPlainText[s][c].folded().countMatches(foldedQuery)
                : FoldedText(chunkSearchText(chunks[c], parser)).countMatches(foldedQuery);
            list.append(MatchLocation::Scope::sectionChunk(s, c), count);
        }
    }

    update.currentMatchIndex
        = currentMatchIndex < update.matchLocations.size() ? currentMatchIndex : 0;
    return update;
}

} // namespace Quillmox
