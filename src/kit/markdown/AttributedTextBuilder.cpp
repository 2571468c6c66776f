/*
 * Builds an AttributedText in one character buffer, where each block is a start offset and a
 * length. beginBlock puts one separator character before every block but the first, and endBlock
 * records the length. markSpan keeps a list of inline spans sorted by start offset; each span runs
 * until the next one starts, and a new span is added only when the attributes change. The current
 * container path is stored on each block as it opens. endRaggedTable rebuilds the end of the text
 * to pad short rows, and finish hands the result over and clears the text, path and block state.
 */
#include "AttributedTextBuilder.h"

#include <algorithm>

namespace Quillmox {

AttributedTextBuilder::AttributedTextBuilder(int expectedLength)
{
    // A negative guess reserves nothing; this only sets capacity and appends no characters.
    m_text.m_text.reserve(std::max(0, expectedLength));
}

void AttributedTextBuilder::pushContainer(const Container &container)
{
    m_path.append(container);
}

void AttributedTextBuilder::popContainer()
{
    // Popping with an empty path does nothing.
    if (!m_path.isEmpty())
        m_path.removeLast();
}

AttributedTextBuilder::Block &AttributedTextBuilder::beginBlock(Block::Kind kind)
{
    // Opening a block ends any open one, so at most one block is open.
    if (m_inBlock)
        endBlock();
    // Example: blocks "a" then "b" give the text "a", separator, "b", and the second block starts
    // at 2, after its separator.
    if (!m_text.m_blocks.isEmpty())
        appendSeparator();
    Block block;
    block.kind = kind;
    block.start = m_text.m_text.size();
    // Shared, not copied: the blocks of one container hold the same path data.
    block.containers = m_path;
    m_text.m_blocks.append(std::move(block));
    m_inBlock = true;
    return m_text.m_blocks.last();
}

bool AttributedTextBuilder::endsWithLineBreak() const
{
    // The block's own characters only: the separator before it is a "\n" too.
    return m_inBlock && m_text.m_text.size() > m_text.m_blocks.last().start
        && m_text.m_text.back() == QLatin1Char('\n');
}

void AttributedTextBuilder::endBlock()
{
    if (!m_inBlock)
        return;
    Block &block = m_text.m_blocks.last();
    // The length excludes the separator because start was taken after it was appended.
    block.length = m_text.m_text.size() - block.start;
    m_inBlock = false;
}

void AttributedTextBuilder::endBlockUnlessEmpty()
{
    if (!m_inBlock)
        return;
    endBlock();
    const Block &block = m_text.m_blocks.last();
    if (block.length > 0)
        return;
    m_text.m_blocks.removeLast();
    // If blocks remain, the removed block was not the first, so its separator is the last
    // character.
    if (!m_text.m_blocks.isEmpty())
        m_text.m_text.chop(1); // the separator that led to it
    QVector<AttributedText::InlineSpan> &spans = m_text.m_inline;
    // After the chop, spans starting at or past the end hold nothing and are dropped, but one span
    // is always kept. Example: "ab", then a separator under a plain span at 2; the chop gives
    // length 2, and the span at 2 goes.
    while (!spans.isEmpty() && spans.last().start >= m_text.m_text.size() && spans.size() > 1)
        spans.removeLast();
}

int AttributedTextBuilder::beginTable(QVector<AttributedText::Alignment> alignments)
{
    if (m_inBlock)
        endBlock();
    AttributedText::Table table;
    table.columns = alignments.size();
    table.alignments = std::move(alignments);
    // Every block opened from now on, up to the matching end call, is a cell of this table.
    table.firstBlock = m_text.m_blocks.size();
    m_text.m_tables.append(std::move(table));
    return m_text.m_tables.size() - 1;
}

void AttributedTextBuilder::endTable(int table, int rows)
{
    if (m_inBlock)
        endBlock();
    m_text.m_tables[table].rows = rows;
}

void AttributedTextBuilder::endRaggedTable(int tableIndex)
{
    if (m_inBlock)
        endBlock();
    QVector<Block> &blocks = m_text.m_blocks;
    const int first = m_text.m_tables[tableIndex].firstBlock;
    if (first >= blocks.size()) {
        // No cell: nothing to show, and a table of no rows would break the text's invariants.
        // (Being the last table, no block refers to it.)
        m_text.m_tables.remove(tableIndex);
        return;
    }
    int rows = 0;
    int columns = 0;
    // Example: rows of 3 cells and 1 cell give 2 rows, 3 columns and 4 blocks, not 6, so the cells
    // are rebuilt.
    for (int i = first; i < blocks.size(); ++i) {
        rows = std::max(rows, blocks[i].row + 1);
        columns = std::max(columns, blocks[i].column + 1);
    }
    AttributedText::Table &table = m_text.m_tables[tableIndex];
    table.rows = rows;
    table.columns = columns;
    // Column alignments are value-initialized here; alignments from cells stay on the cell blocks.
    table.alignments = QVector<AttributedText::Alignment>(columns);
    if (blocks.size() - first == rows * columns)
        return; // every row is full: cells are in place

    // Take the cells out (their characters and attribute spans) and put them back, row by row,
    // with an empty cell wherever a row ends early.
    struct Piece {
        int start;
        int end;
        AttributedText::InlineSpan span;
    };
    struct Cell {
        Block block;
        QVector<Piece> pieces;
    };
    const QString &text = m_text.m_text;
    const QVector<AttributedText::InlineSpan> &spans = m_text.m_inline;
    QVector<Cell> cells;
    cells.reserve(blocks.size() - first);
    auto span = std::upper_bound(spans.cbegin(), spans.cend(), blocks[first].start,
        [](int p, const AttributedText::InlineSpan &s) { return p < s.start; });
    // s indexes the span that covers the first cell's first character.
    int s = int(span - spans.cbegin()) - 1;
    for (int i = first; i < blocks.size(); ++i) {
        Cell cell { blocks[i], {} };
        const int end = blocks[i].end();
        int at = blocks[i].start;
        // Splits the cell's range at span starts. Example: a cell [10,15) with spans starting at 8
        // and 12 gives pieces [10,12) and [12,15).
        while (at < end) {
            while (s + 1 < spans.size() && spans[s + 1].start <= at)
                ++s;
            const int next = s + 1 < spans.size() ? std::min(spans[s + 1].start, end) : end;
            cell.pieces.append(Piece { at, next, spans[s] });
            at = next;
        }
        cells.append(std::move(cell));
    }
    // This copy keeps the cells' characters readable after the truncation below.
    const QString old = text;
    // The separator before the first cell goes too when a block precedes it, because beginBlock
    // writes it again.
    const int cut = blocks[first].start - (first > 0 ? 1 : 0);
    m_text.m_text.truncate(cut);
    blocks.resize(first);
    // The attributes of these spans live on in the pieces.
    while (!m_text.m_inline.isEmpty() && m_text.m_inline.last().start >= cut)
        m_text.m_inline.removeLast();

    // Re-appending changes the path, roles and link, so they are saved here and restored once the
    // table is rebuilt.
    const QVector<Container> path = m_path;
    const AttributedText::InlineRoles roles = m_roles;
    const int link = m_link;
    int next = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Cells arrive in row order, so a cell whose row or column does not match marks a gap
            // to pad.
            const bool present = next < cells.size() && cells[next].block.row == r
                && cells[next].block.column == c;
            const Block model
                = present ? cells[next].block : cells[std::min(next, cells.size() - 1)].block;
            m_path = model.containers;
            m_roles = {};
            m_link = -1;
            Block &block = beginBlock(Block::Kind::TableCell);
            block.table = tableIndex;
            block.row = r;
            block.column = c;
            block.header = present && model.header;
            block.alignment = present ? model.alignment : AttributedText::Alignment::None;
            if (present) {
                for (const Piece &piece : qAsConst(cells[next].pieces)) {
                    m_roles = piece.span.roles;
                    m_link = piece.span.link;
                    // An image piece is one object character tied to its image index; it is not
                    // copied from the old text.
                    if (piece.span.image >= 0) {
                        markSpan(piece.span.image);
                        m_text.m_text.append(QChar(AttributedText::ImageCharacter));
                    } else {
                        markSpan();
                        m_text.m_text.append(
                            QStringView(old).mid(piece.start, piece.end - piece.start));
                    }
                }
                ++next;
            }
            endBlock();
        }
        // Cells a row held twice over (it cannot happen in order) are dropped here.
        while (next < cells.size() && cells[next].block.row == r)
            ++next;
    }
    m_path = path;
    m_roles = roles;
    m_link = link;
}

int AttributedTextBuilder::addLink(const QUrl &url)
{
    m_text.m_links.append(url);
    return m_text.m_links.size() - 1;
}

void AttributedTextBuilder::markSpan(int image)
{
    QVector<AttributedText::InlineSpan> &spans = m_text.m_inline;
    const int at = m_text.m_text.size();
    if (!spans.isEmpty()) {
        AttributedText::InlineSpan &last = spans.last();
        // A span that starts at the end has no characters, so it takes the new attributes instead
        // of a new span being added.
        if (last.start == at) {
            // Nothing was appended under the last attributes: reuse that span.
            last.roles = m_roles;
            last.link = m_link;
            last.image = image;
            if (spans.size() > 1) {
                const AttributedText::InlineSpan &before = spans.at(spans.size() - 2);
                // If the span now matches the one before it, the two are merged. Example: bold at
                // 5, plain at 9, then bold again with nothing appended: the span at 9 is removed.
                if (image < 0 && before.image < 0 && before.roles == m_roles
                    && before.link == m_link)
                    spans.removeLast();
            }
            return;
        }
        // Same plain attributes: the open span goes on. Images never merge, so each image
        // character has its own span.
        if (image < 0 && last.image < 0 && last.roles == m_roles && last.link == m_link)
            return;
    }
    spans.append(AttributedText::InlineSpan { at, m_roles, m_link, image });
}

void AttributedTextBuilder::appendSeparator()
{
    const AttributedText::InlineRoles roles = m_roles;
    const int link = m_link;
    // The separator carries no roles and no link; the caller's attributes return after it.
    m_roles = {};
    m_link = -1;
    markSpan();
    m_text.m_text.append(QChar(AttributedText::BlockSeparator));
    m_roles = roles;
    m_link = link;
}

void AttributedTextBuilder::append(QStringView text)
{
    // Empty text adds no span, so no empty span is left behind.
    if (text.isEmpty())
        return;
    markSpan();
    m_text.m_text.append(text);
}

void AttributedTextBuilder::append(char16_t c)
{
    markSpan();
    m_text.m_text.append(QChar(c));
}

void AttributedTextBuilder::appendImage(AttributedText::Image image)
{
    m_text.m_images.append(std::move(image));
    markSpan(m_text.m_images.size() - 1);
    m_text.m_text.append(QChar(AttributedText::ImageCharacter));
}

void AttributedTextBuilder::appendUtf8(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    markSpan();
    // Decoded straight into the text's buffer: a UTF-8 sequence never takes more UTF-16 units
    // than bytes, so `size` units are room enough, and the buffer grows geometrically.
    QString &text = m_text.m_text;
    const int old = text.size();
    // The buffer grows by size units; the resize at the end trims what was not used.
    text.resize(old + int(size));
    char16_t *out = reinterpret_cast<char16_t *>(text.data()) + old;
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    const auto *end = in + size;
    while (in < end) {
        const unsigned char b = *in;
        if (b < 0x80) {
            *out++ = b;
            ++in;
            continue;
        }
        // The lead byte gives the number of continuation bytes and the lowest code point the
        // sequence may encode; a smaller code point is an overlong form.
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
            min = 0x10000;
        } else {
            *out++ = 0xFFFD;
            ++in;
            continue;
        }
        // If the input ends before the sequence is complete, only the lead byte is replaced; the
        // following bytes are decoded on their own.
        if (end - in <= extra) {
            *out++ = 0xFFFD;
            ++in;
            continue;
        }
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((in[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (in[i] & 0x3F);
        }
        // Only the lead byte is consumed, so each continuation byte then becomes its own U+FFFD.
        // Example: C0 80 decodes to 0, which is below 0x80, so the output is two U+FFFD.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            *out++ = 0xFFFD;
            ++in;
            continue;
        }
        in += extra + 1;
        // Example: U+1F600 leaves 0xF600, which gives the units 0xD83D and 0xDE00; four bytes give
        // two units, within the budget.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *out++ = char16_t(0xD800 + (cp >> 10));
            *out++ = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = char16_t(cp);
        }
    }
    text.resize(int(out - reinterpret_cast<char16_t *>(text.data())));
}

AttributedText AttributedTextBuilder::finish()
{
    if (m_inBlock)
        endBlock();
    // Empty text has no spans; non-empty text always has at least one, starting at 0.
    if (m_text.m_text.isEmpty())
        m_text.m_inline.clear();
    else if (m_text.m_inline.isEmpty())
        m_text.m_inline.append(AttributedText::InlineSpan());
    // A span opened at the very end holds no characters.
    if (m_text.m_inline.size() > 1 && m_text.m_inline.last().start == m_text.m_text.size())
        m_text.m_inline.removeLast();
    m_text.m_text.squeeze();
    AttributedText result = std::move(m_text);
    // Only the text, path and block state are reset; roles, link and the container id counter
    // carry over.
    m_text = AttributedText();
    m_path.clear();
    m_inBlock = false;
    return result;
}

} // namespace Quillmox
