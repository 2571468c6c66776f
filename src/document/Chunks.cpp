#include "Chunks.h"

#include "FenceRun.h"
#include "Lines.h"
#include "TextUnits.h"

namespace Quillmox {

namespace {

// One line of the section: [start, end) of its text, and whether the break before it (if any)
// was a lone LF.
struct LineRange {
    qsizetype start = 0;
    qsizetype end = 0;
    bool breakBeforeIsLf = true;
};

// The pending lines of one chunk. They are always consecutive lines of the section, so they are
// kept as one range of its text; their joined text is that range with every break written as
// LF, which for the usual LF-only text (a section's always is) is a slice of the section's text.
struct PendingLines {
    qsizetype start = 0;
    qsizetype end = 0;
    int count = 0;
    bool onlyLfBreaks = true;

    bool isEmpty() const { return count == 0; }

    void append(const LineRange &line)
    {
        if (count == 0) {
            start = line.start;
            onlyLfBreaks = true;
        } else if (!line.breakBeforeIsLf) {
            onlyLfBreaks = false;
        }
        end = line.end;
        ++count;
    }

    TextSlice take(QStringView text, const TextSlice &section)
    {
        TextSlice joined;
        if (count > 0) {
            if (onlyLfBreaks)
                joined = section.mid(int(start), int(end - start));
            else
                joined = TextSlice(withLfBreaks(text.mid(start, end - start)));
        }
        count = 0;
        return joined;
    }
};

// One call's state, with the steps as members so that flushProse shares it.
class Chunker {
public:
    // The section's characters are read from `text`; its chunks are slices of `section`.
    Chunker(QStringView text, const TextSlice &section) : m_text(text), m_section(section) { }

    QVector<MarkdownChunk> run()
    {
        // splitLines' rule, walked over ranges of the text instead of a list of copies.
        const QStringView text = m_text;
        const qsizetype size = text.size();
        qsizetype start = 0;
        bool breakBeforeIsLf = true;
        for (;;) {
            const qsizetype end = indexOfLineBreak(text, start);
            addLine({ start, end, breakBeforeIsLf });
            if (end == size)
                break;
            qsizetype next = end + 1;
            if (text[end] == QLatin1Char('\r') && next < size && text[next] == QLatin1Char('\n'))
                ++next;
            breakBeforeIsLf = next == end + 1 && text[end] == QLatin1Char('\n');
            start = next;
        }
        if (m_insideCodeBlock)
            appendCodeBlock();
        flushProse();
        return std::move(m_chunks);
    }

private:
    void addLine(const LineRange &range)
    {
        const QStringView line = m_text.mid(range.start, range.end - range.start);
        // Only a line whose first non-blank code unit can begin a fence run needs trimming at
        // both ends and a look at its characters; every other line is prose or code as it is.
        qsizetype firstNonBlank = 0;
        while (firstNonBlank < line.size() && isSpaceOrTab(line[firstNonBlank].unicode()))
            ++firstNonBlank;
        FenceRun fence;
        QStringView rest;
        if (firstNonBlank < line.size() && FenceRun::mayBeginWith(line[firstNonBlank])) {
            const QStringView t = trimmedOfSpacesAndTabs(line);
            fence = FenceRun::read(t);
            rest = t.mid(fence.restStart);
        }

        if (!m_insideCodeBlock) {
            if (fence.length >= 3) {
                flushProse();
                m_fenceCharacter = fence.character;
                m_fenceLength = fence.length;
                const QStringView info = trimmedOfSpacesAndTabs(rest);
                m_language
                    = info.isEmpty() ? std::nullopt : std::optional<QString>(info.toString());
                m_insideCodeBlock = true;
            } else {
                m_prose.append(range);
            }
            return;
        }

        if (fence.length > 0 && fence.character == m_fenceCharacter && fence.length >= m_fenceLength
            && trimmedOfSpacesAndTabs(rest).isEmpty()) {
            appendCodeBlock();
            m_fenceCharacter = 0;
            m_fenceLength = 0;
            m_insideCodeBlock = false;
        } else {
            m_code.append(range);
        }
    }

    void appendCodeBlock()
    {
        m_chunks.append(MarkdownChunk::codeBlock(
            m_nextId++, std::move(m_language), m_code.take(m_text, m_section)));
        m_language.reset();
    }

    void flushProse()
    {
        if (m_prose.isEmpty())
            return;
        m_chunks.append(MarkdownChunk::prose(m_nextId++, m_prose.take(m_text, m_section)));
    }

    const QStringView m_text;
    const TextSlice &m_section;
    QVector<MarkdownChunk> m_chunks;
    PendingLines m_prose;
    PendingLines m_code;
    bool m_insideCodeBlock = false;
    char16_t m_fenceCharacter = 0;
    int m_fenceLength = 0;
    std::optional<QString> m_language;
    int m_nextId = 0;
};

} // namespace

QVector<MarkdownChunk> splitIntoChunks(const TextSlice &sectionMarkdown)
{
    if (sectionMarkdown.isContiguous())
        return Chunker(sectionMarkdown.contiguousView(), sectionMarkdown).run();
    // A section that leaves something of its source out is read from a copy of its own, for as
    // long as it is cut; its chunks are still slices of its source.
    const QString text = sectionMarkdown.toString();
    return Chunker(text, sectionMarkdown).run();
}

QVector<MarkdownChunk> splitIntoChunks(const QString &sectionMarkdown)
{
    return splitIntoChunks(TextSlice(sectionMarkdown));
}

} // namespace Quillmox
