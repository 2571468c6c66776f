/*
 * Tests that DocumentFileWatcher emits fileChanged with the watched path for each way a document
 * can change on disk: written in place, replaced by a rename, removed and written again, its
 * folder or a folder above removed and made again, and a symbolic link pointed at another file. It
 * also tests that a burst of writes gives one signal and that neighbours and removed paths stay
 * quiet. Each test makes its own watcher on files in one temporary folder kept for the whole run,
 * attaches a QSignalSpy, changes the disk and waits with the QTRY_ macros. Between steps it waits
 * two or three times settleMilliseconds, then clears the spy, so a late report of one step is not
 * counted as the next.
 */
#include "DocumentFileWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace Quillmox;

namespace {

// Truncates before writing so a shorter text leaves no old bytes at the end; true only when the
// open worked and every byte was written, so callers wrap it in QVERIFY.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// How editors that keep a backup save: the new text goes to a new file, renamed over the old.
bool writeByRename(const QString &path, const QByteArray &bytes)
{
    // The new file sits beside the target in the same folder, so the rename stays on one file
    // system and swaps the name in one step. std::rename is used on the encoded names because
    // QFile::rename refuses to replace a file that already exists, while a save must replace it.
    const QString temporary = path + QStringLiteral(".new");
    return write(temporary, bytes)
        && std::rename(
               QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData())
        == 0;
}

} // namespace

class TestDocumentFileWatcher : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of doc.md inside m_dir, set by init before each test.
    QString m_path;

private slots:
    // Qt calls init before every test function, so each test starts with doc.md holding the same
    // one-line text, whatever the previous test did to it.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("doc.md"));
        QVERIFY(write(m_path, "# One\n"));
    }

    // Takes one watcher through three kinds of save in turn on the same path; each step checks for
    // at least one signal rather than exactly one.
    void reportsEveryWayOfSaving()
    {
        DocumentFileWatcher watcher;
        watcher.addPath(m_path);
        // The spy is attached after addPath, so only changes made from here on are counted.
        QSignalSpy changes(&watcher, &DocumentFileWatcher::fileChanged);

        QVERIFY(write(m_path, "# Two\n"));
        QTRY_VERIFY(changes.count() >= 1);
        // The signal's argument is the path exactly as it was given to addPath.
        QCOMPARE(changes.last().at(0).toString(), m_path);

        // Renamed over: the path is followed to the new file, whose own later changes count.
        changes.clear();
        QVERIFY(writeByRename(m_path, "# Three\n"));
        QTRY_VERIFY(changes.count() >= 1);
        // Two settle periods let any report still pending from the rename arrive before the clear,
        // so the next count comes only from the in-place write, which shows the watch moved to the
        // file that now holds the name.
        QTest::qWait(2 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        QVERIFY(write(m_path, "# Four\n"));
        QTRY_VERIFY(changes.count() >= 1);

        // Removed, then written again later: reported when it goes and when it comes back.
        QTest::qWait(2 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        // Removal counts as a change, and the watcher must keep the absent path so that the file
        // written later is reported.
        QVERIFY(QFile::remove(m_path));
        QTRY_VERIFY(changes.count() >= 1);
        QTest::qWait(2 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        QVERIFY(write(m_path, "# Five\n"));
        QTRY_VERIFY(changes.count() >= 1);
        QTest::qWait(2 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        // A second write after the file came back shows the new file itself is watched, not only
        // its appearance.
        QVERIFY(write(m_path, "# Six\n"));
        QTRY_VERIFY(changes.count() >= 1);
    }

    // Five writes in quick succession must be folded into one signal: QTRY_COMPARE waits for the
    // first, and two settle periods later the count must still be one, so no trailing report
    // followed the burst.
    void aBurstIsReportedOnce()
    {
        DocumentFileWatcher watcher;
        watcher.addPath(m_path);
        QSignalSpy changes(&watcher, &DocumentFileWatcher::fileChanged);
        for (int i = 0; i < 5; ++i)
            QVERIFY(write(m_path, QByteArray("# Take ") + QByteArray::number(i)));
        QTRY_COMPARE(changes.count(), 1);
        QTest::qWait(2 * DocumentFileWatcher::settleMilliseconds);
        QCOMPARE(changes.count(), 1);
    }

    // The removed folder is relative to m_dir and contains the document; the second row removes
    // two levels of folders at once.
    void followsAFolderRemovedAndMadeAgain_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("document");
        QTest::newRow("the file's folder")
            << QStringLiteral("notes") << QStringLiteral("notes/doc.md");
        QTest::newRow("a folder further up")
            << QStringLiteral("projects") << QStringLiteral("projects/one/doc.md");
    }

    void followsAFolderRemovedAndMadeAgain()
    {
        QFETCH(QString, removed);
        QFETCH(QString, document);
        const QString path = m_dir.filePath(document);
        // mkpath makes every missing level, which the nested row needs.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(write(path, "# One\n"));
        DocumentFileWatcher watcher;
        watcher.addPath(path);
        QSignalSpy changes(&watcher, &DocumentFileWatcher::fileChanged);

        // Removing the folder takes the file with it, and that must be reported.
        QVERIFY(QDir(m_dir.filePath(removed)).removeRecursively());
        QTRY_VERIFY(changes.count() >= 1);
        // Made again well after the removal was reported.
        QTest::qWait(3 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        // The folders come back first and the file is written after; the report must name the
        // original path.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(write(path, "# Two\n"));
        QTRY_VERIFY(changes.count() >= 1);
        QCOMPARE(changes.last().at(0).toString(), path);

        // Watched as before from here on: in place and by renaming over it.
        QTest::qWait(2 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        QVERIFY(write(path, "# Three\n"));
        QTRY_VERIFY(changes.count() >= 1);
        QTest::qWait(2 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        // The rename briefly leaves a .new file beside the document; the watcher must still report
        // the document's own path.
        QVERIFY(writeByRename(path, "# Four\n"));
        QTRY_VERIFY(changes.count() >= 1);
    }

    // The link holds a relative target in the same folder. After it is pointed at two.md, writes
    // to one.md must stay quiet and writes to two.md must be reported, so the watcher follows the
    // link's new target.
    void followsASymbolicLinkPointedElsewhere()
    {
        const QString one = m_dir.filePath(QStringLiteral("one.md"));
        const QString two = m_dir.filePath(QStringLiteral("two.md"));
        const QString link = m_dir.filePath(QStringLiteral("link.md"));
        QVERIFY(write(one, "# One\n"));
        QVERIFY(write(two, "# Two\n"));
        QVERIFY(QFile::link(QStringLiteral("one.md"), link));
        DocumentFileWatcher watcher;
        watcher.addPath(link);
        QSignalSpy changes(&watcher, &DocumentFileWatcher::fileChanged);

        // As "ln -sfn": a new link renamed over the old one.
        const QString newLink = m_dir.filePath(QStringLiteral("link.md.new"));
        QVERIFY(QFile::link(QStringLiteral("two.md"), newLink));
        // rename replaces the link itself, not the file it leads to, because POSIX rename does not
        // follow symbolic links.
        QCOMPARE(
            ::rename(QFile::encodeName(newLink).constData(), QFile::encodeName(link).constData()),
            0);
        QTRY_VERIFY(changes.count() >= 1);
        QCOMPARE(changes.last().at(0).toString(), link);

        // The file it leads to now is the one watched.
        QTest::qWait(2 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        QVERIFY(write(one, "# One again\n"));
        // Three settle periods give any report about the old target ample time to arrive; none may
        // come.
        QTest::qWait(3 * DocumentFileWatcher::settleMilliseconds);
        QCOMPARE(changes.count(), 0);
        QVERIFY(write(two, "# Two again\n"));
        QTRY_VERIFY(changes.count() >= 1);
    }

    // The link holds an absolute path into a second temporary folder, so the watcher must follow
    // the target into a folder other than the link's own.
    void followsALinkToAFileInAnotherFolder()
    {
        QTemporaryDir other;
        QVERIFY(other.isValid());
        const QString folder = other.filePath(QStringLiteral("notes"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/doc.md");
        const QString link = m_dir.filePath(QStringLiteral("away.md"));
        QVERIFY(write(target, "# One\n"));
        QVERIFY(QFile::link(target, link));
        DocumentFileWatcher watcher;
        watcher.addPath(link);
        QSignalSpy changes(&watcher, &DocumentFileWatcher::fileChanged);

        // The file goes with its folder; the folder comes back, and later the file: the link
        // leads to it again.
        QVERIFY(QDir(folder).removeRecursively());
        QTRY_VERIFY(changes.count() >= 1);
        QTest::qWait(3 * DocumentFileWatcher::settleMilliseconds);
        // The folder comes back empty and the file only three settle periods later, so the watcher
        // must still be waiting on the target's path through both steps.
        QVERIFY(QDir().mkpath(folder));
        QTest::qWait(3 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        QVERIFY(write(target, "# Two\n"));
        QTRY_VERIFY(changes.count() >= 1);
        // The report names the link that was added, not the file it leads to.
        QCOMPARE(changes.last().at(0).toString(), link);
        QTest::qWait(2 * DocumentFileWatcher::settleMilliseconds);
        changes.clear();
        QVERIFY(writeByRename(target, "# Three\n"));
        QTRY_VERIFY(changes.count() >= 1);
    }

    // Two paths are watched and paths() lists both; a write to an unwatched file in the same
    // folder must stay silent for three settle periods.
    void otherFilesAndRemovedPathsAreQuiet()
    {
        DocumentFileWatcher watcher;
        watcher.addPath(m_path);
        const QString other = m_dir.filePath(QStringLiteral("other.md"));
        QVERIFY(write(other, "x"));
        watcher.addPath(other);
        QCOMPARE(watcher.paths().size(), 2);
        QSignalSpy changes(&watcher, &DocumentFileWatcher::fileChanged);

        // A neighbour in the folder changing says nothing about our file.
        QVERIFY(write(m_dir.filePath(QStringLiteral("unrelated.txt")), "x"));
        QTest::qWait(3 * DocumentFileWatcher::settleMilliseconds);
        QCOMPARE(changes.count(), 0);

        // After removePath the write to m_path goes unreported, so the one signal that comes must
        // be for other, and only other remains in paths().
        watcher.removePath(m_path);
        QVERIFY(write(m_path, "# Changed\n"));
        QVERIFY(write(other, "y"));
        QTRY_COMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).toString(), other);
        QCOMPARE(watcher.paths(), QStringList { other });
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, whose event loop the QTRY_ macros
// and qWait spin so the watcher's signals are delivered.
QTEST_GUILESS_MAIN(TestDocumentFileWatcher)
#include "tst_documentfilewatcher.moc"
