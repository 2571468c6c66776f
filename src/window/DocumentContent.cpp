/*
 * Turns a document's text into the analysis its window shows and keeps one shared cache of parses
 * over it. The constructor and setMarkdown run analyse, which splits the text into frontmatter,
 * sections and chunks, numbers the math blocks across the whole document and collects the link
 * reference definitions. makeParses then builds a fresh cached parser from the file URL and those
 * definitions. sectionText and chunkText read prose through that cache, so each reader of a given
 * text gets the same parse, while fenced chunks skip it and are built as code blocks. setMarkdown
 * keeps the cache while the definitions stay the same and trims it to the texts still present.
 */
#include "DocumentContent.h"
#include "AttributedTextBuilder.h"
#include "DocumentAnalysis.h"

#include <QSet>

namespace Quillmox {

namespace {

/// The equation numbering of every section: one counter through the math blocks of all of them.
QVector<MathNumbering> documentMathNumbering(const QVector<QVector<MarkdownChunk>> &sectionChunks)
{
    // One list per section, in section order, so that the index into the numbering matches the
    // section index that mathNumberingOf reads.
    QVector<QStringList> formulas;
    formulas.reserve(sectionChunks.size());
    for (const QVector<MarkdownChunk> &chunks : sectionChunks) {
        QStringList sources;
        for (const MarkdownChunk &chunk : chunks) {
            // Only the fence's first word is compared: a fence reading "Math display" gives
            // "Math", which matches because case is ignored. A chunk with no language gives an
            // empty string, which never matches.
            const QString language = chunk.language.value_or(QString()).section(
                QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
            if (chunk.isCodeBlock()
                && language.compare(QLatin1String("math"), Qt::CaseInsensitive) == 0)
                sources << chunk.content.toString().trimmed();
        }
        // A section with no math blocks still appends an empty list, so the sections after it keep
        // their positions.
        formulas << sources;
    }
    return MathNumbering::documentWide(formulas);
}

/// A fenced block's content as the kit renders a code block: its lines, the fence's first word
/// as its language.
AttributedText codeBlockText(const MarkdownChunk &chunk)
{
    const QString content = chunk.content.toString();
    AttributedTextBuilder builder(int(content.size()));
    AttributedText::Block &block = builder.beginBlock(AttributedText::Block::Kind::CodeBlock);
    // Without a fence language the block keeps the builder's default language.
    if (chunk.language)
        block.language = chunk.language->section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    builder.append(content);
    builder.endBlock();
    return builder.finish();
}

AttributedText parsedText(const MarkupParser &parser, const QString &markdown)
{
    MarkupParseResult result = parser.parseMarkup(markdown);
    // A failed parse gives an empty text, so callers cannot tell a failed parse from an empty one.
    return result.isValid() ? result.takeText() : AttributedText();
}

} // namespace

DocumentContent::DocumentContent(const QString &markdown, const QUrl &fileURL) : m_fileURL(fileURL)
{
    // The order matters: makeParses reads m_linkReferences, and analyse is what fills it.
    analyse(markdown);
    makeParses();
}

bool DocumentContent::setMarkdown(const QString &markdown)
{
    // The copy is taken before analyse overwrites the member, so the comparison below sets the old
    // definitions against the new ones.
    const LinkReferences references = m_linkReferences;
    analyse(markdown);
    // Reference links of every part resolve against all the document's definitions: new ones
    // mean new parses, also of the sections whose own text stayed the same.
    if (m_linkReferences != references) {
        // The cache is replaced by a new object, so views still holding the old shared pointer
        // keep drawing old parses until they are made again; the true result tells the caller to
        // remake them.
        makeParses();
        return true;
    }
    // The parses of texts the document still has stay; each text is made only to look.
    QSet<QString> kept;
    const auto keepIfParsed = [&](const TextSlice &text) {
        const QString string = text.toString();
        if (m_parses->contains(string))
            kept.insert(string);
    };
    for (const MarkdownSection &section : qAsConst(m_documentSections))
        keepIfParsed(section.markdown);
    for (const QVector<MarkdownChunk> &chunks : qAsConst(m_sectionChunks)) {
        for (const MarkdownChunk &chunk : chunks) {
            // Only prose chunks are looked up, because chunkText builds code blocks directly and
            // never puts them in the cache.
            if (chunk.isProse())
                keepIfParsed(chunk.markdown);
        }
    }
    m_parses->keepOnly(kept);
    return false;
}

void DocumentContent::setFileURL(const QUrl &fileURL)
{
    m_fileURL = fileURL;
    // The whole cache is replaced even when the URL equals the one held.
    makeParses();
}

QVector<MarkdownChunk> DocumentContent::chunksOfSection(qint64 index) const
{
    // Returns a copy; an index of -1 or of the section count gives an empty vector.
    if (index >= 0 && index < m_sectionChunks.size())
        return m_sectionChunks[int(index)];
    return {};
}

MathNumbering DocumentContent::mathNumberingOf(qint64 index) const
{
    if (index >= 0 && index < m_mathNumbering.size())
        return m_mathNumbering[int(index)];
    return {};
}

AttributedText DocumentContent::sectionText(qint64 section) const
{
    if (section < 0 || section >= m_documentSections.size())
        return AttributedText();
    return parsedText(*m_parses, m_documentSections[int(section)].markdown.toString());
}

AttributedText DocumentContent::chunkText(qint64 section, qint64 chunk) const
{
    if (section < 0 || section >= m_sectionChunks.size() || chunk < 0
        || chunk >= m_sectionChunks[int(section)].size())
        return AttributedText();
    const MarkdownChunk &found = m_sectionChunks[int(section)][int(chunk)];
    // Fenced blocks are built anew on every call and never touch the parser.
    if (found.isCodeBlock())
        return codeBlockText(found);
    return parsedText(*m_parses, found.markdown.toString());
}

void DocumentContent::analyse(const QString &markdown)
{
    DocumentAnalysis analysis = analyseDocument(markdown);
    m_frontmatterEntries = std::move(analysis.frontmatterEntries);
    m_documentSections = std::move(analysis.sections);
    m_sectionChunks = std::move(analysis.chunks);
    // Numbering is recomputed for every text, because a math block added in one section shifts the
    // numbers of every later section.
    m_mathNumbering = documentMathNumbering(m_sectionChunks);
    // Definitions are collected from analysis.body, not from the markdown passed in.
    m_linkReferences = MarkdownParser::collectLinkReferences(analysis.body.toString());
}

void DocumentContent::makeParses()
{
    // The file URL goes to the parser so that relative links resolve against the document's file.
    MarkdownParser parser(m_fileURL);
    parser.setLinkReferences(m_linkReferences);
    m_parses = std::make_shared<CachedMarkdownParser>(std::move(parser));
}

} // namespace Quillmox
