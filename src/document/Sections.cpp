#include "Sections.h"

#include "FenceRun.h"
#include "Lines.h"
#include "PercentDecoding.h"
#include "SectionPatterns.h"
#include "TextUnits.h"

#include <QSet>

#include <deque>

// The splitter runs on every load and reload of a document, so the per-line work avoids
// allocations: lines are views into the body, and a line is only copied when it is shown.

namespace Quillmox {

namespace {

char32_t codePointAt(QStringView text, qsizetype i, int *length)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *length = 1;
    return c.unicode();
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

template<typename Predicate> QStringView trimmedView(QStringView text, Predicate inSet)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        int length = 1;
        if (!inSet(codePointAt(text, begin, &length)))
            break;
        begin += length;
    }
    while (end > begin) {
        const bool pair
            = text[end - 1].isLowSurrogate() && end - 2 >= begin && text[end - 2].isHighSurrogate();
        const char32_t c
            = pair ? QChar::surrogateToUcs4(text[end - 2], text[end - 1]) : text[end - 1].unicode();
        if (!inSet(c))
            break;
        end -= pair ? 2 : 1;
    }
    return text.mid(begin, end - begin);
}

inline bool spaceOrTab(char32_t c)
{
    return c == u' ' || c == u'\t' || (c >= 0x80 && isSpaceOrTab(c));
}

inline bool whitespaceOrNewline(char32_t c)
{
    return c < 0x80 ? (c == u' ' || (c >= 0x09 && c <= 0x0D)) : isWhitespaceOrNewline(c);
}

bool hasNonWhitespace(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        int length = 1;
        if (!whitespaceOrNewline(codePointAt(text, i, &length)))
            return true;
        i += length;
    }
    return false;
}

// The part of a heading line after its hashes, before the closing hashes are removed; no value
// for a line that is no heading.
std::optional<QStringView> headingRest(QStringView line)
{
    const QStringView t = trimmedView(line, spaceOrTab);
    if (t.isEmpty())
        return std::nullopt;
    // Cheap refusal for most lines: nothing but "#" and its canonical equivalents can begin one.
    const char16_t first = t[0].unicode();
    if (first < 0x80 && first != u'#')
        return std::nullopt;
    qsizetype restStart = 0;
    // Characters are compared up to canonical equivalence and counted whole: "#" followed by a
    // combining mark is another character than "#".
    const int hashes = leadingCharacterRun(t, u'#', 7, &restStart);
    if (hashes < 1 || hashes > 6 || restStart >= t.size())
        return std::nullopt;
    int length = 1;
    if (!isPatternWhiteSpace(codePointAt(t, restStart, &length))) // the White_Space property
        return std::nullopt;
    return t.mid(restStart);
}

// The text with its closing hashes removed: a view of the text, or of `storage` when the
// removal leaves something behind the match.
QStringView withoutClosingHashes(QStringView text, QString &storage)
{
    const PatternMatch match = findClosingHashes(text);
    if (!match.isValid())
        return text;
    if (match.end == text.size())
        return text.left(match.start);
    storage = text.left(match.start) + text.mid(match.end);
    return storage;
}

// The text with every match of the finder removed. Returns a view of the text itself when
// nothing matches; otherwise the result is built in `storage` and the view points there.
template<typename Finder> QStringView removeMatches(QStringView text, QString &storage, Finder find)
{
    PatternMatch match = find(text, 0);
    if (!match.isValid())
        return text;
    storage.clear();
    storage.reserve(int(text.size()));
    qsizetype copied = 0;
    while (match.isValid()) {
        storage.append(text.mid(copied, match.start - copied));
        copied = match.end;
        match = find(text, match.end);
    }
    storage.append(text.mid(copied));
    return storage;
}

QStringView withoutEmptyAnchors(QStringView text, QString &storage)
{
    return removeMatches(text, storage, findEmptyAnchor);
}

QStringView withoutHtmlTags(QStringView text, QString &storage)
{
    return removeMatches(text, storage, findHtmlTag);
}

// Whether the line still shows text once empty anchor elements, then tags, are removed and
// white space is trimmed.
bool lineShowsText(QStringView line)
{
    // Neither pattern removes anything before the first "<".
    const qsizetype lt = line.indexOf(QLatin1Char('<'));
    if (hasNonWhitespace(lt < 0 ? line : line.left(lt)))
        return true;
    if (lt < 0)
        return false;
    QString anchorsRemoved;
    const QStringView cleaned = withoutEmptyAnchors(line, anchorsRemoved);
    qsizetype pos = 0;
    for (PatternMatch tag = findHtmlTag(cleaned, 0); tag.isValid();
         tag = findHtmlTag(cleaned, tag.end)) {
        if (hasNonWhitespace(cleaned.mid(pos, tag.start - pos)))
            return true;
        pos = tag.end;
    }
    return hasNonWhitespace(cleaned.mid(pos));
}

bool hasBodyContent(const QVector<QStringView> &lines)
{
    int i = (!lines.isEmpty() && headingRest(lines.first())) ? 1 : 0;
    for (; i < lines.size(); ++i) {
        if (lineShowsText(lines[i]))
            return true;
    }
    return false;
}

// The key under which the slug count table and the repeat check compare texts. Below U+0300
// there are no combining marks and nothing that decomposes differently, so such a text is its
// own canonical form and needs no copy.
QString comparisonKey(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300)
            return canonicalForm(text);
    }
    return text;
}

} // namespace

void updateFenceState(QStringView line, FenceState &state)
{
    const QStringView t = trimmedView(line, spaceOrTab);
    if (t.isEmpty() || !FenceRun::mayBeginWith(t[0]))
        return;
    // The run counts whole characters: "``" and a backtick carrying a combining mark are no
    // fence.
    const FenceRun run = FenceRun::read(t);
    if (run.length < 3)
        return;
    if (!state.isOpen) {
        state.isOpen = true;
        state.fenceCharacter = QChar(run.character);
    } else if (state.fenceCharacter.unicode() == run.character) {
        state.isOpen = false;
        state.fenceCharacter = QChar();
    }
}

std::optional<QString> parseHeading(QStringView line)
{
    const std::optional<QStringView> rest = headingRest(line);
    if (!rest)
        return std::nullopt;
    QString storage;
    return withoutClosingHashes(*rest, storage).toString();
}

bool sectionHasBodyContent(const QStringList &lines)
{
    QVector<QStringView> views;
    views.reserve(lines.size());
    for (const QString &line : lines)
        views.append(line);
    return hasBodyContent(views);
}

QString slugify(QStringView text)
{
    const bool ascii = isAscii(text);
    QString lowerStorage;
    if (!ascii)
        lowerStorage = toLowerFull(text);
    const QStringView lower = ascii ? text : QStringView(lowerStorage);

    // Every code point writes at most its own length, so the slug fits in the lower-cased text.
    QString slug(int(lower.size()), Qt::Uninitialized);
    QChar *const out = slug.data();
    qsizetype written = 0;
    bool separatorLast = false;
    for (qsizetype i = 0; i < lower.size();) {
        int length = 1;
        char32_t c = codePointAt(lower, i, &length);
        if (c >= u'A' && c <= u'Z') // only reached on the ASCII path
            c += u'a' - u'A';
        const bool alphanumeric
            = c < 0x80 ? ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) : isAlphanumeric(c);
        if (alphanumeric) {
            if (c < 0x80) {
                out[written++] = QChar(char16_t(c));
            } else {
                for (int k = 0; k < length; ++k)
                    out[written++] = lower[i + k];
            }
            separatorLast = false;
        } else if (c == u'-' || c == u'_' || whitespaceOrNewline(c)) {
            // A separator is only written after something else, and once per run; code points
            // that are dropped do not end the run.
            if (!separatorLast && written > 0) {
                out[written++] = QLatin1Char('-');
                separatorLast = true;
            }
        }
        i += length;
    }
    while (written > 0 && out[written - 1] == QLatin1Char('-'))
        --written;
    slug.resize(int(written));
    return slug;
}

QString makeUniqueSlug(QStringView text, SlugCountTable &table)
{
    QString slug = slugify(text);
    int &count = table[comparisonKey(slug)];
    const int repeats = count;
    ++count;
    if (repeats == 0)
        return slug;
    return slug + QLatin1Char('-') + QString::number(repeats);
}

QStringList explicitAnchorIDs(QStringView line)
{
    QStringList ids;
    std::optional<GraphemeClusters> boundaries;
    for (PatternMatch match = findEmptyAnchor(line, 0); match.isValid();
         match = findEmptyAnchor(line, match.end)) {
        if (!boundaries)
            boundaries.emplace(line);
        // An id that begins or ends inside a character (a combining mark right after the
        // opening quote) is no text of its own.
        if (!boundaries->isBoundary(match.captureStart)
            || !boundaries->isBoundary(match.captureEnd))
            continue;
        // Percent-decoded as URL parts are; a value that does not decode is kept as it is.
        const QStringView id = line.mid(match.captureStart, match.captureEnd - match.captureStart);
        ids.append(percentDecoded(id).value_or(id.toString()));
    }
    return ids;
}

QStringList uniquePreservingOrder(const QStringList &list)
{
    if (list.size() < 2)
        return list;
    QStringList unique;
    QSet<QString> seen;
    for (const QString &text : list) {
        const QString key = comparisonKey(text);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(text);
    }
    return unique;
}

QString removeEmptyAnchors(QStringView text)
{
    QString storage;
    return withoutEmptyAnchors(text, storage).toString();
}

QString removeHtmlTags(QStringView text)
{
    QString storage;
    return withoutHtmlTags(text, storage).toString();
}

QVector<MarkdownSection> splitIntoSections(const QString &body)
{
    return splitIntoSections(TextSlice(body));
}

QVector<MarkdownSection> splitIntoSections(const TextSlice &body)
{
    // The lines are cut from the body's source as it is: a body that writes some line breaks as
    // LF has the same lines, and a section joins its lines with LF either way. (A body that
    // leaves something else out is cut as a text of its own.)
    for (const TextSlice::Edit &edit : body.edits()) {
        if (!edit.lineFeed)
            return splitIntoSections(TextSlice(body.toString()));
    }
    const QString &source = body.source();
    const int bodyStart = body.sourceStart();
    const QStringView text = QStringView(source).mid(bodyStart, body.sourceEnd() - bodyStart);
    const QVector<QStringView> bodyLines = splitLineViews(text);

    // The display lines are the body lines with the empty anchor elements of the whole body
    // removed. Where an element spans a line break, each line loses its own part of it and the
    // break stays, so display line i always belongs to body line i, which decides fences and
    // headings. (Removing the elements first and cutting the result into lines would misalign
    // the two from such an element on.) Lines without an element are views of the body.
    QVector<PatternMatch> anchors;
    for (PatternMatch match = findEmptyAnchor(text, 0); match.isValid();
         match = findEmptyAnchor(text, match.end)) {
        anchors.append(match);
    }
    std::deque<QString> changedLines; // a deque keeps them where the views point
    int nextAnchor = 0;
    // What a section leaves out of its source: the parts of anchor elements, and line breaks
    // other than a lone LF, which it writes as LF.
    QVector<TextSlice::Edit> lineEdits;
    const auto displayLine = [&](QStringView line) -> QStringView {
        lineEdits.clear();
        const qsizetype lineStart = line.data() - text.data();
        const qsizetype lineEnd = lineStart + line.size();
        while (nextAnchor < anchors.size() && anchors[nextAnchor].end <= lineStart)
            ++nextAnchor;
        if (nextAnchor >= anchors.size() || anchors[nextAnchor].start >= lineEnd)
            return line;
        QString shown;
        qsizetype copied = lineStart;
        for (int k = nextAnchor; k < anchors.size() && anchors[k].start < lineEnd; ++k) {
            const qsizetype cutStart = qMax(copied, anchors[k].start);
            if (cutStart > copied)
                shown.append(text.mid(copied, cutStart - copied));
            copied = qMin(lineEnd, qMax(copied, anchors[k].end));
            if (copied > cutStart)
                lineEdits.append(
                    TextSlice::Edit { int(bodyStart + cutStart), int(bodyStart + copied), false });
        }
        if (copied < lineEnd)
            shown.append(text.mid(copied, lineEnd - copied));
        if (shown.isEmpty())
            return QStringView();
        changedLines.push_back(std::move(shown));
        return changedLines.back();
    };

    SlugCountTable slugCounts;
    FenceState fence;
    QVector<QStringView> currentLines;
    QStringList currentAnchors;
    // Where the current section's lines lie in the source, and what it leaves out of them.
    qsizetype currentStart = 0;
    qsizetype currentEnd = 0;
    QVector<TextSlice::Edit> currentEdits;
    QVector<MarkdownSection> sections;

    const auto appendSection = [&] {
        MarkdownSection section;
        section.id = sections.size();
        section.markdown = TextSlice(
            source, int(bodyStart + currentStart), int(bodyStart + currentEnd), currentEdits);
        section.anchorIDs = uniquePreservingOrder(currentAnchors);
        section.hasBodyContent = hasBodyContent(currentLines);
        sections.append(std::move(section));
    };

    for (int i = 0; i < bodyLines.size(); ++i) {
        const QStringView line = bodyLines[i];
        const QStringView display = displayLine(line);
        const qsizetype lineStart = line.data() - text.data();
        const qsizetype lineEnd = lineStart + line.size();

        updateFenceState(line, fence);
        const std::optional<QStringView> rest = fence.isOpen ? std::nullopt : headingRest(line);
        if (!rest) {
            if (currentLines.isEmpty()) {
                currentStart = lineStart;
            } else if (lineStart - currentEnd != 1 || text[currentEnd] != QLatin1Char('\n')) {
                currentEdits.append(TextSlice::Edit {
                    int(bodyStart + currentEnd), int(bodyStart + lineStart), true });
            }
            currentEdits += lineEdits;
            currentEnd = lineEnd;
            currentLines.append(display);
            continue;
        }

        if (!currentLines.isEmpty())
            appendSection();

        QString hashesRemoved;
        QString anchorsRemoved;
        QString tagsRemoved;
        const QStringView headingText = withoutClosingHashes(*rest, hashesRemoved);
        const QStringView slugText = trimmedView(
            withoutHtmlTags(withoutEmptyAnchors(headingText, anchorsRemoved), tagsRemoved),
            whitespaceOrNewline);
        const QString slug = makeUniqueSlug(slugText, slugCounts);

        currentAnchors = explicitAnchorIDs(line);
        currentAnchors.removeAll(QString());
        if (!slug.isEmpty())
            currentAnchors.append(slug);
        currentLines.clear();
        currentLines.append(display);
        currentStart = lineStart;
        currentEnd = lineEnd;
        currentEdits = lineEdits;
    }
    if (!currentLines.isEmpty() || sections.isEmpty())
        appendSection();
    // The list lives as long as the window: no room to grow.
    sections.squeeze();
    return sections;
}

} // namespace Quillmox
