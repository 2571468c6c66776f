/*
 * Drives the framework's standard update windows end to end. Each test points the feed setting at
 * a route on a loopback server and builds a StandardUpdaterController. It then starts a user check
 * and inspects the widgets that the controller's StandardUserDriver puts up. checkAndWait is the
 * shared path: it requires the progress dialog to be visible at once, waits for a result window
 * and insists the progress dialog is gone by then. Settings are cleared before each test, and
 * https URLs opened through QDesktopServices land in m_browser rather than a real browser.
 */
#include "LoopbackFeedServer.h"
#include "StandardUpdaterController.h"
#include "StandardUserDriver.h"
#include "UpdateFoundDialog.h"
#include "Updater.h"
#include "UrlRecorder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using namespace Quillmox;
using Test::LoopbackFeedServer;
using Test::UrlRecorder;

// The framework's own windows, driven through the controller as the application does.
class TestStandardUserDriver : public QObject {
    Q_OBJECT

    LoopbackFeedServer *m_server = nullptr;
    // Receives https URLs through the handler registered in initTestCase; tests read its opened
    // list to see what the download page button launched.
    UrlRecorder m_browser;

    // The feed address is written before the controller is constructed, so the new controller sees
    // it. The unique_ptr ends the controller when the test function returns.
    std::unique_ptr<StandardUpdaterController> controllerFor(const QString &path)
    {
        QSettings().setValue(QStringLiteral("Updater/feedURL"), m_server->url(path));
        return std::make_unique<StandardUpdaterController>();
    }

    // Starts a user check and waits for its result window, checking the progress on the way.
    QWidget *checkAndWait(StandardUpdaterController &controller)
    {
        StandardUserDriver *driver = controller.userDriver();
        controller.checkForUpdates();
        // Read right after checkForUpdates returns, so the progress dialog must already be shown
        // with a non-empty label; a driver that shows it later fails here with nullptr.
        QProgressDialog *progress = driver->progressDialog();
        if (!progress || !progress->isVisible() || progress->labelText().isEmpty())
            return nullptr;
        // 20 seconds leaves room for the 1.5-second check timeout set in init, even on a loaded
        // machine.
        if (!QTest::qWaitFor([driver] { return driver->resultWindow() != nullptr; }, 20000))
            return nullptr;
        // A result window appearing while the progress dialog still exists counts as failure, so
        // the two must never be up together.
        if (driver->progressDialog())
            return nullptr;
        return driver->resultWindow();
    }

    // Returns the window as T only if it has that type and is visible. A nullptr from checkAndWait
    // passes through as nullptr, which the callers' QVERIFY catches.
    template<typename T> static T *visible(QWidget *window)
    {
        auto *typed = qobject_cast<T *>(window);
        return typed && typed->isVisible() ? typed : nullptr;
    }

private slots:
    void initTestCase()
    {
        Test::isolateSettings();
        // The up-to-date detail expected in messages_data names the application as Quillmox.
        QApplication::setApplicationDisplayName(QStringLiteral("Quillmox"));
        m_server = new LoopbackFeedServer(this);
        m_server->addStandardRoutes();
        // Qt calls m_browser's open slot for each https URL given to QDesktopServices::openUrl;
        // cleanupTestCase removes the handler again.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void init()
    {
        QSettings().clear();
        // 1500 ms lets the /hang row of messages fail well within checkAndWait's wait;
        // cancelFromProgress raises it for its own test.
        QSettings().setValue(QStringLiteral("Updater/checkTimeout"), 1500);
        m_browser.opened.clear();
    }

    void messages_data()
    {
        // Each row names a server route, the box's expected main text and a fragment its
        // informative text must contain; only the first row is a success.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");

        QTest::newRow("up to date") << "/uptodate"
                                    << "You're up to date."
                                    << "Quillmox 1.2.0 is currently the newest version available.";
        QTest::newRow("HTTP 404") << "/missing"
                                  << "The check for updates failed."
                                  << "HTTP status 404";
        QTest::newRow("malformed feed") << "/malformed"
                                        << "The check for updates failed."
                                        << "not well-formed XML";
        QTest::newRow("timeout") << "/hang"
                                 << "The check for updates failed."
                                 << "did not answer within";
        QTest::newRow("redirect to http") << "/redirect-http"
                                          << "The check for updates failed."
                                          << "does not use https";
        QTest::newRow("too large") << "/large"
                                   << "The check for updates failed."
                                   << "1 MiB";
    }

    void messages()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QString, detail);

        auto controller = controllerFor(path);
        auto *box = visible<QMessageBox>(checkAndWait(*controller));
        QVERIFY(box);
        QCOMPARE(box->text(), text);
        QVERIFY2(box->informativeText().contains(detail), qPrintable(box->informativeText()));

        // Ok must close the box, clear the driver's result window and let the updater accept a new
        // check.
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!controller->userDriver()->resultWindow());
        QVERIFY(controller->updater()->canCheckForUpdates());
    }

    void updateFound()
    {
        // A feed with a newer release must bring up UpdateFoundDialog. Open Download Page must
        // hand the item's link to the URL handler and close the window without recording a skip.
        auto controller = controllerFor(QStringLiteral("/newer"));
        auto *dialog = visible<UpdateFoundDialog>(checkAndWait(*controller));
        QVERIFY(dialog);

        const auto *versions = dialog->findChild<QLabel *>(QStringLiteral("versions"));
        QVERIFY(versions);
        QVERIFY(versions->text().contains(QLatin1String("2.0")));
        QVERIFY(versions->text().contains(QLatin1String("1.2.0")));
        const auto *notes = dialog->findChild<QPlainTextEdit *>(QStringLiteral("notes"));
        QVERIFY(notes);
        QCOMPARE(notes->toPlainText(), QStringLiteral("Notes for 2.0.")); // mark-up dropped
        QCOMPARE(dialog->openDownloadPageButton()->text(), QStringLiteral("Open Download Page"));
        QCOMPARE(dialog->skipButton()->text(), QStringLiteral("Skip This Version"));
        QCOMPARE(dialog->remindLaterButton()->text(), QStringLiteral("Remind Me Later"));
        // Only the download button's enabled state is checked; the other two buttons are checked
        // by text alone.
        QVERIFY(dialog->openDownloadPageButton()->isEnabled());

        dialog->openDownloadPageButton()->click();
        QCOMPARE(m_browser.opened,
            QList<QUrl> { QUrl(QStringLiteral("https://releases.example.org/quillmox/2.0")) });
        QTRY_VERIFY(!controller->userDriver()->resultWindow());
        QVERIFY(controller->updater()->skippedVersion().isEmpty());
    }

    void skipAndRemind_data()
    {
        // skipped is the version the updater must remember afterwards; an empty string means
        // nothing is stored.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("skipped");
        QTest::newRow("Skip This Version is remembered") << "skip"
                                                         << "2.0";
        QTest::newRow("Remind Me Later remembers nothing") << "later" << QString();
        QTest::newRow("closing the window is Remind Me Later") << "close" << QString();
    }

    void skipAndRemind()
    {
        QFETCH(QString, button);
        QFETCH(QString, skipped);
        auto controller = controllerFor(QStringLiteral("/newer"));
        auto *dialog = visible<UpdateFoundDialog>(checkAndWait(*controller));
        QVERIFY(dialog);
        // The "close" rows take the else branch: closing the window must act like Remind Me Later.
        if (button == QLatin1String("skip"))
            dialog->skipButton()->click();
        else if (button == QLatin1String("later"))
            dialog->remindLaterButton()->click();
        else
            dialog->close();
        QTRY_VERIFY(!controller->userDriver()->resultWindow());
        QCOMPARE(controller->updater()->skippedVersion(), skipped);
        // None of the three ways out opens a URL.
        QVERIFY(m_browser.opened.isEmpty());
    }

    void cancelFromProgress_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "button";
        QTest::newRow("Escape key") << "escape";
        QTest::newRow("window closed") << "close";
    }

    void cancelFromProgress()
    {
        QFETCH(QString, how);
        // 60 seconds keeps the /hang request pending for the whole test, so only the cancel can
        // end it.
        QSettings().setValue(QStringLiteral("Updater/checkTimeout"), 60000);
        auto controller = controllerFor(QStringLiteral("/hang"));
        controller->checkForUpdates();
        QProgressDialog *progress = controller->userDriver()->progressDialog();
        QVERIFY(progress && progress->isVisible());
        // While a check runs, the updater refuses another one.
        QVERIFY(!controller->updater()->canCheckForUpdates());
        // The Cancel button is found as the first QPushButton child of the progress dialog.
        auto *cancelButton = progress->findChild<QPushButton *>();
        QVERIFY(cancelButton);
        QCOMPARE(cancelButton->text(), QStringLiteral("Cancel"));
        if (how == QLatin1String("button"))
            cancelButton->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(progress, Qt::Key_Escape);
        else
            progress->close();
        // canCheckForUpdates must be true straight after the action, without waiting for events;
        // only the dialog's removal may be deferred, hence QTRY_VERIFY below.
        QVERIFY(controller->updater()->canCheckForUpdates());
        QTRY_VERIFY(!controller->userDriver()->progressDialog());
        QVERIFY(!controller->userDriver()->resultWindow());
    }

    void noFeedNoWindow()
    {
        // An empty feed address: a user check must show no window and send no request.
        QSettings().setValue(QStringLiteral("Updater/feedURL"), QString());
        // The server is shared by all tests, so the request count is compared with its value
        // before the check.
        const int requests = m_server->requestCount();
        StandardUpdaterController controller;
        controller.checkForUpdates();
        // One event pass gives any queued window or request a chance to appear before the
        // assertions.
        QCoreApplication::processEvents();
        QVERIFY(!controller.userDriver()->progressDialog());
        QVERIFY(!controller.userDriver()->resultWindow());
        QCOMPARE(m_server->requestCount(), requests);
    }
};

QTEST_MAIN(TestStandardUserDriver)
#include "tst_standarduserdriver.moc"
