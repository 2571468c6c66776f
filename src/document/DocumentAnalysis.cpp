/*
 * Extracts the frontmatter, splits the remaining body into sections, then each section into
 * chunks, so chunks[i] belongs to sections[i].
 */
#include "DocumentAnalysis.h"

#include "Chunks.h"
#include "Frontmatter.h"
#include "Sections.h"

namespace Quillmox {

DocumentAnalysis analyseDocument(const QString &markdown)
{
    DocumentAnalysis analysis;
    FrontmatterExtraction frontmatter = extractFrontmatter(markdown);
    analysis.frontmatterEntries = std::move(frontmatter.entries);
    analysis.body = std::move(frontmatter.body);
    analysis.sections = splitIntoSections(analysis.body);
    // Exactly one chunk list is appended per section.
    analysis.chunks.reserve(analysis.sections.size());
    for (const MarkdownSection &section : qAsConst(analysis.sections))
        analysis.chunks.append(splitIntoChunks(section.markdown));
    return analysis;
}

} // namespace Quillmox
