// The document machinery: one window per file, files that cannot be opened, the Open dialog and
// when the application ends, files changing on disk, drops, and files handed over by a second
// launch.

#include "AppTestSupport.h"
#include "ContentView.h"
#include "DocumentFileWatcher.h"
#include "DocumentWindow.h"
#include "FileNameCodec.h"
#include "HandOverMessage.h"
#include "InstanceClient.h"
#include "InstanceLocation.h"
#include "InstanceServer.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLocalSocket>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace Quillmox;

namespace {

// Returns the first visible top-level widget of type T, or null when there is none. It is used to
// reach the real message box and file dialog, which are top-level windows.
template<typename T> T *findVisible()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

QString textOf(DocumentWindow *window)
{
    // The markdown text the window's content view holds now; it changes whenever a watched file is
    // reloaded.
    return window->contentView()->document().markdown;
}

bool renameOver(const QString &from, const QString &to)
{
    // std::rename replaces the destination in one step, the way an editor saving through a
    // temporary file does. Names go through QFile::encodeName so that non-UTF-8 paths keep their
    // bytes.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

class TestDocumentController : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the bytes into the shared temporary folder and returns the path, or an empty string
    // when writing fails. The folder lives for the whole run, so each test picks its own names.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        return Test::writeFile(path, bytes) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // Settings are redirected before any AppHarness creates a settings object, so this runs
        // first.
        Test::isolateAppSettings();
        // As the application does first thing: file names need not be UTF-8.
        FileNameCodec::install();
    }

    void sameFileOpensOnce()
    {
        const QString path = file(QStringLiteral("once.md"), "# Once\n");
        const QString link = m_dir.filePath(QStringLiteral("link.md"));
        // A symbolic link to the same file, used below to check that a link does not open a second
        // window.
        QVERIFY(QFile::link(path, link));
        Test::AppHarness h;
        h.app.start({ path });
        DocumentController *documents = h.app.documentController();
        QCOMPARE(documents->documentWindows().size(), 1);
        DocumentWindow *window = documents->documentWindows().first();
        QCOMPARE(window->contentView()->fileURL(), QUrl::fromLocalFile(path));

        // The same file under another path, twice in one request, or through a link.
        const QString roundabout = m_dir.path() + QStringLiteral("/./sub/../once.md");
        documents->openFiles({ path, roundabout, link });
        QCOMPARE(documents->documentWindows().size(), 1);
        QCOMPARE(documents->windowForFile(link), window);
        QVERIFY(h.messages.isEmpty());
        // Activation goes through the window system, so it is polled with QTRY rather than checked
        // at once.
        QTRY_COMPARE(documents->activeDocumentWindow(), window);

        // Another file opens a window of its own, 900 × 700 with the menus.
        const QString other = file(QStringLiteral("other.md"), "# Other\n");
        documents->openFiles({ other });
        QCOMPARE(documents->documentWindows().size(), 2);
        DocumentWindow *second = documents->windowForFile(other);
        QVERIFY(second && second != window);
        QCOMPARE(second->size(), QSize(900, 700));
        QCOMPARE(second->contentView()->minimumSize(), QSize(640, 460));
        // Every document window has four top-level menus in its menu bar.
        QVERIFY(second->menuBar()->actions().size() == 4);

        // Opening the first again brings its window to the front.
        QTRY_COMPARE(documents->activeDocumentWindow(), second);
        documents->openFiles({ path });
        QTRY_COMPARE(documents->activeDocumentWindow(), window);
    }

    void unreadableFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<QString>("reason");
        // A lone 0xE9 byte followed by a newline is not a valid UTF-8 sequence, so reading must
        // refuse the file.
        QTest::newRow("not UTF-8") << QStringLiteral("latin1.md") << QByteArray("caf\xe9\n")
                                   << QStringLiteral("is not valid UTF-8 text");
        QTest::newRow("missing") << QStringLiteral("missing.md") << QByteArray()
                                 << QStringLiteral("there is no such file");
        QTest::newRow("a folder") << QStringLiteral("folder.md") << QByteArray("folder")
                                  << QStringLiteral("it is a folder");
    }

    void unreadableFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(name);
        // The marker "folder" asks for a directory at the path instead of a file with those bytes.
        if (bytes == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (!bytes.isEmpty())
            QVERIFY(Test::writeFile(path, bytes));

        // Alone on the command line: a message, no window, and once it is read the end.
        {
            Test::AppHarness h;
            h.app.start({ path });
            QVERIFY(h.app.documentController()->documentWindows().isEmpty());
            QCOMPARE(h.messages.size(), 1);
            QVERIFY2(h.messages.first().contains(name), qPrintable(h.messages.first()));
            QVERIFY2(h.messages.first().contains(reason), qPrintable(h.messages.first()));
            QCOMPARE(h.openDialogs, 0);
            // A short wait shows that no quit comes while the message is still unanswered.
            QTest::qWait(10);
            QCOMPARE(h.quitRequests.count(), 0);
            h.dismissMessages();
            // Dismissing the only message leaves nothing to show, and that alone ends the
            // application.
            QTRY_COMPARE(h.quitRequests.count(), 1);
        }
        // Beside a good file: the good one opens and the application stays.
        {
            const QString good = file(QStringLiteral("good.md"), "# Good\n");
            Test::AppHarness h;
            h.app.start({ path, good });
            QCOMPARE(h.app.documentController()->documentWindows().size(), 1);
            QCOMPARE(h.messages.size(), 1);
            h.dismissMessages();
            // The wait gives a wrongly issued quit request time to arrive, so a count of zero is
            // meaningful.
            QTest::qWait(10);
            QCOMPARE(h.quitRequests.count(), 0);
        }
    }

    // The real message box and file dialog: neither blocks, and each counts as something shown
    // until it is closed.
    void defaultMessageAndDialog()
    {
        // 0xC3 starts a two-byte sequence, but 0x28 is not a continuation byte, so the text is
        // invalid UTF-8.
        const QString bad = file(QStringLiteral("default-bad.md"), "\xc3\x28");
        // A bare controller without the harness, so its default message box and file dialog are
        // the ones shown.
        DocumentController documents;
        QSignalSpy nothingLeft(&documents, &DocumentController::nothingLeftToShow);
        documents.openFiles({ bad });
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = findVisible<QMessageBox>()) != nullptr);
        // No modal widget is active, so the test's own event loop keeps running while the box is
        // up.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(box->text().contains(QStringLiteral("default-bad.md")));
        QVERIFY(!box->isModal());
        // While the box is open the controller is not idle; clicking Ok must lead to exactly one
        // nothingLeftToShow.
        QVERIFY(!documents.isIdle());
        box->button(QMessageBox::Ok)->click();
        QTRY_COMPARE(nothingLeft.count(), 1);

        // showOpenDialog returns at once with the dialog already visible, so it can be found and
        // inspected straight away.
        documents.showOpenDialog();
        auto *dialog = findVisible<QFileDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("openDialog"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        // The filters are joined into one string, so the pattern may sit in any one of them.
        QVERIFY(dialog->nameFilters().join(QString()).contains(QStringLiteral("*.md *.markdown")));
        QVERIFY(documents.isOpenDialogShown());
        dialog->reject();
        // Rejecting the dialog with no window left emits nothingLeftToShow a second time.
        QTRY_COMPARE(nothingLeft.count(), 2);
        QVERIFY(documents.documentWindows().isEmpty());
    }

    void openDialogWithoutFiles()
    {
        const QString path = file(QStringLiteral("chosen.md"), "# Chosen\n");
        {
            // Cancelled with no window open: the application ends.
            Test::AppHarness h;
            // With no files given, start shows the Open dialog instead of a window.
            h.app.start({});
            QCOMPARE(h.openDialogs, 1);
            QVERIFY(h.app.documentController()->isOpenDialogShown());
            // Asked again while it is up: still one dialog.
            h.app.openAction()->trigger();
            QCOMPARE(h.openDialogs, 1);
            QTest::qWait(10);
            QCOMPARE(h.quitRequests.count(), 0);
            // An empty list is how the harness answers a cancelled dialog.
            h.answerOpenDialog({});
            QTRY_COMPARE(h.quitRequests.count(), 1);
        }
        {
            // A file chosen opens; Open… again starts in its folder; cancelling it then is fine.
            Test::AppHarness h;
            h.app.start({});
            h.answerOpenDialog({ path });
            QCOMPARE(h.app.documentController()->documentWindows().size(), 1);
            QTRY_VERIFY(h.app.documentController()->activeDocumentWindow());
            h.app.openAction()->trigger();
            QCOMPARE(h.openDialogs, 2);
            // The dialog opens in the folder of the file opened last.
            QCOMPARE(h.openDialogDirectory, m_dir.path());
            h.answerOpenDialog({});
            QTest::qWait(10);
            QCOMPARE(h.quitRequests.count(), 0);

            // The last window closes: the end.
            h.app.quitAction()->trigger();
            QTRY_VERIFY(h.app.documentController()->documentWindows().isEmpty());
            // Only one or more quit requests are required once the last window has closed.
            QVERIFY(h.quitRequests.count() >= 1);
        }
    }

    void fileChangesReachTheWindow()
    {
        const QString path = file(QStringLiteral("live.md"), "# One\n\nfirst text\n");
        Test::AppHarness h;
        h.app.start({ path });
        DocumentWindow *window = h.app.documentController()->documentWindows().first();
        QCOMPARE(textOf(window), QStringLiteral("# One\n\nfirst text\n"));
        // A query survives a reload, with its hits recomputed.
        window->contentView()->showFindBar();
        window->contentView()->setFindQuery(QStringLiteral("text"));
        // The query "text" occurs once in the first version of the file.
        QCOMPARE(window->contentView()->findSession().matchLocations().size(), 1);

        // Written in place.
        QVERIFY(Test::writeFile(path, "# Two\n\nsecond text, more text\n"));
        QTRY_COMPARE(textOf(window), QStringLiteral("# Two\n\nsecond text, more text\n"));
        QCOMPARE(window->contentView()->findSession().findQuery(), QStringLiteral("text"));
        // The query is kept, and its hits are recomputed on the new text: "second text, more text"
        // gives two.
        QCOMPARE(window->contentView()->findSession().matchLocations().size(), 2);

        // Written to a new file that is renamed over it, twice (the path is followed each time).
        for (const QByteArray &text : { QByteArray("# Three\n"), QByteArray("# Four\n") }) {
            const QString temporary = file(QStringLiteral("live.md.tmp"), text);
            QVERIFY(renameOver(temporary, path));
            QTRY_COMPARE(textOf(window), QString::fromUtf8(text));
        }

        // Turned into something that is not UTF-8: the last good text stays.
        QVERIFY(Test::writeFile(path, "# Caf\xe9\n"));
        // Four settle periods give a reload time to happen, so the unchanged text shows the bad
        // content was refused, not just still pending.
        QTest::qWait(4 * DocumentFileWatcher::settleMilliseconds);
        QCOMPARE(textOf(window), QStringLiteral("# Four\n"));
        // A failed reload is silent: no message is reported.
        QVERIFY(h.messages.isEmpty());

        // Removed: the window stays, with its text, until the file comes back.
        QVERIFY(QFile::remove(path));
        // The same wait as above, so that a window closing on removal would already have shown.
        QTest::qWait(4 * DocumentFileWatcher::settleMilliseconds);
        QCOMPARE(h.app.documentController()->documentWindows().size(), 1);
        QCOMPARE(textOf(window), QStringLiteral("# Four\n"));
        QVERIFY(Test::writeFile(path, "# Back\n"));
        QTRY_COMPARE(textOf(window), QStringLiteral("# Back\n"));
        QVERIFY(h.messages.isEmpty());
    }

    void aLinkPointedElsewhereShowsItsNewFile()
    {
        const QString one = file(QStringLiteral("first.md"), "# First\n");
        const QString two = file(QStringLiteral("second.md"), "# Second\n");
        const QString link = m_dir.filePath(QStringLiteral("current.md"));
        QVERIFY(QFile::link(one, link));
        Test::AppHarness h;
        h.app.start({ link });
        DocumentController *documents = h.app.documentController();
        DocumentWindow *window = documents->windowForFile(link);
        QVERIFY(window);
        QCOMPARE(documents->windowForFile(one), window);

        const QString newLink = m_dir.filePath(QStringLiteral("current.md.new"));
        QVERIFY(QFile::link(two, newLink));
        // The rename swaps the link in one step, pointing current.md at second.md with no moment
        // where the path is missing.
        QVERIFY(renameOver(newLink, link));
        QTRY_COMPARE(textOf(window), QStringLiteral("# Second\n"));
        // It is the window of the file the link leads to now, and of that one only.
        QCOMPARE(documents->windowForFile(two), window);
        QVERIFY(!documents->windowForFile(one));
        // The controller still reports the path that was opened, the link, not the file it leads
        // to.
        QCOMPARE(documents->filePath(window), link);
    }

    void dropsOpenFiles()
    {
        const QString first = file(QStringLiteral("dropped-on.md"), "# On\n");
        const QString dropped = file(QStringLiteral("dropped.md"), "# Dropped\n");
        Test::AppHarness h;
        h.app.start({ first });
        DocumentWindow *window = h.app.documentController()->documentWindows().first();
        QVERIFY(window->acceptDrops());

        QMimeData web;
        web.setUrls({ QUrl(QStringLiteral("https://example.org/a.md")) });
        QDragEnterEvent refused(
            QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &refused);
        // A drag that carries only a web address is refused before anything is dropped.
        QVERIFY(!refused.isAccepted());

        QMimeData files;
        // A mix: the web address is skipped, and first.md already has a window, so only dropped.md
        // adds one, making two.
        files.setUrls({ QUrl::fromLocalFile(dropped), QUrl::fromLocalFile(first),
            QUrl(QStringLiteral("https://example.org/a.md")) });
        QDragEnterEvent enter(
            QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_COMPARE(h.app.documentController()->documentWindows().size(), 2);
        QVERIFY(h.app.documentController()->windowForFile(dropped));
    }

    void localFilesKeepTheNamesBytes_data()
    {
        QTest::addColumn<QUrl>("url");
        // The expected bytes are compared after QFile::encodeName, not as a QString.
        QTest::addColumn<QByteArray>("name"); // the path's bytes; empty: not a local file
        QTest::newRow("ASCII") << QUrl(QStringLiteral("file:///tmp/a%20b.md"))
                               << QByteArray("/tmp/a b.md");
        QTest::newRow("UTF-8") << QUrl::fromLocalFile(QStringLiteral("/tmp/Über.md"))
                               << QByteArray("/tmp/\xc3\x9c"
                                             "ber.md");
        // The escaped byte must return as that same single byte, even though it is not valid
        // UTF-8.
        QTest::newRow("Latin-1 byte, not UTF-8")
            << QUrl(QStringLiteral("file:///tmp/caf%E9.md")) << QByteArray("/tmp/caf\xe9.md");
        QTest::newRow("web address")
            << QUrl(QStringLiteral("https://example.org/a.md")) << QByteArray();
    }

    void localFilesKeepTheNamesBytes()
    {
        QFETCH(QUrl, url);
        QFETCH(QByteArray, name);
        // localFiles leaves out anything that is not a local file, so the web address row gives an
        // empty list.
        const QStringList files = DocumentController::localFiles({ url });
        QCOMPARE(files.size(), name.isEmpty() ? 0 : 1);
        if (!name.isEmpty())
            QCOMPARE(QFile::encodeName(files.first()), name);
    }

    void handOverFromASecondLaunch()
    {
        const QString path = file(QStringLiteral("handed.md"), "# Handed\n");
        const QString bad = file(QStringLiteral("handed-bad.md"), "\xff\xfe");
        QTemporaryDir runtime;
        // A server listening in a temporary runtime folder receives hand-overs and passes their
        // paths to the application.
        const QString serverName = InstanceLocation::inDirectory(runtime.path()).serverName();
        InstanceServer server;
        QVERIFY(server.listen(serverName));
        Test::AppHarness h;
        connect(&server, &InstanceServer::openRequested, &h.app, &QuillmoxApp::openHandedOverFiles);
        h.app.start({});
        QCOMPARE(h.openDialogs, 1);
        // Cancelling the first dialog with no window open asks to quit, but the application object
        // lives on, so later hand-overs still reach it.
        h.answerOpenDialog({});
        QTRY_COMPARE(h.quitRequests.count(), 1); // what main would act on; the test goes on

        // handOver blocks its thread until a reply comes or 3000 ms pass, so it runs on a second
        // thread while this one spins the event loop for at most 10 s. The value -1 means not
        // finished yet.
        const auto handOver = [&](const QStringList &paths) -> InstanceClient::Result {
            std::atomic<int> result { -1 };
            std::thread client(
                [&] { result = int(InstanceClient::handOver(serverName, paths, 3000)); });
            // The client blocks on its own thread while this one serves it.
            QElapsedTimer clock;
            clock.start();
            while (result.load() < 0 && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            client.join();
            return InstanceClient::Result(result.load());
        };

        // One good path and one bad: the hand-over is delivered, one window opens, and one message
        // names the bad file.
        QCOMPARE(handOver({ path, bad }), InstanceClient::Result::Delivered);
        QTRY_COMPARE(h.app.documentController()->documentWindows().size(), 1);
        QCOMPARE(h.messages.size(), 1);
        QVERIFY(h.messages.first().contains(QStringLiteral("handed-bad.md")));

        // Again: the window comes to the front, no second one.
        QCOMPARE(handOver({ path }), InstanceClient::Result::Delivered);
        QTest::qWait(10);
        QCOMPARE(h.app.documentController()->documentWindows().size(), 1);
        // No file: the window in front is raised; no dialog is needed.
        QCOMPARE(handOver({}), InstanceClient::Result::Delivered);
        QTest::qWait(10);
        QCOMPARE(h.openDialogs, 1);

        // Something that is not a list of paths opens nothing.
        QLocalSocket socket;
        socket.connectToServer(serverName);
        QVERIFY(socket.waitForConnected(1000));
        // Only the reply and the unchanged window and message counts are checked; a rejected
        // message opens nothing and reports nothing.
        socket.write("quillmox-open 1\n" + QFile::encodeName(QStringLiteral("handed.md")) + "\n\n");
        // Waits until a reply arrives or the server closes the connection.
        QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() != QLocalSocket::ConnectedState);
        QCOMPARE(socket.readAll(), HandOverMessage::rejectedReply());
        QCOMPARE(h.app.documentController()->documentWindows().size(), 1);
        QCOMPARE(h.messages.size(), 1);
    }
};

// A full application main, since windows, dialogs and drop events need widgets.
QTEST_MAIN(TestDocumentController)
#include "tst_documentcontroller.moc"
