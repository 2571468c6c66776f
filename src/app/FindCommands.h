#pragma once

#include "DocumentWindow.h"
#include "FindFocusedActions.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <optional>

class QAction;
class QMenu;

namespace Quillmox {

/// The Find items of the Edit menu: a divider, "Find…" (Ctrl+F), "Find Next" (Ctrl+G) and
/// "Find Previous" (Ctrl+Shift+G). They do no find work of their own: they call the find actions
/// of the active document window (FindFocusedActions), and are disabled as FindCommandState says,
/// following that window's hits as they change. Disabled items ignore their shortcuts.
///
/// The application owns one group and adds its items to the menu of every document window, so
/// whichever window is in front, its menu shows the same state.
class FindCommands : public QObject {
    Q_OBJECT

public:
    explicit FindCommands(QObject *parent = nullptr);
    ~FindCommands() override;

    QAction *findAction() const { return m_find; }
    QAction *findNextAction() const { return m_findNext; }
    QAction *findPreviousAction() const { return m_findPrevious; }

    /// Appends the divider and the three items to the menu.
    void addTo(QMenu *menu) const;

    /// The document window the items act on: the active one, or null for none.
    void setWindow(DocumentWindow *window);
    DocumentWindow *window() const { return m_window; }

    /// The active window's find actions as they stand now; none without an active window.
    std::optional<FindFocusedActions> findActions() const;

private:
    void refresh();

    QPointer<DocumentWindow> m_window;
    /// The window's address, compared while the window is being destroyed, when the pointer
    /// above may no longer be used.
    const QObject *m_windowIdentity = nullptr;
    QMetaObject::Connection m_windowChanged;
    QMetaObject::Connection m_windowDestroyed;
    QAction *m_find;
    QAction *m_findNext;
    QAction *m_findPrevious;
};

} // namespace Quillmox
