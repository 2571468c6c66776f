#pragma once

#include "CachedMarkdownParser.h"
#include "FindSource.h"
#include "LinkReferences.h"
#include "MathNumbering.h"

#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>

namespace Quillmox {

class AttributedText;

/// The content of one document window: the analysis of its text into frontmatter entries,
/// sections and chunks, and the one parse of every text it shows. Section views, chunk views
/// (under their marks), the measuring of both, find's plain text of each chunk and the copied
/// selection all read the same parses, so the counter, the marks and the drawn view never
/// disagree. No widgets.
class DocumentContent : public FindSource {
public:
    DocumentContent(const QString &markdown, const QUrl &fileURL);

    /// Analyses a new text. The parses of texts the document still has stay; true when every
    /// parse was let go (new link reference definitions), so views made from them are stale.
    bool setMarkdown(const QString &markdown);
    /// Links resolve against the new file: every parse is made anew.
    void setFileURL(const QUrl &fileURL);

    const QVector<FrontmatterEntry> &frontmatterEntries() const override
    {
        return m_frontmatterEntries;
    }
    const QVector<MarkdownSection> &documentSections() const override { return m_documentSections; }
    const QVector<QVector<MarkdownChunk>> &sectionChunks() const override
    {
        return m_sectionChunks;
    }
    const MarkupParser &parser() const override { return *m_parses; }
    /// The parses, shared with the views that draw them.
    const std::shared_ptr<CachedMarkdownParser> &parses() const { return m_parses; }

    /// The chunks of the section at `index`; empty for an index out of range.
    QVector<MarkdownChunk> chunksOfSection(qint64 index) const;
    /// Where the equation numbers of the section at `index` start: numbering runs through the
    /// math blocks of the whole document in order, anew at each text.
    MathNumbering mathNumberingOf(qint64 index) const;
    /// The text the kit renders for a section, or for one of its chunks (a fenced block as a code
    /// block); empty out of range or when the parse fails.
    AttributedText sectionText(qint64 section) const;
    AttributedText chunkText(qint64 section, qint64 chunk) const;

private:
    void analyse(const QString &markdown);
    void makeParses();

    QUrl m_fileURL;
    QVector<FrontmatterEntry> m_frontmatterEntries;
    QVector<MarkdownSection> m_documentSections;
    QVector<QVector<MarkdownChunk>> m_sectionChunks;
    QVector<MathNumbering> m_mathNumbering; // by section
    /// The document's link reference definitions; the parses resolve reference links against
    /// them.
    LinkReferences m_linkReferences;
    std::shared_ptr<CachedMarkdownParser> m_parses;
};

} // namespace Quillmox
