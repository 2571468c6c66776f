/*
 * Tests UpdaterSettingsView, a pane that holds an automatic-check toggle above a check-now button
 * and works over an UpdaterService. The tests cover its titles and order, its fixed width of 380
 * and a height taken from its layout's size hint, the button following the service's canCheck
 * value and its parent's enabled state, the toggle mirroring and writing the stored choice, and a
 * complete check run from the pane. One loopback feed server serves the whole run. Before each
 * test, settings point the feed at its /uptodate route and set a short check timeout.
 */
#include "LoopbackFeedServer.h"
#include "StandardUpdaterController.h"
#include "StandardUserDriver.h"
#include "UpdateFoundDialog.h"
#include "Updater.h"
#include "UpdaterService.h"
#include "UpdaterSettingsView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using namespace Quillmox;

namespace {
const QString automaticKey = QStringLiteral("Updater/automaticallyChecksForUpdates");
const QString feedKey = QStringLiteral("Updater/feedURL");
} // namespace

class TestUpdaterSettingsView : public QObject {
    Q_OBJECT

    Test::LoopbackFeedServer *m_server = nullptr;

private slots:
    void initTestCase()
    {
        Test::isolateSettings();
        // Parented to the test object, so it lives for the whole run and its request count grows
        // across tests. Tests read the count first and compare against that.
        m_server = new Test::LoopbackFeedServer(this);
        m_server->addStandardRoutes();
    }

    void init()
    {
        QSettings().clear();
        QSettings().setValue(feedKey, m_server->url(QStringLiteral("/uptodate")));
        // Short enough that the /hang row of checkNow fails well within its 20 s wait.
        QSettings().setValue(QStringLiteral("Updater/checkTimeout"), 1500);
    }

    void titles()
    {
        UpdaterService service;
        UpdaterSettingsView view(&service);
        QCOMPARE(
            view.automaticCheckToggle()->text(), QStringLiteral("Automatically check for updates"));
        QCOMPARE(view.checkNowButton()->text(), QStringLiteral("Check for Updates Now"));
        // Shown so that the layout has placed both widgets before their positions are compared.
        view.show();
        // Toggle first, then the button.
        QVERIFY(view.automaticCheckToggle()->mapTo(&view, QPoint()).y()
            < view.checkNowButton()->mapTo(&view, QPoint()).y());
    }

    void geometry_data()
    {
        QTest::addColumn<int>("pointSize"); // 0: the default font
        QTest::newRow("default font") << 0;
        QTest::newRow("large font") << 24;
    }

    void geometry()
    {
        QFETCH(int, pointSize);
        UpdaterService service;
        UpdaterSettingsView view(&service);
        if (pointSize > 0) {
            QFont font = view.font();
            font.setPointSize(pointSize);
            view.setFont(font);
        }
        view.show();
        // Waits for the window so that real geometry has been applied before anything is measured.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(view.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        // QTRY_ because the height settles through layout events, which matters after a font
        // change.
        QTRY_COMPARE(view.height(), view.layout()->totalSizeHint().height());
        QCOMPARE(view.width(), UpdaterSettingsView::paneWidth);
        QCOMPARE(view.width(), 380);
        // The rows fill the pane to its bottom margin: nothing stretched, nothing cut.
        const QWidget *group = view.findChild<QWidget *>(QStringLiteral("group"));
        QVERIFY(group);
        // bottom() is inclusive, hence +1. The group's last pixel row plus the layout's bottom
        // margin must equal the view's height.
        QCOMPARE(group->geometry().bottom() + 1 + view.layout()->contentsMargins().bottom(),
            view.height());
        // The button's bottom edge stays within the group's height, so the button is not cut off.
        QVERIFY(view.checkNowButton()->geometry().bottom() < group->height());

        // Asking for another size changes nothing.
        const int height = view.height();
        view.resize(700, height * 3);
        // Both dimensions are fixed: a request for 700 by three times the height is ignored.
        QCOMPARE(view.size(), QSize(380, height));
    }

    void heightFollowsTheFont()
    {
        UpdaterService service;
        UpdaterSettingsView view(&service);
        view.show();
        const int small = view.height();
        QFont font = view.font();
        // Tripling the point size must raise the height to the new size hint, while the width
        // stays 380.
        font.setPointSize(font.pointSize() * 3);
        view.setFont(font);
        QTRY_VERIFY(view.height() > small);
        QCOMPARE(view.height(), view.layout()->totalSizeHint().height());
        QCOMPARE(view.width(), 380);
    }

    void buttonEnabledOnceTheUpdaterCanCheck_data()
    {
        QTest::addColumn<bool>("withFeed");
        QTest::newRow("feed configured") << true;
        QTest::newRow("no feed") << false;
    }

    void buttonEnabledOnceTheUpdaterCanCheck()
    {
        QFETCH(bool, withFeed);
        if (!withFeed)
            QSettings().setValue(feedKey, QString());
        UpdaterService service;
        UpdaterSettingsView view(&service);
        view.show();
        QVERIFY(view.checkNowButton()->isVisible());
        // Disabled even with a feed until the service's first queued value arrives.
        QVERIFY(!view.checkNowButton()->isEnabled());

        // One turn delivers that value: enabled with a feed, still disabled without one.
        QCoreApplication::processEvents();
        QCOMPARE(view.checkNowButton()->isEnabled(), withFeed);

        // It follows every later value too.
        emit service.controller()->updater()->canCheckForUpdatesChanged(false);
        // QTRY_ allows for the value reaching the button a turn after it is emitted.
        QTRY_VERIFY(!view.checkNowButton()->isEnabled());
        if (withFeed) {
            emit service.controller()->updater()->canCheckForUpdatesChanged(true);
            QTRY_VERIFY(view.checkNowButton()->isEnabled());
        }
    }

    void buttonFollowsTheSurroundingState()
    {
        QWidget settingsWindow;
        UpdaterService service;
        // Owned by settingsWindow, which deletes it. The window is never shown, yet the button
        // still tracks the service.
        auto *view = new UpdaterSettingsView(&service, &settingsWindow);
        QTRY_VERIFY(service.canCheckForUpdates());
        QVERIFY(view->checkNowButton()->isEnabled());
        // Disabling the parent disables the button even though the service can check, and enabling
        // the parent restores it.
        settingsWindow.setEnabled(false);
        QVERIFY(!view->checkNowButton()->isEnabled());
        settingsWindow.setEnabled(true);
        QVERIFY(view->checkNowButton()->isEnabled());
    }

    void toggleShowsTheStoredChoice_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void toggleShowsTheStoredChoice()
    {
        QFETCH(bool, stored);
        QSettings().setValue(automaticKey, stored);
        UpdaterService service;
        UpdaterSettingsView view(&service);
        // Read at construction, before any turn of the event loop.
        QCOMPARE(view.automaticCheckToggle()->isChecked(), stored);
        // Set elsewhere (another pane on the same service): the toggle follows.
        service.setAutomaticallyChecksForUpdates(!stored);
        // No processEvents between the setter and the check: the toggle follows at once.
        QCOMPARE(view.automaticCheckToggle()->isChecked(), !stored);
    }

    void toggleWritesEachSwitch()
    {
        UpdaterService service;
        UpdaterSettingsView view(&service);
        view.show();
        QSignalSpy announcements(&service, &UpdaterService::objectWillChange);
        // The construction-time canCheck write also emits objectWillChange, so it is drained and
        // cleared to leave only the clicks counted.
        QCoreApplication::processEvents();
        announcements.clear();

        // The toggle starts unchecked because init stores no choice. One click sets service and
        // updater to true with one announcement.
        view.automaticCheckToggle()->click();
        QVERIFY(service.automaticallyChecksForUpdates());
        QVERIFY(service.controller()->updater()->automaticallyChecksForUpdates());
        QCOMPARE(announcements.count(), 1);

        view.automaticCheckToggle()->click();
        QVERIFY(!service.automaticallyChecksForUpdates());
        QVERIFY(!service.controller()->updater()->automaticallyChecksForUpdates());
        QCOMPARE(announcements.count(), 2);
        QCOMPARE(QSettings().value(automaticKey), QVariant(false));
    }

    // The check from the pane, end to end against the loopback feed.
    void checkNow_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detail");

        // Each row gives a server route, the result box's main text and a fragment of its
        // informative text. An empty text means an UpdateFoundDialog is expected instead of a box,
        // with the fragment in its "versions" label.
        QTest::newRow("up to date") << "/uptodate"
                                    << "You're up to date."
                                    << "1.2.0";
        QTest::newRow("newer version") << "/newer" << QString() << "2.0";
        QTest::newRow("HTTP 404") << "/missing"
                                  << "The check for updates failed."
                                  << "404";
        QTest::newRow("malformed") << "/malformed"
                                   << "The check for updates failed."
                                   << "not well-formed";
        // Depends on the short check timeout stored in init.
        QTest::newRow("timeout") << "/hang"
                                 << "The check for updates failed."
                                 << "did not answer";
        QTest::newRow("refused") << "/close"
                                 << "The check for updates failed."
                                 << "could not be reached";
    }

    void checkNow()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        QFETCH(QString, detail);
        QSettings().setValue(feedKey, m_server->url(path));

        UpdaterService service;
        UpdaterSettingsView view(&service);
        view.show();
        QTRY_VERIFY(view.checkNowButton()->isEnabled());

        // Taken before the click, so the assertion below sees only requests made by this check.
        const int requests = m_server->requestCount();
        view.checkNowButton()->click();
        QTRY_VERIFY(!view.checkNowButton()->isEnabled()); // a check is running
        StandardUserDriver *driver = service.controller()->userDriver();
        // The result appears as the user driver's result window; 20 s leaves room for the timeout
        // row.
        QTRY_VERIFY_WITH_TIMEOUT(driver->resultWindow(), 20000);
        // Qt retries a GET once on a connection closed without an answer.
        QVERIFY(m_server->requestCount() > requests);
        // Re-enabled once the check ends, whatever its outcome.
        QTRY_VERIFY(view.checkNowButton()->isEnabled());

        // A message box for the up-to-date and failure rows, the update dialog for the
        // newer-version row.
        if (auto *box = qobject_cast<QMessageBox *>(driver->resultWindow())) {
            QCOMPARE(box->text(), text);
            QVERIFY2(box->informativeText().contains(detail), qPrintable(box->informativeText()));
        } else {
            auto *dialog = qobject_cast<UpdateFoundDialog *>(driver->resultWindow());
            QVERIFY(dialog);
            QVERIFY(text.isEmpty());
            QVERIFY(
                dialog->findChild<QLabel *>(QStringLiteral("versions"))->text().contains(detail));
        }
        // Closed so that the next row starts with no result window open.
        driver->resultWindow()->close();
    }

    void nothingFetchedWithoutAFeed()
    {
        QSettings().setValue(feedKey, QString());
        // Automatic checks are on, so neither an automatic check nor a check from the pane may
        // start without a feed.
        QSettings().setValue(automaticKey, true);
        const int requests = m_server->requestCount();
        UpdaterService service;
        UpdaterSettingsView view(&service);
        QCoreApplication::processEvents();
        // Calls the pane's check directly, bypassing the button that is disabled without a feed.
        view.checkForUpdatesNow();
        QCoreApplication::processEvents();
        QVERIFY(!service.controller()->userDriver()->progressDialog());
        QVERIFY(!service.controller()->userDriver()->resultWindow());
        // The server's count is unchanged: no request was made.
        QCOMPARE(m_server->requestCount(), requests);
    }
};

QTEST_MAIN(TestUpdaterSettingsView)
#include "tst_updatersettingsview.moc"
