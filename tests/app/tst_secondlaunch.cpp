// The second launch as a process of its own: the quillmox executable, run against an instance
// that this test plays (it holds the lock and listens where the executable looks).

#include "InstanceLocation.h"
#include "InstanceLock.h"
#include "InstanceServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace Quillmox;

// Plays the running instance: each data row takes the lock and listens in m_runtime, then runs the
// real executable as the second launch and checks what reached openRequested and what it wrote to
// stderr.
class TestSecondLaunch : public QObject {
    Q_OBJECT

    QTemporaryDir m_runtime;
    // Holds the files named on the command line, so each handed-over path is absolute and exists.
    QTemporaryDir m_files;

    /// Runs quillmox with the arguments while the test's event loop serves the instance.
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        // Stays false when the executable was killed after 20 seconds, in which case exitCode is
        // meaningless.
        bool finished = false;
    };
    // Polls with QTest::qWait rather than blocking in waitForFinished, so this process's event
    // loop keeps serving the InstanceServer; otherwise the executable's hand-over would hang until
    // the timeout.
    Run launch(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the executable at the same directory the test passes to
        // InstanceLocation::inDirectory, so both agree on the lock and socket paths.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // Runs the executable without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLMOX_APP_BINARY), arguments);
        Run run;
        QElapsedTimer clock;
        clock.start();
        while (process.state() != QProcess::NotRunning && clock.elapsed() < 20000)
            QTest::qWait(10);
        run.finished = process.state() == QProcess::NotRunning;
        if (!run.finished) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Writes a small Markdown line so the file exists; the path is returned even if writing
    // failed.
    QString file(const QString &name)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("# Text\n");
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid() && m_files.isValid());
        // The runtime directory must be private (0700), since InstanceLocation refuses a folder
        // others can enter.
        QVERIFY(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700) == 0);
    }

    void helpAllPrintsTheHelp()
    {
        const Run run = launch({ QStringLiteral("--help-all") });
        QVERIFY2(run.finished, "it did not end");
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("[FILE...]"));
        QVERIFY(run.out.contains("--help-all"));
    }

    void namesTheHandOverCannotCarryAreRefused_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("handedOver");
        QTest::addColumn<int>("exitCode");
        // Refused names do not stop the good ones: both good paths still go over in one request,
        // but the exit code is 1.
        QTest::newRow("a newline among good names")
            << QStringList { QStringLiteral("good.md"), QStringLiteral("new\nline.md"),
                   QStringLiteral("other.md") }
            << QStringList { QStringLiteral("good.md"), QStringLiteral("other.md") } << 1;
        QTest::newRow("an escape alone")
            << QStringList { QStringLiteral("\x1b[31mred.md") } << QStringList() << 1;
        // Exit code 0 only when every name was handed over.
        QTest::newRow("good names only") << QStringList { QStringLiteral("good.md") }
                                         << QStringList { QStringLiteral("good.md") } << 0;
    }

    void namesTheHandOverCannotCarryAreRefused()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, handedOver);
        QFETCH(int, exitCode);

        const InstanceLocation location = InstanceLocation::inDirectory(m_runtime.path());
        QVERIFY(location.isValid());
        // The lock must be held and the server listening before the launch, or the executable
        // would find no instance and stay running.
        InstanceLock lock(location.lockPath());
        QVERIFY(lock.isLocked());
        InstanceServer server;
        QVERIFY(server.listen(location.serverName()));
        QSignalSpy requests(&server, &InstanceServer::openRequested);

        QStringList paths;
        for (const QString &name : qAsConst(names))
            paths.append(file(name));
        const Run run = launch(paths);
        // It ends: the running instance is the only one.
        QVERIFY2(run.finished, "a second instance stayed");
        QCOMPARE(run.exitCode, exitCode);

        QStringList expected;
        for (const QString &name : qAsConst(handedOver))
            expected.append(m_files.filePath(name));
        // When every name is refused, the executable sends no request at all rather than an empty
        // one.
        if (expected.isEmpty()) {
            QCOMPARE(requests.count(), 0);
        } else {
            QCOMPARE(requests.count(), 1);
            QCOMPARE(requests.first().first().toStringList(), expected);
        }
        // Each refused name is told of, its control characters written as escapes.
        for (const QString &name : qAsConst(names)) {
            if (handedOver.contains(name))
                continue;
            QVERIFY2(run.err.contains("not opened"), run.err.constData());
            // The raw name never appears in stderr, since its control characters are written as
            // escapes.
            QVERIFY(!run.err.contains(name.toUtf8()));
        }
        // No raw escape byte reaches stderr for any row.
        QVERIFY(!run.err.contains('\x1b'));
    }
};

QTEST_GUILESS_MAIN(TestSecondLaunch)
#include "tst_secondlaunch.moc"
