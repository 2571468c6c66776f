#include "StructuredTextLayout.h"
#include "StructuredTextLayoutTree.h"
#include "ThinScrollBar.h"

#include <algorithm>
#include <cmath>

namespace Quillmox {

using Block = AttributedText::Block;
using LayoutHelpers::naturalWidth;
using LayoutHelpers::toPoints;

namespace {

// Water filling, twice: the room goes out in equal shares, each column taking no more than it
// needs, first up to its longest word, then up to its natural width. Narrow columns so stay whole
// before wide ones take what is left; when not even the longest words fit, the columns with the
// longest words break them (anywhere), and no column is starved (each keeps at least `least`).
std::vector<qreal> fillColumns(
    const std::vector<qreal> &minimum, const std::vector<qreal> &natural, qreal room, qreal least)
{
    const int columns = int(natural.size());
    std::vector<qreal> widths(natural.size(), 0);
    qreal remaining = room;
    const auto fill = [&](const std::vector<qreal> &target) {
        std::vector<int> open;
        for (int c = 0; c < columns; ++c) {
            if (target[std::size_t(c)] > widths[std::size_t(c)])
                open.push_back(c);
        }
        std::sort(open.begin(), open.end(), [&](int a, int b) {
            return target[std::size_t(a)] - widths[std::size_t(a)]
                < target[std::size_t(b)] - widths[std::size_t(b)];
        });
        for (std::size_t i = 0; i < open.size() && remaining > 0; ++i) {
            const std::size_t c = std::size_t(open[i]);
            const qreal grant = std::min(remaining / qreal(open.size() - i), target[c] - widths[c]);
            widths[c] += grant;
            remaining -= grant;
        }
    };
    fill(minimum);
    fill(natural);
    for (qreal &w : widths)
        w = std::max(w, least);
    return widths;
}

qreal sumOf(const std::vector<qreal> &values, qreal start)
{
    for (qreal value : values)
        start += value;
    return start;
}

} // namespace

// What the layout of one table works out on its way, by column, row and cell (in the order of the
// table node's children).
struct StructuredTextLayout::TablePass {
    std::vector<int> cells;
    int columns = 0;
    int rows = 0;
    qreal padX = 0;
    qreal padY = 0;
    qreal lineSpacing = 0;
    std::vector<QTextOption> cellOptions;
    std::vector<qreal> natural; // by column: all on one line, with the padding
    std::vector<qreal> minimum; // by column: the widest word, with the padding
    std::vector<qreal> cellHeights;
    std::vector<qreal> rowHeights;
};

// A cell is shaped once, for up to three passes (natural width, widest word, final): the glyphs
// stay until its final pass is done. A cell that an earlier layout learnt about is shaped only
// when a pass needs more than that.
StructuredTextLayout::Leaf &StructuredTextLayout::shapeTableCell(
    const TablePass &pass, std::size_t i)
{
    const Node &node = m_nodes[std::size_t(pass.cells[i])];
    Leaf &leaf = m_leaves[std::size_t(node.block)];
    if (!leaf.layout) {
        const int fontKey = m_text.blocks()[node.block].isHeaderCell() ? 8 : 0;
        prepareLeafText(leaf, node.block, m_keyFonts[std::size_t(fontKey)], fontKey,
            pass.cellOptions[i], pass.lineSpacing);
        if (leaf.ownLayout)
            leaf.ownLayout->setCacheEnabled(true);
    }
    return leaf;
}

// Each column's natural width: its widest cell all on one line.
void StructuredTextLayout::measureTableColumns(const Node &table, TablePass &pass)
{
    const QVector<AttributedText::Alignment> alignments
        = table.key >= 0 && table.key < m_text.tables().size()
        ? m_text.tables()[table.key].alignments
        : QVector<AttributedText::Alignment>();
    pass.natural.assign(std::size_t(pass.columns), 2 * pass.padX);
    pass.cellOptions.assign(pass.cells.size(), QTextOption());
    for (std::size_t i = 0; i < pass.cells.size(); ++i) {
        const Node &node = m_nodes[std::size_t(pass.cells[i])];
        const Block &block = m_text.blocks()[node.block];
        Leaf &leaf = m_leaves[std::size_t(node.block)];
        QTextOption option;
        option.setTextDirection(Qt::LayoutDirectionAuto);
        option.setAlignment(leafAlignment(block,
            block.column < alignments.size() ? alignments[block.column]
                                             : AttributedText::Alignment::None));
        option.setWrapMode(QTextOption::NoWrap);
        pass.cellOptions[i] = option;
        // Whatever the cell held from an earlier layout goes: it is shaped anew when needed.
        leaf.ownLayout.reset();
        leaf.document.reset();
        leaf.layout = nullptr;
        leaf.shaped = false;
        const std::size_t c = std::size_t(std::max(0, block.column));
        const OneLineBlock &known = m_oneLine[node.block];
        qreal &natural = pass.natural[c];
        if (known.height > 0 && known.naturalWidth >= 0) {
            natural = std::max(natural, std::ceil(qreal(known.naturalWidth)) + 2 * pass.padX);
        } else {
            layoutLeafLines(shapeTableCell(pass, i), option, 0);
            natural = std::max(natural, naturalWidth(*leaf.layout) + 2 * pass.padX);
            noteLines(leaf, node.block, 0, false);
        }
        pass.cellOptions[i].setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

// Each column's least width: its widest word (each word on a line of its own).
void StructuredTextLayout::measureTableWords(TablePass &pass)
{
    pass.minimum.assign(std::size_t(pass.columns), 2 * pass.padX);
    for (std::size_t i = 0; i < pass.cells.size(); ++i) {
        const Node &node = m_nodes[std::size_t(pass.cells[i])];
        const std::size_t c = std::size_t(std::max(0, m_text.blocks()[node.block].column));
        OneLineBlock &known = m_oneLine[node.block];
        qreal widest = known.minimumWidth;
        if (widest < 0) {
            QTextOption option = pass.cellOptions[i];
            option.setWrapMode(QTextOption::WordWrap);
            Leaf &leaf = shapeTableCell(pass, i);
            layoutLeafLines(leaf, option, 0);
            widest = naturalWidth(*leaf.layout);
            // Pictures are sized by the room they get: only text is worth keeping.
            if (!leaf.document)
                known.minimumWidth = float(widest); // whole points
        }
        pass.minimum[c] = std::max(pass.minimum[c], widest + 2 * pass.padX);
    }
}

// Each cell laid out in its column's width, for the last time: the rows' heights.
void StructuredTextLayout::layoutTableRows(TablePass &pass, const std::vector<qreal> &widths)
{
    pass.cellHeights.assign(pass.cells.size(), 0);
    pass.rowHeights.assign(std::size_t(pass.rows), 0);
    for (std::size_t i = 0; i < pass.cells.size(); ++i) {
        const Node &node = m_nodes[std::size_t(pass.cells[i])];
        const Block &block = m_text.blocks()[node.block];
        Leaf &leaf = m_leaves[std::size_t(node.block)];
        const qreal w = widths[std::size_t(std::max(0, block.column))] - 2 * pass.padX;
        const int fontKey = block.isHeaderCell() ? 8 : 0;
        const QTextOption &option = pass.cellOptions[i];
        qreal &height = pass.cellHeights[i];
        if (staysOnOneLine(node.block, w, m_em)) {
            height = layOutOnOneLine(leaf, node.block, fontKey, option, pass.lineSpacing, w)
                + 2 * pass.padY;
        } else {
            shapeTableCell(pass, i);
            if (leaf.ownLayout)
                leaf.ownLayout->setCacheEnabled(false); // the final pass lets the glyphs go
            height = layoutLeafLines(leaf, option, w) + 2 * pass.padY;
            noteLines(leaf, node.block, w, true);
            release(leaf, fontKey, option, w);
        }
        const std::size_t r = std::size_t(std::max(0, block.row));
        pass.rowHeights[r] = std::max(pass.rowHeights[r], height);
    }
}

qreal StructuredTextLayout::layoutTable(int index, qreal x, qreal y, qreal width)
{
    const StyleSet &set = m_style.styles;
    const TableCellStyle &cellStyle = set.tableCell;
    const TableStyle &tableStyle = set.table;
    Node &table = m_nodes[std::size_t(index)];
    TablePass pass;
    pass.cells = table.children;
    const std::vector<int> &cells = pass.cells;
    for (int cell : cells) {
        const Block &block = m_text.blocks()[m_nodes[std::size_t(cell)].block];
        pass.columns = std::max(pass.columns, block.column + 1);
        pass.rows = std::max(pass.rows, block.row + 1);
    }
    if (cells.empty() || pass.columns == 0) {
        table.rect = QRectF(x, y, width, 0);
        return 0;
    }
    const int columns = pass.columns;
    const qreal padX = pass.padX = cellStyle.paddingHorizontal;
    pass.padY = cellStyle.paddingVertical;
    pass.lineSpacing = cellStyle.lineSpacing.toPoints(m_em);
    const qreal grid = tableStyle.gridLineWidth;
    const qreal outer = tableStyle.padding;
    measureTableColumns(table, pass);

    const qreal fixed = (columns - 1) * grid + 2 * outer;
    const qreal naturalTotal = sumOf(pass.natural, fixed);
    const qreal relative
        = m_style.overflowMode == OverflowMode::Scroll ? tableStyle.relativeWidth : 1;
    const qreal limit = std::max<qreal>(relative * width, fixed + columns * 2 * padX);
    std::vector<qreal> widths = pass.natural;
    if (naturalTotal > limit) {
        // Too wide: each column needs at least its widest word.
        measureTableWords(pass);
        widths = fillColumns(pass.minimum, pass.natural, limit - fixed, 2 * padX + 1);
    }
    const qreal tableWidth = sumOf(widths, fixed);
    layoutTableRows(pass, widths);

    std::vector<qreal> columnX(std::size_t(columns), 0);
    std::vector<qreal> rowY(std::size_t(pass.rows), 0);
    qreal cx = x + outer;
    for (int c = 0; c < columns; ++c) {
        columnX[std::size_t(c)] = cx;
        cx += widths[std::size_t(c)] + grid;
    }
    qreal cy = y + outer;
    for (int r = 0; r < pass.rows; ++r) {
        rowY[std::size_t(r)] = cy;
        cy += pass.rowHeights[std::size_t(r)] + grid;
    }
    qreal height = cy - grid + outer - y;

    int scrollBox = -1;
    if (tableWidth > width + 0.5) {
        // Room for the thin scroll bar below the last row, so it never covers text.
        height += ThinScrollBar::Thickness + 2 * ThinScrollBar::Inset;
        scrollBox = scrollBoxFor(index, QRectF(x, y, width, height), tableWidth);
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Node &node = m_nodes[std::size_t(cells[i])];
        const Block &block = m_text.blocks()[node.block];
        Leaf &leaf = m_leaves[std::size_t(node.block)];
        const std::size_t c = std::size_t(std::max(0, block.column));
        const std::size_t r = std::size_t(std::max(0, block.row));
        const qreal rowHeight = pass.rowHeights[r];
        node.rect = QRectF(columnX[c], rowY[r], widths[c], rowHeight);
        // Cells sit in the middle of their row, like the cells of an HTML table.
        leaf.origin = QPointF(
            columnX[c] + padX, rowY[r] + pass.padY + (rowHeight - pass.cellHeights[i]) / 2);
        leaf.scrollBox = scrollBox;
        node.scrollBox = scrollBox;
    }
    Node &tableNode = m_nodes[std::size_t(index)];
    tableNode.scrollBox = scrollBox;
    tableNode.rect = QRectF(x, y, std::min(tableWidth, width), height);
    return height;
}

} // namespace Quillmox
