#pragma once

#include "FrontmatterEntry.h"
#include "MarkdownChunk.h"
#include "MarkdownSection.h"
#include "MarkupParser.h"

#include <QVector>

namespace Quillmox {

/// What a FindSession searches: the analysis of one document and the parser its prose is read
/// with. The window's DocumentContent is one; a test can be another.
class FindSource {
public:
    virtual ~FindSource() = default;

    virtual const QVector<FrontmatterEntry> &frontmatterEntries() const = 0;
    virtual const QVector<MarkdownSection> &documentSections() const = 0;
    /// One chunk list per section, in the order of documentSections().
    virtual const QVector<QVector<MarkdownChunk>> &sectionChunks() const = 0;
    /// The parser prose chunks are read with: their plain text is the text it renders.
    virtual const MarkupParser &parser() const = 0;
};

} // namespace Quillmox
