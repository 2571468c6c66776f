#pragma once

#include "AttributedText.h"
#include "ColorScheme.h"
#include "StructuredTextLayout.h"
#include "StyleEnvironment.h"

#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace Quillmox {

/// A fenced code block while find is active: its text as it is, in the monospaced variant of the
/// font in effect, on the code background of the colour scheme, inset 16 points on every side and
/// clipped to a rounded rectangle, with every hit of the query marked (the current one in its own
/// colour). Lines never wrap; a block wider than the column scrolls sideways with the wheel or its
/// scroll bar. No colouring by language, no border: the math of a "math" block shows as its
/// source. Its text takes part in the window's selection: the owner sets the selected range,
/// which is drawn in the palette's highlight, and asks the block where positions lie.
///
/// Its height is the full height of its lines whatever its width (hasHeightForWidth), so it stacks
/// in a column; heightFor() gives the same height without a widget.
class HighlightedCodeBlock : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal inset = 16;
    static constexpr qreal cornerRadius = 6;

    HighlightedCodeBlock(QString content, QString query,
        std::optional<qint64> currentMatchOccurrence, QWidget *parent = nullptr);
    ~HighlightedCodeBlock() override;

    const QString &content() const { return m_content; }
    const QString &query() const { return m_query; }
    std::optional<qint64> currentMatchOccurrence() const { return m_currentMatchOccurrence; }

    /// The settings around the block; its font follows their font scale.
    void setEnvironment(const StyleEnvironment &environment);
    /// The font the lines are drawn in: the widget's font scaled by the environment's font scale,
    /// in the monospaced face.
    QFont codeFont() const;
    /// The same for a base font, an environment and the logical DPI of the screen drawn on.
    static QFont codeFontFor(const QFont &base, const StyleEnvironment &environment, qreal dpi);

    /// The content as an attributed text with the hits of the query marked.
    AttributedText highlightedCode() const;

    /// The code background of a colour scheme.
    static QColor backgroundColor(ColorScheme scheme);
    /// The height of a block of `content` drawn in `font`: one line per line of the content (an
    /// empty content is one empty line) and the insets above and below.
    static int heightFor(const QString &content, const QFont &font);

    /// The rectangle of the characters [start, end) of the content as drawn (scrolled sideways as
    /// the block is), in the block's coordinates.
    QRectF rangeRect(int start, int end) const;
    /// Scrolls sideways, as little as it can, so that the characters [start, end) are in sight.
    void revealRange(int start, int end);

    /// The selected characters [start, end) of the content (clipped), drawn highlighted.
    void setSelection(int start, int end);
    void clearSelection() { setSelection(0, 0); }
    bool hasSelection() const { return m_selectionEnd > m_selectionStart; }
    int selectionStart() const { return m_selectionStart; }
    int selectionEnd() const { return m_selectionEnd; }
    /// The content position nearest a point; whether a point lies on the sideways scroll bar.
    int positionAt(const QPointF &point) const;
    bool isOnScrollBar(const QPointF &point) const;
    /// Where a caret at a position goes (lines are the block's own lines), and its box.
    int moved(int position, StructuredTextLayout::Move move) const;
    QRectF cursorRect(int position) const;
    /// The word around a position, and its line.
    StructuredTextLayout::Selection wordAt(int position) const;
    StructuredTextLayout::Selection lineAt(int position) const;

    /// How far the block is scrolled sideways, and how far it can be.
    qreal scrollOffset() const { return m_scrollOffset; }
    qreal scrollRange() const;
    void setScrollOffset(qreal offset);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /// The marks on the lines that reach into `area` (in the layout's coordinates), with the text
    /// colour filled in where a mark sets none.
    QVector<QTextLayout::FormatRange> marksWithin(const QRectF &area) const;
    /// Calls `take` with the part of each line that the text from `start` to `end` covers, in
    /// layout coordinates.
    void forEachLinePart(int start, int end, const std::function<void(const QRectF &)> &take) const;
    void fillRange(
        QPainter &painter, const QPointF &origin, int start, int end, const QBrush &brush) const;
    void invalidateLayout();
    void ensureLayout() const;
    QRectF scrollBarTrack() const;
    QRectF scrollBarThumb() const;

    QString m_content;
    QString m_query;
    std::optional<qint64> m_currentMatchOccurrence;
    StyleEnvironment m_environment;
    mutable std::optional<QFont> m_codeFont;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable QVector<QTextLayout::FormatRange> m_marks;
    mutable qreal m_textWidth = 0;
    qreal m_scrollOffset = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    bool m_draggingThumb = false;
    qreal m_dragGrab = 0;
};

} // namespace Quillmox
