#pragma once

#include "AttributedText.h"
#include "BlockGeometry.h"
#include "DocumentFonts.h"
#include "EffectiveStyle.h"
#include "MathNumbering.h"

#include <QHash>
#include <QPalette>
#include <QRectF>
#include <QTextLayout>
#include <QUrl>

#include <array>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextDocument;

class QKeyEvent;

namespace Quillmox {

class ImageObjectHandler;
class ImageStore;

/// Lays out and paints an AttributedText as a column of blocks in a style: one QTextLayout per
/// block of text, containers (quotes, lists, tables) as boxes around them, code blocks and tables
/// that may scroll sideways inside their own box. Owned by a StructuredTextView; no widget.
///
/// Positions are positions in the text's characters (UTF-16 indices). Coordinates are the
/// view's, with the first block at the top (no space above it and none below the last).
class StructuredTextLayout {
public:
    StructuredTextLayout();
    ~StructuredTextLayout();
    StructuredTextLayout(const StructuredTextLayout &) = delete;
    StructuredTextLayout &operator=(const StructuredTextLayout &) = delete;

    /// Replaces the text; the next layout() lays it out from scratch. Scroll offsets are kept
    /// for boxes that still exist.
    void setText(const AttributedText &text);
    const AttributedText &text() const { return m_text; }

    /// The style in force, the body font it scales and the resolution that converts point-sized
    /// fonts; any change invalidates the layout.
    void setStyle(const EffectiveStyle &style, const QFont &baseFont, qreal logicalDpi);
    const EffectiveStyle &style() const { return m_style; }
    /// The palette resolves the look's colours; a change invalidates the layout (colours of
    /// inline roles are part of it).
    void setPalette(const QPalette &palette);

    /// Where the equation numbers of the text's math blocks start, and the labels their
    /// references resolve against; a change invalidates the layout.
    void setMathNumbering(const MathNumbering &numbering);
    const MathNumbering &mathNumbering() const { return m_mathNumbering; }

    /// Where images come from; without a store every image shows its alt text. The store must
    /// outlive the layout (or be unset first). A change of an image's size needs invalidate().
    void setImageStore(const ImageStore *store);

    /// What layouts learn about blocks that fit on one line, kept for layouts of the same text
    /// in the same style at other widths: such a block is not shaped again at a width where it
    /// surely stays on one line (one at least as wide as a width that held it, or an em wider
    /// than its text, which is more than any glyph reaches past its advance). Positions are
    /// block indices.
    struct OneLineBlock {
        float naturalWidth = -1; // its text on one line, unwrapped; -1: not known
        float fitsFrom = std::numeric_limits<float>::infinity(); // the narrowest line that held it
        float minimumWidth = -1; // its longest word (table cells); -1: not known
        float height = 0; // its one line's height; 0: not known to fit on one line
    };
    using OneLineBlocks = QVector<OneLineBlock>;
    const OneLineBlocks &oneLineBlocks() const { return m_oneLine; }
    /// Hands over what layouts of the same text in the same style learnt (oneLineBlocks()) to
    /// this one, which has not laid anything out yet; setText() and setStyle() forget it.
    void setOneLineBlocks(const OneLineBlocks &blocks);

    void invalidate();
    /// Whether the layout is for the current text, style and width (it may be partial).
    bool isValid() const { return m_valid; }
    /// Lays the whole text out for a width (a no-op when it is laid out for that width already;
    /// a partial layout at that width is completed).
    void layout(qreal width);
    /// Lays the text out for a width down to at least `bottom`, a top-level block at a time, and
    /// leaves the rest for later: a long text shows its first screen before the rest is measured.
    /// Until the layout is complete, painting and hit tests see the laid-out part only.
    void layoutUntil(qreal width, qreal bottom);
    /// Lays out more of a partial layout for about `budgetMs` (a top-level block is laid out
    /// whole); gives whether the layout is complete. Nothing to do without a valid layout.
    bool continueLayout(qint64 budgetMs);
    /// Whether the whole text is laid out.
    bool isComplete() const { return m_valid && m_complete; }
    qreal width() const { return m_width; }
    /// The height of the laid-out text; 0 for the empty text. While the layout is partial, the
    /// laid-out part's height and an estimate for the rest (by characters).
    qreal height() const;

    struct Selection {
        int start = 0;
        int end = 0;
        bool isEmpty() const { return end <= start; }
    };
    /// Paints what intersects `clip` (view coordinates).
    void paint(QPainter &painter, const QRectF &clip, const Selection &selection) const;

    /// Every laid-out box in document order, containers before what they hold.
    QVector<BlockGeometry> geometry() const;
    /// The box of each block of the text, by block index.
    QVector<QRectF> blockRects() const;

    /// The text position nearest to a point.
    int positionAt(const QPointF &point) const;
    /// The link under a point, or an empty URL.
    QUrl linkAt(const QPointF &point) const;
    /// The rectangle of a cursor at a position (1 wide), in view coordinates.
    QRectF cursorRect(int position) const;

    enum class Move {
        NextCharacter,
        PreviousCharacter,
        NextWord,
        PreviousWord,
        LineStart,
        LineEnd,
        LineUp,
        LineDown
    };
    /// The cursor move a key press that extends a selection asks for (Shift with an arrow, say),
    /// if it asks for one of them.
    static std::optional<Move> selectionMoveFor(const QKeyEvent *event);
    /// The position a cursor moves to; stays inside [0, length].
    int moved(int position, Move move) const;
    /// The word around a position, and the block (paragraph) around it.
    Selection wordAt(int position) const;
    /// The word of `text` at `position` (clamped to the text), by the text's word boundaries: a
    /// position between two words gives the run of spaces or punctuation there.
    static Selection wordIn(const QString &text, int position);
    Selection blockAt(int position) const;

    /// The sideways scrolling box under a point, -1 for none.
    int scrollBoxAt(const QPointF &point) const;
    /// Scrolls a box; gives whether its offset changed.
    bool scrollBy(int box, qreal dx);
    bool setScrollOffset(int box, qreal offset);
    /// The box, its thin scroll bar's track and its thumb (view coordinates).
    QRectF scrollBoxRect(int box) const;
    QRectF scrollBarTrack(int box) const;
    QRectF scrollBarThumb(int box) const;
    qreal scrollOffset(int box) const;
    qreal scrollRange(int box) const;
    int scrollBoxCount() const;

    /// The size an image is shown at where at most `maxWidth` points are free (no limit when
    /// negative): its natural size, or its declared size, scaled down to fit and never enlarged;
    /// while it has no size (loading, failed), the size of its alt text in `font`.
    QSizeF imageDisplaySize(int imageIndex, qreal maxWidth, const QFont &font) const;

private:
    using Block = AttributedText::Block;
    struct Node;
    struct Leaf;
    struct ScrollBox;
    struct LeafHit {
        int leaf = -1;
        int line = -1;
    };

    void buildTree();
    void beginLayout(qreal width);
    template<typename Stop> void layoutSteps(qreal bottom, Stop stop);
    int laidOutLeafCount() const;
    void resolveSpacing(int node);
    qreal gapBetween(int parent, int upper, int lower) const;
    qreal layoutNode(int node, qreal x, qreal y, qreal width, int depth);
    qreal layoutStack(int node, qreal x, qreal y, qreal width, int depth);
    qreal layoutLeaf(int node, qreal x, qreal y, qreal width);
    qreal layoutTextLeaf(Leaf &leaf, int block, int fontKey, const QTextOption &option,
        qreal lineSpacing, qreal width);
    bool staysOnOneLine(int block, qreal width, qreal em) const;
    void noteLines(const Leaf &leaf, int block, qreal width, bool wraps);
    qreal layOutOnOneLine(Leaf &leaf, int block, int fontKey, const QTextOption &option,
        qreal lineSpacing, qreal width);
    void takeMeasure(Leaf &leaf, int fontKey, const QTextOption &option, qreal lineSpacing,
        qreal width, qreal firstLineCentre, qreal firstLineHeight);
    // A text block measured ahead of the layout (premeasureInParallel()).
    struct Premeasure {
        qreal width = -1; // the line width it was measured at
        qreal height = 0;
        qreal firstLineCentre = 0;
        qreal firstLineHeight = 0;
        bool oneLine = false;
        qreal naturalWidth = 0; // of its one line
    };
    void ensureFonts();
    void premeasureInParallel();
    Premeasure measureBlock(
        int block, int fontKey, const QTextOption &option, qreal lineSpacing, qreal width) const;
    qreal layoutTable(int node, qreal x, qreal y, qreal width);
    struct TablePass;
    Leaf &shapeTableCell(const TablePass &pass, std::size_t cell);
    void measureTableColumns(const Node &table, TablePass &pass);
    void measureTableWords(TablePass &pass);
    void layoutTableRows(TablePass &pass, const std::vector<qreal> &widths);
    qreal layoutMath(int node, qreal x, qreal y, qreal width);
    MathNumbering mathNumberingOf(int block) const;
    void layoutMarker(int item);
    qreal markerWidth(int list) const;
    const AttributedText::Container *containerOf(int node) const;
    Qt::Alignment leafAlignment(const Block &block, AttributedText::Alignment fallback) const;
    void prepareLeafText(Leaf &leaf, int block, const QFont &font, int fontKey,
        const QTextOption &option, qreal lineSpacing,
        const QVector<QTextLayout::FormatRange> &underlay = {}) const;
    void appendShapingRange(QVector<QTextLayout::FormatRange> &formats,
        const QTextLayout::FormatRange &range, const QString &text, const QFont &font) const;
    QVector<QTextLayout::FormatRange> codeColouring(const Block &block) const;
    qreal layoutLeafLines(Leaf &leaf, const QTextOption &option, qreal width) const;
    void paintImage(QPainter &painter, const QRectF &rect, int index, const QFont &font) const;
    QTextCharFormat formatFor(const AttributedText::Run &run, const QFont &font, int fontKey) const;
    QColor leafTextColor(int node) const;
    qreal scrollOffsetOf(int scrollBox) const;
    void realize(int leaf) const;
    void release(Leaf &leaf, int fontKey, const QTextOption &option, qreal lineWidth) const;
    void dropLayout(Leaf &leaf) const;
    int scrollBoxFor(int node, const QRectF &viewport, qreal contentWidth) const;

    int leafIndexAtPosition(int position) const;
    bool isBreakAt(int position) const;
    QPointF leafOrigin(int leaf) const;
    int nearestLeaf(const QPointF &point) const;
    int lineAt(const QTextLayout &layout, qreal y) const;
    void paintNode(QPainter &painter, int node, const QRectF &clip) const;
    void paintListMarker(QPainter &painter, int item) const;
    void paintLeaf(
        QPainter &painter, int leaf, const QRectF &clip, const Selection &selection) const;
    void paintScrollBar(QPainter &painter, int box) const;
    void paintMath(
        QPainter &painter, const Leaf &leaf, const Block &block, const Selection &selection) const;
    void paintText(QPainter &painter, const Leaf &leaf, const Block &block, const QRectF &clip,
        const Selection &selection) const;

    AttributedText m_text;
    EffectiveStyle m_style;
    QFont m_baseFont;
    qreal m_dpi = 96;
    std::unique_ptr<DocumentFonts> m_fonts;
    QPalette m_palette;
    const ImageStore *m_images = nullptr;
    std::unique_ptr<ImageObjectHandler> m_imageHandler;

    // Mutable: code blocks are shaped and coloured on first use (see realize()), which a const
    // paint or hit test may be.
    mutable std::vector<Node> m_nodes;
    mutable std::vector<Leaf> m_leaves; // one per block, by block index
    mutable std::vector<ScrollBox> m_scrollBoxes;
    mutable QHash<quint32, QTextCharFormat> m_formats;
    // Whether an italic face (by its key) draws a character, for this layout pass.
    mutable QHash<QString, QHash<uint, bool>> m_italicCoverage;
    mutable std::deque<int> m_realized; // leaves holding a layout, oldest first
    // The fonts of one layout pass by key (0 body, 1 to 6 headings, 7 code, 8 table header):
    // shared copies keep their resolved font engines, new ones would look them up again.
    std::array<QFont, 9> m_keyFonts;
    struct Metrics {
        qreal digit = 0; // the widest digit of the body font
        qreal fullStop = 0;
        qreal bodyHeight = 0;
        qreal codeSpace = 0; // a column of the code font; negative until a code block asks
        qreal codeLineHeight = 0; // a code line, as QTextLine rounds it
    };
    Metrics m_metrics;
    std::vector<qreal> m_maxBottom; // running maximum of leaf bottoms, by block index
    mutable OneLineBlocks m_oneLine; // by block index (realize() forgets a wrong guess)
    std::vector<Premeasure> m_premeasured; // by block index, for the layout under way
    bool m_treeValid = false;
    mutable bool m_valid = false;
    // A partial layout: the next top-level node to lay out, the one before it, and where it goes.
    bool m_complete = false;
    std::size_t m_nextChild = 0;
    int m_previousChild = -1;
    qreal m_cursor = 0;
    qreal m_width = -1;
    qreal m_height = 0;
    qreal m_em = 16;
    MathNumbering m_mathNumbering;
    mutable std::vector<int> m_mathFirst; // by block: the first number of each math block
};

} // namespace Quillmox
