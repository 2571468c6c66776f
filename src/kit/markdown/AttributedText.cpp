/*
 * Implements the queries and colour edits of AttributedText over its three attribute layers. The
 * inline layer tiles the text from offset 0, so a binary search on span starts finds the span of
 * any position. The two colour layers are sorted, disjoint ranges with gaps and are searched by
 * end. runs() walks all three layers together and cuts a run at every boundary; assignColor()
 * splices one colour layer in place. Equality compares merged runs, so layers cut at different
 * points still compare equal.
 */
#include "AttributedText.h"

#include <algorithm>
#include <climits>
#include <type_traits>

namespace Quillmox {

int AttributedText::Block::quoteDepth() const
{
    // Counts every block-quote container at any nesting, including quotes separated by list items.
    return int(std::count_if(containers.cbegin(), containers.cend(),
        [](const Container &c) { return c.isBlockQuote(); }));
}

const AttributedText::Container *AttributedText::Block::listItem() const
{
    // Containers are stored outermost first, so walking backwards finds the deepest list item
    // first.
    for (auto it = containers.crbegin(); it != containers.crend(); ++it) {
        if (it->isListItem())
            return &*it;
    }
    return nullptr;
}

AttributedText AttributedText::fromPlainText(const QString &plain)
{
    AttributedText t;
    // The empty string yields no block and no inline span, so runs() hands out nothing for it.
    if (plain.isEmpty())
        return t;
    t.m_text = plain;
    Block block;
    block.length = plain.size();
    t.m_blocks.append(block);
    // A single default span starting at 0 keeps the invariant that m_inline[0].start == 0, which
    // runs() and isPlain() rely on.
    t.m_inline.append(InlineSpan());
    return t;
}

int AttributedText::blockAt(int position) const
{
    if (position < 0 || position > m_text.size() || m_blocks.isEmpty())
        return -1;
    // Every separator sits at the end of the block before it, so the last block starting at or
    // before the position is the answer.
    auto it = std::upper_bound(m_blocks.cbegin(), m_blocks.cend(), position,
        [](int p, const Block &b) { return p < b.start; });
    if (it == m_blocks.cbegin())
        return -1;
    // Example: block 0 at [0, 3) and block 1 starting at 4. Position 3, the separator, gives
    // upper_bound at block 1, and subtracting 1 gives block 0.
    return int(it - m_blocks.cbegin()) - 1;
}

QVector<AttributedText::Run> AttributedText::runs(int start, int length) const
{
    QVector<Run> out;
    const int from = std::max(0, start);
    // The sum is done in qint64 so that a length near INT_MAX cannot wrap negative before being
    // clipped to the text size.
    const int to = int(std::min<qint64>(m_text.size(), qint64(start) + std::max(0, length)));
    if (from >= to || m_inline.isEmpty())
        return out;

    auto inlineIt = std::upper_bound(m_inline.cbegin(), m_inline.cend(), from,
        [](int p, const InlineSpan &s) { return p < s.start; });
    int in = int(inlineIt - m_inline.cbegin()) - 1; // m_inline[0].start == 0, so in >= 0
    // Gives the index of the first colour span whose end lies past from: the span covering from,
    // or else the next span after it.
    auto firstEndingAfter = [from](const QVector<ColorSpan> &layer) {
        return int(std::upper_bound(layer.cbegin(), layer.cend(), from,
                       [](int p, const ColorSpan &s) { return p < s.end; })
            - layer.cbegin());
    };
    int bg = firstEndingAfter(m_background);
    int fg = firstEndingAfter(m_foreground);

    // Where a colour layer next changes at or after pos, and its colour at pos.
    auto colourAt = [](const QVector<ColorSpan> &layer, int &i, int pos, int &boundary) {
        while (i < layer.size() && layer[i].end <= pos)
            ++i;
        if (i == layer.size()) {
            boundary = INT_MAX;
            return QColor();
        }
        if (layer[i].start > pos) {
            boundary = layer[i].start;
            return QColor();
        }
        boundary = layer[i].end;
        return layer[i].color;
    };

    int pos = from;
    while (pos < to) {
        while (in + 1 < m_inline.size() && m_inline[in + 1].start <= pos)
            ++in;
        const InlineSpan &span = m_inline[in];
        int next = in + 1 < m_inline.size() ? m_inline[in + 1].start : INT_MAX;
        int bgEnd = 0;
        int fgEnd = 0;
        Run run;
        run.background = colourAt(m_background, bg, pos, bgEnd);
        run.foreground = colourAt(m_foreground, fg, pos, fgEnd);
        // The run ends at the nearest change in any layer. Example: inline span [0, 10),
        // background [3, 6), range [0, 10) gives runs [0, 3), [3, 6) and [6, 10).
        next = std::min({ next, bgEnd, fgEnd, to });
        run.start = pos;
        run.length = next - pos;
        run.roles = span.roles;
        // A link index of -1 leaves run.link as an empty QUrl, which is how isLink() tells links
        // apart.
        if (span.link >= 0)
            run.link = m_links.at(span.link);
        run.image = span.image;
        // Colour layers may be cut finer than the attributes change; hand out maximal runs.
        if (!out.isEmpty()) {
            Run &last = out.last();
            // Runs holding an image are never merged, so each U+FFFC stays a run of its own.
            if (last.roles == run.roles && last.image < 0 && run.image < 0 && last.link == run.link
                && last.background == run.background && last.foreground == run.foreground) {
                last.length += run.length;
                pos = next;
                continue;
            }
        }
        out.append(run);
        pos = next;
    }
    return out;
}

AttributedText::Run AttributedText::runAt(int position) const
{
    const QVector<Run> r = runs(position, 1);
    return r.isEmpty() ? Run() : r.first();
}

bool AttributedText::isPlain(int start, int length) const
{
    const int from = std::max(0, start);
    const int to = int(std::min<qint64>(m_text.size(), qint64(start) + std::max(0, length)));
    if (from >= to || m_inline.isEmpty())
        return true;
    auto span = std::upper_bound(m_inline.cbegin(), m_inline.cend(), from,
        [](int p, const InlineSpan &s) { return p < s.start; });
    // upper_bound cannot return begin here, because the first span starts at 0 and so is never
    // after from.
    --span; // m_inline[0].start == 0
    if (span->roles || span->link >= 0 || span->image >= 0)
        return false;
    // Any inline boundary inside the range counts as not plain, even when the next span has no
    // attributes either.
    if (span + 1 != m_inline.cend() && (span + 1)->start < to)
        return false;
    const auto coloured = [from, to](const QVector<ColorSpan> &layer) {
        auto it = std::upper_bound(layer.cbegin(), layer.cend(), from,
            [](int p, const ColorSpan &s) { return p < s.end; });
        // The first span ending after from overlaps the range only if it starts before to.
        return it != layer.cend() && it->start < to;
    };
    return !coloured(m_background) && !coloured(m_foreground);
}

// Example: the layer is [(0, 10, red)] and blue is set on [3, 5). The pieces are (0, 3, red), (3,
// 5, blue) and (5, 10, red). The one overlapped slot is overwritten and the other two are inserted
// after it. With an invalid colour only the outer pieces remain, which clears the range.
void AttributedText::assignColor(QVector<ColorSpan> &layer, int start, int end, const QColor &color)
{
    // The spans overlapping [start, end) are [first, last); those that stick out on either side
    // keep their outer part.
    auto firstIt = std::upper_bound(
        layer.begin(), layer.end(), start, [](int p, const ColorSpan &s) { return p < s.end; });
    const int first = int(firstIt - layer.begin());
    int last = first;
    while (last < layer.size() && layer[last].start < end)
        ++last;

    ColorSpan pieces[3];
    int count = 0;
    if (first < last && layer[first].start < start)
        pieces[count++] = ColorSpan { layer[first].start, start, layer[first].color };
    if (color.isValid())
        pieces[count++] = ColorSpan { start, end, color };
    if (first < last && layer[last - 1].end > end)
        pieces[count++] = ColorSpan { end, layer[last - 1].end, layer[last - 1].color };

    const int overlapping = last - first;
    const int common = std::min(overlapping, count);
    for (int i = 0; i < common; ++i)
        layer[first + i] = pieces[i];
    // Slots are reused first; only the difference is removed or added. When the splice is at the
    // tail, as with ranges set in increasing order, it appends instead of inserting.
    if (overlapping > count)
        layer.remove(first + common, overlapping - count);
    else if (first + common == layer.size())
        for (int i = common; i < count; ++i)
            layer.append(pieces[i]);
    else
        for (int i = common; i < count; ++i)
            layer.insert(first + i, pieces[i]);
}

void AttributedText::setBackgroundColor(int start, int length, const QColor &color)
{
    const int from = std::max(0, start);
    const int to = int(std::min<qint64>(m_text.size(), qint64(start) + std::max(0, length)));
    if (from < to)
        assignColor(m_background, from, to, color);
}

void AttributedText::setForegroundColor(int start, int length, const QColor &color)
{
    const int from = std::max(0, start);
    const int to = int(std::min<qint64>(m_text.size(), qint64(start) + std::max(0, length)));
    if (from < to)
        assignColor(m_foreground, from, to, color);
}

namespace {

// Container has no operator==, so every field is compared here.
bool sameContainer(const AttributedText::Container &a, const AttributedText::Container &b)
{
    return a.kind == b.kind && a.id == b.id && a.listId == b.listId && a.listType == b.listType
        && a.depth == b.depth && a.number == b.number && a.task == b.task && a.tight == b.tight;
}

bool sameBlock(const AttributedText::Block &a, const AttributedText::Block &b)
{
    return a.kind == b.kind && a.start == b.start && a.length == b.length
        && a.headingLevel == b.headingLevel && a.language == b.language && a.table == b.table
        && a.row == b.row && a.column == b.column && a.header == b.header
        && a.alignment == b.alignment && a.containers.size() == b.containers.size()
        && std::equal(
            a.containers.cbegin(), a.containers.cend(), b.containers.cbegin(), sameContainer);
}

bool sameTable(const AttributedText::Table &a, const AttributedText::Table &b)
{
    return a.alignments == b.alignments && a.rows == b.rows && a.columns == b.columns
        && a.firstBlock == b.firstBlock;
}

bool sameRun(const AttributedText::Run &a, const AttributedText::Run &b)
{
    return a.start == b.start && a.length == b.length && a.roles == b.roles && a.link == b.link
        && a.image == b.image && a.background == b.background && a.foreground == b.foreground;
}

template<typename T, typename Eq> bool sameVectors(const QVector<T> &a, const QVector<T> &b, Eq eq)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), eq);
}

} // namespace

// Counts capacity rather than size, since reserved space is held too. Example: text capacity 100
// gives 32 + 100 × 2 = 232 bytes.
qsizetype AttributedText::heldBytes() const
{
    // Each allocation also costs its header and the allocator's own bookkeeping.
    constexpr qsizetype perAllocation = 32;
    const auto vectorBytes = [](const auto &vector) -> qsizetype {
        using Element = typename std::decay_t<decltype(vector)>::value_type;
        return vector.capacity() == 0
            ? 0
            : perAllocation + vector.capacity() * qsizetype(sizeof(Element));
    };
    qsizetype bytes = perAllocation + m_text.capacity() * qsizetype(sizeof(QChar));
    bytes += vectorBytes(m_blocks) + vectorBytes(m_tables) + vectorBytes(m_images)
        + vectorBytes(m_links) + vectorBytes(m_inline) + vectorBytes(m_background)
        + vectorBytes(m_foreground);
    for (const Block &block : m_blocks) {
        bytes += vectorBytes(block.containers);
        // A language string is counted only when it is non-empty.
        if (!block.language.isEmpty())
            bytes += perAllocation + block.language.capacity() * qsizetype(sizeof(QChar));
    }
    for (const Table &table : m_tables)
        bytes += vectorBytes(table.alignments);
    // A URL keeps its parts apart in a private record: a few hundred bytes for a usual one.
    constexpr qsizetype perUrl = 256;
    bytes += m_links.size() * perUrl;
    for (const Image &image : m_images)
        bytes += perUrl + 2 * perAllocation + 2 * (image.alt.size() + image.title.size());
    return bytes;
}

// Links are not compared as a list; they take part through the link of each run.
bool operator==(const AttributedText &a, const AttributedText &b)
{
    // Runs are compared merged: the same attributes may be stored in differently cut spans.
    return a.m_text == b.m_text && sameVectors(a.m_blocks, b.m_blocks, sameBlock)
        && sameVectors(a.m_tables, b.m_tables, sameTable) && a.m_images == b.m_images
        && sameVectors(a.runs(), b.runs(), sameRun);
}

} // namespace Quillmox
