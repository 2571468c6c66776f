#include "Frontmatter.h"

#include "Lines.h"
#include "TextUnits.h"

namespace Quillmox {

namespace {

// The closing marker is looked for on the lines at index 1 to this one and no further, so a
// document that opens with "---" and never closes it costs a few lines, not the whole text.
constexpr int lastClosingMarkerLine = 50;

// One line of a text found by scanning from its start: [start, end) without the break, and
// where the next line starts. Scanning line by line lets the marker search stop early instead
// of cutting the whole document.
struct LineSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    bool isLast = true;
};

LineSpan lineAt(QStringView text, qsizetype start)
{
    const qsizetype size = text.size();
    const qsizetype i = indexOfLineBreak(text, start);
    if (i == size)
        return { start, size, size, true };
    qsizetype next = i + 1;
    if (text[i] == QLatin1Char('\r') && next < size && text[next] == QLatin1Char('\n'))
        ++next;
    return { start, i, next, false };
}

bool isMarker(QStringView line)
{
    return trimmedOfSpacesAndTabs(line) == QLatin1String("---");
}

// Whether the first line is a marker, looking only at its first few code units: spaces and
// tabs, "---", spaces and tabs, then a break or the end. A document without frontmatter is
// thereby rejected without finding where its first line ends. (The spaces-and-tabs set is all
// in the BMP, so code units are code points here.)
bool firstLineIsMarker(QStringView text)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && isSpaceOrTab(text[i].unicode()))
        ++i;
    if (text.mid(i, 3) != QLatin1String("---"))
        return false;
    i += 3;
    while (i < size && isSpaceOrTab(text[i].unicode()))
        ++i;
    return i == size || isLineBreak(text[i].unicode());
}

// The offset of the first character (grapheme cluster) that is exactly c alone, or -1. A colon
// that carries a combining mark, or that a prepended mark joins, is another character and ends
// no key. Only the code units equal to c are looked at closely, so a long line of non-ASCII text
// costs a plain search.
qsizetype indexOfCharacter(QStringView text, char16_t c)
{
    GraphemeClusters clusters(text);
    for (qsizetype p = text.indexOf(QChar(c)); p >= 0; p = text.indexOf(QChar(c), p + 1)) {
        if (clusters.isBoundary(p) && clusters.clusterEnd(p) == p + 1)
            return p;
    }
    return -1;
}

bool isBlockIndicator(QStringView rest)
{
    return rest == QLatin1String(">") || rest == QLatin1String(">-") || rest == QLatin1String("|")
        || rest == QLatin1String("|-");
}

// A folded value: the lines joined with spaces, then every pair of spaces made one in a single
// left-to-right pass over non-overlapping pairs, counting only spaces that are characters on
// their own.
QString foldBlock(const QStringList &blockLines)
{
    const QString joinedText = blockLines.join(QLatin1Char(' '));
    const QStringView joined(joinedText);
    GraphemeClusters clusters(joined);
    QString folded;
    folded.reserve(joinedText.size());
    const qsizetype size = joined.size();
    for (qsizetype p = 0; p < size;) {
        const qsizetype end = clusters.clusterEnd(p);
        if (end == p + 1 && joined[p] == QLatin1Char(' ') && clusters.isCharacter(end, u' ')) {
            folded.append(QLatin1Char(' '));
            p = end + 1;
            continue;
        }
        folded.append(joined.mid(p, end - p));
        p = end;
    }
    return trimSpacesAndTabs(folded);
}

// A block line as it goes into the value: every leading space and tab (each a character of its
// own) removed, its end untouched.
QString blockLineText(QStringView line, GraphemeClusters &clusters)
{
    qsizetype p = 0;
    while (clusters.isCharacter(p, u' ') || clusters.isCharacter(p, u'\t'))
        ++p;
    return line.mid(p).toString();
}

} // namespace

FrontmatterExtraction extractFrontmatter(const QString &markdown)
{
    const QStringView text(markdown);
    if (!firstLineIsMarker(text))
        return { {}, markdown };

    LineSpan line = lineAt(text, 0);
    QStringList innerLines;
    bool found = false;
    for (int k = 1; k <= lastClosingMarkerLine && !line.isLast; ++k) {
        line = lineAt(text, line.next);
        if (isMarker(text.mid(line.start, line.end - line.start))) {
            found = true;
            break;
        }
        innerLines.append(text.mid(line.start, line.end - line.start).toString());
    }
    if (!found)
        return { {}, markdown };

    FrontmatterExtraction result;
    result.entries = parseFrontmatterLines(innerLines);
    if (!line.isLast) {
        // The empty lines right after the closing marker would be leading LFs of the joined
        // body, which are dropped: skip their breaks before joining.
        qsizetype bodyStart = line.next;
        while (bodyStart < text.size() && isLineBreak(text[bodyStart].unicode()))
            ++bodyStart;
        result.body = TextSlice::withLfBreaks(markdown, int(bodyStart), int(markdown.size()));
    }
    return result;
}

QVector<FrontmatterEntry> parseFrontmatterLines(const QStringList &lines)
{
    QVector<FrontmatterEntry> entries;
    const int count = lines.size();
    int i = 0;
    while (i < count) {
        const QStringView line(lines[i]);
        const QStringView t = trimmedOfSpacesAndTabs(line);
        if (t.isEmpty() || GraphemeClusters(t).isCharacter(0, u'#')) {
            ++i;
            continue;
        }
        const qsizetype colon = indexOfCharacter(line, u':');
        if (colon < 0) {
            ++i;
            continue;
        }
        const QStringView key = trimmedOfSpacesAndTabs(line.left(colon));
        const QStringView rest = trimmedOfSpacesAndTabs(line.mid(colon + 1));
        if (key.isEmpty()) {
            ++i;
            continue;
        }

        if (!isBlockIndicator(rest)) {
            entries.append({ key.toString(), unquoteFrontmatterValue(rest.toString()) });
            ++i;
            continue;
        }

        const bool folded = rest.front() == QLatin1Char('>');
        QStringList blockLines;
        int j = i + 1;
        for (; j < count; ++j) {
            const QStringView blockLine(lines[j]);
            if (trimmedOfSpacesAndTabs(blockLine).isEmpty()) {
                blockLines.append(QString());
                continue;
            }
            GraphemeClusters clusters(blockLine);
            if (!clusters.isCharacter(0, u' ') && !clusters.isCharacter(0, u'\t'))
                break;
            blockLines.append(blockLineText(blockLine, clusters));
        }
        const QString value = folded
            ? foldBlock(blockLines)
            : trimWhitespaceAndNewlines(blockLines.join(QLatin1Char('\n')));
        entries.append({ key.toString(), value });
        // The line that ended the block, if any, is read next as an ordinary line.
        i = j;
    }
    return entries;
}

QString unquoteFrontmatterValue(const QString &value)
{
    const qsizetype size = value.size();
    if (size < 2)
        return value;
    const char16_t quote = value.front().unicode();
    if ((quote != u'"' && quote != u'\'') || value.back().unicode() != quote)
        return value;
    // Both quotes must be characters of their own: a combining mark on either one, or a
    // prepended mark before the closing one, makes it another character.
    GraphemeClusters clusters(value);
    if (!clusters.isCharacter(0, quote) || !clusters.isBoundary(size - 1))
        return value;
    return value.mid(1, int(size - 2));
}

} // namespace Quillmox
