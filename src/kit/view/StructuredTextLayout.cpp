#include "StructuredTextLayout.h"
#include "CodeHighlighter.h"
#include "CodePalette.h"
#include "DocumentColors.h"
#include "ImageObjectHandler.h"
#include "ImageStore.h"
#include "KitLogging.h"
#include "LayoutWorkers.h"
#include "MathBlocks.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

namespace Quillmox {

using Kind = BlockGeometry::Kind;
using Block = AttributedText::Block;
using Container = AttributedText::Container;

namespace {

// Where two neighbouring blocks both leave the space open, SwiftUI-like stacks put 8 points.
constexpr qreal DefaultSpacing = 8;
constexpr qreal ScrollBarThickness = 5;
constexpr qreal ScrollBarInset = 3;
// The space left and right of the alt text that stands in for an image.
constexpr qreal PlaceholderPadding = 4;
// The disclosure marker of a summary, in em.
constexpr qreal DisclosureScale = 0.7;
// How many blocks keep their QTextLayout between paints: a few screens' worth.
constexpr std::size_t MaximumRealized = 1024;

Kind leafKind(Block::Kind kind)
{
    switch (kind) {
    case Block::Kind::Paragraph:
        return Kind::Paragraph;
    case Block::Kind::Heading:
        return Kind::Heading;
    case Block::Kind::CodeBlock:
        return Kind::CodeBlock;
    case Block::Kind::TableCell:
        return Kind::TableCell;
    case Block::Kind::ThematicBreak:
        return Kind::ThematicBreak;
    }
    return Kind::Paragraph;
}

bool changesShaping(const QTextCharFormat &format)
{
    static const int properties[] = {
        QTextFormat::FontFamily,
        QTextFormat::FontPointSize,
        QTextFormat::FontPixelSize,
        QTextFormat::FontWeight,
        QTextFormat::FontItalic,
        QTextFormat::FontFixedPitch,
        QTextFormat::FontStyleHint,
        QTextFormat::FontLetterSpacing,
        QTextFormat::FontWordSpacing,
        QTextFormat::FontCapitalization,
        QTextFormat::FontKerning,
        QTextFormat::FontSizeAdjustment,
        QTextFormat::TextVerticalAlignment,
    };
    for (int property : properties) {
        if (format.hasProperty(property))
            return true;
    }
    return false;
}

bool isLeafKind(Kind kind)
{
    return kind == Kind::Paragraph || kind == Kind::Heading || kind == Kind::CodeBlock
        || kind == Kind::MathBlock || kind == Kind::TableCell || kind == Kind::ThematicBreak;
}

std::optional<qreal> maxOf(std::optional<qreal> a, std::optional<qreal> b)
{
    if (a && b)
        return std::max(*a, *b);
    return a ? a : b;
}

std::optional<qreal> toPoints(const std::optional<Length> &length, qreal em)
{
    if (!length)
        return std::nullopt;
    return length->toPoints(em);
}

// Fills a layout with lines from `line` on, one below the other with `spacing` between
// neighbours, and ends the layout; gives the height.
qreal fillLines(QTextLayout &layout, QTextLine line, qreal lineWidth, qreal spacing)
{
    qreal y = 0;
    for (bool first = true; line.isValid(); line = layout.createLine(), first = false) {
        line.setLineWidth(std::max<qreal>(lineWidth, 1));
        if (!first)
            y += spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// Lays lines out one below the other with `spacing` between neighbours; gives the height.
qreal layoutLines(QTextLayout &layout, qreal lineWidth, qreal spacing)
{
    layout.beginLayout();
    return fillLines(layout, layout.createLine(), lineWidth, spacing);
}

// Lays the lines of a laid-out layout out again (another width, another wrap mode) over the
// glyphs of its last layout. beginLayout() throws the glyphs away and shapes the text again, which
// is most of what a layout costs; a layout that kept its glyphs (setCacheEnabled) and whose text,
// font and formats have not changed since can break its lines anew without. A build of Qt that
// checks the order of calls gives no line here: then the text is shaped again.
qreal relayoutLines(QTextLayout &layout, qreal lineWidth, qreal spacing)
{
    layout.clearLayout();
    const QTextLine first = layout.createLine();
    if (!first.isValid())
        return layoutLines(layout, lineWidth, spacing);
    return fillLines(layout, first, lineWidth, spacing);
}

// The alt text of an image that is not there, in lines of at most `width` (words break only
// when a word alone is wider); gives its height.
qreal layoutAltText(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    return layoutLines(layout, std::max<qreal>(width, 1), 0);
}

qreal naturalWidth(const QTextLayout &layout)
{
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return std::ceil(width);
}

// A float at least as large as `value`: widths kept as floats must never claim more room than
// there was.
float roundedUp(qreal value)
{
    const float f = float(value);
    return qreal(f) < value ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

// How many characters QString::number(n) writes.
int decimalLength(qint64 n)
{
    int length = n < 0 ? 2 : 1;
    for (quint64 rest = n < 0 ? 0 - quint64(n) : quint64(n); rest >= 10; rest /= 10)
        ++length;
    return length;
}

QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const qreal r = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace

struct StructuredTextLayout::Node {
    Kind kind = Kind::Paragraph;
    int parent = -1;
    std::vector<int> children;
    int block = -1; // a leaf's block; a container's first block
    int key = -1; // container id, list id or table index
    int depth = 0;
    bool tight = false; // lists
    std::optional<qreal> above;
    std::optional<qreal> below;
    QRectF rect;
    int scrollBox = -1;
    qreal markerWidth = 0; // lists
    QRectF markerBox; // list items
    QRectF markerShape;
    BlockGeometry::Marker marker = BlockGeometry::Marker::None;
    QString markerText;
};

struct StructuredTextLayout::Leaf {
    int node = -1;
    // Text is laid out by a QTextLayout of its own, or, when it holds images, by a one-block
    // QTextDocument whose inline objects make room for them. `layout` points at either; it is
    // null for thematic breaks.
    std::unique_ptr<QTextLayout> ownLayout;
    std::unique_ptr<QTextDocument> document;
    QTextLayout *layout = nullptr;
    // Whether `ownLayout` holds the glyphs of its last layout (see relayoutLines()).
    bool shaped = false;
    // Laid out as one line from what an earlier layout learnt, not shaped (see staysOnOneLine());
    // checked when it is shaped for painting.
    bool oneLineGuess = false;
    // Spaces of a document's text replaced by line breaks for the current width (see
    // layoutLeafLines()).
    QVector<int> brokenSpaces;
    // Colours and lines (links, struck text, search hits) go on at paint time: they do not
    // change a glyph, and as layout formats they would cut the text into more shaping runs.
    QVector<QTextLayout::FormatRange> overlays;
    QPointF origin; // where the layout's origin sits, before any sideways scrolling
    qreal fontSize = 0;
    qreal lineSpacing = 0;
    int scrollBox = -1;
    // Once measured, a block lets its QTextLayout go (a long document would otherwise hold the
    // line and format data of every block) and keeps what it takes to lay it out again, the
    // same way, when it is painted or hit: it is then "deferred". A code block that does not
    // wrap is as tall as its lines whatever they hold, so it is measured without shaping at all
    // ("estimated") and shaped and coloured only when first painted or hit.
    bool deferred = false;
    int fontKey = 0; // the font, in the layout's table of fonts

    QTextOption option;
    qreal lineWidth = 0;
    qreal firstLineCentre = 0; // from the origin
    qreal firstLineHeight = 0;
    bool estimated = false;
    qreal estimatedHeight = 0;
    bool measureForReal = false; // the estimate was wrong once: shape at layout time

    // Math blocks draw a typeset formula instead of text, scaled down only where it can neither
    // fit nor scroll (the wrap mode).
    MathFormula formula;
    qreal mathScale = 1;
    qreal mathTagShift = 0; // how far the equation numbers move right, in formula pixels
};

struct StructuredTextLayout::ScrollBox {
    int node = -1;
    QRectF viewport;
    qreal contentWidth = 0;
    qreal offset = 0;
};

StructuredTextLayout::StructuredTextLayout()
    : m_imageHandler(std::make_unique<ImageObjectHandler>(
        [this](int index, qreal maxWidth, const QFont &font) {
            return imageDisplaySize(index, maxWidth, font);
        },
        [this](QPainter &painter, const QRectF &rect, int index, const QFont &font) {
            paintImage(painter, rect, index, font);
        }))
{
}

StructuredTextLayout::~StructuredTextLayout()
{
    // Documents refer to the handler; they go first.
    m_leaves.clear();
}

void StructuredTextLayout::setText(const AttributedText &text)
{
    m_text = text;
    m_oneLine.clear();
    m_treeValid = false;
    m_mathFirst.clear();
    invalidate();
}

void StructuredTextLayout::setMathNumbering(const MathNumbering &numbering)
{
    if (numbering == m_mathNumbering)
        return;
    m_mathNumbering = numbering;
    m_mathFirst.clear();
    invalidate();
}

void StructuredTextLayout::setStyle(
    const EffectiveStyle &style, const QFont &baseFont, qreal logicalDpi)
{
    m_style = style;
    m_baseFont = baseFont;
    m_dpi = logicalDpi > 0 ? logicalDpi : 96;
    m_fonts.reset();
    m_oneLine.clear();
    invalidate();
}

void StructuredTextLayout::setOneLineBlocks(const OneLineBlocks &blocks)
{
    m_oneLine = blocks.size() == m_text.blocks().size() ? blocks : OneLineBlocks();
    invalidate();
}

void StructuredTextLayout::setPalette(const QPalette &palette)
{
    m_palette = palette;
    m_formats.clear(); // they hold colours of the palette
    invalidate();
}

void StructuredTextLayout::setImageStore(const ImageStore *store)
{
    m_images = store;
    invalidate();
}

QSizeF StructuredTextLayout::imageDisplaySize(int index, qreal maxWidth, const QFont &font) const
{
    const auto &images = m_text.images();
    if (index < 0 || index >= images.size())
        return QSizeF(1, 1);
    const AttributedText::Image &image = images[index];
    // The picture's size once loaded; before, the size its file's header states (local files).
    const QSizeF known = m_images ? m_images->expectedSize(index) : QSizeF();
    const bool hasKnown = known.isValid() && !known.isEmpty();
    QSizeF size;
    // A declared size (HTML width and height) wins; one declared side keeps the aspect ratio.
    if (image.width > 0 && image.height > 0)
        size = QSizeF(image.width, image.height);
    else if (image.width > 0 && hasKnown)
        size = QSizeF(image.width, image.width * known.height() / known.width());
    else if (image.height > 0 && hasKnown)
        size = QSizeF(image.height * known.width() / known.height(), image.height);
    else if (hasKnown)
        size = known;
    if (!size.isValid() || size.isEmpty()) {
        // No size yet (a remote image loading, one that failed): the alt text stands in at the
        // text's size, wrapping within the column, or a small box for the broken-image symbol.
        const QFontMetricsF metrics(font);
        const qreal line = std::ceil(metrics.height());
        if (image.alt.isEmpty()) {
            const qreal side = line + 2;
            size = QSizeF(std::max<qreal>(side, image.width), side);
        } else {
            QTextLayout oneLine(image.alt, font);
            layoutAltText(oneLine, 1e6);
            qreal width = naturalWidth(oneLine) + 1 + 2 * PlaceholderPadding;
            if (image.width > 0)
                width = image.width;
            if (maxWidth > 0)
                width = std::min(width, maxWidth);
            QTextLayout text(image.alt, font);
            const qreal height = layoutAltText(text, width - 2 * PlaceholderPadding);
            size = QSizeF(width, std::ceil(height) + 2 * PlaceholderPadding);
        }
        return QSizeF(std::max<qreal>(size.width(), 1), std::max<qreal>(size.height(), 1));
    }
    if (maxWidth > 0 && size.width() > maxWidth)
        size = QSizeF(maxWidth, size.height() * maxWidth / size.width());
    return QSizeF(std::max<qreal>(size.width(), 1), std::max<qreal>(size.height(), 1));
}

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

void StructuredTextLayout::invalidate()
{
    m_valid = false;
}

// How a block's lines are aligned: as HTML asked (a cell's own alignment, else its column's),
// else by the direction of the text, as GitHub's "dir=auto" does: a block whose first strong
// character is right-to-left (Hebrew, Arabic) is aligned to the right.
Qt::Alignment StructuredTextLayout::leafAlignment(
    const Block &block, AttributedText::Alignment fallback) const
{
    const AttributedText::Alignment alignment
        = block.alignment != AttributedText::Alignment::None ? block.alignment : fallback;
    switch (alignment) {
    case AttributedText::Alignment::Center:
        return Qt::AlignHCenter;
    case AttributedText::Alignment::Right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case AttributedText::Alignment::Left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case AttributedText::Alignment::None:
        break;
    }
    const bool rightToLeft
        = QStringView(m_text.text()).mid(block.start, block.length).isRightToLeft();
    return (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

// The tree: leaves are the text's blocks in order; every block's containers (and its table)
// become the chain of nodes above it, shared with its neighbours while they carry the same ids.
void StructuredTextLayout::buildTree()
{
    m_nodes.clear();
    m_leaves.clear();
    std::vector<ScrollBox> oldBoxes;
    oldBoxes.swap(m_scrollBoxes);

    // A node per block, container, list and table (containers and lists share one run of ids),
    // give or take a container that comes back after another: room for them up front, so that
    // the nodes are not moved as they come.
    int containerIds = 0;
    for (const Block &block : m_text.blocks()) {
        for (const Container &c : block.containers)
            containerIds = std::max({ containerIds, c.id + 1, c.listId + 1 });
    }
    m_nodes.reserve(std::size_t(m_text.blocks().size()) + std::size_t(containerIds)
        + std::size_t(m_text.tables().size()) + 1);
    m_nodes.emplace_back();
    m_nodes[0].kind = Kind::BlockQuote; // the root stacks like a quote without a bar
    std::vector<int> open { 0 };

    struct Step {
        Kind kind;
        int key;
        const Container *container;
    };
    std::vector<Step> path;
    const auto &blocks = m_text.blocks();
    m_leaves.resize(std::size_t(blocks.size()));
    for (int b = 0; b < blocks.size(); ++b) {
        const Block &block = blocks[b];
        path.clear();
        for (const Container &c : block.containers) {
            // A summary stands beside its marker like a list's one item.
            if (c.isListItem() || c.isSummary()) {
                path.push_back({ Kind::List, c.listId, &c });
                path.push_back({ Kind::ListItem, c.id, &c });
            } else {
                path.push_back({ Kind::BlockQuote, c.id, &c });
            }
        }
        if (block.isTableCell())
            path.push_back({ Kind::Table, block.table, nullptr });

        std::size_t depth = 1;
        while (depth < open.size() && depth - 1 < path.size()) {
            const Node &node = m_nodes[std::size_t(open[depth])];
            if (node.kind != path[depth - 1].kind || node.key != path[depth - 1].key)
                break;
            ++depth;
        }
        open.resize(depth);
        for (std::size_t i = depth - 1; i < path.size(); ++i) {
            Node node;
            node.kind = path[i].kind;
            node.key = path[i].key;
            node.parent = open.back();
            node.block = b;
            node.depth = int(open.size()) - 1;
            if (node.kind == Kind::List && path[i].container)
                node.tight = path[i].container->tight;
            const int index = int(m_nodes.size());
            m_nodes[std::size_t(node.parent)].children.push_back(index);
            m_nodes.push_back(std::move(node));
            open.push_back(index);
        }
        Node leaf;
        leaf.kind = MathBlocks::isMathBlock(block) ? Kind::MathBlock : leafKind(block.kind);
        leaf.parent = open.back();
        leaf.block = b;
        leaf.depth = int(open.size()) - 1;
        const int index = int(m_nodes.size());
        m_nodes[std::size_t(leaf.parent)].children.push_back(index);
        m_nodes.push_back(std::move(leaf));
        m_leaves[std::size_t(b)].node = index;
    }
    m_nodes[0].block = blocks.isEmpty() ? -1 : 0;

    // A sideways offset survives a relayout of the same text, so a resize does not jump back.
    m_scrollBoxes.clear();
    for (const ScrollBox &box : oldBoxes) {
        if (box.node < int(m_nodes.size()))
            m_scrollBoxes.push_back(box);
    }
    m_treeValid = true;
}

void StructuredTextLayout::resolveSpacing(int index)
{
    Node &node = m_nodes[std::size_t(index)];
    for (int child : node.children)
        resolveSpacing(child);
    const StyleSet &set = m_style.styles;
    const qreal em = m_em;
    const auto firstAbove = [&]() -> std::optional<qreal> {
        return node.children.empty() ? std::nullopt
                                     : m_nodes[std::size_t(node.children.front())].above;
    };
    const auto lastBelow = [&]() -> std::optional<qreal> {
        return node.children.empty() ? std::nullopt
                                     : m_nodes[std::size_t(node.children.back())].below;
    };
    const auto takeSpacing = [&node, em](const BlockSpacing &spacing) {
        node.above = toPoints(spacing.above, em);
        node.below = toPoints(spacing.below, em);
    };
    const Node *parent = node.parent >= 0 ? &m_nodes[std::size_t(node.parent)] : nullptr;
    const bool inTightItem
        = parent && parent->kind == Kind::ListItem && m_nodes[std::size_t(parent->parent)].tight;

    switch (node.kind) {
    case Kind::Paragraph:
        if (inTightItem) {
            // Tight lists keep their text together: only the item spacing between lines of items.
            node.above = node.below = set.listItem.itemSpacing.toPoints(em);
        } else {
            takeSpacing(set.paragraph.spacing);
        }
        break;
    case Kind::Heading:
        takeSpacing(set.heading.spacing);
        break;
    case Kind::CodeBlock:
    case Kind::MathBlock:
        // A formula takes the space of the code block it is written as.
        takeSpacing(set.codeBlock.spacing);
        break;
    case Kind::ThematicBreak:
        takeSpacing(set.thematicBreak.spacing);
        break;
    case Kind::Table:
        takeSpacing(set.table.spacing);
        break;
    case Kind::TableCell:
        break;
    case Kind::BlockQuote:
        // No space of its own: the quote's first and last blocks decide.
        node.above = set.blockQuote.spacing.above ? toPoints(set.blockQuote.spacing.above, em)
                                                  : firstAbove();
        node.below = set.blockQuote.spacing.below ? toPoints(set.blockQuote.spacing.below, em)
                                                  : lastBelow();
        break;
    case Kind::ListItem:
        node.above = firstAbove();
        node.below = lastBelow();
        break;
    case Kind::List:
        if (node.tight) {
            // A tight list sits among blocks the way a paragraph does.
            takeSpacing(set.paragraph.spacing);
        } else {
            node.above = firstAbove();
            node.below = lastBelow();
        }
        break;
    }
}

qreal StructuredTextLayout::gapBetween(int parent, int upper, int lower) const
{
    const Node &list = m_nodes[std::size_t(parent)];
    const Node &a = m_nodes[std::size_t(upper)];
    const Node &b = m_nodes[std::size_t(lower)];
    if (list.kind == Kind::List) {
        const qreal itemSpacing = m_style.styles.listItem.itemSpacing.toPoints(m_em);
        if (list.tight)
            return itemSpacing;
        return std::max(itemSpacing, maxOf(a.below, b.above).value_or(0));
    }
    return maxOf(a.below, b.above).value_or(DefaultSpacing);
}

void StructuredTextLayout::layout(qreal width)
{
    layoutUntil(width, std::numeric_limits<qreal>::infinity());
}

void StructuredTextLayout::layoutUntil(qreal width, qreal bottom)
{
    width = std::max<qreal>(width, 1);
    if (!m_valid || !qFuzzyCompare(width, m_width))
        beginLayout(width);
    if (std::isinf(bottom) && !m_complete)
        premeasureInParallel();
    layoutSteps(bottom, nullptr);
}

// The text blocks of what is left to lay out, measured side by side on layout threads before the
// layout walks down them in order: a long text is mostly paragraphs and headings, and each is
// measured at the width its containers leave it, which does not depend on anything above it. A
// thread measures with a layout of its own, with fonts of its own; the walk takes the measures as
// the block's own layout would have given them. Tables, code, math and pictures are left to the
// walk.
void StructuredTextLayout::premeasureInParallel()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread() || m_nodes.empty()
        || LayoutWorkers::available() <= 1)
        return;
    struct Job {
        int block;
        int fontKey;
        QTextOption option;
        qreal lineSpacing;
        qreal width;
        Premeasure measure;
    };
    std::vector<Job> jobs;
    qint64 characters = 0;
    const StyleSet &set = m_style.styles;
    const std::function<void(int, qreal)> collect = [&](int index, qreal width) {
        const Node &node = m_nodes[std::size_t(index)];
        switch (node.kind) {
        case Kind::BlockQuote: {
            // As layoutNode() narrows them.
            const qreal bar = set.blockQuote.barWidth.toPoints(m_em);
            const qreal leading = set.blockQuote.paddingLeading.toPoints(m_em);
            const qreal trailing = set.blockQuote.paddingTrailing.toPoints(m_em);
            const qreal inner = std::max(width - bar - leading - trailing, m_em);
            for (int child : node.children)
                collect(child, inner);
            break;
        }
        case Kind::List: {
            const qreal offset = markerWidth(index) + set.listItem.markerSpacing.toPoints(m_em);
            for (int item : node.children) {
                for (int child : m_nodes[std::size_t(item)].children)
                    collect(child, std::max(width - offset, m_em));
            }
            break;
        }
        case Kind::Paragraph:
        case Kind::Heading: {
            const Block &block = m_text.blocks()[node.block];
            const bool heading = node.kind == Kind::Heading;
            const int fontKey = heading ? std::clamp(block.headingLevel, 1, 6) : 0;
            const qreal em = m_fonts->sizeOf(m_keyFonts[std::size_t(fontKey)]);
            if (staysOnOneLine(node.block, width, em)
                || QStringView(m_text.text())
                       .mid(block.start, block.length)
                       .contains(AttributedText::ImageCharacter))
                break;
            QTextOption option;
            option.setTextDirection(Qt::LayoutDirectionAuto);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            option.setAlignment(leafAlignment(block, AttributedText::Alignment::None));
            const qreal spacing = heading ? set.heading.lineSpacing.toPoints(em)
                                          : set.paragraph.lineSpacing.toPoints(m_em);
            jobs.push_back({ node.block, fontKey, option, spacing, width, {} });
            characters += block.length;
            break;
        }
        default:
            break;
        }
    };
    const std::vector<int> &children = m_nodes[0].children;
    for (std::size_t i = m_nextChild; i < children.size(); ++i)
        collect(children[i], m_width);
    const int threads = LayoutWorkers::threadsFor(characters);
    if (threads <= 1)
        return; // the walk measures them as it goes

    struct ThreadLayout {
        std::unique_ptr<StructuredTextLayout> layout;
    };
    LayoutWorkers::run<ThreadLayout>(
        int(jobs.size()), threads, [this, &jobs](ThreadLayout &state, int index) {
            if (!state.layout) {
                // Fonts of the thread's own: DocumentFonts derives each by setting its size.
                state.layout = std::make_unique<StructuredTextLayout>();
                state.layout->setStyle(m_style, m_baseFont, m_dpi);
                state.layout->setPalette(m_palette);
                state.layout->setText(m_text);
                state.layout->ensureFonts();
            }
            Job &job = jobs[std::size_t(index)];
            job.measure = state.layout->measureBlock(
                job.block, job.fontKey, job.option, job.lineSpacing, job.width);
        });
    m_premeasured.resize(std::size_t(m_text.blocks().size()));
    for (const Job &job : jobs)
        m_premeasured[std::size_t(job.block)] = job.measure;
}

StructuredTextLayout::Premeasure StructuredTextLayout::measureBlock(
    int block, int fontKey, const QTextOption &option, qreal lineSpacing, qreal width) const
{
    Leaf leaf;
    prepareLeafText(leaf, block, m_keyFonts[std::size_t(fontKey)], fontKey, option, lineSpacing);
    Premeasure measure;
    measure.height = layoutLeafLines(leaf, option, width);
    measure.width = width;
    if (leaf.layout->lineCount() > 0) {
        // As release() takes them.
        const QTextLine line = leaf.layout->lineAt(0);
        measure.firstLineCentre = leaf.layout->position().y() + line.y() + line.height() / 2;
        measure.firstLineHeight = line.height();
        measure.oneLine = leaf.layout->lineCount() == 1;
        measure.naturalWidth = line.naturalTextWidth();
    } else {
        measure.firstLineHeight = QFontMetricsF(m_keyFonts[std::size_t(fontKey)]).height();
        measure.firstLineCentre = measure.firstLineHeight / 2;
    }
    return measure;
}

bool StructuredTextLayout::continueLayout(qint64 budgetMs)
{
    if (!m_valid)
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto spent = [&clock, budgetMs] { return clock.elapsed() >= budgetMs; };
    layoutSteps(std::numeric_limits<qreal>::infinity(), spent);
    return m_complete;
}

qreal StructuredTextLayout::height() const
{
    if (!m_valid || m_complete)
        return m_height;
    // The part not laid out yet is as tall, per character, as the part that is.
    const int done = laidOutLeafCount() < int(m_leaves.size())
        ? m_text.blocks()[laidOutLeafCount()].start
        : m_text.length();
    const qreal rest = done > 0 ? m_cursor * (m_text.length() - done) / done : 0;
    return std::ceil(m_cursor + rest);
}

int StructuredTextLayout::laidOutLeafCount() const
{
    const std::vector<int> &children = m_nodes.empty() ? std::vector<int>() : m_nodes[0].children;
    if (m_nextChild >= children.size())
        return int(m_leaves.size());
    return m_nodes[std::size_t(children[m_nextChild])].block;
}

void StructuredTextLayout::beginLayout(qreal width)
{
    if (!m_treeValid)
        buildTree();
    ensureFonts();
    m_em = m_fonts->emSize();
    m_realized.clear();
    m_premeasured.clear();
    if (m_oneLine.size() != m_text.blocks().size())
        m_oneLine = OneLineBlocks(m_text.blocks().size());
    m_width = width;
    m_height = 0;
    for (ScrollBox &box : m_scrollBoxes)
        box.contentWidth = 0; // marks boxes that the new layout no longer has
    for (Node &node : m_nodes)
        node.scrollBox = -1;
    if (!m_nodes.empty())
        resolveSpacing(0);
    m_maxBottom.clear();
    m_nextChild = 0;
    m_previousChild = -1;
    m_cursor = 0;
    m_complete = false;
    m_valid = true;
}

void StructuredTextLayout::ensureFonts()
{
    if (!m_fonts) {
        // The fonts of the style, and the measures that every list and code block asks for: taken
        // once per style, not once per layout, so that a view measuring one text after another
        // (or one width after another) pays for them once.
        m_fonts = std::make_unique<DocumentFonts>(m_baseFont, m_style, m_dpi);
        m_formats.clear();
        m_italicCoverage.clear();
        m_keyFonts[0] = m_fonts->bodyFont();
        for (int level = 1; level <= 6; ++level)
            m_keyFonts[std::size_t(level)] = m_fonts->headingFont(level);
        m_keyFonts[7] = m_fonts->codeBlockFont();
        m_keyFonts[8] = m_fonts->bodyFont();
        m_keyFonts[8].setWeight(m_style.styles.tableCell.headerWeight);
        const QFontMetricsF body(m_keyFonts[0]);
        m_metrics.digit = 0;
        for (char c = '0'; c <= '9'; ++c)
            m_metrics.digit = std::max(m_metrics.digit, body.horizontalAdvance(QLatin1Char(c)));
        m_metrics.fullStop = body.horizontalAdvance(QLatin1Char('.'));
        m_metrics.bodyHeight = body.height();
        // The code font's measures wait until a code block first asks: most texts have none,
        // and loading a face costs as much as laying out a paragraph.
        m_metrics.codeSpace = -1;
    }
    m_em = m_fonts->emSize();
}

// The top-level blocks one after the other, each laid out whole, until the laid-out part reaches
// `bottom` or the time is up; a text laid out to its end is complete.
template<typename Stop> void StructuredTextLayout::layoutSteps(qreal bottom, Stop stop)
{
    if (m_complete || m_nodes.empty()) {
        m_complete = true;
        return;
    }
    const std::vector<int> &children = m_nodes[0].children;
    while (m_nextChild < children.size() && m_cursor <= bottom) {
        const int child = children[m_nextChild];
        if (m_previousChild >= 0)
            m_cursor += gapBetween(0, m_previousChild, child);
        m_cursor += layoutNode(child, 0, m_cursor, m_width, 1);
        m_previousChild = child;
        ++m_nextChild;
        if constexpr (!std::is_same_v<Stop, std::nullptr_t>) {
            if (stop())
                break;
        }
    }
    // The running maximum of leaf bottoms, for the leaves laid out so far.
    const std::size_t laidOut = std::size_t(laidOutLeafCount());
    qreal maxBottom = m_maxBottom.empty() ? 0 : m_maxBottom.back();
    for (std::size_t i = m_maxBottom.size(); i < laidOut; ++i) {
        maxBottom = std::max(maxBottom, m_nodes[std::size_t(m_leaves[i].node)].rect.bottom());
        m_maxBottom.push_back(maxBottom);
    }
    if (m_nextChild < children.size())
        return;
    m_height = m_cursor;
    m_nodes[0].rect = QRectF(0, 0, m_width, m_height);
    std::vector<Premeasure>().swap(m_premeasured); // all taken
    // Boxes without overflow any more keep their slot (indices stay stable) but cannot scroll.
    for (ScrollBox &box : m_scrollBoxes) {
        const qreal range = std::max<qreal>(0, box.contentWidth - box.viewport.width());
        box.offset = std::clamp<qreal>(box.offset, 0, range);
    }
    m_complete = true;
}

qreal StructuredTextLayout::layoutStack(int index, qreal x, qreal y, qreal width, int depth)
{
    qreal cursor = y;
    int previous = -1;
    // The nodes are all made before a layout starts (buildTree()) and stay put while it runs.
    const std::vector<int> &children = m_nodes[std::size_t(index)].children;
    for (int child : children) {
        if (previous >= 0)
            cursor += gapBetween(index, previous, child);
        cursor += layoutNode(child, x, cursor, width, depth + 1);
        previous = child;
    }
    return cursor - y;
}

qreal StructuredTextLayout::layoutNode(int index, qreal x, qreal y, qreal width, int depth)
{
    const StyleSet &set = m_style.styles;
    const Kind kind = m_nodes[std::size_t(index)].kind;
    qreal height = 0;
    switch (kind) {
    case Kind::BlockQuote: {
        const qreal bar = set.blockQuote.barWidth.toPoints(m_em);
        const qreal leading = set.blockQuote.paddingLeading.toPoints(m_em);
        const qreal trailing = set.blockQuote.paddingTrailing.toPoints(m_em);
        const qreal inner = std::max(width - bar - leading - trailing, m_em);
        height = layoutStack(index, x + bar + leading, y, inner, depth);
        break;
    }
    case Kind::List: {
        m_nodes[std::size_t(index)].markerWidth = markerWidth(index);
        height = layoutStack(index, x, y, width, depth);
        break;
    }
    case Kind::ListItem: {
        const Node &list = m_nodes[std::size_t(m_nodes[std::size_t(index)].parent)];
        const qreal offset = list.markerWidth + set.listItem.markerSpacing.toPoints(m_em);
        height = layoutStack(index, x + offset, y, std::max(width - offset, m_em), depth);
        m_nodes[std::size_t(index)].rect = QRectF(x, y, width, height);
        layoutMarker(index);
        return height;
    }
    case Kind::Table:
        return layoutTable(index, x, y, width);
    default:
        return layoutLeaf(index, x, y, width);
    }
    m_nodes[std::size_t(index)].rect = QRectF(x, y, width, height);
    return height;
}

QColor StructuredTextLayout::leafTextColor(int index) const
{
    for (int n = m_nodes[std::size_t(index)].parent; n > 0; n = m_nodes[std::size_t(n)].parent) {
        if (m_nodes[std::size_t(n)].kind == Kind::BlockQuote)
            return m_style.styles.blockQuote.textColor.resolve(m_palette);
    }
    return DocumentColors::color(ColorRole::Text, m_palette);
}

QTextCharFormat StructuredTextLayout::formatFor(
    const AttributedText::Run &run, const QFont &font, int fontKey) const
{
    using Role = AttributedText::InlineRole;
    // Few distinct formats recur thousands of times in a long text: build each once per layout.
    const bool coloured = run.foreground.isValid() || run.background.isValid();
    const quint32 key = (quint32(fontKey) << 10) | (run.isLink() ? 0x200u : 0u)
        | (quint32(int(run.roles)) & 0x1FFu);
    if (!coloured) {
        const auto cached = m_formats.constFind(key);
        if (cached != m_formats.constEnd())
            return *cached;
    }
    const InlineStyle &style = m_style.styles.inlineStyle;
    TextProperties props;
    // Nearer roles first: a link's colour wins over code's, emphasis and strong combine.
    if (run.isLink())
        props = props.over(style.link);
    if (run.roles & Role::Highlight)
        props = props.over(style.highlight);
    if (run.roles & Role::Underline)
        props = props.over(style.underline);
    if (run.roles & Role::Strikethrough)
        props = props.over(style.strikethrough);
    if (run.roles & Role::Strong)
        props = props.over(style.strong);
    if (run.roles & Role::Emphasized)
        props = props.over(style.emphasis);
    if (run.roles & Role::Code)
        props = props.over(style.code);
    if (run.roles & Role::Superscript)
        props = props.over(style.superscript);
    if (run.roles & Role::Subscript)
        props = props.over(style.subscript);
    if (run.roles & Role::Small)
        props = props.over(style.small);

    // Only the properties the roles change: a lean format keeps merging and font matching cheap
    // for the many runs of a long text; the rest resolves against the block's font.
    QTextCharFormat format;
    const QFont applied = m_fonts->applied(font, props);
    if (props.family == TextProperties::Family::Monospaced) {
        format.setFontFamily(applied.family());
        format.setFontStyleHint(QFont::Monospace);
        format.setFontFixedPitch(true);
    }
    if (props.fontScale && applied.pointSizeF() > 0)
        format.setFontPointSize(applied.pointSizeF());
    if (props.weight)
        format.setFontWeight(*props.weight);
    if (props.italic)
        format.setFontItalic(*props.italic);
    if (props.underline)
        format.setFontUnderline(*props.underline);
    if (props.strikeOut)
        format.setFontStrikeOut(*props.strikeOut);
    if (props.baseline == TextProperties::Baseline::Superscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (props.baseline == TextProperties::Baseline::Subscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (props.foreground) {
        const QColor color = props.foreground->resolve(m_palette);
        if (color.isValid())
            format.setForeground(color);
    }
    if (props.background) {
        const QColor color = props.background->resolve(m_palette);
        if (color.isValid())
            format.setBackground(color);
    }
    if (!coloured) {
        m_formats.insert(key, format);
        return format;
    }
    if (run.foreground.isValid())
        format.setForeground(run.foreground);
    if (run.background.isValid())
        format.setBackground(run.background);
    return format;
}

QVector<QTextLayout::FormatRange> StructuredTextLayout::codeColouring(const Block &block) const
{
    QVector<QTextLayout::FormatRange> formats;
    const CodeHighlighter highlighter(block.language);
    if (!highlighter.isValid())
        return formats;
    const Appearance appearance = DocumentColors::colorScheme(m_palette) == ColorScheme::Dark
        ? Appearance::Dark
        : Appearance::Light;
    const QVector<CodeSpan> spans
        = highlighter.highlight(QStringView(m_text.text()).mid(block.start, block.length));
    formats.reserve(spans.size());
    for (const CodeSpan &span : spans) {
        const TokenStyle style = tokenStyle(span.kind, appearance);
        QTextCharFormat format;
        format.setForeground(style.color);
        if (style.weight != QFont::Normal)
            format.setFontWeight(style.weight);
        formats.append({ span.start, span.length, format });
    }
    return formats;
}

// The block's text and its formats, built once: the formats that change glyphs (fonts, inline
// objects) go to the layout in one list, so the text is shaped once whatever the number of its
// runs; colours and lines (links, struck text, search hits) are painted over it (overlays).
void StructuredTextLayout::prepareLeafText(Leaf &leaf, int blockIndex, const QFont &font,
    int fontKey, const QTextOption &option, qreal lineSpacing,
    const QVector<QTextLayout::FormatRange> &underlay) const
{
    leaf.deferred = false;
    leaf.overlays.clear();
    const Block &block = m_text.blocks()[blockIndex];
    QString text = m_text.text().mid(block.start, block.length);
    // Hard breaks are "\n" in the text; QTextLayout breaks lines only at LINE SEPARATOR, which
    // has the same length, so positions stay those of the text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    leaf.fontSize = m_fonts->sizeOf(font);
    leaf.lineSpacing = lineSpacing;
    leaf.document.reset();
    leaf.ownLayout.reset();
    leaf.shaped = false;
    leaf.oneLineGuess = false;
    leaf.brokenSpaces.clear();

    // Later ranges win where they overlap: colours set on the text (search hits) over the code
    // colouring beneath them.
    QVector<QTextLayout::FormatRange> formats = underlay;
    bool hasImages = false;
    const QVector<AttributedText::Run> runs = m_text.isPlain(block.start, block.length)
        ? QVector<AttributedText::Run>()
        : m_text.runs(block.start, block.length);
    for (const AttributedText::Run &run : runs) {
        const int start = run.start - block.start;
        if (run.isImage()) {
            // Links over a picture show no line under it.
            hasImages = true;
            QTextCharFormat format;
            format.setObjectType(ImageObjectHandler::ObjectType);
            format.setProperty(ImageObjectHandler::IndexProperty, run.image);
            // A stand-in (alt text) sits on the line like text, at the text's size; a picture
            // stands on the baseline.
            format.setFont(font);
            if (!m_images || m_images->state(run.image) != ImageStore::State::Loaded)
                format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            formats.append({ start, 1, format });
            continue;
        }
        if (!run.roles && !run.isLink() && !run.background.isValid() && !run.foreground.isValid())
            continue;
        QTextLayout::FormatRange range { start, run.length, formatFor(run, font, fontKey) };
        if (!changesShaping(range.format)) {
            leaf.overlays.append(range);
            continue;
        }
        appendShapingRange(formats, range, text, font);
    }

    if (!hasImages) {
        leaf.ownLayout = std::make_unique<QTextLayout>(text, font);
        leaf.ownLayout->setTextOption(option);
        leaf.ownLayout->setFormats(formats);
        leaf.layout = leaf.ownLayout.get();
        return;
    }
    // Images: a one-block QTextDocument, whose inline objects make room for them. The text goes
    // in with one insertion and the formats onto its block's layout, as for text alone. Characters
    // that would start a new block are kept as line breaks (or replaced): one block it stays.
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QLatin1Char('\r'))
            c = QChar::LineSeparator;
        else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = QChar::ReplacementCharacter;
    }
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    document->setDefaultTextOption(option);
    document->documentLayout()->registerHandler(
        ImageObjectHandler::ObjectType, m_imageHandler.get());
    QTextCursor cursor(document.get());
    QTextBlockFormat blockFormat;
    blockFormat.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    blockFormat.setAlignment(option.alignment());
    cursor.setBlockFormat(blockFormat);
    cursor.insertText(text);
    leaf.document = std::move(document);
    leaf.layout = leaf.document->firstBlock().layout();
    leaf.layout->setFormats(formats);
}

// A range that changes glyphs, cut where it is italic and the italic face lacks a character that
// the upright one has (Arabic, say, in a family whose oblique face is Latin only): those parts
// are drawn upright instead of as empty boxes.
void StructuredTextLayout::appendShapingRange(QVector<QTextLayout::FormatRange> &formats,
    const QTextLayout::FormatRange &range, const QString &text, const QFont &font) const
{
    if (!range.format.hasProperty(QTextFormat::FontItalic) || !range.format.fontItalic()) {
        formats.append(range);
        return;
    }
    const QStringView part = QStringView(text).mid(range.start, range.length);
    bool plain = true;
    for (QChar c : part) {
        if (c.unicode() >= 0x0590) {
            plain = false;
            break;
        }
    }
    if (plain) {
        formats.append(range);
        return;
    }
    QFont italic = range.format.font().resolve(font);
    italic.setItalic(true);
    const QFontMetricsF italicMetrics(italic);
    QFont upright = italic;
    upright.setItalic(false);
    const QFontMetricsF uprightMetrics(upright);
    QTextCharFormat uprightFormat = range.format;
    uprightFormat.setFontItalic(false);
    QHash<uint, bool> &coverage = m_italicCoverage[italic.key()];
    int from = 0;
    bool fromUpright = false;
    const auto flush = [&](int to) {
        if (to > from)
            formats.append(
                { range.start + from, to - from, fromUpright ? uprightFormat : range.format });
        from = to;
    };
    for (int i = 0; i < part.size();) {
        const char32_t cp = QChar::isHighSurrogate(part[i].unicode()) && i + 1 < part.size()
            ? QChar::surrogateToUcs4(part[i], part[i + 1])
            : part[i].unicode();
        const int width = cp > 0xFFFF ? 2 : 1;
        if (cp >= 0x0590) {
            auto known = coverage.constFind(uint(cp));
            if (known == coverage.cend())
                known = coverage.insert(uint(cp),
                    italicMetrics.inFontUcs4(uint(cp)) || !uprightMetrics.inFontUcs4(uint(cp)));
            const bool upright = !*known;
            if (upright != fromUpright) {
                flush(i);
                fromUpright = upright;
            }
        } else if (fromUpright && !QChar::isSpace(cp) && QChar::script(cp) != QChar::Script_Common
            && QChar::script(cp) != QChar::Script_Inherited) {
            flush(i);
            fromUpright = false;
        }
        i += width;
    }
    flush(part.size());
}

qreal StructuredTextLayout::layoutLeafLines(
    Leaf &leaf, const QTextOption &option, qreal width) const
{
    if (!leaf.document) {
        QTextLayout &layout = *leaf.ownLayout;
        layout.setTextOption(option);
        const bool reuse = leaf.shaped;
        // The glyphs stay after this pass when the layout keeps them.
        leaf.shaped = layout.cacheEnabled();
        return reuse ? relayoutLines(layout, width, leaf.lineSpacing)
                     : layoutLines(layout, width, leaf.lineSpacing);
    }
    QTextDocument &document = *leaf.document;
    // Qt makes a line as tall as an inline image that it tried at the line's end and moved on
    // to the next line. Where such an image follows a space, a line break in the space's place
    // (one character for one, so positions stay) ends the line before the image is tried. The
    // breaks depend on the width: the spaces come back before each layout.
    const auto replace = [&document](int position, QChar c) {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.insertText(QString(c));
    };
    for (int position : qAsConst(leaf.brokenSpaces))
        replace(position, QLatin1Char(' '));
    leaf.brokenSpaces.clear();
    document.setDefaultTextOption(option);
    document.setTextWidth(
        option.wrapMode() == QTextOption::NoWrap ? -1 : std::max<qreal>(width, 1));
    for (int round = 0; round < 4; ++round) {
        document.documentLayout()->documentSize(); // lays the block out now
        leaf.layout = document.firstBlock().layout();
        const QString text = document.firstBlock().text();
        QVector<int> spaces;
        for (int i = 1; i < leaf.layout->lineCount(); ++i) {
            const int start = leaf.layout->lineAt(i).textStart();
            const QTextLine above = leaf.layout->lineAt(i - 1);
            if (start > 0 && start < text.size()
                && text.at(start) == QChar::ObjectReplacementCharacter
                && text.at(start - 1) == QLatin1Char(' ')
                && !QStringView(text)
                        .mid(above.textStart(), above.textLength())
                        .contains(QChar::ObjectReplacementCharacter))
                spaces.append(start - 1);
        }
        if (spaces.isEmpty())
            break;
        for (int position : qAsConst(spaces))
            replace(position, QChar::LineSeparator);
        leaf.brokenSpaces += spaces;
    }
    leaf.layout = document.firstBlock().layout();
    const int count = leaf.layout->lineCount();
    if (count == 0)
        return 0;
    const QTextLine last = leaf.layout->lineAt(count - 1);
    return last.y() + last.height();
}

bool StructuredTextLayout::staysOnOneLine(int block, qreal width, qreal em) const
{
    if (block < 0 || block >= m_oneLine.size())
        return false;
    const OneLineBlock &known = m_oneLine[block];
    if (known.height <= 0)
        return false;
    // Lines break where the text with its last glyph's overhang no longer fits: a text that fit
    // on a line fits on any line as wide, and one with an em to spare over its own width fits
    // whatever the overhang of its last glyph.
    return width >= known.fitsFrom
        || (known.naturalWidth >= 0 && width >= known.naturalWidth + std::max(em, m_em));
}

void StructuredTextLayout::noteLines(const Leaf &leaf, int block, qreal width, bool wraps)
{
    if (block < 0 || block >= m_oneLine.size() || leaf.document || !leaf.layout)
        return;
    OneLineBlock &known = m_oneLine[block];
    if (leaf.layout->lineCount() != 1)
        return;
    const QTextLine line = leaf.layout->lineAt(0);
    known.height = float(line.height());
    known.naturalWidth = roundedUp(line.naturalTextWidth());
    if (wraps)
        known.fitsFrom = std::min(known.fitsFrom, roundedUp(width));
}

qreal StructuredTextLayout::layOutOnOneLine(
    Leaf &leaf, int block, int fontKey, const QTextOption &option, qreal lineSpacing, qreal width)
{
    const qreal height = m_oneLine[block].height;
    takeMeasure(leaf, fontKey, option, lineSpacing, width, height / 2, height);
    leaf.oneLineGuess = true;
    return height;
}

void StructuredTextLayout::takeMeasure(Leaf &leaf, int fontKey, const QTextOption &option,
    qreal lineSpacing, qreal width, qreal firstLineCentre, qreal firstLineHeight)
{
    // What release() keeps of a layout, without shaping: the block is shaped when it is painted.
    leaf.ownLayout.reset();
    leaf.document.reset();
    leaf.layout = nullptr;
    leaf.shaped = false;
    leaf.overlays.clear();
    leaf.brokenSpaces.clear();
    leaf.fontSize = m_fonts->sizeOf(m_keyFonts[std::size_t(fontKey)]);
    leaf.lineSpacing = lineSpacing;
    leaf.fontKey = fontKey;
    leaf.option = option;
    leaf.lineWidth = width;
    leaf.estimated = false;
    leaf.deferred = true;
    leaf.oneLineGuess = false;
    leaf.firstLineHeight = firstLineHeight;
    leaf.firstLineCentre = firstLineCentre;
}

qreal StructuredTextLayout::layoutTextLeaf(
    Leaf &leaf, int block, int fontKey, const QTextOption &option, qreal lineSpacing, qreal width)
{
    if (staysOnOneLine(block, width, m_fonts->sizeOf(m_keyFonts[std::size_t(fontKey)])))
        return layOutOnOneLine(leaf, block, fontKey, option, lineSpacing, width);
    if (std::size_t(block) < m_premeasured.size()
        && m_premeasured[std::size_t(block)].width == width) {
        const Premeasure &measured = m_premeasured[std::size_t(block)];
        takeMeasure(leaf, fontKey, option, lineSpacing, width, measured.firstLineCentre,
            measured.firstLineHeight);
        if (measured.oneLine) {
            OneLineBlock &known = m_oneLine[block];
            known.height = float(measured.firstLineHeight);
            known.naturalWidth = roundedUp(measured.naturalWidth);
            known.fitsFrom = std::min(known.fitsFrom, roundedUp(width));
        }
        return measured.height;
    }
    prepareLeafText(leaf, block, m_keyFonts[std::size_t(fontKey)], fontKey, option, lineSpacing);
    const qreal height = layoutLeafLines(leaf, option, width);
    noteLines(leaf, block, width, true);
    release(leaf, fontKey, option, width);
    return height;
}

qreal StructuredTextLayout::layoutLeaf(int index, qreal x, qreal y, qreal width)
{
    Node &node = m_nodes[std::size_t(index)];
    Leaf &leaf = m_leaves[std::size_t(node.block)];
    const Block &block = m_text.blocks()[node.block];
    const StyleSet &set = m_style.styles;
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal height = 0;

    switch (node.kind) {
    case Kind::Paragraph: {
        option.setAlignment(leafAlignment(block, AttributedText::Alignment::None));
        height = layoutTextLeaf(
            leaf, node.block, 0, option, set.paragraph.lineSpacing.toPoints(m_em), width);
        leaf.origin = QPointF(x, y);
        break;
    }
    case Kind::Heading: {
        option.setAlignment(leafAlignment(block, AttributedText::Alignment::None));
        const int fontKey = std::clamp(block.headingLevel, 1, 6);
        const qreal em = m_fonts->sizeOf(m_keyFonts[std::size_t(fontKey)]);
        height = layoutTextLeaf(
            leaf, node.block, fontKey, option, set.heading.lineSpacing.toPoints(em), width);
        if (set.heading.hasRule(block.headingLevel))
            height += set.heading.ruleGap.toPoints(em) + set.heading.ruleThickness;
        leaf.origin = QPointF(x, y);
        break;
    }
    case Kind::CodeBlock: {
        if (m_metrics.codeSpace < 0) {
            const QFontMetricsF metrics(m_keyFonts[7]);
            m_metrics.codeSpace = metrics.horizontalAdvance(QLatin1Char(' '));
            m_metrics.codeLineHeight = std::ceil(metrics.ascent() + metrics.descent());
        }
        const CodeBlockStyle &code = set.codeBlock;
        const bool wrap = m_style.overflowMode == OverflowMode::Wrap;
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        const QFont &font = m_keyFonts[7];
        option.setTabStopDistance(4 * m_metrics.codeSpace);
        const qreal spacing = code.lineSpacing.toPoints(m_fonts->sizeOf(font));
        const qreal inner = std::max<qreal>(width - 2 * code.padding, 1);
        leaf.origin = QPointF(x + code.padding, y + code.padding);
        leaf.scrollBox = -1;
        qreal textHeight = 0;
        qreal content = 0;
        if (wrap || leaf.measureForReal) {
            prepareLeafText(leaf, node.block, font, 7, option, spacing, codeColouring(block));
            textHeight = layoutLeafLines(leaf, option, inner);
            content = wrap ? width : naturalWidth(*leaf.layout) + 2 * code.padding;
            release(leaf, 7, option, inner);
        } else {
            // Lines never wrap: the height is the line count times the font's line height (as
            // QTextLine rounds it), the width the longest line in columns of the monospaced face.
            leaf.ownLayout.reset();
            leaf.document.reset();
            leaf.layout = nullptr;
            leaf.overlays.clear();
            leaf.deferred = true;
            leaf.estimated = true;
            leaf.fontKey = 7;
            leaf.option = option;
            leaf.lineSpacing = spacing;
            leaf.lineWidth = inner;
            leaf.fontSize = m_fonts->sizeOf(font);
            const QStringView text = QStringView(m_text.text()).mid(block.start, block.length);
            int lines = 1;
            int columns = 0;
            int longest = 0;
            for (QChar c : text) {
                if (c == QLatin1Char('\n')) {
                    ++lines;
                    columns = 0;
                    continue;
                }
                columns = c == QLatin1Char('\t') ? (columns / 4 + 1) * 4 : columns + 1;
                longest = std::max(longest, columns);
            }
            const qreal lineHeight = m_metrics.codeLineHeight;
            textHeight = lines * lineHeight + (lines - 1) * spacing;
            leaf.estimatedHeight = textHeight;
            leaf.firstLineCentre = lineHeight / 2;
            leaf.firstLineHeight = lineHeight;
            content = longest * m_metrics.codeSpace + 2 * code.padding;
        }
        height = textHeight + 2 * code.padding;
        if (!wrap && content > width) {
            node.scrollBox = scrollBoxFor(index, QRectF(x, y, width, height), content);
            leaf.scrollBox = node.scrollBox;
        }
        break;
    }
    case Kind::MathBlock:
        return layoutMath(index, x, y, width);
    case Kind::ThematicBreak:
        leaf.layout = nullptr;
        leaf.ownLayout.reset();
        leaf.document.reset();
        leaf.fontSize = m_em;
        leaf.origin = QPointF(x, y);
        height = set.thematicBreak.thickness.toPoints(m_em);
        break;
    case Kind::TableCell:
    case Kind::BlockQuote:
    case Kind::List:
    case Kind::ListItem:
    case Kind::Table:
        break;
    }
    node.rect = QRectF(x, y, width, height);
    return height;
}

MathNumbering StructuredTextLayout::mathNumberingOf(int block) const
{
    // The math blocks of the text number on from one another, in order.
    if (m_mathFirst.empty()) {
        const auto &blocks = m_text.blocks();
        m_mathFirst.assign(std::size_t(blocks.size()), 0);
        MathNumbering running = m_mathNumbering;
        for (int i = 0; i < blocks.size(); ++i) {
            if (!MathBlocks::isMathBlock(blocks[i]))
                continue;
            m_mathFirst[std::size_t(i)] = running.first;
            running = running.after(MathBlocks::source(m_text, blocks[i]));
        }
    }
    MathNumbering numbering = m_mathNumbering;
    if (block >= 0 && std::size_t(block) < m_mathFirst.size())
        numbering.first = m_mathFirst[std::size_t(block)];
    return numbering;
}

qreal StructuredTextLayout::layoutMath(int index, qreal x, qreal y, qreal width)
{
    Node &node = m_nodes[std::size_t(index)];
    Leaf &leaf = m_leaves[std::size_t(node.block)];
    const Block &block = m_text.blocks()[node.block];
    // Sized from the body font after the font scale, so a formula follows the zoom like text,
    // with its letters as tall as the text's.
    const qreal pixelSize = MathBlocks::pixelSize(m_keyFonts[0], m_em);
    const MathFormula formula = MathBlocks::formula(MathBlocks::source(m_text, block), pixelSize,
        leafTextColor(index), mathNumberingOf(node.block));
    if (!formula.isValid()) {
        // Without a math font the block shows its source, as the code block it is written as.
        qCDebug(lcKitView, "math block shown as code: %s", qUtf8Printable(formula.errorString()));
        node.kind = Kind::CodeBlock;
        return layoutLeaf(index, x, y, width);
    }
    leaf.ownLayout.reset();
    leaf.document.reset();
    leaf.layout = nullptr;
    leaf.overlays.clear();
    leaf.deferred = false;
    leaf.estimated = false;
    leaf.fontSize = pixelSize;
    leaf.formula = formula;
    leaf.scrollBox = -1;
    leaf.mathTagShift = 0;
    const bool scroll = m_style.overflowMode == OverflowMode::Scroll;
    const qreal natural = formula.width() + formula.tagWidth();
    leaf.mathScale = !scroll && natural > width ? width / natural : 1;
    const qreal formulaWidth = formula.width() * leaf.mathScale;
    const qreal tagWidth = formula.tagWidth() * leaf.mathScale;
    const qreal formulaHeight = formula.height() * leaf.mathScale;
    leaf.firstLineHeight = formulaHeight;
    leaf.firstLineCentre = formulaHeight / 2;
    if (formulaWidth + tagWidth <= width + 1e-6) {
        // Centred on whole points, so that the glyphs sit where they were shaped to; equation
        // numbers at the column's right edge, the formula moving left only to make room for them.
        qreal left = std::floor(x + (width - formulaWidth) / 2);
        if (tagWidth > 0) {
            left = std::max(x, std::min(left, std::floor(x + width - tagWidth - formulaWidth)));
            leaf.mathTagShift = (x + width - (left + formulaWidth + tagWidth)) / leaf.mathScale;
        }
        leaf.origin = QPointF(left, y);
        node.rect = QRectF(
            leaf.origin, QSizeF(tagWidth > 0 ? x + width - left : formulaWidth, formulaHeight));
        return formulaHeight;
    }
    // Wider than the column: the column's width, scrolling sideways, with room below the formula
    // for the thin scroll bar so that it never covers ink. Numbers follow the formula.
    const qreal height = formulaHeight + ScrollBarThickness + 2 * ScrollBarInset;
    leaf.origin = QPointF(x, y);
    node.rect = QRectF(x, y, width, height);
    node.scrollBox = scrollBoxFor(index, node.rect, formulaWidth + tagWidth);
    leaf.scrollBox = node.scrollBox;
    return height;
}

int StructuredTextLayout::scrollBoxFor(int node, const QRectF &viewport, qreal contentWidth) const
{
    // A box keeps its slot (and its offset) across relayouts: find it by its node.
    auto it = std::find_if(m_scrollBoxes.begin(), m_scrollBoxes.end(),
        [node](const ScrollBox &b) { return b.node == node; });
    if (it == m_scrollBoxes.end())
        it = m_scrollBoxes.insert(m_scrollBoxes.end(), ScrollBox { node, {}, 0, 0 });
    it->viewport = viewport;
    it->contentWidth = contentWidth;
    it->offset
        = std::clamp<qreal>(it->offset, 0, std::max<qreal>(0, contentWidth - viewport.width()));
    return int(it - m_scrollBoxes.begin());
}

void StructuredTextLayout::release(
    Leaf &leaf, int fontKey, const QTextOption &option, qreal lineWidth) const
{
    leaf.fontKey = fontKey;
    leaf.option = option;
    leaf.lineWidth = lineWidth;
    leaf.estimated = false;
    if (leaf.layout && leaf.layout->lineCount() > 0) {
        const QTextLine line = leaf.layout->lineAt(0);
        leaf.firstLineCentre = leaf.layout->position().y() + line.y() + line.height() / 2;
        leaf.firstLineHeight = line.height();
    } else {
        leaf.firstLineHeight = QFontMetricsF(m_keyFonts[std::size_t(fontKey)]).height();
        leaf.firstLineCentre = leaf.firstLineHeight / 2;
    }
    dropLayout(leaf);
}

void StructuredTextLayout::dropLayout(Leaf &leaf) const
{
    // Blocks with images keep their document: their pictures' sizes live in it.
    if (leaf.document || !leaf.ownLayout)
        return;
    leaf.ownLayout.reset();
    leaf.layout = nullptr;
    leaf.overlays.clear();
    leaf.deferred = true;
}

void StructuredTextLayout::realize(int leafIndex) const
{
    if (leafIndex < 0 || leafIndex >= int(m_leaves.size()))
        return;
    Leaf &leaf = m_leaves[std::size_t(leafIndex)];
    if (!leaf.deferred)
        return;
    const int nodeIndex = leaf.node;
    Node &node = m_nodes[std::size_t(nodeIndex)];
    const Block &block = m_text.blocks()[node.block];
    const bool code = node.kind == Kind::CodeBlock;
    const QTextOption option = leaf.option;
    const qreal lineWidth = leaf.lineWidth;
    const bool guessed = leaf.oneLineGuess;
    const QFont &font = m_keyFonts[std::size_t(leaf.fontKey)];
    prepareLeafText(leaf, node.block, font, leaf.fontKey, option, leaf.lineSpacing,
        code ? codeColouring(block) : QVector<QTextLayout::FormatRange>());
    const qreal height = layoutLeafLines(leaf, option, lineWidth);
    if (guessed && node.block < m_oneLine.size()
        && (leaf.layout->lineCount() != 1 || height != qreal(m_oneLine[node.block].height))) {
        // It was laid out as one line without being shaped, and is not one: the next layout
        // measures it for real.
        m_oneLine[node.block] = OneLineBlock();
        m_valid = false;
    }
    if (code && leaf.estimated) {
        const qreal padding = m_style.styles.codeBlock.padding;
        const qreal content = naturalWidth(*leaf.layout) + 2 * padding;
        if (node.scrollBox >= 0) {
            m_scrollBoxes[std::size_t(node.scrollBox)].contentWidth
                = std::max(content, node.rect.width());
        } else if (content > node.rect.width()) {
            node.scrollBox = scrollBoxFor(nodeIndex, node.rect, content);
            leaf.scrollBox = node.scrollBox;
        }
        if (!qFuzzyCompare(height + 1, leaf.estimatedHeight + 1)) {
            // A fallback font (an emoji, a CJK character) made a line taller than the code
            // font's: the next layout measures this block for real.
            leaf.measureForReal = true;
            m_valid = false;
        }
    }
    // A bounded number of blocks keep their layouts; the longest held goes first.
    m_realized.push_back(leafIndex);
    while (m_realized.size() > MaximumRealized) {
        const int oldest = m_realized.front();
        m_realized.pop_front();
        if (oldest != leafIndex)
            dropLayout(m_leaves[std::size_t(oldest)]);
    }
}

// The container a list or list item node stands for (a list by its first item).
const AttributedText::Container *StructuredTextLayout::containerOf(int index) const
{
    const Node &node = m_nodes[std::size_t(index)];
    const Block &block = m_text.blocks()[node.block];
    for (const Container &c : block.containers) {
        if (node.kind == Kind::ListItem ? c.id == node.key : c.listId == node.key)
            return &c;
    }
    return nullptr;
}

qreal StructuredTextLayout::markerWidth(int list) const
{
    const StyleSet &set = m_style.styles;
    const Node &node = m_nodes[std::size_t(list)];
    qreal width = 0;
    const qreal digit = m_metrics.digit;
    for (int item : node.children) {
        const Container *c = containerOf(item);
        if (!c)
            continue;
        if (c->isSummary()) {
            width = std::max(width, DisclosureScale * m_em);
        } else if (c->task != Container::TaskState::NoTask) {
            width = std::max(width, 0.9 * m_em);
        } else if (c->listType == Container::ListType::Ordered) {
            const qreal w = set.orderedListMarker.monospacedDigits
                ? decimalLength(c->number) * digit
                : QFontMetricsF(m_keyFonts[0]).horizontalAdvance(QString::number(c->number));
            width = std::max(width, w + m_metrics.fullStop);
        } else {
            width = std::max(width, set.unorderedListMarker.sizeScale * m_em);
        }
    }
    const Container *first = containerOf(list);
    if (first && first->isSummary())
        return std::ceil(width); // a disclosure marker needs no more room than its own
    const bool ordered = first && first->listType == Container::ListType::Ordered;
    const qreal minimum = ordered ? set.orderedListMarker.minimumWidth.toPoints(m_em)
                                  : set.unorderedListMarker.minimumWidth.toPoints(m_em);
    return std::ceil(std::max(width, minimum));
}

void StructuredTextLayout::layoutMarker(int item)
{
    Node &node = m_nodes[std::size_t(item)];
    const Node &list = m_nodes[std::size_t(node.parent)];
    const Container *c = containerOf(item);
    // Find the item's first leaf (the block that starts it) and centre on its first line.
    int first = item;
    while (!m_nodes[std::size_t(first)].children.empty())
        first = m_nodes[std::size_t(first)].children.front();
    const Node &leafNode = m_nodes[std::size_t(first)];
    const Leaf &leaf = m_leaves[std::size_t(leafNode.block)];
    qreal centre = leafNode.rect.top() + std::min(leafNode.rect.height(), m_em) / 2;
    qreal lineHeight = m_metrics.bodyHeight;
    if (leafNode.kind != Kind::ThematicBreak && leaf.firstLineHeight > 0) {
        centre = leaf.origin.y() + leaf.firstLineCentre;
        lineHeight = leaf.firstLineHeight;
    }
    node.markerBox
        = QRectF(node.rect.left(), centre - lineHeight / 2, list.markerWidth, lineHeight);
    const StyleSet &set = m_style.styles;
    if (c && c->isSummary()) {
        const qreal side = DisclosureScale * m_em;
        node.marker = BlockGeometry::Marker::Disclosure;
        node.markerShape = QRectF(node.markerBox.right() - side, centre - side / 2, side, side);
        node.markerText.clear();
    } else if (c && c->task != Container::TaskState::NoTask) {
        const qreal side = 0.9 * m_em;
        node.marker = c->task == Container::TaskState::Checked
            ? BlockGeometry::Marker::CheckedCheckbox
            : BlockGeometry::Marker::Checkbox;
        node.markerShape = QRectF(node.markerBox.right() - side, centre - side / 2, side, side);
        node.markerText.clear();
    } else if (c && c->listType == Container::ListType::Ordered) {
        node.marker = BlockGeometry::Marker::Number;
        node.markerText = QString::number(c->number) + QLatin1Char('.');
        const qreal w = (node.markerText.size() - 1) * m_metrics.digit + m_metrics.fullStop;
        node.markerShape = QRectF(node.markerBox.right() - w, node.markerBox.top(), w, lineHeight);
    } else {
        const int depth = c ? c->depth : 1;
        switch (set.unorderedListMarker.shape(depth)) {
        case UnorderedListMarker::Shape::FilledCircle:
            node.marker = BlockGeometry::Marker::FilledCircle;
            break;
        case UnorderedListMarker::Shape::Circle:
            node.marker = BlockGeometry::Marker::Circle;
            break;
        case UnorderedListMarker::Shape::FilledSquare:
            node.marker = BlockGeometry::Marker::FilledSquare;
            break;
        }
        const qreal side = set.unorderedListMarker.sizeScale * m_em;
        node.markerShape = QRectF(node.markerBox.right() - side, centre - side / 2, side, side);
        node.markerText.clear();
    }
}

qreal StructuredTextLayout::layoutTable(int index, qreal x, qreal y, qreal width)
{
    const StyleSet &set = m_style.styles;
    const TableCellStyle &cellStyle = set.tableCell;
    const TableStyle &tableStyle = set.table;
    Node &table = m_nodes[std::size_t(index)];
    const std::vector<int> &cells = table.children;
    int columns = 0;
    int rows = 0;
    for (int cell : cells) {
        const Block &block = m_text.blocks()[m_nodes[std::size_t(cell)].block];
        columns = std::max(columns, block.column + 1);
        rows = std::max(rows, block.row + 1);
    }
    if (cells.empty() || columns == 0) {
        table.rect = QRectF(x, y, width, 0);
        return 0;
    }
    const QVector<AttributedText::Alignment> alignments
        = table.key >= 0 && table.key < m_text.tables().size()
        ? m_text.tables()[table.key].alignments
        : QVector<AttributedText::Alignment>();

    const qreal padX = cellStyle.paddingHorizontal;
    const qreal padY = cellStyle.paddingVertical;
    const qreal grid = tableStyle.gridLineWidth;
    const qreal outer = tableStyle.padding;
    const qreal lineSpacing = cellStyle.lineSpacing.toPoints(m_em);
    std::vector<qreal> natural(std::size_t(columns), 2 * padX);
    std::vector<qreal> minimum(std::size_t(columns), 2 * padX);

    std::vector<QTextOption> cellOptions(cells.size());
    // A cell is shaped once, for up to three passes (natural width, widest word, final): the
    // glyphs stay until its final pass is done. A cell that an earlier layout learnt about is
    // shaped only when a pass needs more than that.
    const auto shape = [&](std::size_t i) -> Leaf & {
        const Node &node = m_nodes[std::size_t(cells[i])];
        Leaf &leaf = m_leaves[std::size_t(node.block)];
        if (!leaf.layout) {
            const int fontKey = m_text.blocks()[node.block].isHeaderCell() ? 8 : 0;
            prepareLeafText(leaf, node.block, m_keyFonts[std::size_t(fontKey)], fontKey,
                cellOptions[i], lineSpacing);
            if (leaf.ownLayout)
                leaf.ownLayout->setCacheEnabled(true);
        }
        return leaf;
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Node &node = m_nodes[std::size_t(cells[i])];
        const Block &block = m_text.blocks()[node.block];
        Leaf &leaf = m_leaves[std::size_t(node.block)];
        QTextOption option;
        option.setTextDirection(Qt::LayoutDirectionAuto);
        option.setAlignment(leafAlignment(block,
            block.column < alignments.size() ? alignments[block.column]
                                             : AttributedText::Alignment::None));
        option.setWrapMode(QTextOption::NoWrap);
        cellOptions[i] = option;
        // Whatever the cell held from an earlier layout goes: it is shaped anew when needed.
        leaf.ownLayout.reset();
        leaf.document.reset();
        leaf.layout = nullptr;
        leaf.shaped = false;
        const std::size_t c = std::size_t(std::max(0, block.column));
        const OneLineBlock &known = m_oneLine[node.block];
        if (known.height > 0 && known.naturalWidth >= 0) {
            natural[c] = std::max(natural[c], std::ceil(qreal(known.naturalWidth)) + 2 * padX);
        } else {
            layoutLeafLines(shape(i), option, 0);
            natural[c] = std::max(natural[c], naturalWidth(*leaf.layout) + 2 * padX);
            noteLines(leaf, node.block, 0, false);
        }
        cellOptions[i].setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    const qreal fixed = (columns - 1) * grid + 2 * outer;
    qreal naturalTotal = fixed;
    for (qreal w : natural)
        naturalTotal += w;
    if (naturalTotal > std::max<qreal>(
            (m_style.overflowMode == OverflowMode::Scroll ? tableStyle.relativeWidth : 1) * width,
            fixed + columns * 2 * padX)) {
        // Too wide: each column needs at least its widest word (each word on a line of its own).
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const Node &node = m_nodes[std::size_t(cells[i])];
            const std::size_t c = std::size_t(std::max(0, m_text.blocks()[node.block].column));
            OneLineBlock &known = m_oneLine[node.block];
            qreal widest = known.minimumWidth;
            if (widest < 0) {
                QTextOption option = cellOptions[i];
                option.setWrapMode(QTextOption::WordWrap);
                Leaf &leaf = shape(i);
                layoutLeafLines(leaf, option, 0);
                widest = naturalWidth(*leaf.layout);
                // Pictures are sized by the room they get: only text is worth keeping.
                if (!leaf.document)
                    known.minimumWidth = float(widest); // whole points
            }
            minimum[c] = std::max(minimum[c], widest + 2 * padX);
        }
    }
    const qreal relative
        = m_style.overflowMode == OverflowMode::Scroll ? tableStyle.relativeWidth : 1;
    const qreal limit = std::max<qreal>(relative * width, fixed + columns * 2 * padX);
    std::vector<qreal> widths = natural;
    if (naturalTotal > limit) {
        // Water filling, twice: the room goes out in equal shares, each column taking no more
        // than it needs, first up to its longest word, then up to its natural width. Narrow
        // columns so stay whole before wide ones take what is left; when not even the longest
        // words fit, the columns with the longest words break them (anywhere), and no column
        // is starved.
        widths.assign(std::size_t(columns), 0);
        qreal remaining = limit - fixed;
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
                const qreal grant
                    = std::min(remaining / qreal(open.size() - i), target[c] - widths[c]);
                widths[c] += grant;
                remaining -= grant;
            }
        };
        fill(minimum);
        fill(natural);
        for (qreal &w : widths)
            w = std::max(w, 2 * padX + 1);
    }
    qreal tableWidth = fixed;
    for (qreal w : widths)
        tableWidth += w;

    std::vector<qreal> cellHeights(cells.size(), 0);
    std::vector<qreal> rowHeights(std::size_t(rows), 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Node &node = m_nodes[std::size_t(cells[i])];
        const Block &block = m_text.blocks()[node.block];
        Leaf &leaf = m_leaves[std::size_t(node.block)];
        const qreal w = widths[std::size_t(std::max(0, block.column))] - 2 * padX;
        const int fontKey = block.isHeaderCell() ? 8 : 0;
        if (staysOnOneLine(node.block, w, m_em)) {
            cellHeights[i]
                = layOutOnOneLine(leaf, node.block, fontKey, cellOptions[i], lineSpacing, w)
                + 2 * padY;
        } else {
            shape(i);
            if (leaf.ownLayout)
                leaf.ownLayout->setCacheEnabled(false); // the final pass lets the glyphs go
            cellHeights[i] = layoutLeafLines(leaf, cellOptions[i], w) + 2 * padY;
            noteLines(leaf, node.block, w, true);
            release(leaf, fontKey, cellOptions[i], w);
        }
        const std::size_t r = std::size_t(std::max(0, block.row));
        rowHeights[r] = std::max(rowHeights[r], cellHeights[i]);
    }
    std::vector<qreal> columnX(std::size_t(columns), 0);
    std::vector<qreal> rowY(std::size_t(rows), 0);
    qreal cx = x + outer;
    for (int c = 0; c < columns; ++c) {
        columnX[std::size_t(c)] = cx;
        cx += widths[std::size_t(c)] + grid;
    }
    qreal cy = y + outer;
    for (int r = 0; r < rows; ++r) {
        rowY[std::size_t(r)] = cy;
        cy += rowHeights[std::size_t(r)] + grid;
    }
    qreal height = cy - grid + outer - y;

    int scrollBox = -1;
    if (tableWidth > width + 0.5) {
        // Room for the thin scroll bar below the last row, so it never covers text.
        height += ScrollBarThickness + 2 * ScrollBarInset;
        scrollBox = scrollBoxFor(index, QRectF(x, y, width, height), tableWidth);
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Node &node = m_nodes[std::size_t(cells[i])];
        const Block &block = m_text.blocks()[node.block];
        Leaf &leaf = m_leaves[std::size_t(node.block)];
        const std::size_t c = std::size_t(std::max(0, block.column));
        const std::size_t r = std::size_t(std::max(0, block.row));
        node.rect = QRectF(columnX[c], rowY[r], widths[c], rowHeights[r]);
        // Cells sit in the middle of their row, like the cells of an HTML table.
        leaf.origin
            = QPointF(columnX[c] + padX, rowY[r] + padY + (rowHeights[r] - cellHeights[i]) / 2);
        leaf.scrollBox = scrollBox;
        node.scrollBox = scrollBox;
    }
    Node &tableNode = m_nodes[std::size_t(index)];
    tableNode.scrollBox = scrollBox;
    tableNode.rect = QRectF(x, y, std::min(tableWidth, width), height);
    return height;
}

// Painting ------------------------------------------------------------------------------------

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
    case Kind::ListItem: {
        if (!node.markerBox.intersects(clip))
            break;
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
        break;
    }
    case Kind::Table: {
        const TableStyle &style = set.table;
        const QRectF viewport = node.rect;
        painter.save();
        painter.setClipRect(viewport, Qt::IntersectClip);
        painter.translate(-scrollOffsetOf(node.scrollBox), 0);
        const QColor grid = style.gridColor.resolve(m_palette);
        // Inner lines only: between neighbouring columns and between neighbouring rows. Cells
        // come row by row, so the first is at the top left and the last at the bottom right.
        if (node.children.empty())
            break;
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
        const QPainterPath background = roundedRect(node.rect, set.codeBlock.cornerRadius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(background, set.codeBlock.background.resolve(m_palette));
        painter.setRenderHint(QPainter::Antialiasing, false);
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
    const QTextLayout &layout = *leaf.layout;
    const QPointF origin = leaf.origin + layout.position();
    int firstLine = 0;
    int high = layout.lineCount();
    while (firstLine < high) {
        const int middle = (firstLine + high) / 2;
        const QTextLine line = layout.lineAt(middle);
        if (origin.y() + line.y() + line.height() < clip.top())
            firstLine = middle + 1;
        else
            high = middle;
    }
    int endLine = firstLine;
    while (endLine < layout.lineCount() && origin.y() + layout.lineAt(endLine).y() <= clip.bottom())
        ++endLine;
    if (firstLine >= endLine)
        return;
    const int visibleStart = layout.lineAt(firstLine).textStart();
    const QTextLine lastLine = layout.lineAt(endLine - 1);
    const int visibleEnd = lastLine.textStart() + lastLine.textLength();

    // The selection, in block positions, clipped to the lines in sight.
    const int selectedFrom = std::max({ selection.start - block.start, 0, visibleStart });
    const int selectedTo = std::min({ selection.end - block.start, block.length, visibleEnd });
    const bool selected = !selection.isEmpty() && selectedFrom < selectedTo;

    // The horizontal extent of [from, to) on a line, in view coordinates; empty when apart.
    const auto extent = [&](const QTextLine &line, int from, int to) -> QRectF {
        const int lineStart = line.textStart();
        int lineEnd = lineStart + line.textLength();
        from = std::max(from, lineStart);
        to = std::min(to, lineEnd);
        // Spaces where a line wraps are not drawn, so no line runs under them.
        while (to > from && to == lineEnd && m_text.text().at(block.start + to - 1).isSpace())
            lineEnd = --to;
        if (from >= to)
            return {};
        const qreal a = line.cursorToX(from);
        const qreal b = line.cursorToX(to);
        return QRectF(
            origin.x() + std::min(a, b), origin.y() + line.y(), std::abs(b - a), line.height());
    };

    auto first = std::lower_bound(leaf.overlays.begin(), leaf.overlays.end(), visibleStart,
        [](const QTextLayout::FormatRange &r, int p) { return r.start + r.length <= p; });
    auto last = first;
    while (last != leaf.overlays.end() && last->start < visibleEnd)
        ++last;

    // Each overlay in sight cut into its pieces on the lines it spans, its background filled on
    // the way. Overlays and lines are both in text order and overlays do not overlap, so one walk
    // over both does it: the cost grows with their number, not with their product (a paragraph
    // can hold thousands of links).
    struct Piece {
        int line;
        QRectF exact;
        QColor color;
        bool recolour;
        bool underline;
        bool strikeOut;
    };
    std::vector<Piece> pieces;
    const QColor textColor = painter.pen().color();
    int lineIndex = firstLine;
    for (auto it = first; it != last; ++it) {
        const int from = it->start;
        const int to = it->start + it->length;
        while (lineIndex < endLine) {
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
        for (int i = lineIndex; i < endLine; ++i) {
            const QTextLine line = layout.lineAt(i);
            if (line.textStart() >= to)
                break;
            const QRectF r = extent(line, from, to);
            if (r.isEmpty())
                continue;
            if (background.style() != Qt::NoBrush)
                painter.fillRect(r, background);
            // No line under white space alone (the space between a linked picture and the end
            // of its link, say).
            const int pieceFrom = std::max(from, line.textStart());
            const int pieceTo = std::min(to, line.textStart() + line.textLength());
            bool blank = true;
            for (int k = pieceFrom; k < pieceTo && blank; ++k)
                blank = m_text.text().at(block.start + k).isSpace();
            const bool lines = !blank && (underline || strikeOut);
            if (recolour || lines)
                pieces.push_back(Piece { i, r, recolour ? foreground.color() : textColor, recolour,
                    lines && underline, lines && strikeOut });
        }
    }

    // Where glyphs are drawn in an overlay's colour they are drawn in it only (never twice,
    // which would darken their edges); the selection keeps its own colours. Per line, the
    // recoloured spans are a band of the line's own height: the plain text is clipped to the
    // rest, and each colour of the line drawn clipped to its spans.
    struct Band {
        int line;
        int top;
        int bottom;
        QColor color;
        QVector<QPair<int, int>> spans; // merged, left to right, selection taken out
    };
    std::vector<Band> bands;
    QVector<QRect> recolouredRects;
    for (std::size_t p = 0; p < pieces.size();) {
        const int line = pieces[p].line;
        std::size_t end = p;
        while (end < pieces.size() && pieces[end].line == line)
            ++end;
        const QTextLine textLine = layout.lineAt(line);
        const int top = int(std::floor(origin.y() + textLine.y()));
        int bottom = int(std::ceil(origin.y() + textLine.y() + textLine.height()));
        if (line + 1 < layout.lineCount())
            bottom = std::max(top + 1,
                std::min(bottom, int(std::floor(origin.y() + layout.lineAt(line + 1).y()))));
        QPair<int, int> selectedSpan(0, 0);
        if (selected) {
            const QRectF r = extent(textLine, selectedFrom, selectedTo);
            if (!r.isEmpty())
                selectedSpan = { int(std::floor(r.left())), int(std::ceil(r.right())) };
        }
        // Spans of one colour: merged, less the selection.
        const auto spansOf = [&](const QColor &color) {
            QVector<QPair<int, int>> spans;
            for (std::size_t k = p; k < end; ++k) {
                if (!pieces[k].recolour || (color.isValid() && pieces[k].color != color))
                    continue;
                spans.append({ int(std::floor(pieces[k].exact.left())),
                    int(std::ceil(pieces[k].exact.right())) });
            }
            std::sort(spans.begin(), spans.end());
            QVector<QPair<int, int>> merged;
            for (const auto &span : qAsConst(spans)) {
                if (!merged.isEmpty() && span.first <= merged.last().second)
                    merged.last().second = std::max(merged.last().second, span.second);
                else
                    merged.append(span);
            }
            QVector<QPair<int, int>> out;
            for (const auto &span : qAsConst(merged)) {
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
        };
        for (const auto &span : spansOf(QColor()))
            recolouredRects.append(QRect(span.first, top, span.second - span.first, bottom - top));
        QVector<QColor> colours;
        for (std::size_t k = p; k < end; ++k) {
            if (pieces[k].recolour && !colours.contains(pieces[k].color))
                colours.append(pieces[k].color);
        }
        for (const QColor &color : qAsConst(colours)) {
            Band band { line, top, bottom, color, spansOf(color) };
            if (!band.spans.isEmpty())
                bands.push_back(std::move(band));
        }
        p = end;
    }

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
    layout.draw(&painter, leaf.origin, selections, clip);
    painter.restore();

    for (const Band &band : bands) {
        QVector<QRect> rects;
        rects.reserve(band.spans.size());
        for (const auto &span : band.spans)
            rects.append(
                QRect(span.first, band.top, span.second - span.first, band.bottom - band.top));
        QRegion region;
        region.setRects(rects.constData(), rects.size());
        painter.save();
        painter.setClipRegion(region, Qt::IntersectClip);
        painter.setPen(band.color);
        layout.lineAt(band.line).draw(&painter, origin);
        painter.restore();
    }
    if (pieces.empty())
        return;

    const QFontMetricsF metrics(layout.font());
    const qreal thickness = std::max<qreal>(1, metrics.lineWidth());
    for (const Piece &piece : pieces) {
        const QTextLine line = layout.lineAt(piece.line);
        const qreal baseline = origin.y() + line.y() + line.ascent();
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

void StructuredTextLayout::paintScrollBar(QPainter &painter, int box) const
{
    const ScrollBox &b = m_scrollBoxes[std::size_t(box)];
    if (b.contentWidth <= b.viewport.width() + 0.5)
        return;
    QColor color = DocumentColors::color(ColorRole::Text, m_palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    color.setAlphaF(0.12);
    const QRectF track = scrollBarTrack(box);
    painter.setBrush(color);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    color.setAlphaF(0.4);
    painter.setBrush(color);
    const QRectF thumb = scrollBarThumb(box);
    painter.drawRoundedRect(thumb, thumb.height() / 2, thumb.height() / 2);
    painter.restore();
}

// Geometry ------------------------------------------------------------------------------------

QVector<BlockGeometry> StructuredTextLayout::geometry() const
{
    QVector<BlockGeometry> out;
    if (!m_valid)
        return out;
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
            if (box.node == int(i))
                g.contentWidth = box.contentWidth;
            g.scrollOffset = box.offset;
        }
        if (isLeafKind(node.kind)) {
            realize(node.block);
            const Leaf &leaf = m_leaves[std::size_t(node.block)];
            g.fontSize = leaf.fontSize;
            g.lineCount = leaf.layout ? leaf.layout->lineCount() : 0;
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
    for (const Leaf &leaf : m_leaves)
        out.append(m_nodes[std::size_t(leaf.node)].rect);
    return out;
}

// Hit testing and cursor movement ---------------------------------------------------------------

QPointF StructuredTextLayout::leafOrigin(int leaf) const
{
    const Leaf &l = m_leaves[std::size_t(leaf)];
    return l.origin - QPointF(scrollOffsetOf(l.scrollBox), 0);
}

int StructuredTextLayout::nearestLeaf(const QPointF &point) const
{
    // Only the leaves laid out so far: a partial layout has not placed the others yet.
    const int count = int(m_maxBottom.size());
    if (count == 0)
        return -1;
    auto it = std::lower_bound(m_maxBottom.begin(), m_maxBottom.end(), point.y());
    int start = int(it - m_maxBottom.begin());
    start = std::max(0, std::min(start, count - 1) - 1);
    int best = -1;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (int i = start; i < count; ++i) {
        const QRectF r = m_nodes[std::size_t(m_leaves[std::size_t(i)].node)].rect;
        if (r.top() > point.y() && best >= 0 && r.top() - point.y() > bestDistance)
            break;
        // Vertical distance counts first: a point beside a block picks that block.
        const qreal dy = point.y() < r.top() ? r.top() - point.y()
            : point.y() > r.bottom()         ? point.y() - r.bottom()
                                             : 0;
        const qreal dx = point.x() < r.left() ? r.left() - point.x()
            : point.x() > r.right()           ? point.x() - r.right()
                                              : 0;
        const qreal distance = dy * 1000 + dx;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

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
    if (leafIndex < 0)
        return 0;
    realize(leafIndex);
    const Leaf &leaf = m_leaves[std::size_t(leafIndex)];
    const Block &block = m_text.blocks()[m_nodes[std::size_t(leaf.node)].block];
    const QRectF r = m_nodes[std::size_t(leaf.node)].rect;
    if (m_nodes[std::size_t(leaf.node)].kind == Kind::MathBlock)
        return point.x() < r.center().x() ? block.start : block.end();
    if (!leaf.layout || leaf.layout->lineCount() == 0)
        return block.start;
    const QPointF local = point - leafOrigin(leafIndex) - leaf.layout->position();
    if (point.y() < r.top() && point.x() < r.left())
        return block.start;
    const int lineIndex = lineAt(*leaf.layout, local.y());
    const QTextLine line = leaf.layout->lineAt(lineIndex);
    int position = line.xToCursor(local.x());
    // A cursor after a line's trailing LINE SEPARATOR would sit on the next line.
    const int lineEnd = line.textStart() + line.textLength();
    if (position >= lineEnd && lineEnd > line.textStart() && isBreakAt(block.start + lineEnd - 1))
        position = lineEnd - 1;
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
    if (!leaf.layout || !node.rect.contains(point))
        return {};
    const QPointF local = point - leafOrigin(leafIndex) - leaf.layout->position();
    for (int i = 0; i < leaf.layout->lineCount(); ++i) {
        const QTextLine line = leaf.layout->lineAt(i);
        if (local.y() < line.y() || local.y() >= line.y() + line.height())
            continue;
        if (local.x() < line.x() || local.x() > line.x() + line.naturalTextWidth())
            return {};
        const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        if (at < line.textStart() || at >= line.textStart() + line.textLength())
            return {};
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
    if (!leaf.layout || leaf.layout->lineCount() == 0) {
        const qreal x = node.kind == Kind::MathBlock && position >= block.end() && block.length > 0
            ? node.rect.right()
            : node.rect.left();
        return QRectF(x, node.rect.top(), 1, std::max<qreal>(node.rect.height(), 1));
    }
    const int local = std::clamp(position - block.start, 0, block.length);
    const QTextLine line = leaf.layout->lineForTextPosition(local);
    const QTextLine use = line.isValid() ? line : leaf.layout->lineAt(leaf.layout->lineCount() - 1);
    const QPointF origin = leafOrigin(leafIndex) + leaf.layout->position();
    return QRectF(origin.x() + use.cursorToX(local), origin.y() + use.y(), 1, use.height());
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
    const Block &block = blocks[leafIndex];
    const int local = std::clamp(position - block.start, 0, block.length);
    QTextLayout *layout = leaf.layout;

    switch (move) {
    case Move::NextCharacter:
    case Move::NextWord: {
        if (local >= block.length)
            return leafIndex + 1 < blocks.size() ? blocks[leafIndex + 1].start : length;
        if (!layout)
            return block.end();
        return block.start
            + layout->nextCursorPosition(local,
                move == Move::NextWord ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
    }
    case Move::PreviousCharacter:
    case Move::PreviousWord: {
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
        if (end > line.textStart() && isBreakAt(block.start + end - 1))
            --end;
        return block.start + end;
    }
    case Move::LineUp:
    case Move::LineDown: {
        const bool up = move == Move::LineUp;
        const qreal x = cursorRect(position).left();
        // The neighbouring line of the same block, else the nearest line of the block before
        // or after, at the same x.
        if (layout && layout->lineCount() > 0) {
            const QTextLine line = layout->lineForTextPosition(local);
            const int next = (line.isValid() ? line.lineNumber() : 0) + (up ? -1 : 1);
            if (next >= 0 && next < layout->lineCount()) {
                const QTextLine target = layout->lineAt(next);
                const QPointF origin = leafOrigin(leafIndex) + layout->position();
                return block.start + target.xToCursor(x - origin.x());
            }
        }
        const int neighbour = leafIndex + (up ? -1 : 1);
        if (neighbour < 0)
            return 0;
        if (neighbour >= int(m_leaves.size()))
            return length;
        realize(neighbour);
        const Leaf &other = m_leaves[std::size_t(neighbour)];
        const Block &otherBlock = blocks[neighbour];
        if (!other.layout || other.layout->lineCount() == 0)
            return otherBlock.start;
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
    if (m_treeValid
        && m_nodes[std::size_t(m_leaves[std::size_t(leafIndex)].node)].kind == Kind::MathBlock)
        return { block.start, block.end() }; // a formula has no words of its own
    const QString text = m_text.text().mid(block.start, block.length);
    const int local = std::clamp(position - block.start, 0, block.length);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(local);
    int start
        = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
        ? local
        : finder.toPreviousBoundary();
    finder.setPosition(local);
    int end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = block.length;
    return { block.start + start, block.start + end };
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
    if (qFuzzyCompare(clamped + 1, b.offset + 1))
        return false;
    b.offset = clamped;
    return true;
}

bool StructuredTextLayout::scrollBy(int box, qreal dx)
{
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
    const QRectF viewport = scrollBoxRect(box);
    if (viewport.isEmpty())
        return {};
    return QRectF(viewport.left() + ScrollBarInset,
        viewport.bottom() - ScrollBarInset - ScrollBarThickness,
        viewport.width() - 2 * ScrollBarInset, ScrollBarThickness);
}

QRectF StructuredTextLayout::scrollBarThumb(int box) const
{
    const QRectF track = scrollBarTrack(box);
    const ScrollBox &b = m_scrollBoxes[std::size_t(box)];
    if (track.isEmpty() || b.contentWidth <= 0)
        return {};
    const qreal ratio = std::min<qreal>(1, b.viewport.width() / b.contentWidth);
    const qreal width = std::max(track.width() * ratio, 2 * ScrollBarThickness);
    const qreal range = scrollRange(box);
    const qreal x = range > 0 ? (track.width() - width) * b.offset / range : 0;
    return QRectF(track.left() + x, track.top(), width, track.height());
}

int StructuredTextLayout::scrollBoxCount() const
{
    return int(m_scrollBoxes.size());
}

} // namespace Quillmox
