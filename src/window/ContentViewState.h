#pragma once

#include "FrontmatterEntry.h"
#include "MarkdownChunk.h"
#include "MarkdownDocument.h"
#include "MarkdownSection.h"
#include "MatchList.h"
#include "MatchLocation.h"
#include "MatchLocationList.h"

#include <QString>
#include <QUrl>
#include <QVector>

#include <optional>

namespace Quillmox {

/// Everything a document window knows about its document, held by value and owned by its
/// ContentView, under the names the rest of the window uses. The zoom factor is not here: it is
/// one setting shared by every window (ZoomSetting).
struct ContentViewState {
    /// The whole file text, as the application last handed it over.
    MarkdownDocument document;
    /// The document's file; empty when the document has none.
    QUrl fileURL;
    /// The analysis of `document`: sections in order, the frontmatter's entries, and one chunk
    /// list per section.
    QVector<MarkdownSection> documentSections;
    QVector<FrontmatterEntry> frontmatterEntries;
    QVector<QVector<MarkdownChunk>> sectionChunks;
    /// The text find searches in each chunk, shaped like `sectionChunks`; empty until the window
    /// is first shown.
    ChunkPlainTextCache chunkPlainText;
    /// An anchor id (or the frontmatter card's scroll id) waiting to be scrolled to.
    std::optional<QString> pendingAnchor;
    QString findQuery;
    bool isFindBarVisible = false;
    MatchLocationList matchLocations;
    qint64 currentMatchIndex = 0;
    /// Advanced by every find step; only its changes matter.
    qint64 searchVersion = 0;
};

} // namespace Quillmox
