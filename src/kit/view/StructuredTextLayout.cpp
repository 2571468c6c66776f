#include "StructuredTextLayout.h"
#include "ImageObjectHandler.h"
#include "ImageStore.h"
#include "LayoutWorkers.h"
#include "MathBlocks.h"
#include "StructuredTextLayoutTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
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
using LayoutHelpers::naturalWidth;
using LayoutHelpers::toPoints;

namespace {

// The space between two neighbouring blocks where neither asks for any.
constexpr qreal DefaultSpacing = 8;

// The disclosure marker of a summary, in em.
constexpr qreal DisclosureScale = 0.7;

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

std::optional<qreal> maxOf(std::optional<qreal> a, std::optional<qreal> b)
{
    if (a && b)
        return std::max(*a, *b);
    return a ? a : b;
}

// How many characters QString::number(n) writes.
int decimalLength(qint64 n)
{
    int length = n < 0 ? 2 : 1;
    for (quint64 rest = n < 0 ? 0 - quint64(n) : quint64(n); rest >= 10; rest /= 10)
        ++length;
    return length;
}

} // namespace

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

} // namespace Quillmox
