#pragma once

#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QShortcut;
class QToolButton;

namespace Quillmox {

/// The floating find panel of a document window: one row with a magnifying glass, the search
/// field ("Find in document"; Return steps forward, Shift+Return back), the match counter in the
/// palette's secondary text colour, previous and next buttons (Up and Down arrow) and a close
/// button (Escape), on a rounded translucent card with a thin border and a soft
/// shadow. It holds no search logic: it edits the query and reports the user's requests through
/// its callbacks; the owner hands it the query, the number of matches and the current index.
///
/// The widget is the card itself; its shadow and its fade are drawn by its graphics effect
/// (opacityEffect()), which reaches past the card's edges. The owner places it 12 points below
/// the top of the document (outerTopPadding) and at most maximumBarWidth wide.
class FindBar : public QWidget {
    Q_OBJECT

public:
    using Callback = std::function<void()>;

    static constexpr int maximumBarWidth = 520;
    static constexpr int outerTopPadding = 12;
    static constexpr qreal cornerRadius = 10;

    explicit FindBar(QWidget *parent = nullptr);
    ~FindBar() override;

    /// What the bar asks its owner for: the next or previous match (buttons, arrows, Return in
    /// the field), and to close (the close button, Escape).
    void setOnNext(Callback onNext) { m_onNext = std::move(onNext); }
    void setOnPrevious(Callback onPrevious) { m_onPrevious = std::move(onPrevious); }
    void setOnClose(Callback onClose) { m_onClose = std::move(onClose); }

    /// The owner's query, shown in the field (the caret stays when the text is the same).
    QString query() const;
    void setQuery(const QString &query);
    /// The number of matches and the 0-based current one, for the counter and the buttons.
    void setMatches(qint64 matchCount, qint64 currentMatchIndex);
    qint64 matchCount() const { return m_matchCount; }
    qint64 currentMatchIndex() const { return m_currentMatchIndex; }

    /// The counter for a query and its matches: empty for the empty query, "No results" without
    /// matches, else "i of n" in plain ASCII digits.
    static QString counterText(const QString &query, qint64 matchCount, qint64 currentMatchIndex);

    /// Puts the keyboard focus into the search field and selects its text (done each time the
    /// bar comes on screen, and by Find… while it is there).
    void focusField();
    /// Whether the bar takes input: a bar on its way out reacts to no key and no click.
    void setInteractive(bool interactive);
    bool isInteractive() const { return m_interactive; }

    /// The bar's fade, which also draws its shadow; opacity 0 to 1.
    QGraphicsOpacityEffect *opacityEffect() const { return m_effect; }

    QLineEdit *searchField() const { return m_field; }
    QLabel *counterLabel() const { return m_counter; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *closeButton() const { return m_close; }

    /// As wide as the bar may be, as tall as its row.
    QSize sizeHint() const override;

signals:
    /// The user changed the text in the field.
    void queryEdited(const QString &query);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class ShadowEffect;

    void applyPalette();
    void updateCounter();
    void call(const Callback &callback) const;

    QLabel *m_icon;
    QLineEdit *m_field;
    QLabel *m_counter;
    QToolButton *m_previous;
    QToolButton *m_next;
    QToolButton *m_close;
    QShortcut *m_previousShortcut;
    QShortcut *m_nextShortcut;
    QShortcut *m_closeShortcut;
    QGraphicsOpacityEffect *m_effect;
    Callback m_onNext;
    Callback m_onPrevious;
    Callback m_onClose;
    qint64 m_matchCount = 0;
    qint64 m_currentMatchIndex = 0;
    bool m_interactive = true;
};

} // namespace Quillmox
