/*
 * Draws a code block's text with every hit of the query marked, scrolls it sideways when it is
 * wider than the widget, and answers the position questions the owner's selection asks. The
 * content, query and current match are fixed at construction. ensureLayout() builds on first need
 * a QTextLayout with one unwrapped line per content line, rows a fixed height apart, and collects
 * the coloured runs of highlightedCode() as marks. invalidateLayout() drops the cached font and
 * layout together when the environment or font changes. Painting, hit testing, caret moves and
 * scrolling all read that layout through one origin, shifted by the inset and by m_scrollOffset,
 * which setScrollOffset() keeps within scrollRange().
 */
#include "HighlightedCodeBlock.h"
#include "CodeBlockBackground.h"
#include "DocumentColors.h"
#include "DocumentFonts.h"
#include "SearchHighlighting.h"
#include "ThinScrollBar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Quillmox {

namespace {

qreal lineHeightOf(const QFont &font)
{
    // Rounds up so that every row is a whole number of pixels, and both heightFor() and the row
    // positions in ensureLayout() use this one value, so the widget's height matches its drawn
    // rows; a line spacing of 15.3 gives 16.
    return std::ceil(QFontMetricsF(font).lineSpacing());
}

} // namespace

HighlightedCodeBlock::HighlightedCodeBlock(
    QString content, QString query, std::optional<qint64> currentMatchOccurrence, QWidget *parent)
    : QWidget(parent), m_content(std::move(content)), m_query(std::move(query)),
      m_currentMatchOccurrence(currentMatchOccurrence)
{
    // The width may follow the column, while the height is fixed and is asked through
    // heightForWidth(), which ignores the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Focus by a click, so that the selection keys reach the window from here.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
}

HighlightedCodeBlock::~HighlightedCodeBlock() = default;

void HighlightedCodeBlock::setEnvironment(const StyleEnvironment &environment)
{
    m_environment = environment;
    invalidateLayout();
}

QFont HighlightedCodeBlock::codeFontFor(
    const QFont &base, const StyleEnvironment &environment, qreal dpi)
{
    const DocumentFonts fonts(base, environment.resolved(), dpi);
    return fonts.monospaced(fonts.bodyFont(), 1);
}

QFont HighlightedCodeBlock::codeFont() const
{
    // Cached until invalidateLayout() resets it; the logical DPI of the widget's screen goes into
    // the scaling.
    if (!m_codeFont)
        m_codeFont = codeFontFor(font(), m_environment, logicalDpiY());
    return *m_codeFont;
}

AttributedText HighlightedCodeBlock::highlightedCode() const
{
    // The runs that highlightMatches() colours are the only ones ensureLayout() turns into marks.
    AttributedText text = AttributedText::fromPlainText(m_content);
    highlightMatches(text, m_query, m_currentMatchOccurrence);
    return text;
}

QColor HighlightedCodeBlock::backgroundColor(ColorScheme scheme)
{
    return DocumentColors::tableColor(ColorRole::CodeBackground, scheme);
}

int HighlightedCodeBlock::heightFor(const QString &content, const QFont &font)
{
    // One line more than there are newlines, so "a\nb" at a line height of 16 is 2 * 16 + 2 * 16 =
    // 64, and an empty content is one line, 48.
    const qsizetype lines = content.count(QLatin1Char('\n')) + 1;
    return int(std::ceil(qreal(lines) * lineHeightOf(font) + 2 * inset));
}

void HighlightedCodeBlock::invalidateLayout()
{
    // The layout was shaped in the old font, so the two are dropped together; updateGeometry()
    // follows because the height depends on the font.
    m_codeFont.reset();
    m_layout.reset();
    updateGeometry();
    update();
}

void HighlightedCodeBlock::ensureLayout() const
{
    if (m_layout)
        return;
    QString text = m_content;
    // QTextLayout breaks lines only at LINE SEPARATOR, which keeps every position of the text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = codeFont();
    m_layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    // Tab stops every four spaces of the code font.
    option.setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    const qreal lineHeight = lineHeightOf(font);
    m_textWidth = 0;
    m_layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = m_layout->createLine();
        if (!line.isValid())
            break;
        // With NoWrap, this very wide line width lets a line end only at a LINE SEPARATOR.
        line.setLineWidth(1e7);
        // Every line takes the same height, so that heightFor() needs no layout.
        line.setPosition(QPointF(0, row * lineHeight));
        // The widest line sets how far the block can scroll sideways (scrollRange()).
        m_textWidth = std::max(m_textWidth, line.naturalTextWidth());
    }
    m_layout->endLayout();

    // The marks go on as selections: they colour the background without shaping anew.
    m_marks.clear();
    const AttributedText highlighted = highlightedCode();
    for (const AttributedText::Run &run : highlighted.runs()) {
        // Runs with neither colour need no mark. The rest are appended in the runs' order, which
        // the binary search in marksWithin() relies on.
        if (!run.background.isValid() && !run.foreground.isValid())
            continue;
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        if (run.background.isValid())
            range.format.setBackground(run.background);
        if (run.foreground.isValid())
            range.format.setForeground(run.foreground);
        m_marks.append(range);
    }
}

QRectF HighlightedCodeBlock::rangeRect(int start, int end) const
{
    ensureLayout();
    const int length = m_content.size();
    // Out-of-range positions are pulled into the content, and end is kept at or after start.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    const QTextLine first = m_layout->lineForTextPosition(start);
    const QTextLine last = m_layout->lineForTextPosition(end);
    // No line for the start (no layout lines at all) gives a null rect, which revealRange() treats
    // as nothing to show.
    if (!first.isValid())
        return {};
    const QPointF origin(inset - m_scrollOffset, inset);
    // A caret-wide box at start, united with one at end: on one row, x 10 to 40 gives left 10 and
    // right 41; across rows the box spans from the first row to the last.
    QRectF rect(origin.x() + first.cursorToX(start), origin.y() + first.y(), 1, first.height());
    if (last.isValid())
        rect = rect.united(
            QRectF(origin.x() + last.cursorToX(end), origin.y() + last.y(), 1, last.height()));
    return rect;
}

void HighlightedCodeBlock::revealRange(int start, int end)
{
    // Adds the offset back, so the rect is in content coordinates, independent of the current
    // scroll.
    const QRectF range = rangeRect(start, end).translated(m_scrollOffset, 0);
    if (range.isNull())
        return;
    // In content coordinates: what shows between the insets at the current offset.
    const qreal left = m_scrollOffset + inset;
    const qreal right = m_scrollOffset + width() - inset;
    // Scrolls right by the overhang: at width 300 and offset 0, the visible right is 284, and a
    // character at x 500 (right 517) moves the offset to 233.
    if (range.right() > right)
        setScrollOffset(m_scrollOffset + range.right() - right);
    // Runs after the right-edge step, so when the range is wider than the view or starts left of
    // it, its left edge wins and is placed at the inset.
    if (range.left() < m_scrollOffset + inset || range.width() > right - left)
        setScrollOffset(range.left() - inset);
}

void HighlightedCodeBlock::setSelection(int start, int end)
{
    const int length = m_content.size();
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    // An unchanged selection causes no repaint.
    if (start == m_selectionStart && end == m_selectionEnd)
        return;
    m_selectionStart = start;
    m_selectionEnd = end;
    update();
}

int HighlightedCodeBlock::positionAt(const QPointF &point) const
{
    ensureLayout();
    const int count = m_layout->lineCount();
    if (count == 0)
        return 0;
    // Into layout coordinates, the inverse of the origin used in painting.
    const QPointF local = point - QPointF(inset - m_scrollOffset, inset);
    const qreal lineHeight = lineHeightOf(codeFont());
    // Rows come from the fixed line height; a point above or below the block lands on the first or
    // the last line.
    const int row = std::clamp(int(std::floor(local.y() / lineHeight)), 0, count - 1);
    // A point above and to the left of the block counts as the very start.
    if (local.y() < 0 && local.x() < 0)
        return 0;
    const QTextLine line = m_layout->lineAt(row);
    int position = line.xToCursor(local.x());
    // Not past the line's own break.
    const int lineEnd = line.textStart() + line.textLength();
    // Every line but the last ends with its separator, so a click past the end of "ab" plus
    // separator at 0 gives 3, which would be the next line's start, and is stepped back to 2.
    if (position >= lineEnd && lineEnd > line.textStart() && row + 1 < count)
        position = lineEnd - 1;
    return std::clamp(position, 0, int(m_content.size()));
}

bool HighlightedCodeBlock::isOnScrollBar(const QPointF &point) const
{
    // With nothing to scroll, the bar is neither drawn nor hit.
    return scrollRange() > 0 && ThinScrollBar::hits(scrollBarTrack(), point);
}

QRectF HighlightedCodeBlock::cursorRect(int position) const
{
    // A range of one position is a single caret box; its width is set to 1 again here.
    const QRectF rect = rangeRect(position, position);
    return QRectF(rect.left(), rect.top(), 1, rect.height());
}

int HighlightedCodeBlock::moved(int position, StructuredTextLayout::Move move) const
{
    using Move = StructuredTextLayout::Move;
    ensureLayout();
    const int length = m_content.size();
    position = std::clamp(position, 0, length);
    // The line holding the position, used by the line moves below.
    const QTextLine line = m_layout->lineForTextPosition(position);
    switch (move) {
    case Move::NextCharacter:
        return m_layout->nextCursorPosition(position, QTextLayout::SkipCharacters);
    case Move::PreviousCharacter:
        return m_layout->previousCursorPosition(position, QTextLayout::SkipCharacters);
    case Move::NextWord:
        return m_layout->nextCursorPosition(position, QTextLayout::SkipWords);
    case Move::PreviousWord:
        return m_layout->previousCursorPosition(position, QTextLayout::SkipWords);
    case Move::LineStart:
        return line.isValid() ? line.textStart() : position;
    case Move::LineEnd: {
        if (!line.isValid())
            return position;
        // Before the line's own break, which every line but the last ends with.
        const int end = line.textStart() + line.textLength();
        // For "ab" plus separator starting at 0, end is 3 and the caret goes to 2; the last line
        // has no separator, so its end is kept.
        return line.lineNumber() + 1 < m_layout->lineCount() ? end - 1 : end;
    }
    case Move::LineUp:
    case Move::LineDown: {
        if (!line.isValid())
            return position;
        // Keeps the caret's x on the neighbouring line; moving up from the first line gives 0, and
        // moving down from the last gives the content's length.
        const int next = line.lineNumber() + (move == Move::LineUp ? -1 : 1);
        if (next < 0)
            return 0;
        if (next >= m_layout->lineCount())
            return length;
        return m_layout->lineAt(next).xToCursor(line.cursorToX(position));
    }
    }
    // Reached only by a move that none of the cases handles; the position stays.
    return position;
}

StructuredTextLayout::Selection HighlightedCodeBlock::wordAt(int position) const
{
    return StructuredTextLayout::wordIn(m_content, position);
}

StructuredTextLayout::Selection HighlightedCodeBlock::lineAt(int position) const
{
    const int length = m_content.size();
    position = std::clamp(position, 0, length);
    // The line is bounded by the newlines around the position, which are left out: in "ab\ncd",
    // position 4 gives start 3 (after the newline at 2) and end 5 (no later newline). A position
    // on a newline belongs to the line that the newline ends.
    const int start
        = position == 0 ? 0 : int(m_content.lastIndexOf(QLatin1Char('\n'), position - 1)) + 1;
    int end = int(m_content.indexOf(QLatin1Char('\n'), position));
    return { start, end < 0 ? length : end };
}

qreal HighlightedCodeBlock::scrollRange() const
{
    ensureLayout();
    // Text width plus both insets, rounded up, less the widget's width: 500.4 + 32 = 532.4,
    // rounded to 533, less 300 gives 233; never negative.
    return std::max<qreal>(0, std::ceil(m_textWidth + 2 * inset) - width());
}

void HighlightedCodeBlock::setScrollOffset(qreal offset)
{
    // Clamping here keeps every caller, the resize handler among them, within the range.
    const qreal clamped = std::clamp<qreal>(offset, 0, scrollRange());
    if (clamped == m_scrollOffset)
        return;
    m_scrollOffset = clamped;
    update();
}

bool HighlightedCodeBlock::hasHeightForWidth() const
{
    return true;
}

int HighlightedCodeBlock::heightForWidth(int) const
{
    // The width is ignored: lines never wrap, so the height depends only on the content and the
    // font.
    return heightFor(m_content, codeFont());
}

QSize HighlightedCodeBlock::sizeHint() const
{
    // Falls back to 400 wide before the widget has a width.
    return QSize(width() > 0 ? width() : 400, heightForWidth(width()));
}

QSize HighlightedCodeBlock::minimumSizeHint() const
{
    return QSize(0, heightForWidth(width()));
}

bool HighlightedCodeBlock::event(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        setScrollOffset(m_scrollOffset); // keeps the offset within the new range
    return QWidget::event(event);
}

void HighlightedCodeBlock::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes the code font and every line's geometry; a palette change only needs a
    // repaint, since colours are read from the palette while painting.
    if (event->type() == QEvent::FontChange)
        invalidateLayout();
    else if (event->type() == QEvent::PaletteChange)
        update();
}

QRectF HighlightedCodeBlock::scrollBarTrack() const
{
    // The track is derived from the widget's whole rect, so it follows resizes.
    return ThinScrollBar::track(QRectF(rect()));
}

QRectF HighlightedCodeBlock::scrollBarThumb() const
{
    if (scrollRange() <= 0)
        return QRectF();
    // The thumb's share of the track is the widget's width against the full content width,
    // positioned by the offset.
    return ThinScrollBar::thumb(
        scrollBarTrack(), width(), std::ceil(m_textWidth + 2 * inset), m_scrollOffset);
}

QVector<QTextLayout::FormatRange> HighlightedCodeBlock::marksWithin(const QRectF &area) const
{
    // The lines lie top to bottom and the marks in text order, neither overlapping: the first
    // line that reaches into the area, the first below it, and the marks in between.
    const auto firstLine = [this](auto below) {
        // A lower-bound search by halving: `below` must hold for a prefix of the lines, and the
        // result is the first line for which it fails, or the line count.
        int first = 0;
        int count = m_layout->lineCount();
        while (count > 0) {
            const int step = count / 2;
            if (below(m_layout->lineAt(first + step).rect())) {
                first += step + 1;
                count -= step + 1;
            } else {
                count = step;
            }
        }
        return first;
    };
    // top is the first line whose bottom reaches the area's top; end is the first line that starts
    // below the area; lines [top, end) are the ones in sight.
    const int top = firstLine([&area](const QRectF &line) { return line.bottom() < area.top(); });
    const int end = firstLine([&area](const QRectF &line) { return line.top() <= area.bottom(); });
    QVector<QTextLayout::FormatRange> marks;
    if (top >= end)
        return marks;
    const int from = m_layout->lineAt(top).textStart();
    const QTextLine last = m_layout->lineAt(end - 1);
    // The text range of the lines in sight, from the start of the first to the end of the last,
    // separator included.
    const int to = last.textStart() + last.textLength();
    const QColor textColor = DocumentColors::color(ColorRole::Text, palette());
    // Skips by binary search every mark that ends at or before `from`, then takes marks until one
    // starts after `to`.
    for (auto mark = std::lower_bound(m_marks.cbegin(), m_marks.cend(), from,
             [](const QTextLayout::FormatRange &m, int at) { return m.start + m.length <= at; });
         mark != m_marks.cend() && mark->start <= to; ++mark) {
        marks.append(*mark);
        if (!marks.last().format.hasProperty(QTextFormat::ForegroundBrush))
            marks.last().format.setForeground(textColor);
    }
    return marks;
}

void HighlightedCodeBlock::forEachLinePart(
    int start, int end, const std::function<void(const QRectF &)> &take) const
{
    // The lines lie in text order: the first that ends at or after `start`, found by halving.
    int first = 0;
    // Finds the first line whose end, separator included, is at or after `start`.
    int count = m_layout->lineCount();
    while (count > 0) {
        const int step = count / 2;
        const QTextLine line = m_layout->lineAt(first + step);
        if (line.textStart() + line.textLength() < start) {
            first += step + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    // An empty or reversed range yields no parts.
    for (int i = first; i < m_layout->lineCount() && start < end; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const int lineEnd = line.textStart() + line.textLength();
        if (lineEnd < start)
            continue;
        // Lines are in text order, so the first line starting at or past `end` ends the walk.
        if (line.textStart() >= end)
            break;
        // Clamped to the line, so a part that runs through a separator extends to the separator's
        // x.
        const qreal left = line.cursorToX(std::max(start, line.textStart()));
        const qreal right = line.cursorToX(std::min(end, lineEnd));
        take(QRectF(left, line.y(), right - left, line.height()));
    }
}

void HighlightedCodeBlock::fillRange(
    QPainter &painter, const QPointF &origin, int start, int end, const QBrush &brush) const
{
    // Parts are in layout coordinates and are moved to the widget by `origin`.
    forEachLinePart(
        start, end, [&](const QRectF &part) { painter.fillRect(part.translated(origin), brush); });
}

void HighlightedCodeBlock::paintEvent(QPaintEvent *event)
{
    ensureLayout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = this->palette();
    // The rounded background shape becomes the clip, so marks, selection and text stay inside its
    // corners.
    const QPainterPath shape = CodeBlockBackground::paint(painter, QRectF(rect()), cornerRadius,
        backgroundColor(DocumentColors::colorScheme(palette)));
    painter.setClipPath(shape);

    const QColor textColor = DocumentColors::color(ColorRole::Text, palette);
    painter.setPen(textColor);
    // Layout coordinates start at the inset and are shifted left by the scroll.
    const QPointF origin(inset - m_scrollOffset, inset);
    // QTextLayout::draw takes the area to draw in the painter's coordinates, the marks are looked
    // up in the layout's.
    const QRectF area(event->rect());
    // The dirty rect in the layout's coordinates, for choosing lines and marks.
    const QRectF visible = area.translated(-origin);
    // Only the marks on the lines in sight: the layout looks at every mark it is handed for each
    // line it draws, and a block may carry a million of them.
    // The marks' and the selection's backgrounds first, then the text over them in one pass, then
    // the selected text again in its own colour. QTextLayout::draw is not handed the marks as
    // selections: it clips the text around them to whole pixels, which cut away glyphs that reach
    // into a line's last row of pixels (an underscore) beside a mark.
    for (const QTextLayout::FormatRange &mark : marksWithin(visible))
        fillRange(painter, origin, mark.start, mark.start + mark.length, mark.format.background());
    // The selection's fill goes over the marks, so selected hits show in the highlight colour.
    const QBrush selectionBackground = palette.brush(QPalette::Highlight);
    if (hasSelection())
        fillRange(painter, origin, m_selectionStart, m_selectionEnd, selectionBackground);
    // All text in the pen's text colour, with the dirty rect as the area to draw.
    m_layout->draw(&painter, origin, {}, area);
    if (hasSelection()) {
        // The selected text is drawn a second time, clipped to the selected parts, in the
        // highlighted-text colour.
        QPainterPath selected;
        forEachLinePart(m_selectionStart, m_selectionEnd,
            [&](const QRectF &part) { selected.addRect(part.translated(origin)); });
        // save/restore undoes the extra clip and pen before the scroll bar is drawn.
        painter.save();
        painter.setClipPath(selected, Qt::IntersectClip);
        painter.setPen(palette.color(QPalette::HighlightedText));
        m_layout->draw(&painter, origin, {}, area);
        painter.restore();
    }

    // The scroll bar is drawn last, over the text, and only when the block can scroll.
    if (scrollRange() > 0)
        ThinScrollBar::paint(painter, scrollBarTrack(), scrollBarThumb(), palette);
}

void HighlightedCodeBlock::wheelEvent(QWheelEvent *event)
{
    // Devices that report pixels give them directly; otherwise angleDelta is in eighths of a
    // degree, so one notch of 120 is 120 / 8 / 15 = 1 notch, or 60 pixels.
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 8.0 / 15.0 * 3 * 20; // three lines of 20 points
    qreal dx = delta.x();
    // With Shift held, a vertical wheel scrolls sideways.
    if ((event->modifiers() & Qt::ShiftModifier) && qFuzzyIsNull(dx))
        dx = delta.y();
    // Up and down belong to the reading column.
    if (qFuzzyIsNull(dx) || scrollRange() <= 0) {
        event->ignore();
        return;
    }
    // Subtracts the delta: a positive delta lowers the offset.
    setScrollOffset(m_scrollOffset - dx);
    event->accept();
}

void HighlightedCodeBlock::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = event->localPos();
    // Anything other than a left press on the track of a scrollable block is ignored, so the press
    // can reach the owner's selection handling.
    if (event->button() != Qt::LeftButton || scrollRange() <= 0
        || !ThinScrollBar::hits(scrollBarTrack(), point)) {
        event->ignore();
        return;
    }
    const QRectF thumb = scrollBarThumb();
    if (!thumb.contains(point)) // a click beside the thumb pages towards it
        setScrollOffset(ThinScrollBar::pagedOffset(thumb, point.x(), m_scrollOffset, width()));
    m_draggingThumb = true;
    // Where in the thumb the press landed, measured after any paging, so dragging keeps that point
    // under the pointer.
    m_dragGrab = point.x() - scrollBarThumb().left();
    event->accept();
}

void HighlightedCodeBlock::mouseMoveEvent(QMouseEvent *event)
{
    // Moves only scroll while the thumb is being dragged; others pass on.
    if (!m_draggingThumb) {
        event->ignore();
        return;
    }
    setScrollOffset(ThinScrollBar::draggedOffset(scrollBarTrack(), scrollBarThumb(),
        event->localPos().x(), m_dragGrab, scrollRange(), m_scrollOffset));
    event->accept();
}

void HighlightedCodeBlock::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release that ends a thumb drag is taken.
    if (!m_draggingThumb) {
        event->ignore();
        return;
    }
    m_draggingThumb = false;
    event->accept();
}

} // namespace Quillmox
