/*
 * Tests Updater itself against a loopback feed server, with RecordingDriver in place of any
 * window. Each UserDriver call becomes a line in the driver's events list, and the cancel and
 * reply callbacks it receives are kept so tests can call them later. A user check must record
 * progress, then dismiss, then one outcome line; background checks record only a found update that
 * is not skipped. finished reads the last event to tell when a check has produced its outcome.
 * Settings are cleared before each test, and http and https URLs opened through QDesktopServices
 * are captured in m_browser.
 */
#include "LoopbackFeedServer.h"
#include "Updater.h"
#include "UrlRecorder.h"
#include "UserDriver.h"

#include <QDesktopServices>
#include <QSettings>
#include <QtTest>

using namespace Quillmox;
using namespace std::chrono_literals;
using Test::LoopbackFeedServer;
using Test::UrlRecorder;

namespace {

// Writes down what the updater asks to show, one line per call.
class RecordingDriver : public UserDriver {
public:
    void showUserInitiatedUpdateCheck(std::function<void()> cancelCheck) override
    {
        events << QStringLiteral("progress");
        // Kept so the cancel test can trigger it the way a Cancel button would.
        cancel = std::move(cancelCheck);
    }
    void dismissUserInitiatedUpdateCheck() override { events << QStringLiteral("dismiss"); }
    void showUpdateNotFound(const QString &runningVersion) override
    {
        events << QStringLiteral("up to date ") + runningVersion;
    }
    void showUpdateFound(const UpdateFeedItem &item, const QString &runningVersion,
        std::function<void(UpdateChoice)> replyWith) override
    {
        events << QStringLiteral("found %1 over %2").arg(item.version.toString(), runningVersion);
        foundItem = item;
        // Kept so choices and releasePageMustBeHttps can answer the offer, even several times in a
        // row.
        reply = std::move(replyWith);
    }
    void showUpdaterError(const UpdateError &error) override
    {
        events << QStringLiteral("error");
        // lastError keeps its default value unless this runs; success rows expect that default's
        // kind to be NoError.
        lastError = error;
    }

    QStringList events;
    std::function<void()> cancel;
    std::function<void(UpdateChoice)> reply;
    UpdateFeedItem foundItem;
    UpdateError lastError;
};

bool finished(const RecordingDriver &driver)
{
    // QStringList::value returns an empty string for index -1, so an empty events list counts as
    // not finished.
    const QString last = driver.events.value(driver.events.size() - 1);
    return last.startsWith(QLatin1String("up to date")) || last.startsWith(QLatin1String("found"))
        || last == QLatin1String("error");
}

} // namespace

class TestUpdater : public QObject {
    Q_OBJECT

    LoopbackFeedServer *m_server = nullptr;
    UrlRecorder m_browser;

    void setSetting(const QString &key, const QVariant &value)
    {
        // All keys live under the Updater/ group, the same keys the standard driver test writes
        // directly.
        QSettings().setValue(QStringLiteral("Updater/") + key, value);
    }
    void useFeed(const QString &path)
    {
        setSetting(QStringLiteral("feedURL"), m_server->url(path));
    }

private slots:
    void initTestCase()
    {
        Test::isolateSettings();
        m_server = new LoopbackFeedServer(this);
        m_server->addStandardRoutes();
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
        // Both schemes are captured, so releasePageMustBeHttps can tell that an http link was not
        // passed on at all.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void init()
    {
        QSettings().clear();
        m_browser.opened.clear();
        // Short enough that the hanging feed fails quickly, long enough for a loaded machine.
        setSetting(QStringLiteral("checkTimeout"), 1500);
    }

    void userInitiatedCheck_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("message"); // a fragment of the error message

        // ok rows expect no error kind and an empty fragment; fails rows expect the outcome line
        // "error", a kind and a message fragment.
        const auto ok = [](const char *tag, const char *path, const char *result) {
            QTest::newRow(tag) << path << result << int(UpdateError::NoError) << QString();
        };
        const auto fails
            = [](const char *tag, const char *path, UpdateError::Kind kind, const char *message) {
                  QTest::newRow(tag) << path << "error" << int(kind) << message;
              };
        // The outcome line carries the running version, 1.2.0.
        ok("same version is up to date", "/uptodate", "up to date 1.2.0");
        ok("older feed is up to date", "/older", "up to date 1.2.0");
        ok("empty channel is up to date", "/empty", "up to date 1.2.0");
        ok("newest of several, compared numerically", "/newer", "found 2.0 over 1.2.0");
        fails("malformed XML", "/malformed", UpdateError::MalformedFeed, "not well-formed");
        fails("not an RSS document", "/notrss", UpdateError::MalformedFeed, "not an RSS");
        fails("no item has a version", "/noversions", UpdateError::MalformedFeed, "version");
        fails("HTTP 404", "/missing", UpdateError::HttpStatus, "HTTP status 404");
        fails("redirect to http", "/redirect-http", UpdateError::InsecureRedirect, "https");
        // Its kind is Connection, not InsecureRedirect: a redirect to https is followed rather
        // than refused.
        fails("redirect to https is followed", "/redirect-https", UpdateError::Connection,
            "could not be reached");
        // Oversize bodies end in TooLarge with the 1 MiB limit in the message, whether the size is
        // announced up front or only seen while streaming.
        fails("too large, announced", "/large", UpdateError::TooLarge, "1 MiB");
        fails("too large, streamed", "/large-streamed", UpdateError::TooLarge, "1 MiB");
        ok("gzip is unpacked", "/gzip", "found 2.0 over 1.2.0");
        ok("deflate is unpacked", "/deflate", "found 2.0 over 1.2.0");
        ok("bare deflate is unpacked", "/deflate-bare", "found 2.0 over 1.2.0");
        // The limit also applies to the unpacked size, however small the compressed body.
        fails("too large once unpacked", "/gzip-past-limit", UpdateError::TooLarge, "1 MiB");
        fails("gigabytes once unpacked", "/gzip-bomb", UpdateError::TooLarge, "1 MiB");
        fails("compressed data cut short", "/gzip-cut", UpdateError::MalformedFeed, "damaged");
        // A compression the request did not ask for is reported as a malformed feed.
        fails("compression not asked for", "/brotli", UpdateError::MalformedFeed, "compression");
        // 1.5 seconds is the checkTimeout of 1500 ms set in init, given in seconds.
        fails("never answers", "/hang", UpdateError::Timeout, "did not answer within 1.5 seconds");
        fails("connection closed", "/close", UpdateError::Connection, "could not be reached");
    }

    void userInitiatedCheck()
    {
        QFETCH(QString, path);
        QFETCH(QString, result);
        QFETCH(int, errorKind);
        QFETCH(QString, message);

        useFeed(path);
        RecordingDriver driver;
        Updater updater(&driver);
        updater.startUpdater();
        // canCheckForUpdates turns true only once startUpdater has run.
        QVERIFY(updater.canCheckForUpdates());

        updater.checkForUpdates();
        // progress is recorded within checkForUpdates itself, and further checks are refused until
        // the outcome.
        QCOMPARE(driver.events, QStringList { QStringLiteral("progress") });
        QVERIFY(!updater.canCheckForUpdates());

        QTRY_VERIFY_WITH_TIMEOUT(finished(driver), 20000);
        // Exactly three events: dismiss always comes before the outcome.
        QCOMPARE(driver.events,
            (QStringList { QStringLiteral("progress"), QStringLiteral("dismiss"), result }));
        QCOMPARE(int(driver.lastError.kind), errorKind);
        QVERIFY2(driver.lastError.message.contains(message), qPrintable(driver.lastError.message));
        QVERIFY(updater.canCheckForUpdates());
        // The check date is recorded even when the check fails.
        QVERIFY(updater.lastUpdateCheckDate().isValid());
    }

    // Addresses the framework refuses before any connection is made.
    void refusedFeedAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain http to another host") << "http://updates.example.invalid/feed";
        QTest::newRow("ftp") << "ftp://127.0.0.1/feed";
    }

    void refusedFeedAddress()
    {
        QFETCH(QString, address);
        // Both rows must end in InsecureFeedUrl, after which checking is possible again.
        setSetting(QStringLiteral("feedURL"), address);
        RecordingDriver driver;
        Updater updater(&driver);
        updater.startUpdater();
        updater.checkForUpdates();
        QTRY_VERIFY(finished(driver));
        QCOMPARE(int(driver.lastError.kind), int(UpdateError::InsecureFeedUrl));
        QVERIFY(updater.canCheckForUpdates());
    }

    // Automatic checks only speak up for a newer version that the user has not skipped.
    void backgroundCheck_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("skipped");
        // events is the full list the driver must record; failures in the background are never
        // reported.
        QTest::addColumn<QStringList>("events");

        QTest::newRow("up to date is silent") << "/uptodate" << QString() << QStringList {};
        QTest::newRow("newer is shown")
            << "/newer" << QString() << QStringList { QStringLiteral("found 2.0 over 1.2.0") };
        QTest::newRow("skipped newer is silent") << "/newer"
                                                 << "2.0" << QStringList {};
        // Skipping 1.10 does not hide 2.0.
        QTest::newRow("skipping an older version does not hide a newer one")
            << "/newer"
            << "1.10" << QStringList { QStringLiteral("found 2.0 over 1.2.0") };
        QTest::newRow("HTTP error is silent") << "/missing" << QString() << QStringList {};
        QTest::newRow("malformed feed is silent") << "/malformed" << QString() << QStringList {};
        QTest::newRow("timeout is silent") << "/hang" << QString() << QStringList {};
        QTest::newRow("gigabytes once unpacked are silent")
            << "/gzip-bomb" << QString() << QStringList {};
        QTest::newRow("compressed newer is shown")
            << "/gzip" << QString() << QStringList { QStringLiteral("found 2.0 over 1.2.0") };
    }

    void backgroundCheck()
    {
        QFETCH(QString, path);
        QFETCH(QString, skipped);
        QFETCH(QStringList, events);

        useFeed(path);
        if (!skipped.isEmpty())
            setSetting(QStringLiteral("skippedVersion"), skipped);
        RecordingDriver driver;
        Updater updater(&driver);
        updater.startUpdater();
        updater.checkForUpdatesInBackground();
        // Background checks also block further checks while they run. Waiting for
        // canCheckForUpdates marks completion, since there may be no event to wait for.
        QVERIFY(!updater.canCheckForUpdates());
        QTRY_VERIFY_WITH_TIMEOUT(updater.canCheckForUpdates(), 20000);
        QCOMPARE(driver.events, events);
        QVERIFY(updater.lastUpdateCheckDate().isValid());
    }

    void skippedVersionIsShownWhenAsked()
    {
        useFeed(QStringLiteral("/newer"));
        // A user check ignores the skipped version: 2.0 is skipped yet still offered.
        setSetting(QStringLiteral("skippedVersion"), QStringLiteral("2.0"));
        RecordingDriver driver;
        Updater updater(&driver);
        updater.startUpdater();
        updater.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(finished(driver), 20000);
        QCOMPARE(driver.events.last(), QStringLiteral("found 2.0 over 1.2.0"));
    }

    void runningVersionMustBeDotted()
    {
        useFeed(QStringLiteral("/uptodate"));
        // 1.2-dev is not a dotted numeric version, so the check ends with UnknownRunningVersion
        // and names it.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2-dev"));
        RecordingDriver driver;
        Updater updater(&driver);
        updater.startUpdater();
        updater.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(finished(driver), 20000);
        // Restored before the assertions, so a failing comparison can't leave 1.2-dev behind for
        // later tests.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.0"));
        QCOMPARE(int(driver.lastError.kind), int(UpdateError::UnknownRunningVersion));
        QVERIFY(driver.lastError.message.contains(QLatin1String("1.2-dev")));
    }

    void choices()
    {
        useFeed(QStringLiteral("/newer"));
        RecordingDriver driver;
        Updater updater(&driver);
        updater.startUpdater();

        updater.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(finished(driver), 20000);
        QCOMPARE(driver.foundItem.title, QStringLiteral("Quillmox 2.0"));
        QCOMPARE(driver.foundItem.link,
            QUrl(QStringLiteral("https://releases.example.org/quillmox/2.0")));
        QVERIFY(driver.foundItem.description.contains(QLatin1String("<b>2.0</b>")));

        // The same reply callback is called three times. Remind later changes nothing, opening
        // passes the link on without skipping, and skipping stores 2.0.
        driver.reply(UpdateChoice::RemindMeLater);
        QVERIFY(updater.skippedVersion().isEmpty());
        QVERIFY(m_browser.opened.isEmpty());

        driver.reply(UpdateChoice::OpenDownloadPage);
        QCOMPARE(m_browser.opened, QList<QUrl> { driver.foundItem.link });
        QVERIFY(updater.skippedVersion().isEmpty());

        driver.reply(UpdateChoice::SkipThisVersion);
        QCOMPARE(updater.skippedVersion(), QStringLiteral("2.0"));

        // Remembered: the next automatic check stays silent.
        driver.events.clear();
        // The stored skip holds within the same updater, so the following background check records
        // no event.
        updater.checkForUpdatesInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(updater.canCheckForUpdates(), 20000);
        QCOMPARE(driver.events, QStringList {});
    }

    void releasePageMustBeHttps()
    {
        LoopbackFeedServer::Response response;
        // The only item links over plain http.
        response.body = "<rss><channel><item><link>http://example.org/r</link>"
                        "<version>3.0</version></item></channel></rss>";
        m_server->setResponse(QStringLiteral("/http-link"), response);
        useFeed(QStringLiteral("/http-link"));
        RecordingDriver driver;
        Updater updater(&driver);
        updater.startUpdater();
        updater.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(finished(driver), 20000);
        // The item is still offered, so the driver received a reply callback; only opening the
        // page is refused.
        QVERIFY(driver.reply);
        driver.reply(UpdateChoice::OpenDownloadPage);
        QVERIFY(m_browser.opened.isEmpty());
    }

    void cancel()
    {
        useFeed(QStringLiteral("/hang"));
        setSetting(QStringLiteral("checkTimeout"), 60000);
        RecordingDriver driver;
        Updater updater(&driver);
        updater.startUpdater();
        const int requests = m_server->requestCount();
        updater.checkForUpdates();
        // Waits until the server has the request, so the cancel hits a check in flight rather than
        // one not yet sent.
        QTRY_COMPARE(m_server->requestCount(), requests + 1);

        // cancel acts synchronously: dismiss is recorded and checking is re-enabled before it
        // returns.
        driver.cancel();
        QCOMPARE(
            driver.events, (QStringList { QStringLiteral("progress"), QStringLiteral("dismiss") }));
        QVERIFY(updater.canCheckForUpdates());
        // A cancelled check records no check date.
        QVERIFY(!updater.lastUpdateCheckDate().isValid());

        // A new check after a cancel runs normally.
        useFeed(QStringLiteral("/uptodate"));
        // A fresh Updater on the same driver shows a cancel leaves nothing stuck. events still
        // holds the first run's lines, so only the last line is compared.
        Updater next(&driver);
        next.startUpdater();
        next.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(finished(driver), 20000);
        QCOMPARE(driver.events.last(), QStringLiteral("up to date 1.2.0"));
    }

    // An explicit empty address also overrides a feed built into this build; an address without
    // a server in it names no feed either.
    void noFeedNeverChecks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("empty, manual") << QString() << false;
        QTest::newRow("empty, automatic checks on") << QString() << true;
        QTest::newRow("https without a host") << QStringLiteral("https://") << true;
        QTest::newRow("https with a path, no host") << QStringLiteral("https:///feed.xml") << true;
        QTest::newRow("relative") << QStringLiteral("feed.xml") << true;
        QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << true;
        QTest::newRow("data url") << QStringLiteral("data:text/xml,<rss/>") << true;
    }

    void noFeedNeverChecks()
    {
        QFETCH(QString, address);
        QFETCH(bool, automatic);
        setSetting(QStringLiteral("feedURL"), address);
        setSetting(QStringLiteral("automaticallyChecksForUpdates"), automatic);
        const int requests = m_server->requestCount();
        RecordingDriver driver;
        Updater updater(&driver);
        QVector<bool> seen;
        // The observer is called with the current value at once, then on each change. seen staying
        // {false} shows startUpdater never enabled checking.
        updater.observeCanCheckForUpdates(this, [&seen](bool v) { seen << v; });
        updater.startUpdater();
        updater.checkForUpdates();
        updater.checkForUpdatesInBackground();
        // One event pass gives a queued check a chance to start before asserting that nothing was
        // sent.
        QCoreApplication::processEvents();
        QVERIFY(!updater.canCheckForUpdates());
        QCOMPARE(seen, QVector<bool> { false });
        QCOMPARE(driver.events, QStringList {});
        QCOMPARE(m_server->requestCount(), requests);
    }

    void canCheckObservation()
    {
        useFeed(QStringLiteral("/uptodate"));
        RecordingDriver driver;
        Updater updater(&driver);
        // Checking stays off until startUpdater runs.
        QVERIFY(!updater.canCheckForUpdates());

        QVector<bool> early;
        updater.observeCanCheckForUpdates(this, [&early](bool v) { early << v; });
        // The first observer, registered before startUpdater, also sees the switch to true once it
        // runs.
        QCOMPARE(early, QVector<bool> { false }); // the current value, at once
        updater.startUpdater();
        QCOMPARE(early, (QVector<bool> { false, true }));

        QVector<bool> late;
        auto context = std::make_unique<QObject>();
        updater.observeCanCheckForUpdates(context.get(), [&late](bool v) { late << v; });
        QCOMPARE(late, QVector<bool> { true });

        updater.checkForUpdatesInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(updater.canCheckForUpdates(), 20000);
        // Each background check toggles the value to false and back to true, and every live
        // observer sees both changes.
        QCOMPARE(early, (QVector<bool> { false, true, false, true }));
        QCOMPARE(late, (QVector<bool> { true, false, true }));

        // An observer ends with its context.
        context.reset();
        updater.checkForUpdatesInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(updater.canCheckForUpdates(), 20000);
        // late gets nothing from the second check once its context is destroyed; early still does.
        QCOMPARE(late, (QVector<bool> { true, false, true }));
    }

    void automaticSetting()
    {
        RecordingDriver driver;
        Updater updater(&driver);
        // With cleared settings the value defaults to off.
        QVERIFY(!updater.automaticallyChecksForUpdates());
        updater.setAutomaticallyChecksForUpdates(true);
        QVERIFY(updater.automaticallyChecksForUpdates());
        QCOMPARE(QSettings().value(QStringLiteral("Updater/automaticallyChecksForUpdates")),
            QVariant(true));
        // Kept across runs: a new updater reads it.
        QVERIFY(Updater(&driver).automaticallyChecksForUpdates());
        // The getter reads the setting each time and converts it to bool: 7 counts as true, 0 as
        // false.
        setSetting(QStringLiteral("automaticallyChecksForUpdates"), 7);
        QVERIFY(updater.automaticallyChecksForUpdates());
        setSetting(QStringLiteral("automaticallyChecksForUpdates"), 0);
        QVERIFY(!updater.automaticallyChecksForUpdates());
    }

    void automaticCheckDelay_data()
    {
        // delaySeconds is how long after now the next automatic check is due: a day after the last
        // check, but never less than 10 seconds. An hour ago gives 86400 - 3600 = 82800 s. Five
        // seconds short of a day would give 5, raised to 10; never checked, or a date in the
        // future, also give 10.
        QTest::addColumn<qint64>("secondsAgo"); // negative: in the future; min: never
        QTest::addColumn<qint64>("delaySeconds");

        const qint64 day = qint64(24) * 3600;
        QTest::newRow("never checked") << std::numeric_limits<qint64>::min() << qint64(10);
        QTest::newRow("just now") << qint64(0) << day;
        QTest::newRow("an hour ago") << qint64(3600) << day - 3600;
        QTest::newRow("five seconds short of a day") << day - 5 << qint64(10);
        QTest::newRow("exactly a day ago") << day << qint64(10);
        QTest::newRow("a week ago") << 7 * day << qint64(10);
        QTest::newRow("in the future (clock moved back)") << qint64(-3600) << qint64(10);
    }

    void automaticCheckDelay()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(qint64, delaySeconds);
        // A fixed UTC now keeps the result independent of the machine's clock and time zone.
        const QDateTime now = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
        const QDateTime last = secondsAgo == std::numeric_limits<qint64>::min()
            ? QDateTime()
            : now.addSecs(-secondsAgo);
        // The delay is returned in milliseconds, so 10 seconds must come back as 10000.
        QCOMPARE(Updater::automaticCheckDelay(last, now).count(), delaySeconds * 1000);
    }

    // The only test that waits for the automatic timer: a fresh install with automatic checks
    // on asks the feed by itself about ten seconds after start, and stays silent.
    void automaticCheckRunsAfterStart()
    {
        useFeed(QStringLiteral("/uptodate"));
        setSetting(QStringLiteral("automaticallyChecksForUpdates"), true);
        const int requests = m_server->requestCount();
        RecordingDriver driver;
        Updater updater(&driver);
        updater.startUpdater();
        // With no previous check the delay is 10 seconds, so 60 seconds leaves ample room for the
        // first automatic check.
        QTRY_VERIFY_WITH_TIMEOUT(updater.lastUpdateCheckDate().isValid(), 60000);
        // Exactly one request: the automatic check ran once.
        QCOMPARE(m_server->requestCount(), requests + 1);
        // An up-to-date automatic check records nothing in the driver.
        QCOMPARE(driver.events, QStringList {});

        // Turning them off stops the timer; nothing more is fetched by itself.
        updater.setAutomaticallyChecksForUpdates(false);
        // Checked at once, without waiting for a further timer period.
        QCOMPARE(m_server->requestCount(), requests + 1);
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
