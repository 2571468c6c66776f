#pragma once

#include "FrontmatterEntry.h"
#include "MarkdownChunk.h"
#include "MarkupParser.h"
#include "MatchLocation.h"
#include "MatchLocationList.h"
#include "SearchableText.h"

#include <QString>
#include <QVector>

namespace Quillmox {

/// The window's plain-text cache: per section, per chunk, the text find searches. May be empty
/// (a window not yet shown) or shorter than the chunk lists; missing entries are computed.
using ChunkPlainTextCache = QVector<QVector<SearchableText>>;

/// The result of recomputeMatches.
struct MatchListUpdate {
    MatchLocationList matchLocations;
    qint64 currentMatchIndex = 0;
};

/// The text find searches in one chunk: a code block's content, or the prose chunk's plain
/// text as `parser` renders it (its Markdown when the parser fails).
QString chunkSearchText(const MarkdownChunk &chunk, const MarkupParser &parser);

/// Rebuilds the match list in document order (frontmatter values entry by entry, then sections
/// and their chunks in order, each place's hits in text order), counting in the cached text of
/// each chunk and, for a chunk the cache lacks, in its text through `parser`. The current index
/// stays unless it is not below the new number of hits, then it becomes 0. An empty query gives
/// no hits and index 0. Keys are never searched.
MatchListUpdate recomputeMatches(const QString &query,
    const QVector<FrontmatterEntry> &frontmatterEntries,
    const QVector<QVector<MarkdownChunk>> &sectionChunks, const ChunkPlainTextCache &chunkPlainText,
    const MarkupParser &parser, qint64 currentMatchIndex);

} // namespace Quillmox
