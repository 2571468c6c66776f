/*
 * Implements TextSlice: a shared source string, a [start, end) range and an ordered list of edits,
 * each of which either drops a stretch or shows it as one LF. size and toString walk the edits in
 * order, counting or copying the kept stretches between them. mid maps slice positions back to the
 * source through sourcePosition and keeps only the edits lying wholly inside the new range.
 * Equality tries cheap checks before building strings.
 */
#include "TextSlice.h"

#include "Lines.h"

#include <algorithm>
#include <iterator>

namespace Quillmox {

TextSlice::TextSlice(const QString &text) : m_source(text), m_end(int(text.size())) { }

// The end is clamped to at least the clamped start, so the range is never inverted; the edits are
// taken as given.
TextSlice::TextSlice(const QString &source, int start, int end, QVector<Edit> edits)
    : m_source(source), m_start(std::clamp(start, 0, int(source.size()))),
      m_end(std::clamp(end, m_start, int(source.size()))), m_edits(std::move(edits))
{
}

TextSlice TextSlice::withLfBreaks(const QString &source, int start, int end)
{
    const QStringView text(source);
    QVector<Edit> edits;
    for (qsizetype at = indexOfLineBreak(text.left(end), start); at < end;
         at = indexOfLineBreak(text.left(end), at)) {
        // A CR counts as part of CR LF only when the LF is inside the range too; a CR at end - 1
        // becomes a lone-CR edit of length one.
        const bool crlf
            = text[at] == QLatin1Char('\r') && at + 1 < end && text[at + 1] == QLatin1Char('\n');
        const qsizetype next = at + (crlf ? 2 : 1);
        // A lone LF needs no edit; CR LF at 4 gives Edit {4, 6, true}.
        if (crlf || text[at] != QLatin1Char('\n'))
            edits.append(Edit { int(at), int(next), true });
        at = next;
    }
    return TextSlice(source, start, end, std::move(edits));
}

int TextSlice::size() const
{
    int size = m_end - m_start;
    // Each edit subtracts its length, giving back one for a written LF: a range 0..10 with {4, 6,
    // true} has size 9.
    for (const Edit &edit : m_edits)
        size -= edit.end - edit.start - (edit.lineFeed ? 1 : 0);
    return size;
}

QString TextSlice::toString() const
{
    if (m_edits.isEmpty()) {
        // Only the whole unedited source is returned shared.
        if (m_start == 0 && m_end == m_source.size())
            return m_source;
        return m_source.mid(m_start, m_end - m_start);
    }
    QString text;
    text.reserve(size());
    int copied = m_start;
    for (const Edit &edit : m_edits) {
        text.append(QStringView(m_source).mid(copied, edit.start - copied));
        if (edit.lineFeed)
            text.append(QLatin1Char('\n'));
        copied = edit.end;
    }
    text.append(QStringView(m_source).mid(copied, m_end - copied));
    return text;
}

QStringView TextSlice::contiguousView() const
{
    if (!m_edits.isEmpty())
        return QStringView();
    return QStringView(m_source).mid(m_start, m_end - m_start);
}

int TextSlice::sourcePosition(int position, bool forStart) const
{
    int source = m_start;
    int at = 0; // the slice's position at `source`
    // Example: source "ab\r\ncd" with {2, 4, true} shows "ab\ncd"; start position 2 maps to 2 (the
    // edit start), start 3 to 4, end 2 to 2.
    for (const Edit &edit : m_edits) {
        const int kept = edit.start - source;
        if (position < at + kept || (!forStart && position == at + kept))
            return source + (position - at);
        at += kept;
        if (edit.lineFeed) {
            if (position == at)
                return edit.start; // the LF is the first character of a start, after an end
            ++at;
        }
        source = edit.end;
    }
    return source + (position - at);
}

TextSlice TextSlice::mid(int position, int length) const
{
    const int total = size();
    const int from = std::clamp(position, 0, total);
    const int to = length < 0 ? total : int(std::clamp<qint64>(qint64(from) + length, from, total));
    if (m_edits.isEmpty())
        return TextSlice(m_source, m_start + from, m_start + to);
    const int start = sourcePosition(from, true);
    // The max keeps end from falling before start.
    const int end = std::max(start, sourcePosition(to, false));
    const auto inside
        = [start, end](const Edit &edit) { return edit.start >= start && edit.end <= end; };
    // A part that has every edit of the whole shares the list.
    if (std::all_of(m_edits.cbegin(), m_edits.cend(), inside))
        return TextSlice(m_source, start, end, m_edits);
    QVector<Edit> edits;
    std::copy_if(m_edits.cbegin(), m_edits.cend(), std::back_inserter(edits), inside);
    return TextSlice(m_source, start, end, std::move(edits));
}

bool operator==(const TextSlice &a, const TextSlice &b)
{
    // Identical buffers, range and edits are equal without comparing characters.
    if (a.m_source.constData() == b.m_source.constData() && a.m_start == b.m_start
        && a.m_end == b.m_end && a.m_edits == b.m_edits)
        return true;
    if (a.isContiguous() && b.isContiguous())
        return a.contiguousView() == b.contiguousView();
    // Sizes are compared first so differing slices skip building two strings.
    return a.size() == b.size() && a.toString() == b.toString();
}

bool operator==(const TextSlice &a, QStringView b)
{
    if (a.isContiguous())
        return a.contiguousView() == b;
    return a.size() == b.size() && QStringView(a.toString()) == b;
}

} // namespace Quillmox
