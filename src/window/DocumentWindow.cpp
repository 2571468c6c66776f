/*
 * Builds the document window around a ContentView, which fills the window beneath one fixed
 * toolbar carrying the zoom group. The window copies the view's title and passes on its find-state
 * signal. Window-wide Ctrl+F, Ctrl+G and Ctrl+Shift+G shortcuts call the view's find slots and are
 * switched on or off together. The toolbar takes its background from the palette's Base colour and
 * takes it again on every palette change.
 */
#include "DocumentWindow.h"
#include "ContentView.h"
#include "ZoomToolbar.h"

#include <QAction>
#include <QEvent>
#include <QShortcut>
#include <QToolBar>

namespace Quillmox {

DocumentWindow::DocumentWindow(
    const MarkdownDocument &document, const QUrl &fileURL, QWidget *parent)
    : QMainWindow(parent), m_contentView(new ContentView(document, fileURL)),
      m_toolBar(new QToolBar(tr("Toolbar")))
{
    setCentralWidget(m_contentView);
    m_contentView->setMinimumSize(640, 460);

    m_toolBar->setObjectName(QStringLiteral("documentToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    // With its toggle action both disabled and hidden, nothing that shows that action can hide the
    // toolbar.
    m_toolBar->toggleViewAction()->setEnabled(false);
    m_toolBar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_zoomToolbar = new ZoomToolbar(m_toolBar);
    // Run once here, since changeEvent only reapplies it on later palette changes.
    applyToolBarBackground();

    setWindowTitle(m_contentView->windowTitleText());
    // The connection only sees later changes; the line above gives the window its first title.
    connect(m_contentView, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    connect(m_contentView, &ContentView::findFocusedActionsChanged, this,
        &DocumentWindow::findFocusedActionsChanged);
    installWindowFindShortcuts();
    resize(900, 700);
}

FindFocusedActions DocumentWindow::findFocusedActions() const
{
    return m_contentView->findFocusedActions();
}

void DocumentWindow::installWindowFindShortcuts()
{
    // Until a Find menu owns these keys, the window answers them itself with the menu's actions.
    const auto add = [this](const QKeySequence &keys, void (ContentView::*action)()) {
        // Parented to the window, so each shortcut lives as long as the window does.
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_contentView, action);
        m_findShortcuts.append(shortcut);
    };
    add(QKeySequence(QStringLiteral("Ctrl+F")), &ContentView::showFindBar);
    add(QKeySequence(QStringLiteral("Ctrl+G")), &ContentView::goToNextMatchFromMenu);
    add(QKeySequence(QStringLiteral("Ctrl+Shift+G")), &ContentView::goToPreviousMatchFromMenu);
}

void DocumentWindow::setWindowFindShortcutsEnabled(bool enabled)
{
    for (QShortcut *shortcut : qAsConst(m_findShortcuts))
        shortcut->setEnabled(enabled);
}

bool DocumentWindow::windowFindShortcutsEnabled() const
{
    // The setter enables or disables every shortcut together, so the first stands for all; with no
    // shortcuts installed the answer is false.
    return !m_findShortcuts.isEmpty() && m_findShortcuts.first()->isEnabled();
}

void DocumentWindow::setDocument(const MarkdownDocument &document)
{
    m_contentView->setDocument(document);
}

QMenu *DocumentWindow::createPopupMenu()
{
    // The toolbar stays: no menu that could hide it.
    return nullptr;
}

void DocumentWindow::applyToolBarBackground()
{
    // The document's background runs on under the toolbar.
    QPalette toolBarPalette = palette();
    // The toolbar paints its Window role, so giving that role the Base colour makes the toolbar
    // match the content's background.
    toolBarPalette.setColor(QPalette::Window, toolBarPalette.color(QPalette::Base));
    m_toolBar->setPalette(toolBarPalette);
    m_toolBar->setAutoFillBackground(true);
}

void DocumentWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The base class handles the event first; the toolbar then gets a fresh copy of the new
    // palette, or it would keep the old colours.
    if (event->type() == QEvent::PaletteChange)
        applyToolBarBackground();
}

} // namespace Quillmox
