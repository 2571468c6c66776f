/*
 * Shows markup text as laid-out, selectable rich text: a parser turns the markdown into attributed
 * text, a StructuredTextLayout measures and paints it, and an image store feeds it pictures.
 * Parsing waits until the view is shown or ensureParsed() is called, and setMarkdown() only marks
 * the text as unparsed. Every change goes through contentChanged(), which drops the cached height,
 * asks for new geometry and repaints. A long text in sight is laid out lazily: layOutDownTo()
 * measures only down to a given bottom, then a zero-interval single-shot timer runs
 * continueLayout() in 8 ms steps until the layout is complete. Mouse and key handlers keep a
 * selection anchor, a drag mode and the pressed link in members, so each press, move and release
 * reads what the one before it left.
 */
#include "StructuredTextView.h"
#include "ImageStore.h"
#include "KitLogging.h"
#include "MarkdownParser.h"
#include "SelectionExport.h"
#include "StructuredTextLayout.h"
#include "ThinScrollBar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace Quillmox {

namespace {

// A text shorter than this is laid out whole at once: it takes a few milliseconds at most.
constexpr int LazyLayoutMinimumLength = 32 * 1024;
// One background step of a partial layout, short enough that input stays responsive.
constexpr qint64 LayoutStepBudgetMs = 8;

} // namespace

// Delegates to the markdown constructor with an empty text and an empty base URL.
StructuredTextView::StructuredTextView(QWidget *parent)
    : StructuredTextView(QString(), QUrl(), parent)
{
}

StructuredTextView::StructuredTextView(
    const QString &markdown, const QUrl &baseUrl, QWidget *parent)
    : StructuredTextView(markdown, std::make_shared<MarkdownParser>(baseUrl), parent)
{
    // A delegating constructor cannot initialise other members, so the base URL is assigned here;
    // openLink() resolves relative links against it.
    m_baseUrl = baseUrl;
}

StructuredTextView::StructuredTextView(
    const QString &markdown, std::shared_ptr<const MarkupParser> parser, QWidget *parent)
    : QWidget(parent), m_markdown(markdown), m_parser(std::move(parser)),
      m_images(std::make_unique<ImageStore>()), m_layout(std::make_unique<StructuredTextLayout>()),
      m_layoutTimer(new QTimer(this))
{
    // The single-shot timer with interval 0 fires on the next pass of the event loop, and
    // continueLayout() restarts it while the layout is incomplete, so layout steps alternate with
    // input handling.
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, &StructuredTextView::continueLayout);
    // The layout gets the store before any text is parsed, so the first layout already sees the
    // pictures.
    m_layout->setImageStore(m_images.get());
    connect(m_images.get(), &ImageStore::imageChanged, this, [this] {
        // A picture that arrives (or fails) changes the size of its line and so the height.
        m_layout->invalidate();
        contentChanged();
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width, parent layouts ask heightForWidth() for each width they try instead
    // of relying only on sizeHint().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Tracking moves without a pressed button lets mouseMoveEvent() switch the cursor shape over
    // links.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_layout->setPalette(palette());
    // Resolves the style from the default environment and hands the layout the widget's font and
    // DPI.
    applyStyle();
}

// Disconnecting drops the imageChanged lambda, which captures this and touches m_layout.
StructuredTextView::~StructuredTextView()
{
    // The layout goes before the image store: nothing the store still says may reach it.
    m_images->disconnect(this);
}

void StructuredTextView::setMarkdown(const QString &markdown)
{
    // Returns early only if the same text has already been parsed; an unparsed view keeps waiting
    // for its first parse.
    if (m_parsed && markdown == m_markdown)
        return;
    m_markdown = markdown;
    m_parsed = false;
    // A hidden view parses later, in showEvent() or ensureParsed().
    if (isVisible())
        parse();
}

void StructuredTextView::setBaseUrl(const QUrl &baseUrl)
{
    m_baseUrl = baseUrl;
    // Replaces any parser set with setParser(). The text is not marked unparsed, so the new parser
    // takes effect at the next parse.
    m_parser = std::make_shared<MarkdownParser>(baseUrl);
}

void StructuredTextView::setParser(std::shared_ptr<const MarkupParser> parser)
{
    m_parser = std::move(parser);
}

void StructuredTextView::setEnvironment(const StyleEnvironment &environment)
{
    m_environment = environment;
    applyStyle();
}

void StructuredTextView::setMathNumbering(const MathNumbering &numbering)
{
    // An unchanged numbering returns here, so it does not cost a new layout.
    if (numbering == m_layout->mathNumbering())
        return;
    m_layout->setMathNumbering(numbering);
    contentChanged();
}

MathNumbering StructuredTextView::mathNumbering() const
{
    return m_layout->mathNumbering();
}

void StructuredTextView::setOpenUrlHandler(OpenUrlHandler handler)
{
    m_openUrlHandler = std::move(handler);
}

bool StructuredTextView::isLoadingImages() const
{
    return m_images->isLoading();
}

const AttributedText &StructuredTextView::attributedText() const
{
    return m_layout->text();
}

void StructuredTextView::ensureParsed()
{
    if (!m_parsed)
        parse();
}

void StructuredTextView::parse()
{
    // Without a parser the result is a failure, handled like any other parse error.
    MarkupParseResult result = m_parser ? m_parser->parseMarkup(m_markdown)
                                        : MarkupParseResult::failure(tr("No parser"));
    // The text counts as parsed even when parsing fails, so it is not parsed again until
    // setMarkdown() brings new text.
    m_parsed = true;
    if (!result.isValid()) {
        // A text that cannot be parsed is shown as nothing at all, never half.
        qCDebug(lcKitView, "parse failed: %s", qUtf8Printable(result.errorMessage()));
        m_errorMessage = result.errorMessage();
        m_layout->setText(AttributedText());
    } else {
        m_errorMessage.clear();
        m_layout->setText(result.takeText());
    }
    // The store gets the images of the new text, which are none after a failure.
    m_images->setImages(m_layout->text().images());
    // Offsets from the old text mean nothing in the new one, so the selection collapses to 0.
    m_selectionStart = m_selectionEnd = 0;
    contentChanged();
    // Emitted after contentChanged(), so a handler that asks for the height gets a fresh layout.
    emit parsed();
}

void StructuredTextView::applyStyle()
{
    m_style = m_environment.resolved();
    // The font and the logical DPI go with the style, which is why a font, style or screen change
    // reapplies it.
    m_layout->setStyle(m_style, font(), logicalDpiY());
    // Focus only matters when text can be selected, because only then does keyPressEvent() handle
    // keys.
    setFocusPolicy(m_style.textSelection ? Qt::ClickFocus : Qt::NoFocus);
    if (!m_style.textSelection)
        m_selectionStart = m_selectionEnd = 0;
    contentChanged();
}

void StructuredTextView::contentChanged()
{
    // -1 never equals a positive width, so the next heightForWidth() lays out again.
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

void StructuredTextView::ensureLayout() const
{
    // Lays out the whole text regardless of laziness, for queries such as moving to the end that
    // may reach past what is in sight.
    m_layout->layout(width());
}

bool StructuredTextView::isFullyLaidOut() const
{
    // Complete alone is not enough: the layout must also be for the current width, taken as at
    // least 1.
    return m_layout->isComplete() && qFuzzyCompare(m_layout->width(), qreal(std::max(1, width())));
}

bool StructuredTextView::mayLayOutLazily() const
{
    // Only a view in sight gains from painting before the rest is measured; a view that is
    // hidden or out of sight (one that only measures) answers heightForWidth exactly at once.
    return m_layout->text().length() > LazyLayoutMinimumLength && isVisible()
        && !visibleRegion().isEmpty();
}

void StructuredTextView::layOutDownTo(int width, qreal bottom) const
{
    // A short, hidden or off-screen text is laid out whole at once. Otherwise the layout stops at
    // `bottom`, and the timer finishes the rest.
    if (!mayLayOutLazily()) {
        m_layout->layout(width);
        return;
    }
    m_layout->layoutUntil(width, bottom);
    if (!m_layout->isComplete())
        m_layoutTimer->start();
}

qreal StructuredTextView::sightBottom() const
{
    // What is in sight and a window's height more, so that the first scroll finds it ready.
    return visibleRegion().boundingRect().bottom() + window()->height();
}

void StructuredTextView::continueLayout()
{
    // The timer may fire after the layout was invalidated or already finished; then there is
    // nothing to continue.
    if (!m_layout->isValid() || m_layout->isComplete())
        return;
    // False means more is left; restarting the timer gives the event loop a turn between steps.
    if (!m_layout->continueLayout(LayoutStepBudgetMs)) {
        m_layoutTimer->start();
        return;
    }
    // The height is exact now: whoever stacks the view asks again.
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

bool StructuredTextView::hasHeightForWidth() const
{
    return true;
}

int StructuredTextView::heightForWidth(int width) const
{
    // A non-positive width gets height 0 without any layout.
    if (width <= 0)
        return 0;
    // A lazy layout gives only the height measured so far. continueLayout() clears the cache when
    // it finishes, so the next call returns the exact height.
    if (width != m_cachedWidth || !m_layout->isValid()) {
        layOutDownTo(width, sightBottom());
        m_cachedWidth = width;
        // Rounds up to whole pixels: a height of 120.2 becomes 121, so the last line is never cut
        // off.
        m_cachedHeight = int(std::ceil(m_layout->height()));
    }
    return m_cachedHeight;
}

QSize StructuredTextView::sizeHint() const
{
    // Before the widget has a width, the hint assumes 400 pixels.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

QSize StructuredTextView::minimumSizeHint() const
{
    // A zero minimum lets a container shrink the view as far as it likes; the height follows from
    // heightForWidth().
    return QSize(0, 0);
}

bool StructuredTextView::event(QEvent *event)
{
    // Polishing and a change of screen, and so possibly of DPI, both reapply the style.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ScreenChangeInternal)
        applyStyle();
    return QWidget::event(event);
}

void StructuredTextView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first show parses text that was set while the view was hidden.
    if (!m_parsed)
        parse();
}

void StructuredTextView::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
        // The palette changes only colours, so it goes to the layout and no style is resolved
        // again.
        m_layout->setPalette(palette());
        contentChanged();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        applyStyle();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void StructuredTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // -1 marks an invalid layout. Geometry is updated only when the height, rounded up, changes,
    // which keeps resizes from bouncing between the view and its parent.
    const qreal before = m_layout->isValid() ? m_layout->height() : -1;
    layOutDownTo(width(), sightBottom());
    if (int(std::ceil(m_layout->height())) != int(std::ceil(before)))
        updateGeometry();
}

void StructuredTextView::paintEvent(QPaintEvent *event)
{
    // Painting measures only down to the bottom of the dirty rectangle.
    layOutDownTo(width(), event->rect().bottom());
    QPainter painter(this);
    StructuredTextLayout::Selection selection { selectionStart(), selectionEnd() };
    m_layout->paint(painter, event->rect(), selection);
    // Painting shapes code blocks that were only measured; one that turned out taller than
    // measured asks for a new layout.
    if (!m_layout->isValid())
        contentChanged();
}

// Selection ----------------------------------------------------------------------------------

void StructuredTextView::setSelectionRange(int anchor, int cursor)
{
    const int length = m_layout->text().length();
    // Both ends are clamped to the text's length. The anchor may lie after the cursor, which is a
    // backwards selection.
    anchor = std::clamp(anchor, 0, length);
    cursor = std::clamp(cursor, 0, length);
    // An unchanged selection emits nothing and causes no repaint.
    if (anchor == m_selectionStart && cursor == m_selectionEnd)
        return;
    m_selectionStart = anchor;
    m_selectionEnd = cursor;
    update();
    emit selectionChanged();
}

void StructuredTextView::setSelection(int start, int end)
{
    setSelectionRange(start, end);
}

void StructuredTextView::selectAll()
{
    setSelectionRange(0, m_layout->text().length());
}

void StructuredTextView::clearSelection()
{
    // Collapses the selection onto its cursor end.
    setSelectionRange(m_selectionEnd, m_selectionEnd);
}

QString StructuredTextView::selectedText() const
{
    return SelectionExport::plainText(m_layout->text(), selectionStart(), selectionEnd());
}

QMimeData *StructuredTextView::createSelectionMimeData() const
{
    // Without a selection there is nothing to export. Otherwise the caller owns the new object;
    // copy() hands it to the clipboard, which takes ownership.
    if (!hasSelection())
        return nullptr;
    auto *data = new QMimeData;
    data->setText(selectedText());
    data->setHtml(SelectionExport::html(m_layout->text(), selectionStart(), selectionEnd()));
    return data;
}

void StructuredTextView::copy() const
{
    if (QMimeData *data = createSelectionMimeData())
        QGuiApplication::clipboard()->setMimeData(data);
}

// Geometry -----------------------------------------------------------------------------------

void StructuredTextView::setCopyHandler(std::function<void()> handler)
{
    m_copyHandler = std::move(handler);
}

int StructuredTextView::positionAt(const QPointF &point) const
{
    // Lays out at least down to the point, so a hit below what is in sight still finds laid-out
    // text.
    layOutDownTo(width(), std::max(point.y(), sightBottom()));
    return m_layout->positionAt(point);
}

QUrl StructuredTextView::linkAt(const QPointF &point) const
{
    layOutDownTo(width(), std::max(point.y(), sightBottom()));
    return m_layout->linkAt(point);
}

bool StructuredTextView::isOnScrollBar(const QPointF &point) const
{
    layOutDownTo(width(), std::max(point.y(), sightBottom()));
    const int box = m_layout->scrollBoxAt(point);
    // A box index below 0 means the point is in no scroll box.
    return box >= 0 && ThinScrollBar::hits(m_layout->scrollBarTrack(box), point);
}

StructuredTextLayout::Selection StructuredTextView::wordAt(int position) const
{
    // Word, block, move and cursor queries use the whole layout, since a position may lie past the
    // lazily measured part.
    ensureLayout();
    return m_layout->wordAt(position);
}

StructuredTextLayout::Selection StructuredTextView::blockAt(int position) const
{
    ensureLayout();
    return m_layout->blockAt(position);
}

int StructuredTextView::moved(int position, StructuredTextLayout::Move move) const
{
    ensureLayout();
    return m_layout->moved(position, move);
}

QRectF StructuredTextView::cursorRect(int position) const
{
    ensureLayout();
    return m_layout->cursorRect(position);
}

QRectF StructuredTextView::rangeRect(int start, int end) const
{
    // Empty text has no rectangle.
    if (m_layout->text().isEmpty())
        return {};
    ensureLayout();
    const QRectF first = m_layout->cursorRect(start);
    // A null rectangle means the start could not be placed, so the range gets no rectangle either.
    if (first.isNull())
        return {};
    // The cursor after the last character, unless that starts the next line: then the one
    // before it.
    QRectF last = m_layout->cursorRect(std::max(start, end));
    // A range that ends at a line's end has its end cursor at the start of the next line, so the
    // cursor of its last character is used instead.
    if (end > start && last.top() >= first.bottom())
        last = m_layout->cursorRect(end - 1);
    return first.united(last);
}

QVector<BlockGeometry> StructuredTextView::blockGeometry() const
{
    ensureLayout();
    return m_layout->geometry();
}

QVector<QRectF> StructuredTextView::blockRects() const
{
    ensureLayout();
    return m_layout->blockRects();
}

int StructuredTextView::scrollBoxCount() const
{
    ensureLayout();
    return m_layout->scrollBoxCount();
}

qreal StructuredTextView::scrollOffset(int box) const
{
    return m_layout->scrollOffset(box);
}

void StructuredTextView::setScrollOffset(int box, qreal offset)
{
    // Repaints just the box, and only when the layout reports that the offset actually changed.
    if (m_layout->setScrollOffset(box, offset))
        update(m_layout->scrollBoxRect(box).toAlignedRect());
}

// Mouse and keyboard -------------------------------------------------------------------------

void StructuredTextView::openLink(const QUrl &url)
{
    // The handler sees the URL as written; unless it handles it, the URL is opened resolved
    // against the base URL.
    if (m_openUrlHandler && m_openUrlHandler(url) == OpenUrlResult::Handled)
        return;
    QDesktopServices::openUrl(m_baseUrl.isEmpty() ? url : m_baseUrl.resolved(url));
}

void StructuredTextView::updateCursorShape(const QPoint &position)
{
    // Links take precedence over the I-beam, which shows only when selection is on and there is
    // text.
    if (!m_layout->linkAt(position).isEmpty())
        setCursor(Qt::PointingHandCursor);
    else if (m_style.textSelection && !m_layout->text().isEmpty())
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
}

void StructuredTextView::mousePressEvent(QMouseEvent *event)
{
    // What is in sight is enough to hit; the rest follows as it comes into sight.
    layOutDownTo(width(), sightBottom());
    // Other buttons go to QWidget.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = event->localPos();
    const int box = m_layout->scrollBoxAt(point);
    // A press on a scroll bar starts a bar drag; a press on the track outside the thumb pages
    // first.
    if (box >= 0 && ThinScrollBar::hits(m_layout->scrollBarTrack(box), point)) {
        const QRectF thumb = m_layout->scrollBarThumb(box);
        if (!thumb.contains(point)) {
            // A click on the track pages the box towards the click.
            const qreal offset = m_layout->scrollOffset(box);
            setScrollOffset(box,
                ThinScrollBar::pagedOffset(
                    thumb, point.x(), offset, m_layout->scrollBoxRect(box).width()));
        }
        m_drag = DragMode::ScrollBar;
        m_dragBox = box;
        // The grab is measured from the thumb as it is after paging, so dragging keeps the pointer
        // on the same spot of the thumb.
        m_dragGrab = point.x() - m_layout->scrollBarThumb(box).left();
        return;
    }
    // The link is recorded even when selection is off, so a release on it can still open it.
    m_pressPosition = event->pos();
    m_pressedLink = m_layout->linkAt(point);
    if (!m_style.textSelection)
        return;
    const int position = m_layout->positionAt(point);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A press within the double-click interval of a double click is a triple click. Resetting
    // m_lastDoubleClick to 0 makes a fourth press start afresh.
    if (now - m_lastDoubleClick < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        // The third click of a triple click selects the whole block.
        const StructuredTextLayout::Selection block = m_layout->blockAt(position);
        m_anchorStart = block.start;
        m_anchorEnd = block.end;
        m_drag = DragMode::Blocks;
        m_lastDoubleClick = 0;
        setSelectionRange(block.start, block.end);
        return;
    }
    // Shift extends the existing selection from its start instead of starting a new one.
    if (event->modifiers() & Qt::ShiftModifier && hasSelection()) {
        setSelectionRange(m_selectionStart, position);
    } else {
        m_anchorStart = m_anchorEnd = position;
        setSelectionRange(position, position);
    }
    m_drag = DragMode::Characters;
}

void StructuredTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    layOutDownTo(width(), sightBottom());
    if (event->button() != Qt::LeftButton || !m_style.textSelection) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Clearing the pressed link keeps the release of a double click from opening it.
    m_pressedLink.clear();
    const int position = m_layout->positionAt(event->localPos());
    const StructuredTextLayout::Selection word = m_layout->wordAt(position);
    m_anchorStart = word.start;
    m_anchorEnd = word.end;
    m_drag = DragMode::Words;
    // Records the time that mousePressEvent() checks to spot a triple click.
    m_lastDoubleClick = QDateTime::currentMSecsSinceEpoch();
    setSelectionRange(word.start, word.end);
}

void StructuredTextView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF point = event->localPos();
    // A scroll-bar drag follows the pointer until release, whatever buttons are held.
    if (m_drag == DragMode::ScrollBar) {
        setScrollOffset(m_dragBox,
            ThinScrollBar::draggedOffset(m_layout->scrollBarTrack(m_dragBox),
                m_layout->scrollBarThumb(m_dragBox), point.x(), m_dragGrab,
                m_layout->scrollRange(m_dragBox), m_layout->scrollOffset(m_dragBox)));
        return;
    }
    updateCursorShape(event->pos());
    if (!(event->buttons() & Qt::LeftButton) || m_drag == DragMode::None)
        return;
    // After a press on a link, moves shorter than the drag distance do nothing, so a slightly
    // shaky click still opens the link; a longer move starts a selection.
    if (!m_pressedLink.isEmpty()
        && (event->pos() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressedLink.clear();
    const int position = m_layout->positionAt(point);
    int start = position;
    int end = position;
    if (m_drag == DragMode::Words) {
        const StructuredTextLayout::Selection word = m_layout->wordAt(position);
        start = word.start;
        end = word.end;
    } else if (m_drag == DragMode::Blocks) {
        const StructuredTextLayout::Selection block = m_layout->blockAt(position);
        start = block.start;
        end = block.end;
    }
    // For words and blocks, the anchor unit stays whole. With an anchor word at 10–15 and the
    // pointer in word 3–7, the selection runs from 15 back to 3; with the pointer after the
    // anchor, it runs from 10 to the farther end.
    if (m_drag == DragMode::Characters)
        setSelectionRange(m_anchorStart, position);
    else if (start < m_anchorStart)
        setSelectionRange(m_anchorEnd, start);
    else
        setSelectionRange(m_anchorStart, std::max(end, m_anchorEnd));
}

void StructuredTextView::mouseReleaseEvent(QMouseEvent *event)
{
    const DragMode drag = m_drag;
    m_drag = DragMode::None;
    // Scroll-bar drags and other buttons end here, without opening a link.
    if (event->button() != Qt::LeftButton || drag == DragMode::ScrollBar)
        return;
    const QUrl link = m_pressedLink;
    m_pressedLink.clear();
    // The link opens only if the release is over the same link and nothing was selected, so
    // dragging a selection across a link does not open it.
    if (!link.isEmpty() && m_layout->linkAt(event->localPos()) == link) {
        if (!hasSelection())
            openLink(link);
    }
}

void StructuredTextView::wheelEvent(QWheelEvent *event)
{
    layOutDownTo(width(), sightBottom());
    const int box = m_layout->scrollBoxAt(event->position());
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 8.0 / 15.0 * 3 * 20; // three lines of 20 points
    qreal dx = delta.x();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // With Shift, a vertical wheel scrolls sideways.
    if (shift && qFuzzyIsNull(dx))
        dx = delta.y();
    // Ignored events reach the parent, which scrolls vertically.
    if (box < 0 || qFuzzyIsNull(dx)) {
        event->ignore();
        return;
    }
    // The offset moves against the delta, so a delta of 60 lowers it by 60.
    setScrollOffset(box, m_layout->scrollOffset(box) - dx);
    event->accept();
}

void StructuredTextView::keyPressEvent(QKeyEvent *event)
{
    // Without selection, every key goes to QWidget.
    if (!m_style.textSelection) {
        QWidget::keyPressEvent(event);
        return;
    }
    ensureLayout();
    const int length = m_layout->text().length();
    // The selection's end is the cursor. Moves change only the end, so the start stays the anchor.
    const int cursor = m_selectionEnd;
    const std::optional<StructuredTextLayout::Move> move
        = StructuredTextLayout::selectionMoveFor(event);
    // A copy handler, when set, replaces the clipboard copy, both here and in the context menu.
    bool handled = true;
    if (move)
        setSelectionRange(m_selectionStart, m_layout->moved(cursor, *move));
    else if (event == QKeySequence::SelectAll)
        selectAll();
    else if (event == QKeySequence::Copy)
        m_copyHandler ? m_copyHandler() : copy();
    else if (event == QKeySequence::SelectStartOfBlock)
        setSelectionRange(m_selectionStart, m_layout->blockAt(cursor).start);
    else if (event == QKeySequence::SelectEndOfBlock)
        setSelectionRange(m_selectionStart, m_layout->blockAt(cursor).end);
    else if (event == QKeySequence::SelectStartOfDocument)
        setSelectionRange(m_selectionStart, 0);
    else if (event == QKeySequence::SelectEndOfDocument)
        setSelectionRange(m_selectionStart, length);
    else
        handled = false;
    // Unhandled keys go on to QWidget, and from there to the parent.
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void StructuredTextView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_style.textSelection) {
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    // The action calls the copy handler when one is set, otherwise copy().
    QAction *copyAction = menu.addAction(tr("Copy"), this, [this] {
        if (m_copyHandler)
            m_copyHandler();
        else
            copy();
    });
    // The shortcut only shows in the menu; the key itself is handled by keyPressEvent().
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    // exec() runs the menu modally and returns when it closes, so the stack-allocated menu stays
    // valid throughout.
    menu.exec(event->globalPos());
}

} // namespace Quillmox
