/*
 * Answers questions about a finished or partial layout: it exports box geometry, maps points to
 * text positions and links, places cursors, moves them by character, word or line, picks words and
 * blocks, and scrolls code blocks and tables sideways. Leaves are indexed by block index, so a
 * position finds its leaf through the text's blockAt(), while a point finds one through
 * m_maxBottom via nearestLeaf(). Before reading a leaf's QTextLayout, each query that uses it
 * calls realize(), which may shape it even from a const method. View coordinates become
 * layout-local ones through leafOrigin(), which takes away the owning scroll box's offset, plus
 * the layout's own position.
 */
#include "StructuredTextLayout.h"
#include "StructuredTextLayoutTree.h"
#include "ThinScrollBar.h"

#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace Quillmox {

using Kind = BlockGeometry::Kind;
using Block = AttributedText::Block;

namespace {

// The kinds that geometry() reports lines for: each such node has a Leaf at its block index, which
// is realized there to read its font size and lines.
bool isLeafKind(Kind kind)
{
    return kind == Kind::Paragraph || kind == Kind::Heading || kind == Kind::CodeBlock
        || kind == Kind::MathBlock || kind == Kind::TableCell || kind == Kind::ThematicBreak;
}

} // namespace

// Geometry ------------------------------------------------------------------------------------

QVector<BlockGeometry> StructuredTextLayout::geometry() const
{
    QVector<BlockGeometry> out;
    if (!m_valid)
        return out;
    // Node 0 is skipped; every other node gives one entry, in the order of m_nodes.
    for (std::size_t i = 1; i < m_nodes.size(); ++i) {
        const Node &node = m_nodes[i];
        BlockGeometry g;
        g.kind = node.kind;
        g.block = node.block;
        g.rect = node.rect;
        g.depth = node.depth;
        g.contentWidth = node.rect.width();
        if (node.scrollBox >= 0) {
            const ScrollBox &box = m_scrollBoxes[std::size_t(node.scrollBox)];
            // Only the box's own node reports the box's content width; nodes inside it keep their
            // own rect width but share the box's offset.
            if (box.node == int(i))
                g.contentWidth = box.contentWidth;
            g.scrollOffset = box.offset;
        }
        if (isLeafKind(node.kind)) {
            realize(node.block);
            const Leaf &leaf = m_leaves[std::size_t(node.block)];
            g.fontSize = leaf.fontSize;
            g.lineCount = leaf.layout ? leaf.layout->lineCount() : 0;
            // The union of the lines' natural text rects, placed at leaf.origin plus the layout's
            // position, without the scroll offset, which is reported on its own as scrollOffset.
            for (int line = 0; line < g.lineCount; ++line)
                g.textBounds |= leaf.layout->lineAt(line).naturalTextRect().translated(
                    leaf.origin + leaf.layout->position());
        }
        g.markerBox = node.markerBox;
        g.markerShape = node.markerShape;
        g.marker = node.marker;
        out.append(g);
    }
    return out;
}

QVector<QRectF> StructuredTextLayout::blockRects() const
{
    QVector<QRectF> out;
    if (!m_valid)
        return out;
    out.reserve(int(m_leaves.size()));
    // One rect per leaf, so per block index: the rect of the node that holds the leaf.
    for (const Leaf &leaf : m_leaves)
        out.append(m_nodes[std::size_t(leaf.node)].rect);
    return out;
}

// Hit testing and cursor movement ---------------------------------------------------------------

QPointF StructuredTextLayout::leafOrigin(int leaf) const
{
    const Leaf &l = m_leaves[std::size_t(leaf)];
    // Shifted left by the scroll offset of the leaf's box: an origin at x 40 in a box scrolled by
    // 25 draws at x 15.
    return l.origin - QPointF(scrollOffsetOf(l.scrollBox), 0);
}

int StructuredTextLayout::nearestLeaf(const QPointF &point) const
{
    // Only the leaves laid out so far: a partial layout has not placed the others yet.
    const int count = int(m_maxBottom.size());
    if (count == 0)
        return -1;
    // m_maxBottom is a running maximum, so it is sorted and lower_bound finds the first leaf
    // reaching down to the point; with bottoms {20, 50, 90} and y 60 it gives 2, and the scan
    // starts one earlier, at 1.
    auto it = std::lower_bound(m_maxBottom.begin(), m_maxBottom.end(), point.y());
    int start = int(it - m_maxBottom.begin());
    start = std::max(0, std::min(start, count - 1) - 1);
    int best = -1;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (int i = start; i < count; ++i) {
        const QRectF r = m_nodes[std::size_t(m_leaves[std::size_t(i)].node)].rect;
        // Leaves further down only start lower, so once one starts further below the point than
        // the best distance, none can win.
        if (r.top() > point.y() && best >= 0 && r.top() - point.y() > bestDistance)
            break;
        // Vertical distance counts first: a point beside a block picks that block.
        const qreal dy = point.y() < r.top() ? r.top() - point.y()
            : point.y() > r.bottom()         ? point.y() - r.bottom()
                                             : 0;
        const qreal dx = point.x() < r.left() ? r.left() - point.x()
            : point.x() > r.right()           ? point.x() - r.right()
                                              : 0;
        // Weighting dy by 1000 makes a block level with the point (dy 0, dx 200, distance 200)
        // beat one just 1 below it straight under the point (distance 1000).
        const qreal distance = dy * 1000 + dx;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Lines are split midway between a line's bottom and the next line's top: a line at y 0 and 20
// high, followed by one at 24, claims y below 22. Anything above the first line gives 0, anything
// below the last gives the last; -1 only for a layout without lines.
int StructuredTextLayout::lineAt(const QTextLayout &layout, qreal y) const
{
    const int count = layout.lineCount();
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal next = i + 1 < count ? layout.lineAt(i + 1).y() : line.y() + line.height();
        if (y < (line.y() + line.height() + next) / 2 || i + 1 == count)
            return i;
    }
    return -1;
}

int StructuredTextLayout::positionAt(const QPointF &point) const
{
    const int leafIndex = nearestLeaf(point);
    // With nothing laid out, every point maps to the start of the text.
    if (leafIndex < 0)
        return 0;
    realize(leafIndex);
    const Leaf &leaf = m_leaves[std::size_t(leafIndex)];
    const Block &block = m_text.blocks()[m_nodes[std::size_t(leaf.node)].block];
    const QRectF r = m_nodes[std::size_t(leaf.node)].rect;
    // A formula is one unit: the left half of its box gives its start, the right half its end.
    if (m_nodes[std::size_t(leaf.node)].kind == Kind::MathBlock)
        return point.x() < r.center().x() ? block.start : block.end();
    if (!leaf.layout || leaf.layout->lineCount() == 0)
        return block.start;
    const QPointF local = point - leafOrigin(leafIndex) - leaf.layout->position();
    // A point above and to the left of the block's box lands at its start rather than on the first
    // line's x.
    if (point.y() < r.top() && point.x() < r.left())
        return block.start;
    const int lineIndex = lineAt(*leaf.layout, local.y());
    const QTextLine line = leaf.layout->lineAt(lineIndex);
    int position = line.xToCursor(local.x());
    // A cursor after a line's trailing LINE SEPARATOR would sit on the next line.
    const int lineEnd = line.textStart() + line.textLength();
    // When the line ends with a '\n' of the text, a position past it is pulled back before it, so
    // the cursor stays on this line.
    if (position >= lineEnd && lineEnd > line.textStart() && isBreakAt(block.start + lineEnd - 1))
        position = lineEnd - 1;
    // Clamped to the block, so the result stays within [block.start, block.end()].
    return block.start + std::clamp(position, 0, block.length);
}

QUrl StructuredTextLayout::linkAt(const QPointF &point) const
{
    const int leafIndex = nearestLeaf(point);
    if (leafIndex < 0)
        return {};
    realize(leafIndex);
    const Leaf &leaf = m_leaves[std::size_t(leafIndex)];
    const Node &node = m_nodes[std::size_t(leaf.node)];
    // Unlike positionAt(), only a point inside the leaf's own box can be over a link.
    if (!leaf.layout || !node.rect.contains(point))
        return {};
    const QPointF local = point - leafOrigin(leafIndex) - leaf.layout->position();
    for (int i = 0; i < leaf.layout->lineCount(); ++i) {
        const QTextLine line = leaf.layout->lineAt(i);
        if (local.y() < line.y() || local.y() >= line.y() + line.height())
            continue;
        // Space after a line's text, or before a line indented by alignment, is no link even
        // though xToCursor would map it to a position.
        if (local.x() < line.x() || local.x() > line.x() + line.naturalTextWidth())
            return {};
        // CursorOnCharacter gives the character under x instead of the nearest cursor gap, so the
        // right half of a link's last character still counts.
        const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        if (at < line.textStart() || at >= line.textStart() + line.textLength())
            return {};
        // Layout positions are relative to the block, so the block's start makes them text
        // positions for runAt().
        return m_text.runAt(m_text.blocks()[node.block].start + at).link;
    }
    return {};
}

bool StructuredTextLayout::isBreakAt(int position) const
{
    // The text's own characters, not the layout's: a document-backed layout keeps no copy.
    return position >= 0 && position < m_text.length()
        && m_text.text().at(position) == QLatin1Char('\n');
}

int StructuredTextLayout::leafIndexAtPosition(int position) const
{
    // A leaf index is a block index (m_leaves holds one leaf per block), so the block around the
    // clamped position is the leaf.
    return m_text.blockAt(std::clamp(position, 0, m_text.length()));
}

QRectF StructuredTextLayout::cursorRect(int position) const
{
    const int leafIndex = leafIndexAtPosition(position);
    if (leafIndex < 0 || !m_valid)
        return {};
    realize(leafIndex);
    const Leaf &leaf = m_leaves[std::size_t(leafIndex)];
    const Node &node = m_nodes[std::size_t(leaf.node)];
    const Block &block = m_text.blocks()[node.block];
    // With no lines to place it on, the cursor is a bar the height of the block's box, at least 1
    // high: at its left edge, or its right edge for a position at the end of a non-empty formula.
    if (!leaf.layout || leaf.layout->lineCount() == 0) {
        const qreal x = node.kind == Kind::MathBlock && position >= block.end() && block.length > 0
            ? node.rect.right()
            : node.rect.left();
        return QRectF(x, node.rect.top(), 1, std::max<qreal>(node.rect.height(), 1));
    }
    const int local = std::clamp(position - block.start, 0, block.length);
    const QTextLine line = leaf.layout->lineForTextPosition(local);
    // A position past the last line's text gives an invalid line; the last line is used instead.
    const QTextLine use = line.isValid() ? line : leaf.layout->lineAt(leaf.layout->lineCount() - 1);
    const QPointF origin = leafOrigin(leafIndex) + leaf.layout->position();
    return QRectF(origin.x() + use.cursorToX(local), origin.y() + use.y(), 1, use.height());
}

std::optional<StructuredTextLayout::Move> StructuredTextLayout::selectionMoveFor(
    const QKeyEvent *event)
{
    static const std::pair<QKeySequence::StandardKey, Move> moves[] = {
        { QKeySequence::SelectNextChar, Move::NextCharacter },
        { QKeySequence::SelectPreviousChar, Move::PreviousCharacter },
        { QKeySequence::SelectNextWord, Move::NextWord },
        { QKeySequence::SelectPreviousWord, Move::PreviousWord },
        { QKeySequence::SelectStartOfLine, Move::LineStart },
        { QKeySequence::SelectEndOfLine, Move::LineEnd },
        { QKeySequence::SelectPreviousLine, Move::LineUp },
        { QKeySequence::SelectNextLine, Move::LineDown },
    };
    // The first standard key the event matches wins, so the platform's key bindings decide.
    for (const auto &[key, move] : moves) {
        if (event->matches(key))
            return move;
    }
    return std::nullopt;
}

int StructuredTextLayout::moved(int position, Move move) const
{
    const int length = m_text.length();
    position = std::clamp(position, 0, length);
    const int leafIndex = leafIndexAtPosition(position);
    if (leafIndex < 0 || !m_valid)
        return position;
    realize(leafIndex);
    const auto &blocks = m_text.blocks();
    const Leaf &leaf = m_leaves[std::size_t(leafIndex)];
    // The leaf index serves as the block index here as well.
    const Block &block = blocks[leafIndex];
    const int local = std::clamp(position - block.start, 0, block.length);
    QTextLayout *layout = leaf.layout;

    switch (move) {
    case Move::NextCharacter:
    case Move::NextWord: {
        // At a block's end a step forward goes to the next block's start, skipping whatever lies
        // between the two blocks; after the last block it goes to the text's end.
        if (local >= block.length)
            return leafIndex + 1 < blocks.size() ? blocks[leafIndex + 1].start : length;
        // A leaf without a layout has no cursor positions inside it, so one step crosses the whole
        // block.
        if (!layout)
            return block.end();
        return block.start
            + layout->nextCursorPosition(local,
                move == Move::NextWord ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    }
    case Move::PreviousCharacter:
    case Move::PreviousWord: {
        // At a block's start a step back goes to the end of the previous block, or to 0 before the
        // first.
        if (local <= 0)
            return leafIndex > 0 ? blocks[leafIndex - 1].end() : 0;
        if (!layout)
            return block.start;
        return block.start
            + layout->previousCursorPosition(local,
                move == Move::PreviousWord ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    }
    case Move::LineStart:
    case Move::LineEnd: {
        if (!layout || layout->lineCount() == 0)
            return move == Move::LineStart ? block.start : block.end();
        const QTextLine line = layout->lineForTextPosition(local);
        if (!line.isValid())
            return move == Move::LineStart ? block.start : block.end();
        if (move == Move::LineStart)
            return block.start + line.textStart();
        int end = line.textStart() + line.textLength();
        // A line ending in '\n' ends before it, as in positionAt(), so the cursor stays on that
        // line.
        if (end > line.textStart() && isBreakAt(block.start + end - 1))
            --end;
        return block.start + end;
    }
    case Move::LineUp:
    case Move::LineDown: {
        const bool up = move == Move::LineUp;
        // The cursor's current view x is kept, so moving up and down stays in the same column
        // where lines allow.
        const qreal x = cursorRect(position).left();
        // The neighbouring line of the same block, else the nearest line of the block before
        // or after, at the same x.
        if (layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineForTextPosition(local);
            const int next = (line.isValid() ? line.lineNumber() : 0) + (up ? -1 : 1);
            if (next >= 0 && next < layout->lineCount()) {
                const QTextLine target = layout->lineAt(next);
                const QPointF origin = leafOrigin(leafIndex) + layout->position();
                // xToCursor takes x relative to the layout, hence the origin taken off.
                return block.start + target.xToCursor(x - origin.x());
            }
        }
        const int neighbour = leafIndex + (up ? -1 : 1);
        // Past the first block a move up goes to the text's start, past the last a move down to
        // its end.
        if (neighbour < 0)
            return 0;
        if (neighbour >= int(m_leaves.size()))
            return length;
        realize(neighbour);
        const Leaf &other = m_leaves[std::size_t(neighbour)];
        const Block &otherBlock = blocks[neighbour];
        if (!other.layout || other.layout->lineCount() == 0)
            return otherBlock.start;
        // Moving up lands on the last line of the block above, moving down on the first line of
        // the block below.
        const QTextLine target = other.layout->lineAt(up ? other.layout->lineCount() - 1 : 0);
        const QPointF origin = leafOrigin(neighbour) + other.layout->position();
        return otherBlock.start + target.xToCursor(x - origin.x());
    }
    }
    return position;
}

StructuredTextLayout::Selection StructuredTextLayout::wordAt(int position) const
{
    const int leafIndex = leafIndexAtPosition(position);
    if (leafIndex < 0)
        return {};
    const Block &block = m_text.blocks()[leafIndex];
    // m_nodes is only read while the tree is valid; otherwise a formula falls through to the word
    // search like any text.
    if (m_treeValid
        && m_nodes[std::size_t(m_leaves[std::size_t(leafIndex)].node)].kind == Kind::MathBlock)
        return { block.start, block.end() }; // a formula has no words of its own
    // The word is found in the block's own characters, so it never crosses into another block.
    const Selection word
        = wordIn(m_text.text().mid(block.start, block.length), position - block.start);
    return { block.start + word.start, block.start + word.end };
}

StructuredTextLayout::Selection StructuredTextLayout::wordIn(const QString &text, int position)
{
    const int length = int(text.size());
    position = std::clamp(position, 0, length);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(position);
    // A position at the start of a word keeps it; otherwise the word starts at the boundary
    // before. In "ab cd" position 1 gives the boundaries 0 and 2, the word "ab".
    const int start
        = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
        ? position
        : finder.toPreviousBoundary();
    finder.setPosition(position);
    const int end = finder.toNextBoundary();
    // With no boundary ahead, toNextBoundary() gives -1 and the word runs to the text's end.
    return { std::max(start, 0), end < 0 ? length : end };
}

StructuredTextLayout::Selection StructuredTextLayout::blockAt(int position) const
{
    const int leafIndex = leafIndexAtPosition(position);
    if (leafIndex < 0)
        return {};
    const Block &block = m_text.blocks()[leafIndex];
    return { block.start, block.end() };
}

// Sideways scrolling --------------------------------------------------------------------------

int StructuredTextLayout::scrollBoxAt(const QPointF &point) const
{
    for (std::size_t i = 0; i < m_scrollBoxes.size(); ++i) {
        const ScrollBox &box = m_scrollBoxes[i];
        // Only boxes whose content is wider than their viewport by more than half a point scroll,
        // so rounding never makes a box scrollable; the first such box containing the point wins.
        if (box.contentWidth > box.viewport.width() + 0.5 && box.viewport.contains(point))
            return int(i);
    }
    return -1;
}

qreal StructuredTextLayout::scrollRange(int box) const
{
    if (box < 0 || box >= int(m_scrollBoxes.size()))
        return 0;
    const ScrollBox &b = m_scrollBoxes[std::size_t(box)];
    // Never negative: content 500 wide in a viewport 320 wide scrolls 0 to 180.
    return std::max<qreal>(0, b.contentWidth - b.viewport.width());
}

qreal StructuredTextLayout::scrollOffset(int box) const
{
    return scrollOffsetOf(box);
}

bool StructuredTextLayout::setScrollOffset(int box, qreal offset)
{
    if (box < 0 || box >= int(m_scrollBoxes.size()))
        return false;
    ScrollBox &b = m_scrollBoxes[std::size_t(box)];
    const qreal clamped = std::clamp<qreal>(offset, 0, scrollRange(box));
    // qFuzzyCompare fails near zero, so both sides are moved by 1 to compare offsets of 0 as
    // equal.
    if (qFuzzyCompare(clamped + 1, b.offset + 1))
        return false;
    b.offset = clamped;
    return true;
}

bool StructuredTextLayout::scrollBy(int box, qreal dx)
{
    // Relative to the current offset and clamped by setScrollOffset(), so scrolling past either
    // end stops there.
    return setScrollOffset(box, scrollOffsetOf(box) + dx);
}

QRectF StructuredTextLayout::scrollBoxRect(int box) const
{
    if (box < 0 || box >= int(m_scrollBoxes.size()))
        return {};
    return m_scrollBoxes[std::size_t(box)].viewport;
}

QRectF StructuredTextLayout::scrollBarTrack(int box) const
{
    return ThinScrollBar::track(scrollBoxRect(box));
}

QRectF StructuredTextLayout::scrollBarThumb(int box) const
{
    const QRectF track = scrollBarTrack(box);
    if (track.isEmpty())
        return {};
    const ScrollBox &b = m_scrollBoxes[std::size_t(box)];
    // The thumb is placed along the track from the viewport width, the content width and the
    // offset.
    return ThinScrollBar::thumb(track, b.viewport.width(), b.contentWidth, b.offset);
}

int StructuredTextLayout::scrollBoxCount() const
{
    return int(m_scrollBoxes.size());
}

} // namespace Quillmox
