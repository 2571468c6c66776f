#pragma once

#include "MarkdownDocument.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <functional>

class QWindow;

namespace Quillmox {

class DocumentFileWatcher;
class DocumentWindow;

/// The application's document machinery: it opens Markdown files read-only, one window per file,
/// and keeps each window's text in step with its file on disk.
///
/// Files come from the command line, the Open dialog, drops onto a document window and second
/// launches. A file that is open already (the same file by its canonical path) brings its window
/// to the front. A file that cannot be read, or is not valid UTF-8, opens no window: the message
/// reporter is told, naming the file and the reason. Every open file is watched
/// (DocumentFileWatcher); when it changes on disk it is read again and a new, valid text is handed
/// to its window, which reloads. A file that vanishes or turns invalid leaves its window on the
/// last good text. A window opened through a symbolic link follows the link: pointed at another
/// file, the window shows that file and is its window from then on.
///
/// It follows which document window is active, and says when nothing is left to show (no
/// document window, no Open dialog, no message), which is when the application ends.
class DocumentController : public QObject {
    Q_OBJECT

public:
    /// Shows a message about a failed open and calls `dismissed` once the user has seen it.
    using MessageReporter
        = std::function<void(const QString &message, const std::function<void()> &dismissed)>;
    /// Asks the user for files to open, starting in `directory`, and calls `finished` with the
    /// chosen paths, or with none when cancelled.
    using OpenDialog = std::function<void(QWidget *parent, const QString &directory,
        const std::function<void(const QStringList &paths)> &finished)>;
    /// Makes the window for a document and its file.
    using WindowFactory
        = std::function<DocumentWindow *(const MarkdownDocument &document, const QUrl &fileURL)>;

    explicit DocumentController(QObject *parent = nullptr);
    ~DocumentController() override;

    /// By default a plain DocumentWindow.
    void setWindowFactory(WindowFactory factory);
    /// By default a message box that does not block the application.
    void setMessageReporter(MessageReporter reporter);
    /// By default the file dialog, filtered to Markdown files, not blocking the application.
    void setOpenDialog(OpenDialog dialog);

    /// Opens the files in order (paths relative to the working folder are made absolute): a new
    /// window for each readable file that is not open yet, the window of one that is comes to
    /// the front. The failures are reported once all are tried, so good files open first.
    void openFiles(const QStringList &paths);
    /// openFiles, or with no paths: the active document window comes to the front, and with no
    /// window at all the Open dialog is shown.
    void openFilesOrShowOpenDialog(const QStringList &paths);
    /// File ▸ Open…: the Open dialog, or the one already shown comes to the front. Cancelled with
    /// no document window open, nothing is left to show.
    void showOpenDialog();
    bool isOpenDialogShown() const { return m_openDialogShown; }

    /// The open document windows, oldest first.
    QVector<DocumentWindow *> documentWindows() const;
    /// The window showing the file at the path (any path naming the same file), or null.
    DocumentWindow *windowForFile(const QString &path) const;
    /// The path a window's file was opened under; empty for a window that is not ours.
    QString filePath(const DocumentWindow *window) const;
    /// The document window in front, or null while another window (Settings, a dialog) is.
    DocumentWindow *activeDocumentWindow() const { return m_activeWindow; }

    /// Whether nothing is shown: no document window, no Open dialog and no message.
    bool isIdle() const;

    /// The paths of the local files among the URLs (what a drop onto a window opens).
    static QStringList localFiles(const QList<QUrl> &urls);

signals:
    void documentWindowOpened(DocumentWindow *window);
    void activeDocumentWindowChanged(DocumentWindow *window);
    /// The last document window closed, or the last message or the Open dialog went with no
    /// window open. Emitted from the event loop, once each time.
    void nothingLeftToShow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct OpenDocument {
        QString key; ///< the canonical path, which names the file whatever path led to it
        QString path; ///< the absolute path it was opened under, read and watched
        QPointer<DocumentWindow> window;
        /// The window's address, compared while it is being destroyed, when the pointer above
        /// may no longer be used.
        const QObject *identity = nullptr;
    };

    static QString keyFor(const QString &absolutePath);
    void bringToFront(DocumentWindow *window);
    void report(const QStringList &messages);
    void reloadFile(const QString &path);
    void forgetWindow(QObject *window);
    void focusWindowChanged(QWindow *window);
    void setActiveDocumentWindow(DocumentWindow *window);
    void checkIdleLater();

    QVector<OpenDocument> m_documents;
    DocumentFileWatcher *m_watcher;
    QPointer<DocumentWindow> m_activeWindow;
    /// The active window's address, still known while it is being destroyed.
    const QObject *m_activeWindowIdentity = nullptr;
    WindowFactory m_windowFactory;
    MessageReporter m_reporter;
    OpenDialog m_openDialog;
    QPointer<QWidget> m_defaultOpenDialog;
    bool m_openDialogShown = false;
    int m_messagesShown = 0;
    bool m_idleCheckPending = false;
};

} // namespace Quillmox
