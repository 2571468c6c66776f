/*
 * Keeps one OpenDocument record per window, keyed by canonical path, and sends every way of
 * opening a file through openFiles. openFiles reads the file, builds the window through the
 * factory, filters its events for drops, watches the path and shows the window. The watcher's
 * fileChanged drives reloadFile. Each window's destroyed signal drives forgetWindow, which drops
 * the record and stops watching a path that no other record holds. The Open dialog and any
 * messages count against idleness. Each change that could leave nothing shown goes through
 * checkIdleLater, which emits nothingLeftToShow from the event loop.
 */
#include "DocumentController.h"

#include "AppLog.h"
#include "DocumentFileWatcher.h"
#include "DocumentWindow.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace Quillmox {

namespace {

// The default factory makes a bare DocumentWindow; openFiles adds the close behaviour, drop filter
// and connections itself.
DocumentWindow *plainWindow(const MarkdownDocument &document, const QUrl &fileURL)
{
    return new DocumentWindow(document, fileURL);
}

void messageBox(const QString &message, const std::function<void()> &dismissed)
{
    // Not modal and not waited for: the application keeps running (and takes second launches)
    // while the message is up. Over the window in front, and gone with it if that closes first.
    auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(), message,
        QMessageBox::Ok, QApplication::activeWindow());
    // Deleted when closed, or with its parent window, so destroyed is the one place dismissed is
    // called, whichever way the box goes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QObject::destroyed, [dismissed] { dismissed(); });
    box->show();
}

// For readable types a and b the filter reads "Markdown documents (*.a *.b)"; each type is taken
// as a file extension.
QString markdownFilter()
{
    QStringList patterns;
    const QStringList extensions = MarkdownDocument::readableContentTypes();
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return QCoreApplication::translate("DocumentController", "Markdown documents (%1)")
        .arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

DocumentController::DocumentController(QObject *parent)
    : QObject(parent), m_watcher(new DocumentFileWatcher(this)), m_windowFactory(plainWindow),
      m_reporter(messageBox)
{
    // The default Open dialog does not block the application and picks several existing files. It
    // is window-modal over the active document window when there is one. m_defaultOpenDialog lets
    // showOpenDialog raise it again.
    m_openDialog = [this](QWidget *parent, const QString &directory,
                       const std::function<void(const QStringList &)> &finished) {
        auto *dialog = new QFileDialog(parent, tr("Open"), directory, markdownFilter());
        dialog->setObjectName(QStringLiteral("openDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
        // Answered once: with the choice when the dialog finishes, or with nothing when its
        // window closes under it.
        auto answered = std::make_shared<bool>(false);
        // The dialog is the context object, so the lambda goes with it and selectedFiles is read
        // while the dialog still exists.
        connect(dialog, &QFileDialog::finished, dialog, [dialog, finished, answered](int result) {
            *answered = true;
            finished(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        });
        // A dialog destroyed along with its parent window never finishes; without this,
        // m_openDialogShown would stay true and isIdle could never hold.
        connect(dialog, &QObject::destroyed, [finished, answered] {
            if (!*answered)
                finished({});
        });
        m_defaultOpenDialog = dialog;
        dialog->show();
    };
    connect(m_watcher, &DocumentFileWatcher::fileChanged, this, &DocumentController::reloadFile);
    // With no GUI application, qGuiApp is null and no active window is ever tracked.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &DocumentController::focusWindowChanged);
}

DocumentController::~DocumentController()
{
    // The windows outlive nothing of ours: close them without telling anyone.
    for (const OpenDocument &document : qAsConst(m_documents)) {
        if (document.window) {
            // Disconnected first, so deleting the window does not call forgetWindow, which would
            // remove records from m_documents while this loop walks it.
            disconnect(document.window, nullptr, this, nullptr);
            delete document.window;
        }
    }
}

void DocumentController::setWindowFactory(WindowFactory factory)
{
    m_windowFactory = std::move(factory);
}

void DocumentController::setMessageReporter(MessageReporter reporter)
{
    m_reporter = std::move(reporter);
}

void DocumentController::setOpenDialog(OpenDialog dialog)
{
    m_openDialog = std::move(dialog);
}

QString DocumentController::keyFor(const QString &absolutePath)
{
    // canonicalFilePath resolves symbolic links and is empty for a file that does not exist; then
    // the cleaned path is the key, so /a/./b.md and /a/b.md still match.
    const QString canonical = QFileInfo(absolutePath).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(absolutePath) : canonical;
}

void DocumentController::openFiles(const QStringList &paths)
{
    QStringList failures;
    DocumentWindow *last = nullptr;
    for (const QString &given : paths) {
        // Made absolute against the process's current directory; from /home/u, "notes/../a.md"
        // becomes /home/u/a.md.
        const QString path = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
        // Matched by key, so a link to a file that is already open finds its window; there is no
        // second window and no reread.
        if (DocumentWindow *open = windowForFile(path)) {
            last = open;
            continue;
        }
        const MarkdownDocumentRead read = readMarkdownDocumentFile(path);
        // Failures are collected rather than reported at once, so the good files that follow still
        // open before any message.
        if (!read.isValid()) {
            failures.append(read.errorString());
            continue;
        }
        DocumentWindow *window = m_windowFactory(read.document(), QUrl::fromLocalFile(path));
        // Closing destroys the window, which is what calls forgetWindow; the event filter is how
        // drops on it reach eventFilter.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setAcceptDrops(true);
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, &DocumentController::forgetWindow);
        // The window is stored twice: the QPointer goes null once it is gone, while identity keeps
        // the address that forgetWindow matches during destruction.
        m_documents.append({ keyFor(path), path, window, window });
        m_watcher->addPath(path);
        emit documentWindowOpened(window);
        window->show();
        last = window;
    }
    // The last file named ends up in front, as if each had been opened in turn.
    if (last)
        bringToFront(last);
    report(failures);
}

void DocumentController::openFilesOrShowOpenDialog(const QStringList &paths)
{
    if (!paths.isEmpty()) {
        openFiles(paths);
        return;
    }
    // The active window comes first, then the newest record's window; the dialog is shown only
    // when neither exists.
    DocumentWindow *front = m_activeWindow;
    if (!front && !m_documents.isEmpty())
        front = m_documents.last().window;
    if (front)
        bringToFront(front);
    else
        showOpenDialog();
}

void DocumentController::showOpenDialog()
{
    // A second request only raises the dialog already shown; a dialog set through setOpenDialog
    // leaves nothing here to raise.
    if (m_openDialogShown) {
        if (m_defaultOpenDialog) {
            m_defaultOpenDialog->raise();
            m_defaultOpenDialog->activateWindow();
        }
        return;
    }
    QString directory;
    // The dialog starts in the folder of the active window's file, or in the home folder.
    if (m_activeWindow)
        directory = QFileInfo(filePath(m_activeWindow)).absolutePath();
    if (directory.isEmpty())
        directory = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);

    // Set before the dialog is called, because a dialog that calls finished before returning
    // resets it.
    m_openDialogShown = true;
    // The controller may be gone before the answer comes; the QPointer turns a late answer into
    // nothing.
    QPointer<DocumentController> self(this);
    m_openDialog(m_activeWindow, directory, [self](const QStringList &chosen) {
        if (!self)
            return;
        self->m_openDialogShown = false;
        self->openFiles(chosen);
        // If the dialog is cancelled with no window open, this check is what ends the application.
        self->checkIdleLater();
    });
}

QVector<DocumentWindow *> DocumentController::documentWindows() const
{
    QVector<DocumentWindow *> windows;
    for (const OpenDocument &document : m_documents) {
        if (document.window)
            windows.append(document.window);
    }
    return windows;
}

DocumentWindow *DocumentController::windowForFile(const QString &path) const
{
    // Keys are compared, so any path naming the same file matches; records whose window is already
    // gone are skipped.
    const QString key = keyFor(QFileInfo(path).absoluteFilePath());
    for (const OpenDocument &document : m_documents) {
        if (document.key == key && document.window)
            return document.window;
    }
    return nullptr;
}

QString DocumentController::filePath(const DocumentWindow *window) const
{
    for (const OpenDocument &document : m_documents) {
        // Compared by address rather than through the QPointer, so this also answers for a window
        // being destroyed.
        if (document.identity == window)
            return document.path;
    }
    return {};
}

bool DocumentController::isIdle() const
{
    return documentWindows().isEmpty() && !m_openDialogShown && m_messagesShown == 0;
}

QStringList DocumentController::localFiles(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        // The percent escapes of a file URL spell the name's bytes in the file system, which
        // need not be UTF-8 (toLocalFile() would decode them as UTF-8 all the same).
        const QString path = url.host().isEmpty()
            ? QFile::decodeName(
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()))
            : url.toLocalFile();
        if (!path.isEmpty())
            files.append(path);
    }
    return files;
}

bool DocumentController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so one cast serves both.
        auto *drag = static_cast<QDropEvent *>(event);
        // Only drags carrying at least one local file are taken; the rest fall through to the
        // window's own handling.
        if (!localFiles(drag->mimeData()->urls()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = localFiles(drop->mimeData()->urls());
        if (!files.isEmpty()) {
            drop->acceptProposedAction();
            // Opened after the drop has ended, so the dragging application is not kept waiting
            // on a message about a file that cannot be read.
            QTimer::singleShot(0, this, [this, files] { openFiles(files); });
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void DocumentController::bringToFront(DocumentWindow *window)
{
    // showNormal restores a minimized window before it is raised and activated.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void DocumentController::report(const QStringList &messages)
{
    for (const QString &message : messages) {
        // A message counts as shown until its dismissed callback runs, which keeps isIdle false
        // while a message is up even after the last window closes.
        ++m_messagesShown;
        QPointer<DocumentController> self(this);
        m_reporter(message, [self] {
            if (!self)
                return;
            --self->m_messagesShown;
            self->checkIdleLater();
        });
    }
    if (!messages.isEmpty())
        checkIdleLater();
}

void DocumentController::reloadFile(const QString &path)
{
    const MarkdownDocumentRead read = readMarkdownDocumentFile(path);
    if (!read.isValid()) {
        // Gone or broken: the window keeps showing what the file held last.
        qCDebug(lcApp, "keeping the last text of %s: %s", qUtf8Printable(path),
            qUtf8Printable(read.errorString()));
        return;
    }
    // A path that is a symbolic link may lead to another file now: the window shows that one.
    const QString key = keyFor(path);
    // Matched by path, the string the watcher reports, not by key, since the key is what may have
    // just changed.
    for (OpenDocument &document : m_documents) {
        if (document.path != path || !document.window)
            continue;
        document.key = key;
        document.window->setDocument(read.document());
    }
}

void DocumentController::forgetWindow(QObject *window)
{
    for (int i = 0; i < m_documents.size(); ++i) {
        if (m_documents.at(i).identity != window)
            continue;
        const QString path = m_documents.at(i).path;
        // Stepping i back after the removal keeps the record that moves into slot i from being
        // skipped.
        m_documents.remove(i--);
        // The watch is dropped only when no remaining record was opened under the same path.
        bool stillShown = false;
        for (const OpenDocument &document : qAsConst(m_documents))
            stillShown = stillShown || document.path == path;
        if (!stillShown)
            m_watcher->removePath(path);
    }
    // Compared by address, because m_activeWindow's QPointer may already be null while the window
    // is destroyed.
    if (m_activeWindowIdentity == window)
        setActiveDocumentWindow(nullptr);
    checkIdleLater();
}

void DocumentController::focusWindowChanged(QWindow *window)
{
    // No window in focus: the application went to the background, where its menus are out of
    // reach anyway. A popup (a menu opened from the menu bar) leaves the window in front.
    if (!window || window->type() == Qt::Popup || window->type() == Qt::ToolTip)
        return;
    // A focus window that is none of ours, such as Settings or a dialog, makes the active document
    // window null.
    DocumentWindow *active = nullptr;
    for (const OpenDocument &document : qAsConst(m_documents)) {
        if (document.window && document.window->windowHandle() == window)
            active = document.window;
    }
    setActiveDocumentWindow(active);
}

void DocumentController::setActiveDocumentWindow(DocumentWindow *window)
{
    // The signal is emitted only on a real change, so repeated focus events for the same window
    // stay quiet.
    if (m_activeWindowIdentity == window)
        return;
    m_activeWindowIdentity = window;
    m_activeWindow = window;
    emit activeDocumentWindowChanged(window);
}

void DocumentController::checkIdleLater()
{
    // Several changes in one pass of the event loop share one check, which runs only after all of
    // them are applied.
    if (m_idleCheckPending)
        return;
    m_idleCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        m_idleCheckPending = false;
        if (isIdle())
            emit nothingLeftToShow();
    });
}

} // namespace Quillmox
