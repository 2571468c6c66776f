#pragma once

#include "AttributedText.h"
#include "BlockGeometry.h"
#include "MarkupParser.h"
#include "MathNumbering.h"
#include "OpenUrlResult.h"
#include "StructuredTextLayout.h"
#include "StyleEnvironment.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QMimeData;
class QTimer;

namespace Quillmox {

class ImageStore;

/// A widget that draws Markdown in the kit's style: one widget lays out and paints all of its
/// blocks (no child widget per block) and paints only what is visible.
///
/// It is made from Markdown and a base URL (it then parses with its own MarkdownParser) or from
/// Markdown and a markup parser. It parses when it is first shown and again whenever its Markdown
/// changes, never because it was handed another parser or base URL; a failed parse shows nothing.
/// Its height follows its width (hasHeightForWidth), so a vertical layout can stack it.
///
/// A fenced code block in the language "math" (any case) is drawn as a centred display formula
/// at the size of the font in effect, in the text colour, with the code block's spacing around it
/// (none above, 16 points below); one wider than the column scrolls sideways in the scroll mode
/// and is scaled down to fit in the wrap mode. Without a math font it shows as code. A selection
/// that touches a formula copies its TeX source.
///
/// Its look comes from a StyleEnvironment; a palette change (light to dark) shows at once. Links
/// go to the open-URL handler, or to QDesktopServices without one. With text selection on, text is
/// selected with the mouse and keyboard and copied as plain text and HTML.
class StructuredTextView : public QWidget {
    Q_OBJECT

public:
    using OpenUrlHandler = std::function<OpenUrlResult(const QUrl &)>;

    /// An empty view with its own Markdown parser and no base URL.
    explicit StructuredTextView(QWidget *parent = nullptr);
    /// A view of `markdown` with its own parser resolving against `baseUrl` (may be empty).
    StructuredTextView(const QString &markdown, const QUrl &baseUrl, QWidget *parent = nullptr);
    /// A view of `markdown` that parses through `parser`; a null parser parses nothing (the view
    /// stays empty).
    StructuredTextView(const QString &markdown, std::shared_ptr<const MarkupParser> parser,
        QWidget *parent = nullptr);
    ~StructuredTextView() override;

    QString markdown() const { return m_markdown; }
    /// Replaces the Markdown; a different text is parsed at once when the view is visible, else
    /// when it is next shown. The same text again does nothing.
    void setMarkdown(const QString &markdown);

    /// The base URL of the view's own parser, against which relative links and images resolve.
    QUrl baseUrl() const { return m_baseUrl; }
    /// Gives the view its own Markdown parser with this base URL; like setParser, it takes effect
    /// at the next parse and causes none.
    void setBaseUrl(const QUrl &baseUrl);

    std::shared_ptr<const MarkupParser> parser() const { return m_parser; }
    /// The parser for the next parse. Handing over a parser does not parse.
    void setParser(std::shared_ptr<const MarkupParser> parser);

    StyleEnvironment environment() const { return m_environment; }
    /// The style settings around the view; the view lays itself out again with them.
    void setEnvironment(const StyleEnvironment &environment);

    /// Where the equation numbers of the view's math blocks start (they number on from one
    /// block to the next) and the labels that \ref and \eqref find; a window numbers all its
    /// sections as one document this way. By default numbers start at 1 and no labels are known.
    void setMathNumbering(const MathNumbering &numbering);
    MathNumbering mathNumbering() const;

    /// Where clicked links go; without a handler (or when it answers SystemAction) the link goes
    /// to QDesktopServices::openUrl, resolved against the base URL.
    void setOpenUrlHandler(OpenUrlHandler handler);

    /// The text of the last parse: empty before the first parse and after a failed one.
    const AttributedText &attributedText() const;
    /// Whether any image of the text is still loading.
    bool isLoadingImages() const;
    /// Whether the view has parsed its current Markdown.
    bool isParsed() const { return m_parsed; }
    /// Whether the whole text is laid out at the view's width. A long text in sight lays out
    /// what is in sight (and a window's height more) first, paints, and lays out the rest in short
    /// steps in the background; until then heightForWidth answers an estimate, and when the rest
    /// is done the view asks to be measured again (updateGeometry). A view that is hidden or out
    /// of sight always lays out whole, so that its heightForWidth is exact at once.
    bool isFullyLaidOut() const;
    /// Parses the current Markdown now unless it is parsed already (then it does nothing). A view
    /// parses by itself when it is shown; this lets a view that is not shown (one that only
    /// measures, say) lay out its text and answer heightForWidth for it.
    void ensureParsed();
    /// The message of the last parse when it failed, else empty.
    QString errorMessage() const { return m_errorMessage; }

    bool hasSelection() const { return m_selectionEnd != m_selectionStart; }
    int selectionStart() const { return std::min(m_selectionStart, m_selectionEnd); }
    int selectionEnd() const { return std::max(m_selectionStart, m_selectionEnd); }
    /// Selects [start, end) of the text's characters (clipped to the text).
    void setSelection(int start, int end);
    void selectAll();
    void clearSelection();
    /// The selection as plain text: blocks on lines of their own, table cells of a row joined by a
    /// tab, images by their alt text.
    QString selectedText() const;
    /// The selection as plain text and as HTML; null without a selection.
    QMimeData *createSelectionMimeData() const;
    /// Puts the selection on the clipboard (nothing without one).
    void copy() const;

    /// What Copy does, from the keyboard and the context menu: copy(), unless a handler is set
    /// (an owner that keeps a selection over several views copies all of it).
    void setCopyHandler(std::function<void()> handler);

    // Hit tests and caret moves at the current width, for an owner that keeps the selection
    // itself (then it takes the view's mouse and selection keys and sets the selection it shows).

    /// The text position nearest a point.
    int positionAt(const QPointF &point) const;
    /// The link under a point, or an empty URL.
    QUrl linkAt(const QPointF &point) const;
    /// Whether a point lies on the thin scroll bar of a box that scrolls sideways.
    bool isOnScrollBar(const QPointF &point) const;
    /// The word and the block (paragraph) around a position.
    StructuredTextLayout::Selection wordAt(int position) const;
    StructuredTextLayout::Selection blockAt(int position) const;
    /// Where a caret at a position goes.
    int moved(int position, StructuredTextLayout::Move move) const;
    /// The box of a caret at a position.
    QRectF cursorRect(int position) const;

    /// The rectangle of the lines that hold the characters [start, end): from a cursor before
    /// `start` to one after the last character, with the whole text laid out at the current
    /// width. Empty when the view has no text there.
    QRectF rangeRect(int start, int end) const;

    /// Every laid-out box (blocks and their containers) at the current width.
    QVector<BlockGeometry> blockGeometry() const;
    /// The box of each block of the text at the current width.
    QVector<QRectF> blockRects() const;
    /// The sideways scrolling boxes: how many, and scrolling one (for tests and keyboard users).
    int scrollBoxCount() const;
    qreal scrollOffset(int box) const;
    void setScrollOffset(int box, qreal offset);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    /// After every parse, failed or not.
    void parsed();
    void selectionChanged();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void parse();
    void applyStyle();
    void ensureLayout() const;
    bool mayLayOutLazily() const;
    void layOutDownTo(int width, qreal bottom) const;
    qreal sightBottom() const;
    void continueLayout();
    void contentChanged();
    void setSelectionRange(int anchor, int cursor);
    void openLink(const QUrl &url);
    void updateCursorShape(const QPoint &position);

    QString m_markdown;
    QUrl m_baseUrl;
    std::shared_ptr<const MarkupParser> m_parser;
    StyleEnvironment m_environment;
    EffectiveStyle m_style;
    OpenUrlHandler m_openUrlHandler;
    std::function<void()> m_copyHandler;
    std::unique_ptr<ImageStore> m_images;
    std::unique_ptr<StructuredTextLayout> m_layout;
    QTimer *m_layoutTimer;
    QString m_errorMessage;
    bool m_parsed = false;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;

    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    enum class DragMode { None, Characters, Words, Blocks, ScrollBar };
    DragMode m_drag = DragMode::None;
    int m_dragBox = -1;
    qreal m_dragGrab = 0;
    int m_anchorStart = 0; // the unit (word, block) the drag started in
    int m_anchorEnd = 0;
    QUrl m_pressedLink;
    QPoint m_pressPosition;
    qint64 m_lastDoubleClick = 0;
};

} // namespace Quillmox
