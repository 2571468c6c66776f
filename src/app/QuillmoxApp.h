#pragma once

#include "DocumentWindow.h"
#include "MarkdownDocument.h"
#include "SettingsDialog.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class QAction;
class QMenuBar;
class QWidget;

namespace Quillmox {

class DocumentController;
class FindCommands;
class UpdaterService;

/// The application: its document windows (through the DocumentController), the menus every
/// document window carries, the Settings window and the one update service.
///
/// The menus, in every document window:
/// - File: "Open…" (Ctrl+O), "Close Window" (Ctrl+W), "Quit" (Ctrl+Q);
/// - Edit: "Copy", "Select All", the FindCommands, "Preferences…" (Ctrl+,), which opens the
///   Settings window with the UpdaterSettingsView;
/// - View: the ZoomActions, the same actions every window's toolbar shows;
/// - Help: "About Quillmox", then "Check for Updates…", disabled while the service cannot check.
/// One set of actions serves every window, and the items that act on a window act on the active
/// document window. Disabled items stay in their menus and ignore their shortcuts.
///
/// The update service is made the first time updater() is read, which start() does while it
/// builds the commands, and lives as long as the application.
class QuillmoxApp : public QObject {
    Q_OBJECT

public:
    /// Records how the update service will be made, and nothing more happens with it here.
    explicit QuillmoxApp(QObject *parent = nullptr);
    ~QuillmoxApp() override;

    /// The one update service; made on first use, the same object for the whole run.
    UpdaterService *updater();
    /// Whether updater() has been read yet.
    bool hasUpdater() const { return m_updater != nullptr; }

    DocumentController *documentController() const { return m_documents; }

    /// Builds the commands (which makes the update service) and opens the files given on the
    /// command line, or shows the Open dialog when there are none.
    void start(const QStringList &files);

    /// The window for one opened document: a DocumentWindow with the menus, whose window-level
    /// find keys give way to the Find menu's.
    DocumentWindow *documentViewer(const MarkdownDocument &document, const QUrl &fileURL);

    FindCommands *findCommands() const { return m_findCommands; }
    QAction *openAction() const { return m_open; }
    QAction *closeWindowAction() const { return m_closeWindow; }
    QAction *quitAction() const { return m_quit; }
    QAction *copyAction() const { return m_copy; }
    QAction *selectAllAction() const { return m_selectAll; }
    QAction *preferencesAction() const { return m_preferences; }
    QAction *aboutAction() const { return m_about; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }

    /// The Settings window once it has been shown, else null.
    SettingsDialog *settingsDialog() const { return m_settingsDialog; }
    /// The About box while it is shown, else null.
    QMessageBox *aboutBox() const { return m_aboutBox; }

public slots:
    /// Files from a second launch: opened as from the command line; none brings the
    /// application's window to the front (or shows the Open dialog when there is none).
    void openHandedOverFiles(const QStringList &paths);
    /// "Check for Updates…": a user-initiated check with the update framework's own windows.
    void checkForUpdatesFromMenu();
    void showSettings();
    void showAbout();
    /// Copy and Select All: on the find field while it has the keyboard, else on the active
    /// window's whole-document selection.
    void copy();
    void selectAll();
    void closeWindow();
    /// Closes every window and asks the event loop to end.
    void quit();

signals:
    /// Nothing is left open, or the user chose Quit: the event loop should end.
    void quitRequested();

private:
    void appCommands();
    QMenuBar *createMenuBar(QWidget *parent) const;
    void refreshWindowCommands();
    void refreshUpdateCommand();

    std::function<UpdaterService *()> m_updaterFactory;
    UpdaterService *m_updater = nullptr;
    DocumentController *m_documents;
    FindCommands *m_findCommands = nullptr;
    QAction *m_open = nullptr;
    QAction *m_closeWindow = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_selectAll = nullptr;
    QAction *m_preferences = nullptr;
    QAction *m_about = nullptr;
    QAction *m_checkForUpdates = nullptr;
    QPointer<SettingsDialog> m_settingsDialog;
    QPointer<QMessageBox> m_aboutBox;
    bool m_quitting = false;
};

} // namespace Quillmox
