/*
 * Tests how UpdaterService mirrors its updater. The canCheckForUpdates value reaches the service
 * one event-loop turn after the updater has it, is written on the main thread in the order it was
 * emitted, and each write is bracketed by objectWillChange (old value still visible) and changed
 * (new value visible). Each test starts from cleared settings with a feed URL stored, builds a
 * service, and attaches a Recorder when it needs the announcements. The automatic-check choice is
 * read from QSettings once at construction, is never written by construction, and is written
 * through on every setter call.
 */
#include "LoopbackFeedServer.h"
#include "StandardUpdaterController.h"
#include "Updater.h"
#include "UpdaterService.h"

#include <QSettings>
#include <QThread>
#include <QtTest>

using namespace Quillmox;

namespace {

// init clears all settings before each test, so the only values under these keys are the ones a
// test stores.
const QString automaticKey = QStringLiteral("Updater/automaticallyChecksForUpdates");
const QString feedKey = QStringLiteral("Updater/feedURL");

// Records the announcements of a service: for each write, the value of the field before
// (seen at objectWillChange) and after (seen at changed), and whether it came on the main thread.
struct Recorder {
    // The connections have no context object, so they last as long as the service. Tests attach
    // the recorder before any processEvents, so the value queued at construction is still caught.
    explicit Recorder(UpdaterService &service)
    {
        QObject::connect(&service, &UpdaterService::objectWillChange, [this, &service] {
            // Read inside objectWillChange, so this is the value before the write.
            before << service.canCheckForUpdates();
            ++announcements;
        });
        QObject::connect(&service, &UpdaterService::changed, [this, &service] {
            after << service.canCheckForUpdates();
            // A sticky AND: one delivery off the main thread leaves it false for the rest of the
            // test.
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        });
    }
    QVector<bool> before;
    QVector<bool> after;
    // Counts objectWillChange only; setter tests compare it with the number of setter calls.
    int announcements = 0;
    bool onMainThread = true;
};

} // namespace

class TestUpdaterService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Test::isolateSettings(); }

    void init()
    {
        // Removes any stored automatic choice, so a service reads false unless the test stores a
        // value.
        QSettings().clear();
        // A feed the updater can check against; no test here fetches it.
        QSettings().setValue(feedKey, QStringLiteral("http://127.0.0.1:9/feed.xml"));
    }

    void canCheckArrivesOneTurnLater_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("expected");
        QTest::newRow("with a feed") << "http://127.0.0.1:9/feed.xml" << true;
        QTest::newRow("without a feed") << "" << false;
        // A URL without a host counts as no feed: the updater answers false, as it does for an
        // empty value.
        QTest::newRow("an address without a host") << "https://" << false;
    }

    void canCheckArrivesOneTurnLater()
    {
        QFETCH(QString, feed);
        QFETCH(bool, expected);
        QSettings().setValue(feedKey, feed);

        UpdaterService service;
        // The updater already has its answer at construction, while the service still shows its
        // initial false.
        QCOMPARE(service.controller()->updater()->canCheckForUpdates(), expected);
        QVERIFY(!service.canCheckForUpdates());
        // Attached before the loop turns, so the one queued write is recorded.
        Recorder recorder(service);

        // One turn delivers the queued value. With a feed, before is {false} and after is {true}.
        // Without one, before and after are both {false}, yet the write is still announced.
        QCoreApplication::processEvents();
        QCOMPARE(service.canCheckForUpdates(), expected);
        // The updater's first value is written like any other, announced, even when unchanged.
        QCOMPARE(recorder.before, QVector<bool> { false });
        QCOMPARE(recorder.after, QVector<bool> { expected });
        QVERIFY(recorder.onMainThread);
    }

    // The updater may announce from any thread; each value is written on the main thread, in
    // order, and the last one stays.
    void valuesFromAnotherThreadArriveInOrder()
    {
        UpdaterService service;
        Recorder recorder(service);
        Updater *updater = service.controller()->updater();

        // The worker emits on the updater from its own thread, so the service has to carry each
        // value over to the main thread.
        std::unique_ptr<QThread> worker(QThread::create([updater] {
            emit updater->canCheckForUpdatesChanged(false);
            emit updater->canCheckForUpdatesChanged(true);
            emit updater->canCheckForUpdatesChanged(false);
        }));
        worker->start();
        // Joining the worker only proves all three emits happened; delivery still needs the main
        // loop, which QTRY_ turns.
        QVERIFY(worker->wait(30000));

        // Four writes: the true queued at construction (the default feed has a host), then the
        // worker's false, true, false.
        QTRY_COMPARE(recorder.after.size(), 4);
        QCOMPARE(recorder.after, (QVector<bool> { true, false, true, false }));
        // Each before equals the previous after, starting from the initial false, which shows the
        // writes were applied in emission order.
        QCOMPARE(recorder.before, (QVector<bool> { false, true, false, true }));
        QVERIFY(recorder.onMainThread);
        // The last value emitted, false, is the one that stays.
        QVERIFY(!service.canCheckForUpdates());
    }

    void followsARealCheck()
    {
        // A local server answering /uptodate, so the check completes without leaving the machine.
        Test::LoopbackFeedServer server;
        server.addStandardRoutes();
        QSettings().setValue(feedKey, server.url(QStringLiteral("/uptodate")));
        UpdaterService service;
        Recorder recorder(service);
        // Waits for the construction-time value, true because the feed has a host.
        QTRY_VERIFY(service.canCheckForUpdates());

        service.controller()->updater()->checkForUpdatesInBackground();
        QVERIFY(service.canCheckForUpdates()); // one turn behind the updater
        // after holds the true from construction, false while the check runs, then true once it
        // ends; 20 s covers the round trip.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.after, (QVector<bool> { true, false, true }), 20000);
    }

    void constructionNeverWritesTheSetting_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no value stored
        QTest::addColumn<bool>("automatic");
        QTest::newRow("no stored choice") << QVariant() << false;
        QTest::newRow("stored true") << QVariant(true) << true;
        QTest::newRow("stored false") << QVariant(false) << false;
        // The string "2" must read as true, not just the text "true".
        QTest::newRow("non-zero number counts as true") << QVariant(QStringLiteral("2")) << true;
    }

    void constructionNeverWritesTheSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, automatic);
        // Stored only when valid, so the first row leaves the key absent.
        if (stored.isValid())
            QSettings().setValue(automaticKey, stored);

        {
            UpdaterService service;
            QCOMPARE(service.automaticallyChecksForUpdates(), automatic);
            // Lets any queued work run before the service is destroyed, so a late write would show
            // in the checks below.
            QCoreApplication::processEvents();
        }
        // An absent key stays absent and a stored value keeps its exact text; for example "2" is
        // not rewritten as "true".
        QCOMPARE(QSettings().contains(automaticKey), stored.isValid());
        if (stored.isValid())
            QCOMPARE(QSettings().value(automaticKey).toString(), stored.toString());
    }

    void automaticSettingIsReadOnce()
    {
        QSettings().setValue(automaticKey, true);
        UpdaterService service;
        // Changing the updater directly does not flow back: the service keeps the true it read at
        // construction.
        service.controller()->updater()->setAutomaticallyChecksForUpdates(false);
        QCoreApplication::processEvents();
        QVERIFY(service.automaticallyChecksForUpdates());
    }

    void setterWritesThroughEveryTime()
    {
        UpdaterService service;
        // Drains the construction-time canCheck write first, so the recorder counts only setter
        // announcements.
        QCoreApplication::processEvents();
        Recorder recorder(service);
        Updater *updater = service.controller()->updater();

        service.setAutomaticallyChecksForUpdates(true);
        QCOMPARE(recorder.announcements, 1);
        QVERIFY(service.automaticallyChecksForUpdates());
        QVERIFY(updater->automaticallyChecksForUpdates());
        QCOMPARE(QSettings().value(automaticKey).toString(), QStringLiteral("true"));

        // Someone else changes the stored value; setting the same value again still writes.
        QSettings().setValue(automaticKey, QStringLiteral("stale"));
        // Same value as before, yet a second announcement, and "stale" is replaced: the setter
        // writes without comparing with the current value.
        service.setAutomaticallyChecksForUpdates(true);
        QCOMPARE(recorder.announcements, 2);
        QCOMPARE(QSettings().value(automaticKey).toString(), QStringLiteral("true"));

        // A third call, the third announcement, and the updater follows the change to false.
        service.setAutomaticallyChecksForUpdates(false);
        QCOMPARE(recorder.announcements, 3);
        QVERIFY(!updater->automaticallyChecksForUpdates());
    }

    void announcementComesBeforeTheWrite()
    {
        UpdaterService service;
        QCoreApplication::processEvents();
        QVector<bool> seenBefore;
        // The lambda is tied to the test object, and service lives only in this scope, so the
        // connection cannot fire after the test returns.
        connect(&service, &UpdaterService::objectWillChange, this,
            [&] { seenBefore << service.automaticallyChecksForUpdates(); });
        service.setAutomaticallyChecksForUpdates(true);
        service.setAutomaticallyChecksForUpdates(false);
        // Each announcement sees the old value: false before the write of true, true before the
        // write of false.
        QCOMPARE(seenBefore, (QVector<bool> { false, true }));
    }

    // A value still on its way when the service goes is dropped with it, not delivered to a
    // dead object.
    void teardownWithValuesPending()
    {
        // Construction queues the first canCheck value, which is still pending when the service is
        // reset on the next lines.
        auto service = std::make_unique<UpdaterService>();
        // QPointer nulls itself when the controller is destroyed, so the check below shows the
        // controller goes with the service.
        QPointer<StandardUpdaterController> controller = service->controller();
        service.reset();
        QVERIFY(!controller);
        // The queued value is left for this turn of the loop; the test passes only if it is
        // dropped rather than delivered.
        QCoreApplication::processEvents();
    }
};

// QTEST_MAIN builds the application object whose thread Recorder compares against.
QTEST_MAIN(TestUpdaterService)
#include "tst_updaterservice.moc"
