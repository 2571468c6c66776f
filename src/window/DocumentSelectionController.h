#pragma once

#include "AttributedText.h"
#include "DocumentSelection.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
class QMimeData;
class QMouseEvent;
class QTimer;
class QWidget;

namespace Quillmox {

class ReadingColumn;

/// The one selection of a document window over all its text views: the frontmatter values, the
/// sections, and while find draws them chunk by chunk the prose views and code blocks of the
/// chunks. It takes the mouse and the selection keys of every view registered with it:
///
/// - a press begins a selection (a double click selects a word, a triple click a block, Shift
///   extends), a drag runs across views, scrolling the column when it leaves the top or bottom;
///   a press on a link or a sideways scroll bar is left to the view until it becomes a drag;
/// - the selection keys (Shift with the arrows, Home, End, Page Up and Page Down, Ctrl with
///   them) extend it across views; Select All selects the whole document; Copy copies it.
///
/// Every view shows its own part, and a new selection clears the old one everywhere. Units
/// between the two ends are selected whole, with or without a view; their text for a copy comes
/// from the text provider, so a copy reaches sections that have no view.
class DocumentSelectionController : public QObject {
    Q_OBJECT

public:
    /// Every unit of the document, in order.
    using UnitsProvider = std::function<QVector<SelectionUnit>()>;
    /// A unit's rendered text, as its view shows it (without find marks).
    using TextProvider = std::function<AttributedText(const SelectionUnit &)>;
    /// Makes the unit's view when it has none (it registers itself); may give null.
    using ViewProvider = std::function<QWidget *(const SelectionUnit &)>;

    explicit DocumentSelectionController(ReadingColumn *column, QObject *parent = nullptr);
    ~DocumentSelectionController() override;

    void setUnitsProvider(UnitsProvider provider) { m_unitsProvider = std::move(provider); }
    void setTextProvider(TextProvider provider) { m_textProvider = std::move(provider); }
    void setViewProvider(ViewProvider provider) { m_viewProvider = std::move(provider); }

    /// A StructuredTextView or HighlightedCodeBlock showing a unit: it shows its part of the
    /// selection from now on, and its mouse and selection keys come here. A view goes by itself
    /// when it is destroyed; registering a view again gives it a new unit.
    void registerView(QWidget *view, const SelectionUnit &unit);
    /// The view registered last for a unit; null when it has none.
    QWidget *viewOf(const SelectionUnit &unit) const;

    const DocumentSelection &selection() const { return m_selection; }
    bool hasSelection() const { return !m_selection.isEmpty(); }
    void setSelection(const DocumentSelection &selection);
    /// From the start of the first unit to the end of the last.
    void selectAll();
    void clear();

    /// The selection as plain text (units on lines of their own, blocks as the kit separates
    /// them) and as HTML, in document order.
    QString selectedText() const;
    QString selectedHtml() const;
    /// Both forms; null without a selection.
    QMimeData *createMimeData() const;
    /// Puts the selection on the clipboard (nothing without one).
    void copy() const;

    /// The selection keys, Select All and Copy, from wherever in the document they arrive; true
    /// when the key was one of them.
    bool handleKey(QKeyEvent *event);

signals:
    void selectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class DragMode { None, Characters, Words, Blocks };
    struct Drag {
        DragMode mode = DragMode::None;
        QPointer<QWidget> origin;
        SelectionPoint unitStart; // the word or block the drag began in
        SelectionPoint unitEnd;
        QPoint pressGlobal;
        QPoint lastGlobal;
        bool overLink = false; // began on a link: the view has the press
        bool started = false;
    };
    struct Hit {
        QWidget *view = nullptr;
        SelectionUnit unit;
        QPointF local;
    };

    bool mouseEvent(QWidget *view, QMouseEvent *event);
    void dragTo(const QPoint &global);
    void autoScroll();
    std::optional<Hit> viewAt(const QPoint &global) const;
    QWidget *viewFor(const SelectionUnit &unit);
    void changed();
    void applyTo(QWidget *view) const;
    void revealFocus();
    QVector<SelectionUnit> units() const;

    ReadingColumn *m_column;
    UnitsProvider m_unitsProvider;
    TextProvider m_textProvider;
    ViewProvider m_viewProvider;
    DocumentSelection m_selection;
    QHash<QObject *, SelectionUnit> m_units;
    QMap<SelectionUnit, QPointer<QWidget>> m_views;
    Drag m_drag;
    QTimer *m_autoScrollTimer;
    qint64 m_lastDoubleClick = 0;
    QPointer<QWidget> m_lastDoubleClickView;
};

} // namespace Quillmox
