/*
 * Drives the window's one selection across many text views by filtering their mouse and key
 * events. Each view registers with its unit, and the controller keeps maps in both directions.
 * After every change it pushes each registered view's share of the selection through applyTo.
 * Presses, double and triple clicks and drags set the anchor and the focus, with a timer scrolling
 * the column while a drag is past the viewport's edge. Keys move the focus, crossing into
 * neighbouring units, and scroll to keep it in sight. Copied text comes from a provider per unit,
 * so units that have no view are included.
 */
#include "DocumentSelectionController.h"
#include "HighlightedCodeBlock.h"
#include "ReadingColumn.h"
#include "SelectionExport.h"
#include "StructuredTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quillmox {

namespace {

using Move = StructuredTextLayout::Move;
using Range = StructuredTextLayout::Selection;

/// How far a drag past the top or bottom edge scrolls per tick, at most.
constexpr int autoScrollStepLimit = 60;

// The two kinds of view the selection reaches, asked the same things.

StructuredTextView *proseView(QWidget *view)
{
    // qobject_cast returns null for any other widget type, so each helper below falls back to a
    // neutral answer (0, false, or an empty range at the position) for a view of neither kind.
    return qobject_cast<StructuredTextView *>(view);
}

HighlightedCodeBlock *codeView(QWidget *view)
{
    return qobject_cast<HighlightedCodeBlock *>(view);
}

int textLength(QWidget *view)
{
    if (StructuredTextView *prose = proseView(view))
        return prose->attributedText().length();
    if (HighlightedCodeBlock *code = codeView(view))
        return int(code->content().size());
    return 0;
}

int positionAt(QWidget *view, const QPointF &point)
{
    if (StructuredTextView *prose = proseView(view))
        return prose->positionAt(point);
    if (HighlightedCodeBlock *code = codeView(view))
        return code->positionAt(point);
    return 0;
}

bool isOnScrollBar(QWidget *view, const QPointF &point)
{
    if (StructuredTextView *prose = proseView(view))
        return prose->isOnScrollBar(point);
    if (HighlightedCodeBlock *code = codeView(view))
        return code->isOnScrollBar(point);
    return false;
}

bool isOnLink(QWidget *view, const QPointF &point)
{
    StructuredTextView *prose = proseView(view);
    // Only prose views carry links; a point on a code block never counts as a link.
    return prose && !prose->linkAt(point).isEmpty();
}

Range wordAt(QWidget *view, int position)
{
    if (StructuredTextView *prose = proseView(view))
        return prose->wordAt(position);
    if (HighlightedCodeBlock *code = codeView(view))
        return code->wordAt(position);
    return { position, position };
}

Range blockAt(QWidget *view, int position)
{
    if (StructuredTextView *prose = proseView(view))
        return prose->blockAt(position);
    if (HighlightedCodeBlock *code = codeView(view))
        return code->lineAt(position);
    // In a code block the block of a triple click is the line.
    return { position, position };
}

int moved(QWidget *view, int position, Move move)
{
    if (StructuredTextView *prose = proseView(view))
        return prose->moved(position, move);
    if (HighlightedCodeBlock *code = codeView(view))
        return code->moved(position, move);
    return position;
}

QRectF cursorRect(QWidget *view, int position)
{
    if (StructuredTextView *prose = proseView(view))
        return prose->cursorRect(position);
    if (HighlightedCodeBlock *code = codeView(view))
        return code->cursorRect(position);
    return {};
}

void showRange(QWidget *view, const std::optional<std::pair<int, int>> &range)
{
    // No range becomes 0..0, which clears the view's highlight.
    const int start = range ? range->first : 0;
    const int end = range ? range->second : 0;
    if (StructuredTextView *prose = proseView(view)) {
        if (prose->selectionStart() != start || prose->selectionEnd() != end)
            prose->setSelection(start, end);
    } else if (HighlightedCodeBlock *code = codeView(view)) {
        code->setSelection(start, end);
    }
}

/// A key that moves the selection's focus: the caret move, or what stands for the others.
enum class KeyMove {
    None,
    Caret,
    BlockStart,
    BlockEnd,
    DocumentStart,
    DocumentEnd,
    PageDown,
    PageUp
};

KeyMove keyMove(QKeyEvent *event, Move *caret)
{
    // Caret moves are tried first; the standard selection key sequences are checked after them.
    if (const std::optional<Move> move = StructuredTextLayout::selectionMoveFor(event)) {
        *caret = *move;
        return KeyMove::Caret;
    }
    if (event->matches(QKeySequence::SelectStartOfBlock))
        return KeyMove::BlockStart;
    if (event->matches(QKeySequence::SelectEndOfBlock))
        return KeyMove::BlockEnd;
    if (event->matches(QKeySequence::SelectStartOfDocument))
        return KeyMove::DocumentStart;
    if (event->matches(QKeySequence::SelectEndOfDocument))
        return KeyMove::DocumentEnd;
    if (event->matches(QKeySequence::SelectNextPage))
        return KeyMove::PageDown;
    if (event->matches(QKeySequence::SelectPreviousPage))
        return KeyMove::PageUp;
    return KeyMove::None;
}

bool movesForward(Move move)
{
    // LineEnd counts as forward, but handleKey keeps it from crossing into the next unit.
    return move == Move::NextCharacter || move == Move::NextWord || move == Move::LineDown
        || move == Move::LineEnd;
}

} // namespace

DocumentSelectionController::DocumentSelectionController(ReadingColumn *column, QObject *parent)
    : QObject(parent), m_column(column), m_autoScrollTimer(new QTimer(this))
{
    // A 30 ms tick with steps of at most 60 pixels caps drag scrolling at about 2000 pixels a
    // second.
    m_autoScrollTimer->setInterval(30);
    connect(m_autoScrollTimer, &QTimer::timeout, this, &DocumentSelectionController::autoScroll);
    // A press on the column's empty space (margins, gaps between sections) clears the selection.
    m_column->viewport()->installEventFilter(this);
    m_column->canvas()->installEventFilter(this);
}

DocumentSelectionController::~DocumentSelectionController() = default;

void DocumentSelectionController::registerView(QWidget *view, const SelectionUnit &unit)
{
    if (!view)
        return;
    // A view registered again under a new unit keeps its one filter and its connections; only its
    // unit is replaced below.
    if (!m_units.contains(view)) {
        view->installEventFilter(this);
        connect(view, &QObject::destroyed, this, [this](QObject *gone) {
            // On destruction the view's unit entry goes. The reverse entry goes only if its
            // pointer went null, so a newer view registered for the same unit stays.
            const SelectionUnit unit = m_units.take(gone);
            if (m_views.value(unit).isNull())
                m_views.remove(unit);
            // A drag whose origin view has been destroyed is ended.
            if (m_drag.origin.isNull())
                m_drag = Drag();
        });
        if (StructuredTextView *prose = proseView(view)) {
            // A parse starts the view's text anew, without a selection.
            connect(prose, &StructuredTextView::parsed, this, [this, prose] { applyTo(prose); });
            // Copying from a prose view copies the whole window's selection, not just that view's
            // text.
            prose->setCopyHandler([this] { copy(); });
        }
    }
    m_units.insert(view, unit);
    m_views.insert(unit, view);
    // Applying at once lets a view made after the selection began show its share straight away.
    applyTo(view);
}

QWidget *DocumentSelectionController::viewOf(const SelectionUnit &unit) const
{
    return m_views.value(unit);
}

QVector<SelectionUnit> DocumentSelectionController::units() const
{
    // Without a units provider there are no units, so selectAll and key moves do nothing.
    return m_unitsProvider ? m_unitsProvider() : QVector<SelectionUnit>();
}

QWidget *DocumentSelectionController::viewFor(const SelectionUnit &unit)
{
    if (QWidget *view = m_views.value(unit))
        return view;
    // The provider is asked to create the unit's view, which must register it; the lookup after it
    // gives null if it did not.
    if (m_viewProvider)
        m_viewProvider(unit);
    return m_views.value(unit);
}

void DocumentSelectionController::setSelection(const DocumentSelection &selection)
{
    // An equal selection skips the update pass and the signal.
    if (selection == m_selection)
        return;
    m_selection = selection;
    changed();
}

void DocumentSelectionController::selectAll()
{
    const QVector<SelectionUnit> all = units();
    if (all.isEmpty())
        return;
    DocumentSelection selection;
    // Runs from offset 0 of the first unit to unitEnd of the last one: with two frontmatter values
    // and three sections, from value 0 to the end of section 2.
    selection.select({ all.first(), 0 }, { all.last(), SelectionPoint::unitEnd });
    setSelection(selection);
}

void DocumentSelectionController::clear()
{
    m_drag = Drag();
    m_autoScrollTimer->stop();
    setSelection(DocumentSelection());
}

void DocumentSelectionController::changed()
{
    // Every registered view is updated, not only the touched ones, so views that leave the
    // selection lose their highlight.
    for (auto it = m_units.cbegin(); it != m_units.cend(); ++it)
        applyTo(static_cast<QWidget *>(it.key()));
    emit selectionChanged();
}

void DocumentSelectionController::applyTo(QWidget *view) const
{
    const auto found = m_units.constFind(view);
    if (found == m_units.cend())
        return;
    // Views know nothing of the document selection; each gets only the clipped range of its own
    // text.
    showRange(view, m_selection.rangeIn(*found, textLength(view)));
}

QString DocumentSelectionController::selectedText() const
{
    QStringList parts;
    if (!m_textProvider)
        return QString();
    // Text comes from the provider rather than from views, so units that are scrolled away or were
    // never created are copied too.
    for (const SelectionUnit &unit : m_selection.unitsTouched(units())) {
        const AttributedText text = m_textProvider(unit);
        if (const auto range = m_selection.rangeIn(unit, text.length()))
            parts.append(SelectionExport::plainText(text, range->first, range->second));
    }
    // Each unit's part is a line of its own; the HTML below is concatenated without a separator.
    return parts.join(QLatin1Char('\n'));
}

QString DocumentSelectionController::selectedHtml() const
{
    QString html;
    if (!m_textProvider)
        return html;
    for (const SelectionUnit &unit : m_selection.unitsTouched(units())) {
        const AttributedText text = m_textProvider(unit);
        if (const auto range = m_selection.rangeIn(unit, text.length()))
            html += SelectionExport::html(text, range->first, range->second);
    }
    return html;
}

QMimeData *DocumentSelectionController::createMimeData() const
{
    if (!hasSelection())
        return nullptr;
    auto *data = new QMimeData;
    data->setText(selectedText());
    data->setHtml(selectedHtml());
    return data;
}

void DocumentSelectionController::copy() const
{
    // QClipboard takes ownership of the mime data; with nothing selected the clipboard is left as
    // it was.
    if (QMimeData *data = createMimeData())
        QGuiApplication::clipboard()->setMimeData(data);
}

// Mouse ----------------------------------------------------------------------------------------

bool DocumentSelectionController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Events of registered views are handled here, and the return value decides whether the
        // view still sees them.
        if (m_units.contains(watched))
            return mouseEvent(static_cast<QWidget *>(watched), mouse);
        // On the column's background only a left press acts; every other event passes through.
        if ((watched == m_column->viewport() || watched == m_column->canvas())
            && event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            clear();
            m_column->setFocus(Qt::MouseFocusReason);
        }
        return false;
    }
    case QEvent::KeyPress:
        if (m_units.contains(watched))
            return handleKey(static_cast<QKeyEvent *>(event));
        return false;
    default:
        return false;
    }
}

bool DocumentSelectionController::mouseEvent(QWidget *view, QMouseEvent *event)
{
    const SelectionUnit unit = m_units.value(view);
    const QPointF point = event->localPos();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Other buttons and presses on a view's scroll bar are left to the view.
        if (event->button() != Qt::LeftButton || isOnScrollBar(view, point))
            return false;
        const int position = positionAt(view, point);
        const bool link = isOnLink(view, point);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        view->setFocus(Qt::MouseFocusReason);
        m_drag = Drag();
        m_drag.origin = view;
        m_drag.pressGlobal = m_drag.lastGlobal = event->globalPos();
        m_drag.overLink = link;
        // A press on a link becomes a drag only after moving the start distance, so a plain click
        // still follows the link.
        m_drag.started = !link;
        DocumentSelection selection = m_selection;
        // A press on the same view within the double-click interval after a double click is the
        // third click. With an interval of 400 ms, a press 250 ms after the double click selects
        // the block.
        if (!link && m_lastDoubleClickView == view
            && now - m_lastDoubleClick
                < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
            // The third click of a triple click: the whole block (a code block's line).
            const Range block = blockAt(view, position);
            m_drag.mode = DragMode::Blocks;
            m_drag.unitStart = { unit, block.start };
            m_drag.unitEnd = { unit, block.end };
            selection.select(m_drag.unitStart, m_drag.unitEnd);
            // Zeroing the time makes a fourth click start afresh instead of selecting another
            // block.
            m_lastDoubleClick = 0;
        } else if ((event->modifiers() & Qt::ShiftModifier) && selection.isActive()) {
            m_drag.mode = DragMode::Characters;
            selection.extendTo({ unit, position });
        } else {
            m_drag.mode = DragMode::Characters;
            selection.select({ unit, position }, { unit, position });
        }
        setSelection(selection);
        // A link's press goes on to the view, which follows the link on release unless the press
        // became a drag.
        return !link;
    }
    case QEvent::MouseButtonDblClick: {
        if (event->button() != Qt::LeftButton || isOnScrollBar(view, point))
            return false;
        const Range word = wordAt(view, positionAt(view, point));
        m_drag = Drag();
        m_drag.mode = DragMode::Words;
        m_drag.origin = view;
        m_drag.pressGlobal = m_drag.lastGlobal = event->globalPos();
        m_drag.started = true;
        m_drag.unitStart = { unit, word.start };
        m_drag.unitEnd = { unit, word.end };
        // The time and the view are remembered for the triple-click test on the next press.
        m_lastDoubleClick = QDateTime::currentMSecsSinceEpoch();
        m_lastDoubleClickView = view;
        DocumentSelection selection;
        selection.select(m_drag.unitStart, m_drag.unitEnd);
        setSelection(selection);
        return true;
    }
    case QEvent::MouseMove: {
        // Only the origin view's moves with the left button held count; Qt keeps sending moves to
        // the pressed widget while the button is down, even outside it.
        if (m_drag.mode == DragMode::None || m_drag.origin != view
            || !(event->buttons() & Qt::LeftButton))
            return false;
        if (!m_drag.started) {
            // The distance is Manhattan: a move of (4, 5) is 9, which stays a click under a start
            // distance of 10.
            if ((event->globalPos() - m_drag.pressGlobal).manhattanLength()
                < QApplication::startDragDistance())
                return false;
            m_drag.started = true;
        }
        m_drag.lastGlobal = event->globalPos();
        dragTo(event->globalPos());
        // Past the top or the bottom of the visible area the column scrolls along.
        QWidget *viewport = m_column->viewport();
        const int y = viewport->mapFromGlobal(event->globalPos()).y();
        // Past either edge the timer is started once and not restarted; back inside, it stops.
        if (y < 0 || y >= viewport->height()) {
            if (!m_autoScrollTimer->isActive())
                m_autoScrollTimer->start();
        } else {
            m_autoScrollTimer->stop();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (event->button() != Qt::LeftButton || m_drag.origin != view)
            return false;
        // A click on a link (not a drag) is the view's to follow.
        const bool viewsClick = m_drag.overLink && !m_drag.started;
        m_drag = Drag();
        m_autoScrollTimer->stop();
        return !viewsClick;
    }
    default:
        return false;
    }
}

std::optional<DocumentSelectionController::Hit> DocumentSelectionController::viewAt(
    const QPoint &global) const
{
    // The view under the point, or else the nearest one (across a gap, beside the column).
    QWidget *viewport = m_column->viewport();
    const QPoint point = viewport->mapFromGlobal(global);
    std::optional<Hit> best;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (auto it = m_units.cbegin(); it != m_units.cend(); ++it) {
        auto *view = static_cast<QWidget *>(it.key());
        // Hidden views and views not inside the viewport are passed over.
        if (!view->isVisible() || !viewport->isAncestorOf(view))
            continue;
        const QRect rect(view->mapTo(viewport, QPoint(0, 0)), view->size());
        const int dy = point.y() < rect.top() ? rect.top() - point.y()
            : point.y() > rect.bottom()       ? point.y() - rect.bottom()
                                              : 0;
        const int dx = point.x() < rect.left() ? rect.left() - point.x()
            : point.x() > rect.right()         ? point.x() - rect.right()
                                               : 0;
        // The vertical gap weighs 100000 times the horizontal one, so a view at the pointer's
        // height wins over one above or below it. A view level with the point but 500 px aside
        // scores 500, while one 3 px above scores at least 300000.
        const qreal distance = qreal(dy) * 100000 + dx;
        if (distance < bestDistance) {
            bestDistance = distance;
            // The local point is measured from the view's top-left corner, both in viewport
            // coordinates.
            best = Hit { view, it.value(), QPointF(point - rect.topLeft()) };
        }
    }
    return best;
}

void DocumentSelectionController::dragTo(const QPoint &global)
{
    const std::optional<Hit> hit = viewAt(global);
    if (!hit)
        return;
    const int position = positionAt(hit->view, hit->local);
    DocumentSelection selection = m_selection;
    switch (m_drag.mode) {
    case DragMode::None:
        return;
    case DragMode::Characters:
        selection.extendTo({ hit->unit, position });
        break;
    case DragMode::Words:
    case DragMode::Blocks: {
        // Whole words (blocks) from the one the drag began in.
        const Range range = m_drag.mode == DragMode::Words ? wordAt(hit->view, position)
                                                           : blockAt(hit->view, position);
        const SelectionPoint start { hit->unit, range.start };
        const SelectionPoint end { hit->unit, range.end };
        // In word or block mode the original word is always covered. Going before it, the anchor
        // is the original word's end; going after it, the anchor is its start and the end is the
        // later of the two ends.
        if (start < m_drag.unitStart)
            selection.select(m_drag.unitEnd, start);
        else
            selection.select(m_drag.unitStart, m_drag.unitEnd < end ? end : m_drag.unitEnd);
        break;
    }
    }
    setSelection(selection);
}

void DocumentSelectionController::autoScroll()
{
    if (m_drag.mode == DragMode::None || !m_drag.origin) {
        m_autoScrollTimer->stop();
        return;
    }
    QWidget *viewport = m_column->viewport();
    const int y = viewport->mapFromGlobal(m_drag.lastGlobal).y();
    int step = 0;
    // The step grows with the distance past the edge: 20 px above gives -14, 200 px above gives
    // -104, capped at -60, and 10 px below gives 9.
    if (y < 0)
        step = std::max(-autoScrollStepLimit, y / 2 - 4);
    else if (y >= viewport->height())
        step = std::min(autoScrollStepLimit, (y - viewport->height()) / 2 + 4);
    if (step == 0) {
        m_autoScrollTimer->stop();
        return;
    }
    m_column->releasePinnedTarget();
    QScrollBar *bar = m_column->verticalScrollBar();
    bar->setValue(bar->value() + step);
    // After the scroll the same pointer position lies over other text, so the selection is
    // extended to it again.
    dragTo(m_drag.lastGlobal);
}

// Keys -----------------------------------------------------------------------------------------

bool DocumentSelectionController::handleKey(QKeyEvent *event)
{
    // Select All and Copy are caught before any move, and both consume the key.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    Move caret = Move::NextCharacter;
    const KeyMove kind = keyMove(event, &caret);
    if (kind == KeyMove::None)
        return false;

    // Where the selection's focus is: its own, or (with none) the start of the view that has
    // the keyboard focus, or the text at the top of the visible area.
    DocumentSelection selection = m_selection;
    if (!selection.isActive()) {
        QWidget *focused = QApplication::focusWidget();
        if (m_units.contains(focused)) {
            selection.select({ m_units.value(focused), 0 }, { m_units.value(focused), 0 });
        } else {
            QWidget *viewport = m_column->viewport();
            // The probe point lies one pixel below the obscured top, in the middle of the
            // viewport's width.
            const QPoint top(viewport->width() / 2, int(m_column->obscuredTop()) + 1);
            const std::optional<Hit> hit = viewAt(viewport->mapToGlobal(top));
            // The key is consumed even when no view is found.
            if (!hit)
                return true;
            const SelectionPoint at { hit->unit, positionAt(hit->view, hit->local) };
            selection.select(at, at);
        }
    }
    const QVector<SelectionUnit> all = units();
    if (all.isEmpty())
        return true;
    SelectionPoint focus = selection.focus();
    QWidget *view = viewFor(focus.unit);
    // The focus's unit may have no view yet; viewFor tries to create it, and without one the
    // length is 0.
    const int length = view ? textLength(view) : 0;
    // Clamping turns unitEnd into the unit's real length.
    const int position = std::clamp(focus.offset, 0, length);
    // The unit's position is found by lower_bound, which relies on units() being in document
    // order.
    const auto unitIndex = std::lower_bound(all.cbegin(), all.cend(), focus.unit) - all.cbegin();

    switch (kind) {
    case KeyMove::None:
        return false;
    case KeyMove::Caret: {
        const int to = view ? moved(view, position, caret) : position;
        // Without a view the offset stays where it is, since `to` equals the position.
        if (to != position || !view) {
            focus.offset = to;
        } else if (movesForward(caret) && caret != Move::LineEnd) {
            // At the end of this view the move goes on into the next unit.
            if (unitIndex + 1 < all.size())
                focus = { all[int(unitIndex) + 1], 0 };
        } else if (!movesForward(caret) && caret != Move::LineStart && unitIndex > 0) {
            // Backward moves enter the previous unit at its end through unitEnd; LineStart, like
            // LineEnd, does not cross.
            focus = { all[int(unitIndex) - 1], SelectionPoint::unitEnd };
        }
        break;
    }
    case KeyMove::BlockStart:
    case KeyMove::BlockEnd:
        // Without a view, the block moves leave the focus unchanged.
        if (view) {
            const Range block = blockAt(view, position);
            focus.offset = kind == KeyMove::BlockStart ? block.start : block.end;
        }
        break;
    case KeyMove::DocumentStart:
        focus = { all.first(), 0 };
        break;
    case KeyMove::DocumentEnd:
        focus = { all.last(), SelectionPoint::unitEnd };
        break;
    case KeyMove::PageDown:
    case KeyMove::PageUp: {
        // A page further, at the same place on screen.
        QWidget *viewport = m_column->viewport();
        QPoint at(viewport->width() / 2, viewport->height() / 2);
        // The caret's place on screen is taken before paging, so that after the scroll the focus
        // lands at the same screen spot one page further on.
        if (view && view->isVisible()) {
            const QRectF caretRect = cursorRect(view, position);
            at = view->mapTo(viewport, caretRect.center().toPoint());
        }
        m_column->verticalScrollBar()->triggerAction(kind == KeyMove::PageDown
                ? QAbstractSlider::SliderPageStepAdd
                : QAbstractSlider::SliderPageStepSub);
        // The point is kept inside the visible area, between the obscured top and the last row.
        at.setY(std::clamp(at.y(), int(m_column->obscuredTop()), viewport->height() - 1));
        if (const std::optional<Hit> hit = viewAt(viewport->mapToGlobal(at)))
            focus = { hit->unit, positionAt(hit->view, hit->local) };
        break;
    }
    }
    // extendTo keeps the anchor, so every move here extends from where the selection began.
    selection.extendTo(focus);
    setSelection(selection);
    revealFocus();
    return true;
}

void DocumentSelectionController::revealFocus()
{
    if (!m_selection.isActive())
        return;
    const SelectionPoint focus = m_selection.focus();
    QWidget *view = viewFor(focus.unit);
    if (!view || !view->isVisible())
        return;
    QWidget *viewport = m_column->viewport();
    // The caret rectangle is moved into viewport coordinates so it can be compared with the
    // obscured top and the viewport height.
    const QRectF caret = cursorRect(view, std::clamp(focus.offset, 0, textLength(view)))
                             .translated(view->mapTo(viewport, QPoint(0, 0)));
    const qreal top = m_column->obscuredTop();
    const qreal bottom = viewport->height();
    int shift = 0;
    // The column scrolls just far enough: a caret top at 30 under an obscured top of 50 scrolls up
    // by 20. floor and ceil round outward so that a fractional caret shows whole.
    if (caret.top() < top)
        shift = int(std::floor(caret.top() - top));
    else if (caret.bottom() > bottom)
        shift = int(std::ceil(caret.bottom() - bottom));
    if (shift == 0)
        return;
    m_column->releasePinnedTarget();
    QScrollBar *bar = m_column->verticalScrollBar();
    bar->setValue(bar->value() + shift);
}

} // namespace Quillmox
