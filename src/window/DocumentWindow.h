#pragma once

#include "FindFocusedActions.h"
#include "MarkdownDocument.h"

#include <QMainWindow>
#include <QUrl>
#include <QVector>

class QShortcut;
class QToolBar;

namespace Quillmox {

class ContentView;
class ZoomToolbar;

/// A window showing one document: its ContentView as the content, titled with the file's name,
/// 900 × 700 when first shown with content at least 640 × 460, and one toolbar that cannot be
/// moved or hidden, carrying the zoom group. The application makes one per open file and hands it
/// the file's new text whenever the file changes.
class DocumentWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit DocumentWindow(
        const MarkdownDocument &document, const QUrl &fileURL = QUrl(), QWidget *parent = nullptr);

    ContentView *contentView() const { return m_contentView; }
    QToolBar *toolBar() const { return m_toolBar; }
    ZoomToolbar *zoomToolbar() const { return m_zoomToolbar; }

    /// The document's text, as changed on disk: a different text reloads the window.
    void setDocument(const MarkdownDocument &document);

    /// The find actions of the window's document for the Find menu (see ContentView).
    FindFocusedActions findFocusedActions() const;

    /// The window's own Ctrl+F, Ctrl+G and Ctrl+Shift+G (Find…, Find Next, Find Previous), on by
    /// default. An application whose Find menu carries these keys turns them off, so that each key
    /// has one owner.
    void setWindowFindShortcutsEnabled(bool enabled);
    bool windowFindShortcutsEnabled() const;

    /// None: the toolbar cannot be hidden from a context menu.
    QMenu *createPopupMenu() override;

signals:
    /// Whether the document has matches may have changed (findFocusedActions().hasMatches).
    void findFocusedActionsChanged();

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyToolBarBackground();
    void installWindowFindShortcuts();

    ContentView *m_contentView;
    QToolBar *m_toolBar;
    ZoomToolbar *m_zoomToolbar;
    QVector<QShortcut *> m_findShortcuts;
};

} // namespace Quillmox
