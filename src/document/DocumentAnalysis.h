#pragma once

#include "FrontmatterEntry.h"
#include "MarkdownChunk.h"
#include "MarkdownSection.h"
#include "TextSlice.h"

#include <QString>
#include <QVector>

namespace Quillmox {

/// Everything the document model derives from a document's text, in pipeline order.
struct DocumentAnalysis {
    QVector<FrontmatterEntry> frontmatterEntries;
    /// The text after the frontmatter block, as a slice of the document's text; the sections'
    /// and chunks' texts are slices of the same text.
    TextSlice body;
    QVector<MarkdownSection> sections;
    /// One chunk list per section, in section order.
    QVector<QVector<MarkdownChunk>> chunks;
};

/// Runs the pipeline from scratch: frontmatter, then sections of the body, then chunks of each
/// section. Pure and total: every text has a result.
DocumentAnalysis analyseDocument(const QString &markdown);

} // namespace Quillmox
