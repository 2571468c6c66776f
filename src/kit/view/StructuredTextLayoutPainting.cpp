#include "CodeBlockBackground.h"
#include "DocumentColors.h"
#include "ImageStore.h"
#include "MathBlocks.h"
#include "StructuredTextLayout.h"
#include "StructuredTextLayoutTree.h"
#include "ThinScrollBar.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Quillmox {

using Kind = BlockGeometry::Kind;
using Block = AttributedText::Block;
using LayoutHelpers::layoutAltText;
using LayoutHelpers::PlaceholderPadding;
using LayoutHelpers::toPoints;

namespace {

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    path.addRoundedRect(rect, r, r);
    return path;
}

using Span = QPair<int, int>; // [left, right) in whole points

// The lines of a block's laid-out text that are in sight, and what paintText() asks of them.
struct TextInSight {
    TextInSight(const QTextLayout &layout, const QString &text, int blockStart,
        const QPointF &leafOrigin, const QRectF &clip);

    // The horizontal extent of [from, to) on a line, in view coordinates; empty when apart.
    QRectF extent(const QTextLine &line, int from, int to) const;
    // Whether [from, to) of the block holds white space only.
    bool isBlank(int from, int to) const;

    const QTextLayout &layout;
    const QString &text; // the whole text; the block starts at `blockStart`
    int blockStart;
    QPointF origin; // the lines' origin, in view coordinates
    int firstLine = 0; // the lines in sight: [firstLine, endLine)
    int endLine = 0;
    int start = 0; // the block positions they hold: [start, end)
    int end = 0;
};

TextInSight::TextInSight(const QTextLayout &layout, const QString &text, int blockStart,
    const QPointF &leafOrigin, const QRectF &clip)
    : layout(layout), text(text), blockStart(blockStart), origin(leafOrigin + layout.position())
{
    int high = layout.lineCount();
    while (firstLine < high) {
        const int middle = (firstLine + high) / 2;
        const QTextLine line = layout.lineAt(middle);
        if (origin.y() + line.y() + line.height() < clip.top())
            firstLine = middle + 1;
        else
            high = middle;
    }
    endLine = firstLine;
    while (endLine < layout.lineCount() && origin.y() + layout.lineAt(endLine).y() <= clip.bottom())
        ++endLine;
    if (firstLine >= endLine)
        return;
    start = layout.lineAt(firstLine).textStart();
    const QTextLine lastLine = layout.lineAt(endLine - 1);
    end = lastLine.textStart() + lastLine.textLength();
}

QRectF TextInSight::extent(const QTextLine &line, int from, int to) const
{
    const int lineStart = line.textStart();
    int lineEnd = lineStart + line.textLength();
    from = std::max(from, lineStart);
    to = std::min(to, lineEnd);
    // Spaces where a line wraps are not drawn, so no line runs under them.
    while (to > from && to == lineEnd && text.at(blockStart + to - 1).isSpace())
        lineEnd = --to;
    if (from >= to)
        return {};
    const qreal a = line.cursorToX(from);
    const qreal b = line.cursorToX(to);
    return QRectF(
        origin.x() + std::min(a, b), origin.y() + line.y(), std::abs(b - a), line.height());
}

bool TextInSight::isBlank(int from, int to) const
{
    for (int k = from; k < to; ++k) {
        if (!text.at(blockStart + k).isSpace())
            return false;
    }
    return true;
}

// An overlay's part on one line: drawn in its colour (recoloured glyphs, lines) over the text.
struct Piece {
    int line;
    QRectF exact;
    QColor color;
    bool recolour;
    bool underline;
    bool strikeOut;
};

// The recoloured glyphs of one line in one colour: a band of the line's height, clipped to spans.
struct Band {
    int line;
    int top;
    int bottom;
    QColor color;
    QVector<Span> spans; // merged, left to right, selection taken out
};

// Each overlay in sight cut into its pieces on the lines it spans, its background filled on the
// way. Overlays and lines are both in text order and overlays do not overlap, so one walk over
// both does it: the cost grows with their number, not with their product (a paragraph can hold
// thousands of links).
std::vector<Piece> paintOverlayBackgrounds(QPainter &painter, const TextInSight &sight,
    const QVector<QTextLayout::FormatRange> &overlays, const QColor &textColor)
{
    const QTextLayout &layout = sight.layout;
    auto it = std::lower_bound(overlays.begin(), overlays.end(), sight.start,
        [](const QTextLayout::FormatRange &r, int p) { return r.start + r.length <= p; });
    std::vector<Piece> pieces;
    int lineIndex = sight.firstLine;
    for (; it != overlays.end() && it->start < sight.end; ++it) {
        const int from = it->start;
        const int to = it->start + it->length;
        while (lineIndex < sight.endLine) {
            const QTextLine line = layout.lineAt(lineIndex);
            if (line.textStart() + line.textLength() > from)
                break;
            ++lineIndex;
        }
        const QBrush background = it->format.background();
        const QBrush foreground = it->format.foreground();
        const bool recolour = foreground.style() != Qt::NoBrush;
        const bool underline = it->format.fontUnderline();
        const bool strikeOut = it->format.fontStrikeOut();
        for (int i = lineIndex; i < sight.endLine; ++i) {
            const QTextLine line = layout.lineAt(i);
            if (line.textStart() >= to)
                break;
            const QRectF r = sight.extent(line, from, to);
            if (r.isEmpty())
                continue;
            if (background.style() != Qt::NoBrush)
                painter.fillRect(r, background);
            // No line under white space alone (the space between a linked picture and the end
            // of its link, say).
            const bool blank = sight.isBlank(std::max(from, line.textStart()),
                std::min(to, line.textStart() + line.textLength()));
            const bool lines = !blank && (underline || strikeOut);
            if (recolour || lines)
                pieces.push_back(Piece { i, r, recolour ? foreground.color() : textColor, recolour,
                    lines && underline, lines && strikeOut });
        }
    }
    return pieces;
}

// The spans of the recoloured pieces [first, end) of one line in `color` (in any colour when it
// is invalid): merged, less the selected span.
QVector<Span> recolouredSpans(const std::vector<Piece> &pieces, std::size_t first, std::size_t end,
    const QColor &color, const Span &selectedSpan)
{
    QVector<Span> spans;
    for (std::size_t k = first; k < end; ++k) {
        if (!pieces[k].recolour || (color.isValid() && pieces[k].color != color))
            continue;
        spans.append(
            { int(std::floor(pieces[k].exact.left())), int(std::ceil(pieces[k].exact.right())) });
    }
    std::sort(spans.begin(), spans.end());
    QVector<Span> merged;
    for (const Span &span : qAsConst(spans)) {
        if (!merged.isEmpty() && span.first <= merged.last().second)
            merged.last().second = std::max(merged.last().second, span.second);
        else
            merged.append(span);
    }
    QVector<Span> out;
    for (const Span &span : qAsConst(merged)) {
        if (selectedSpan.second <= span.first || selectedSpan.first >= span.second) {
            out.append(span);
            continue;
        }
        if (span.first < selectedSpan.first)
            out.append({ span.first, selectedSpan.first });
        if (selectedSpan.second < span.second)
            out.append({ selectedSpan.second, span.second });
    }
    return out;
}

// Where glyphs are drawn in an overlay's colour they are drawn in it only (never twice, which
// would darken their edges); the selection keeps its own colours. Per line, the recoloured spans
// are a band of the line's own height: the plain text is clipped to the rest (`recolouredRects`),
// and each colour of the line drawn clipped to its spans. `selected` is in block positions.
std::vector<Band> recolouredBands(const TextInSight &sight, const std::vector<Piece> &pieces,
    const Span &selected, QVector<QRect> &recolouredRects)
{
    const QTextLayout &layout = sight.layout;
    std::vector<Band> bands;
    for (std::size_t p = 0; p < pieces.size();) {
        const int line = pieces[p].line;
        std::size_t end = p;
        while (end < pieces.size() && pieces[end].line == line)
            ++end;
        const QTextLine textLine = layout.lineAt(line);
        const int top = int(std::floor(sight.origin.y() + textLine.y()));
        int bottom = int(std::ceil(sight.origin.y() + textLine.y() + textLine.height()));
        if (line + 1 < layout.lineCount())
            bottom = std::max(top + 1,
                std::min(bottom, int(std::floor(sight.origin.y() + layout.lineAt(line + 1).y()))));
        Span selectedSpan(0, 0);
        if (selected.first < selected.second) {
            const QRectF r = sight.extent(textLine, selected.first, selected.second);
            if (!r.isEmpty())
                selectedSpan = { int(std::floor(r.left())), int(std::ceil(r.right())) };
        }
        for (const Span &span : recolouredSpans(pieces, p, end, QColor(), selectedSpan))
            recolouredRects.append(QRect(span.first, top, span.second - span.first, bottom - top));
        QVector<QColor> colours;
        for (std::size_t k = p; k < end; ++k) {
            if (pieces[k].recolour && !colours.contains(pieces[k].color))
                colours.append(pieces[k].color);
        }
        for (const QColor &color : qAsConst(colours)) {
            Band band { line, top, bottom, color,
                recolouredSpans(pieces, p, end, color, selectedSpan) };
            if (!band.spans.isEmpty())
                bands.push_back(std::move(band));
        }
        p = end;
    }
    return bands;
}

void paintBands(QPainter &painter, const TextInSight &sight, const std::vector<Band> &bands)
{
    for (const Band &band : bands) {
        QVector<QRect> rects;
        rects.reserve(band.spans.size());
        for (const Span &span : band.spans)
            rects.append(
                QRect(span.first, band.top, span.second - span.first, band.bottom - band.top));
        QRegion region;
        region.setRects(rects.constData(), rects.size());
        painter.save();
        painter.setClipRegion(region, Qt::IntersectClip);
        painter.setPen(band.color);
        sight.layout.lineAt(band.line).draw(&painter, sight.origin);
        painter.restore();
    }
}

// The underlines and strike-out lines of the overlays, in their colours.
void paintOverlayLines(
    QPainter &painter, const TextInSight &sight, const std::vector<Piece> &pieces)
{
    if (pieces.empty())
        return;
    const QFontMetricsF metrics(sight.layout.font());
    const qreal thickness = std::max<qreal>(1, metrics.lineWidth());
    for (const Piece &piece : pieces) {
        const QTextLine line = sight.layout.lineAt(piece.line);
        const qreal baseline = sight.origin.y() + line.y() + line.ascent();
        if (piece.underline)
            painter.fillRect(QRectF(piece.exact.left(), baseline + metrics.underlinePos(),
                                 piece.exact.width(), thickness),
                piece.color);
        if (piece.strikeOut)
            painter.fillRect(QRectF(piece.exact.left(), baseline - metrics.strikeOutPos(),
                                 piece.exact.width(), thickness),
                piece.color);
    }
}

} // namespace

void StructuredTextLayout::paintImage(
    QPainter &painter, const QRectF &rect, int index, const QFont &font) const
{
    if (m_images && m_images->state(index) == ImageStore::State::Loaded) {
        m_images->paint(painter, rect, index);
        return;
    }
    if (index < 0 || index >= m_text.images().size())
        return;
    const AttributedText::Image &image = m_text.images()[index];
    const bool failed = !m_images || m_images->state(index) == ImageStore::State::Failed;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(DocumentColors::color(ColorRole::Border, m_palette), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setClipRect(rect, Qt::IntersectClip);
    if (image.alt.isEmpty()) {
        if (failed) {
            // The icon theme's broken-image symbol, in the middle of the box; without a theme
            // that has one, a drawing of the same: a picture torn across.
            const qreal side = std::min<qreal>({ rect.width(), rect.height(), 16 + 4 }) - 4;
            const QRectF box(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            const QIcon icon = QIcon::fromTheme(QStringLiteral("image-missing"));
            if (side <= 2) {
            } else if (!icon.isNull()) {
                icon.paint(&painter, box.toAlignedRect());
            } else {
                const QColor ink = DocumentColors::color(ColorRole::QuoteText, m_palette);
                painter.setPen(QPen(ink, 1));
                painter.setBrush(Qt::NoBrush);
                const QRectF frame = box.adjusted(1.5, 2.5, -1.5, -2.5);
                painter.drawRect(frame);
                painter.setBrush(ink);
                painter.drawEllipse(QRectF(frame.left() + 2, frame.top() + 2, 3, 3));
                const QPointF hills[] = { QPointF(frame.left(), frame.bottom()),
                    QPointF(
                        frame.left() + frame.width() * 0.35, frame.top() + frame.height() * 0.5),
                    QPointF(frame.left() + frame.width() * 0.6, frame.bottom()) };
                painter.drawPolygon(hills, 3);
                painter.setPen(QPen(DocumentColors::color(ColorRole::Background, m_palette), 2));
                painter.drawLine(frame.topRight() + QPointF(-frame.width() * 0.3, -1),
                    frame.bottomLeft() + QPointF(frame.width() * 0.55, 1));
            }
        }
    } else {
        // Laid out the way it was measured, so it breaks where the box expects it to.
        painter.setPen(DocumentColors::color(ColorRole::QuoteText, m_palette));
        QTextLayout text(image.alt, font);
        const qreal height = layoutAltText(text, rect.width() - 2 * PlaceholderPadding);
        text.draw(&painter,
            QPointF(rect.left() + PlaceholderPadding, rect.top() + (rect.height() - height) / 2));
    }
    painter.restore();
}

qreal StructuredTextLayout::scrollOffsetOf(int box) const
{
    return box >= 0 && box < int(m_scrollBoxes.size()) ? m_scrollBoxes[std::size_t(box)].offset : 0;
}

void StructuredTextLayout::paint(
    QPainter &painter, const QRectF &clip, const Selection &selection) const
{
    if (!m_valid || m_leaves.empty())
        return;
    const auto first = std::lower_bound(m_maxBottom.begin(), m_maxBottom.end(), clip.top());
    std::vector<int> containers;
    std::vector<int> leaves;
    for (auto it = first; it != m_maxBottom.end(); ++it) {
        const int leaf = int(it - m_maxBottom.begin());
        const Node &node = m_nodes[std::size_t(m_leaves[std::size_t(leaf)].node)];
        if (node.rect.top() > clip.bottom())
            break;
        if (node.rect.bottom() < clip.top())
            continue;
        leaves.push_back(leaf);
        for (int n = node.parent; n > 0; n = m_nodes[std::size_t(n)].parent)
            containers.push_back(n);
    }
    // Containers that hold a visible leaf, drawn once each, outer ones (lower indices) first.
    std::sort(containers.begin(), containers.end());
    containers.erase(std::unique(containers.begin(), containers.end()), containers.end());
    for (int n : containers)
        paintNode(painter, n, clip);
    for (int leaf : leaves)
        paintLeaf(painter, leaf, clip, selection);
    for (std::size_t box = 0; box < m_scrollBoxes.size(); ++box) {
        if (m_scrollBoxes[box].viewport.intersects(clip))
            paintScrollBar(painter, int(box));
    }
}

void StructuredTextLayout::paintNode(QPainter &painter, int index, const QRectF &clip) const
{
    const Node &node = m_nodes[std::size_t(index)];
    const StyleSet &set = m_style.styles;
    switch (node.kind) {
    case Kind::BlockQuote: {
        const QRectF bar(node.rect.left(), node.rect.top(), set.blockQuote.barWidth.toPoints(m_em),
            node.rect.height());
        painter.fillPath(roundedRect(bar, set.blockQuote.barCornerRadius),
            set.blockQuote.barColor.resolve(m_palette));
        break;
    }
    case Kind::ListItem:
        if (node.markerBox.intersects(clip))
            paintListMarker(painter, index);
        break;
    case Kind::Table: {
        if (node.children.empty())
            break;
        const TableStyle &style = set.table;
        painter.save();
        painter.setClipRect(node.rect, Qt::IntersectClip);
        painter.translate(-scrollOffsetOf(node.scrollBox), 0);
        const QColor grid = style.gridColor.resolve(m_palette);
        // Inner lines only: between neighbouring columns and between neighbouring rows. Cells
        // come row by row, so the first is at the top left and the last at the bottom right.
        const QRectF first = m_nodes[std::size_t(node.children.front())].rect;
        const QRectF last = m_nodes[std::size_t(node.children.back())].rect;
        const qreal top = first.top();
        const qreal left = first.left();
        const qreal bottom = std::max(top, std::min(last.bottom(), clip.bottom() + 1));
        const qreal right = last.right();
        for (int cell : node.children) {
            const Node &c = m_nodes[std::size_t(cell)];
            const Block &block = m_text.blocks()[c.block];
            if (block.row != 0)
                break;
            if (block.column > 0)
                painter.fillRect(QRectF(c.rect.left() - style.gridLineWidth, top,
                                     style.gridLineWidth, bottom - top),
                    grid);
        }
        // Only the rows in sight: a table may have thousands.
        auto cell = std::lower_bound(node.children.begin(), node.children.end(), clip.top(),
            [this](int n, qreal y) { return m_nodes[std::size_t(n)].rect.bottom() < y; });
        for (; cell != node.children.end(); ++cell) {
            const Node &c = m_nodes[std::size_t(*cell)];
            if (c.rect.top() > clip.bottom() + style.gridLineWidth)
                break;
            const Block &block = m_text.blocks()[c.block];
            if (block.row > 0 && block.column == 0)
                painter.fillRect(QRectF(left, c.rect.top() - style.gridLineWidth, right - left,
                                     style.gridLineWidth),
                    grid);
        }
        painter.restore();
        break;
    }
    default:
        break;
    }
}

void StructuredTextLayout::paintListMarker(QPainter &painter, int index) const
{
    const Node &node = m_nodes[std::size_t(index)];
    const QColor color = leafTextColor(index);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = node.markerShape;
    switch (node.marker) {
    case BlockGeometry::Marker::FilledCircle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(shape);
        break;
    case BlockGeometry::Marker::Circle: {
        const qreal pen = std::max<qreal>(1, shape.width() / 6);
        painter.setPen(QPen(color, pen));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(shape.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
        break;
    }
    case BlockGeometry::Marker::FilledSquare:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRect(shape.adjusted(shape.width() * 0.05, shape.width() * 0.05,
            -shape.width() * 0.05, -shape.width() * 0.05));
        break;
    case BlockGeometry::Marker::Number: {
        painter.setFont(m_fonts->bodyFont());
        painter.setPen(color);
        // Each digit centred in a cell of the widest digit's advance: equal-width digits
        // whatever the font does.
        const QFontMetricsF metrics(m_keyFonts[0]);
        const qreal digit = m_metrics.digit;
        qreal px = shape.left();
        const qreal baseline
            = node.markerBox.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        for (QChar ch : node.markerText) {
            const qreal advance = metrics.horizontalAdvance(ch);
            if (ch.isDigit()) {
                painter.drawText(QPointF(px + (digit - advance) / 2, baseline), QString(ch));
                px += digit;
            } else {
                painter.drawText(QPointF(px, baseline), QString(ch));
                px += advance;
            }
        }
        break;
    }
    case BlockGeometry::Marker::Disclosure: {
        // An open disclosure triangle: the content below it is shown.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal w = shape.width() * 0.8;
        const qreal h = w * 0.7;
        const QPointF top(shape.center().x() - w / 2, shape.center().y() - h / 2);
        const QPointF points[] = { top, top + QPointF(w, 0), top + QPointF(w / 2, h) };
        painter.drawPolygon(points, 3);
        break;
    }
    case BlockGeometry::Marker::Checkbox:
    case BlockGeometry::Marker::CheckedCheckbox: {
        const bool checked = node.marker == BlockGeometry::Marker::CheckedCheckbox;
        const QColor accent = DocumentColors::color(ColorRole::Accent, m_palette);
        painter.setPen(checked ? QPen(accent, 1) : QPen(color, 1));
        painter.setBrush(checked ? QBrush(accent) : QBrush(Qt::NoBrush));
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        if (checked) {
            QPen tick(DocumentColors::color(ColorRole::SelectedText, m_palette),
                std::max<qreal>(1.5, shape.width() / 8));
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            painter.setPen(tick);
            const qreal s = shape.width();
            const QPointF points[] = { shape.topLeft() + QPointF(0.22 * s, 0.52 * s),
                shape.topLeft() + QPointF(0.42 * s, 0.72 * s),
                shape.topLeft() + QPointF(0.78 * s, 0.3 * s) };
            painter.drawPolyline(points, 3);
        }
        break;
    }
    case BlockGeometry::Marker::None:
        break;
    }
    painter.restore();
}

void StructuredTextLayout::paintLeaf(
    QPainter &painter, int index, const QRectF &clip, const Selection &selection) const
{
    realize(index);
    const Leaf &leaf = m_leaves[std::size_t(index)];
    const Node &node = m_nodes[std::size_t(leaf.node)];
    const Block &block = m_text.blocks()[node.block];
    const StyleSet &set = m_style.styles;
    painter.save();
    switch (node.kind) {
    case Kind::ThematicBreak:
        painter.fillRect(node.rect, set.thematicBreak.color.resolve(m_palette));
        painter.restore();
        return;
    case Kind::MathBlock:
        paintMath(painter, leaf, block, selection);
        painter.restore();
        return;
    case Kind::CodeBlock: {
        const QPainterPath background = CodeBlockBackground::paint(painter, node.rect,
            set.codeBlock.cornerRadius, set.codeBlock.background.resolve(m_palette));
        painter.setClipPath(background, Qt::IntersectClip);
        painter.setPen(set.codeBlock.foreground.resolve(m_palette));
        break;
    }
    case Kind::Heading: {
        const HeadingStyle &heading = set.heading;
        QColor color = heading.color(block.headingLevel).resolve(m_palette);
        if (!color.isValid())
            color = leafTextColor(leaf.node);
        painter.setPen(color);
        if (heading.hasRule(block.headingLevel))
            painter.fillRect(QRectF(node.rect.left(), node.rect.bottom() - heading.ruleThickness,
                                 node.rect.width(), heading.ruleThickness),
                heading.ruleColor.resolve(m_palette));
        break;
    }
    case Kind::TableCell: {
        const Node &table = m_nodes[std::size_t(node.parent)];
        painter.setClipRect(table.rect, Qt::IntersectClip);
        painter.setPen(leafTextColor(leaf.node));
        break;
    }
    default:
        painter.setPen(leafTextColor(leaf.node));
        break;
    }
    if (leaf.layout) {
        const qreal dx = scrollOffsetOf(leaf.scrollBox);
        painter.translate(-dx, 0);
        paintText(painter, leaf, block, clip.translated(dx, 0), selection);
    }
    painter.restore();
}

void StructuredTextLayout::paintMath(
    QPainter &painter, const Leaf &leaf, const Block &block, const Selection &selection) const
{
    const Node &node = m_nodes[std::size_t(leaf.node)];
    painter.setClipRect(node.rect, Qt::IntersectClip);
    const qreal scale = leaf.mathScale;
    const QPointF origin = leaf.origin - QPointF(scrollOffsetOf(leaf.scrollBox), 0);
    MathFormula formula = leaf.formula;
    // A formula is one unit: touched by the selection, it is selected whole, and it is drawn in
    // the selected text's colour (the cache keeps that formula too).
    const bool selected
        = !selection.isEmpty() && selection.start < block.end() && selection.end > block.start;
    if (selected) {
        const qreal width = formula.width() + formula.tagWidth() + leaf.mathTagShift;
        painter.fillRect(QRectF(origin, QSizeF(width, formula.height()) * scale),
            DocumentColors::color(ColorRole::Selection, m_palette));
        const MathFormula recoloured = MathBlocks::formula(formula.source(), formula.pixelSize(),
            DocumentColors::color(ColorRole::SelectedText, m_palette), mathNumberingOf(node.block));
        if (recoloured.isValid())
            formula = recoloured;
    }
    painter.translate(origin);
    if (!qFuzzyCompare(scale, 1))
        painter.scale(scale, scale);
    formula.paint(&painter, QPointF(), leaf.mathTagShift);
}

// The text of a block: backgrounds of the overlay ranges, the glyphs with the selection, then the
// overlay ranges' glyphs again in their colour and their lines. All of it only for the lines in
// sight. Overlays are not handed to QTextLayout::draw as selections: it merges their regions
// pairwise, which grows with the square of their number, and a paragraph can hold thousands of
// links.
void StructuredTextLayout::paintText(QPainter &painter, const Leaf &leaf, const Block &block,
    const QRectF &clip, const Selection &selection) const
{
    const TextInSight sight(*leaf.layout, m_text.text(), block.start, leaf.origin, clip);
    if (sight.firstLine >= sight.endLine)
        return;
    // The selection, in block positions, clipped to the lines in sight.
    const int selectedFrom = std::max({ selection.start - block.start, 0, sight.start });
    const int selectedTo = std::min({ selection.end - block.start, block.length, sight.end });
    const bool selected = !selection.isEmpty() && selectedFrom < selectedTo;

    const std::vector<Piece> pieces
        = paintOverlayBackgrounds(painter, sight, leaf.overlays, painter.pen().color());
    QVector<QRect> recolouredRects;
    const std::vector<Band> bands = recolouredBands(
        sight, pieces, selected ? Span(selectedFrom, selectedTo) : Span(0, 0), recolouredRects);

    QVector<QTextLayout::FormatRange> selections;
    if (selected) {
        QTextCharFormat format;
        format.setBackground(DocumentColors::color(ColorRole::Selection, m_palette));
        format.setForeground(DocumentColors::color(ColorRole::SelectedText, m_palette));
        selections.append({ selectedFrom, selectedTo - selectedFrom, format });
    }
    painter.save();
    if (!recolouredRects.isEmpty()) {
        QRegion recoloured;
        recoloured.setRects(recolouredRects.constData(), recolouredRects.size());
        painter.setClipRegion(
            QRegion(clip.toAlignedRect()).subtracted(recoloured), Qt::IntersectClip);
    }
    sight.layout.draw(&painter, leaf.origin, selections, clip);
    painter.restore();

    paintBands(painter, sight, bands);
    paintOverlayLines(painter, sight, pieces);
}

void StructuredTextLayout::paintScrollBar(QPainter &painter, int box) const
{
    const ScrollBox &b = m_scrollBoxes[std::size_t(box)];
    if (b.contentWidth > b.viewport.width() + 0.5)
        ThinScrollBar::paint(painter, scrollBarTrack(box), scrollBarThumb(box), m_palette);
}

} // namespace Quillmox
