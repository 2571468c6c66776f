/*
 * Joins the DocumentController to one application-wide set of actions and to the menu bars that
 * show them. The constructor only installs factories: one that makes the update service on first
 * use, and one that sends every new document window through documentViewer. appCommands builds the
 * shared actions once, and both start and documentViewer call it, so they exist before any menu
 * bar refers to them. Each window gets its own menu bar holding the same action objects, and
 * refreshWindowCommands points them at the active window. The m_quitting flag set by quit stops
 * late hand-overs and the controller's nothingLeftToShow from acting again.
 */
#include "QuillmoxApp.h"

#include "AppLog.h"
#include "ContentView.h"
#include "DocumentController.h"
#include "DocumentWindow.h"
#include "FindCommands.h"
#include "SettingsDialog.h"
#include "StandardUpdaterController.h"
#include "UpdaterService.h"
#include "ZoomActions.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace Quillmox {

namespace {

// Shortcuts are written as the menus show them; the portable form reads the same everywhere.
QKeySequence keys(const char *text)
{
    return QKeySequence::fromString(QLatin1String(text), QKeySequence::PortableText);
}

} // namespace

QuillmoxApp::QuillmoxApp(QObject *parent)
    : QObject(parent), m_documents(new DocumentController(this))
{
    // Kept as a member so that updater() can make the service lazily; nothing is built until it is
    // called.
    m_updaterFactory = [this] { return new UpdaterService(this); };
    // Every window the controller opens comes through documentViewer, so each one carries the
    // shared menus.
    m_documents->setWindowFactory([this](const MarkdownDocument &document, const QUrl &fileURL) {
        return documentViewer(document, fileURL);
    });
    connect(m_documents, &DocumentController::activeDocumentWindowChanged, this,
        &QuillmoxApp::refreshWindowCommands);
    // Ignored during quit(), which emits quitRequested itself once it has closed the windows.
    connect(m_documents, &DocumentController::nothingLeftToShow, this, [this] {
        if (!m_quitting)
            emit quitRequested();
    });
}

QuillmoxApp::~QuillmoxApp()
{
    // Both are held through QPointer, which reads null once the object is gone, so an About box
    // that deleted itself on close is not deleted again.
    delete m_settingsDialog;
    delete m_aboutBox;
}

UpdaterService *QuillmoxApp::updater()
{
    // The first call runs the factory; every later call returns the same pointer.
    if (!m_updater)
        m_updater = m_updaterFactory();
    return m_updater;
}

void QuillmoxApp::start(const QStringList &files)
{
    // appCommands returns at once when the actions already exist, so calling it here and again
    // from documentViewer builds them only once.
    appCommands();
    m_documents->openFilesOrShowOpenDialog(files);
}

void QuillmoxApp::openHandedOverFiles(const QStringList &paths)
{
    // After Quit, a hand-over from a second launch opens nothing, so no window appears while the
    // application is ending.
    if (m_quitting)
        return;
    m_documents->openFilesOrShowOpenDialog(paths);
}

DocumentWindow *QuillmoxApp::documentViewer(const MarkdownDocument &document, const QUrl &fileURL)
{
    // createMenuBar below uses m_findCommands and the actions, so they must exist even when a
    // window is asked for before start().
    appCommands();
    auto *window = new DocumentWindow(document, fileURL);
    window->setObjectName(QStringLiteral("documentWindow"));
    // The Find menu owns Ctrl+F, Ctrl+G and Ctrl+Shift+G; two owners would cancel each other.
    window->setWindowFindShortcutsEnabled(false);
    window->setMenuBar(createMenuBar(window));
    connect(window->contentView(), &ContentView::firstFramePainted, window, [fileURL] {
        qCInfo(lcAppStartup, "first frame painted: %s", qUtf8Printable(fileURL.toLocalFile()));
    });
    return window;
}

void QuillmoxApp::appCommands()
{
    // m_findCommands also serves as the flag that the actions are built; it is the first thing
    // this method sets.
    if (m_findCommands)
        return;

    m_findCommands = new FindCommands(this);

    // Every action is parented to the application object and not to a window, so closing one
    // window never deletes an action that other menu bars still show.
    const auto action = [this](const QString &title, const char *name, const QKeySequence &shortcut,
                            void (QuillmoxApp::*slot)()) {
        auto *result = new QAction(title, this);
        result->setObjectName(QLatin1String(name));
        result->setShortcut(shortcut);
        connect(result, &QAction::triggered, this, slot);
        return result;
    };
    m_open = new QAction(tr("Open…"), this);
    m_open->setObjectName(QStringLiteral("openAction"));
    m_open->setShortcut(keys("Ctrl+O"));
    connect(m_open, &QAction::triggered, m_documents, &DocumentController::showOpenDialog);
    m_closeWindow = action(
        tr("Close Window"), "closeWindowAction", keys("Ctrl+W"), &QuillmoxApp::closeWindow);
    m_quit = action(tr("Quit"), "quitAction", keys("Ctrl+Q"), &QuillmoxApp::quit);
    // Copy and Select All use the platform's standard keys, unlike the fixed portable shortcuts
    // above.
    m_copy = action(tr("Copy"), "copyAction", QKeySequence::Copy, &QuillmoxApp::copy);
    m_selectAll = action(
        tr("Select All"), "selectAllAction", QKeySequence::SelectAll, &QuillmoxApp::selectAll);
    m_preferences = action(
        tr("Preferences…"), "preferencesAction", keys("Ctrl+,"), &QuillmoxApp::showSettings);
    m_about = action(tr("About Quillmox"), "aboutAction", QKeySequence(), &QuillmoxApp::showAbout);
    m_checkForUpdates = action(tr("Check for Updates…"), "checkForUpdatesAction", QKeySequence(),
        &QuillmoxApp::checkForUpdatesFromMenu);

    // Reading the service here makes it: the menus are where the application first needs it.
    connect(updater(), &UpdaterService::changed, this, &QuillmoxApp::refreshUpdateCommand);
    // Sets the item's state now; the changed connection above sets it again whenever the service
    // reports a change.
    refreshUpdateCommand();
    // Matches the window-bound items to whichever window is active at this moment, which may be
    // none.
    refreshWindowCommands();
}

QMenuBar *QuillmoxApp::createMenuBar(QWidget *parent) const
{
    // Each call makes a new bar owned by the given window, filled with the shared actions, so
    // enabling or disabling an action shows in every bar at once.
    auto *bar = new QMenuBar(parent);

    QMenu *file = bar->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(m_open);
    file->addSeparator();
    file->addAction(m_closeWindow);
    file->addSeparator();
    file->addAction(m_quit);

    QMenu *edit = bar->addMenu(tr("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    edit->addAction(m_copy);
    edit->addAction(m_selectAll);
    m_findCommands->addTo(edit);
    edit->addSeparator();
    edit->addAction(m_preferences);

    QMenu *view = bar->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    view->addSeparator();
    view->addActions(ZoomActions::shared().actions());

    QMenu *help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    help->addAction(m_about);
    help->addAction(m_checkForUpdates);
    return bar;
}

void QuillmoxApp::refreshWindowCommands()
{
    if (!m_findCommands)
        return;
    // This is null when no document window is active; the find commands then have no target and
    // the window items are disabled.
    DocumentWindow *window = m_documents->activeDocumentWindow();
    m_findCommands->setWindow(window);
    const bool hasWindow = window != nullptr;
    m_closeWindow->setEnabled(hasWindow);
    m_copy->setEnabled(hasWindow);
    m_selectAll->setEnabled(hasWindow);
}

void QuillmoxApp::refreshUpdateCommand()
{
    // Enabled only once the service exists and reports that it can check.
    m_checkForUpdates->setEnabled(m_updater && m_updater->canCheckForUpdates());
}

void QuillmoxApp::checkForUpdatesFromMenu()
{
    // Goes through updater(), so the service is made here if it does not exist yet.
    updater()->controller()->checkForUpdates();
}

void QuillmoxApp::showSettings()
{
    // The dialog is kept and reused; if it is ever deleted, the QPointer reads null and a new one
    // is made.
    if (!m_settingsDialog) {
        m_settingsDialog = new SettingsDialog(updater());
        // With only this window open the zoom keys still work, as the menu's items would.
        m_settingsDialog->addActions(ZoomActions::shared().actions());
    }
    m_settingsDialog->show();
    m_settingsDialog->raise();
    m_settingsDialog->activateWindow();
}

void QuillmoxApp::showAbout()
{
    // Because of WA_DeleteOnClose, closing the box deletes it and nulls the QPointer, so the next
    // call builds a fresh one parented to whichever window is active then.
    if (!m_aboutBox) {
        m_aboutBox = new QMessageBox(QMessageBox::NoIcon, tr("About Quillmox"),
            tr("<h3>Quillmox %1</h3><p>A fast, native, read-only Markdown viewer.</p>")
                .arg(QCoreApplication::applicationVersion().toHtmlEscaped()),
            QMessageBox::Ok, m_documents->activeDocumentWindow());
        m_aboutBox->setObjectName(QStringLiteral("aboutBox"));
        m_aboutBox->setTextFormat(Qt::RichText);
        m_aboutBox->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        m_aboutBox->setAttribute(Qt::WA_DeleteOnClose);
        m_aboutBox->setWindowModality(Qt::NonModal);
    }
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}

void QuillmoxApp::copy()
{
    // The find field's own text while it has the keyboard; else the window's selection.
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        field->copy();
    else if (DocumentWindow *window = m_documents->activeDocumentWindow())
        window->contentView()->copy();
}

void QuillmoxApp::selectAll()
{
    // The find field's text while it has the keyboard; else the whole document.
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        field->selectAll();
    else if (DocumentWindow *window = m_documents->activeDocumentWindow())
        window->contentView()->selectAll();
}

void QuillmoxApp::closeWindow()
{
    // Does nothing when no document window is active.
    if (DocumentWindow *window = m_documents->activeDocumentWindow())
        window->close();
}

void QuillmoxApp::quit()
{
    // Set before any window closes, so the nothingLeftToShow that closing the last window may
    // trigger does not emit a second quitRequested.
    m_quitting = true;
    if (m_settingsDialog)
        m_settingsDialog->close();
    if (m_aboutBox)
        m_aboutBox->close();
    // The loop walks its own copy of the list, so windows that leave the controller's list while
    // closing do not disturb it.
    const QVector<DocumentWindow *> windows = m_documents->documentWindows();
    for (DocumentWindow *window : windows)
        window->close();
    // Emitted exactly once here, whether or not any window was open.
    emit quitRequested();
}

} // namespace Quillmox
