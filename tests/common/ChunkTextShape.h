#pragma once

// Whether find's plain-text cache has an entry for every chunk of every section.

#include "MarkdownChunk.h"
#include "MatchList.h"

namespace Quillmox::Test {

inline bool sameShape(
    const ChunkPlainTextCache &texts, const QVector<QVector<MarkdownChunk>> &chunks)
{
    if (texts.size() != chunks.size())
        return false;
    for (int i = 0; i < texts.size(); ++i) {
        if (texts[i].size() != chunks[i].size())
            return false;
    }
    return true;
}

} // namespace Quillmox::Test
