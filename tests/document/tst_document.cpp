/*
 * Tests reading markdown from bytes and from files. isValidUtf8 and readMarkdownDocument are
 * checked row by row and against ICU's strict decoder on random input. readMarkdownDocumentFile is
 * checked against files, folders, missing paths, self-linking links, pipes, devices, unreadable
 * files and oversized files, each with its DocumentReadError and message. A valid read has an
 * empty error string and the decoded text; a failed read has empty markdown and a message that
 * quotes the file name. One test races a thread that renames a pipe and a file over the path, to
 * show that a read never blocks.
 */
#include "DocumentAnalysis.h"
#include "MarkdownDocument.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unicode/ustring.h>
#include <unistd.h>

using namespace Quillmox;

// Lets DocumentReadError serve as a data column and a QFETCH type.
Q_DECLARE_METATYPE(Quillmox::DocumentReadError)

namespace {

QByteArray bytes(const char *data, int size)
{
    return QByteArray(data, size);
}
// sizeof minus one drops the literal's terminating NUL but keeps NULs inside it, so BYTES("a\0b")
// is three bytes.
#define BYTES(literal) bytes(literal, int(sizeof(literal) - 1))

// ICU's strict decoder, as a second opinion on what is well-formed.
bool icuAcceptsUtf8(const QByteArray &data)
{
    // A null buffer with zero capacity makes ICU only measure the input and convert nothing.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, data.constData(), data.size(), &status);
    // Measuring non-empty valid input overflows the zero-size buffer. Empty input is accepted
    // through the success clause. Invalid input gives an error status and counts as rejected.
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING
        || (U_SUCCESS(status) && data.isEmpty());
}

} // namespace

class TestDocument : public QObject {
    Q_OBJECT

private slots:
    void readBytes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("markdown");

        QTest::newRow("ASCII") << BYTES("# Title\nText") << true << QStringLiteral("# Title\nText");
        QTest::newRow("letters, symbols and an emoji")
            << BYTES("caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80") << true
            << QString::fromUtf8("café ✓ 😀");
        QTest::newRow("CR LF and CR kept")
            << BYTES("a\r\nb\rc\n") << true << QStringLiteral("a\r\nb\rc\n");
        QTest::newRow("empty file is an empty document") << QByteArray() << true << QString();
        QTest::newRow("NUL byte kept") << BYTES(
            "a\0b") << true << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        // The leading mark is dropped, so the text starts at "---".
        QTest::newRow("byte-order mark dropped by the decoder")
            << BYTES("\xEF\xBB\xBF---\nk: v\n---") << true << QStringLiteral("---\nk: v\n---");
        QTest::newRow("of two byte-order marks the decoder drops the first") << BYTES(
            "\xEF\xBB\xBF\xEF\xBB\xBFx") << true << QString(QChar(0xFEFF) + QStringLiteral("x"));
        QTest::newRow("byte-order mark alone") << BYTES("\xEF\xBB\xBF") << true << QString();
        QTest::newRow("byte-order mark later in the text kept")
            << BYTES("a\xEF\xBB\xBF") << true << QString(QStringLiteral("a") + QChar(0xFEFF));
        QTest::newRow("lowest and highest of each length")
            << BYTES("\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF")
            << true << QString::fromUcs4(U"\x7F\x80\x7FF\x800\xFFFF\x10000\x10FFFF");
        QTest::newRow("around the surrogates")
            << BYTES("\xED\x9F\xBF\xEE\x80\x80") << true << QString::fromUcs4(U"\xD7FF\xE000");

        // Every invalid row expects empty markdown and the NotUtf8 error.
        QTest::newRow("Latin-1 accented letters")
            << BYTES("caf\xE9 cr\xE8me") << false << QString();
        QTest::newRow("overlong two-byte slash") << BYTES("\xC0\xAF") << false << QString();
        QTest::newRow("overlong with lead C1") << BYTES("\xC1\xBF") << false << QString();
        QTest::newRow("overlong three-byte") << BYTES("\xE0\x80\xAF") << false << QString();
        QTest::newRow("overlong four-byte") << BYTES("\xF0\x80\x80\xAF") << false << QString();
        QTest::newRow("high surrogate") << BYTES("\xED\xA0\x80") << false << QString();
        QTest::newRow("low surrogate") << BYTES("a\xED\xBF\xBF") << false << QString();
        QTest::newRow("past U+10FFFF") << BYTES("\xF4\x90\x80\x80") << false << QString();
        QTest::newRow("lead F5") << BYTES("\xF5\x80\x80\x80") << false << QString();
        QTest::newRow("lone continuation byte") << BYTES("abc\x80") << false << QString();
        QTest::newRow("sequence cut at the end") << BYTES("\xE2\x82") << false << QString();
        QTest::newRow("sequence cut by ASCII") << BYTES("\xE2\x82"
                                                        "Aabcdefgh")
                                               << false << QString();
        // An invalid byte after a run of eight ASCII bytes must still be found.
        QTest::newRow("invalid byte after eight ASCII bytes")
            << BYTES("abcdefgh\xFF") << false << QString();
    }

    void readBytes()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, valid);
        QFETCH(QString, markdown);

        // The row must match both the validator under test and ICU.
        QCOMPARE(isValidUtf8(data), valid);
        QCOMPARE(icuAcceptsUtf8(data), valid);
        const MarkdownDocumentRead read = readMarkdownDocument(data);
        QCOMPARE(read.isValid(), valid);
        if (valid) {
            QVERIFY(read.errorString().isEmpty());
            QCOMPARE(read.document().markdown, markdown);
        } else {
            QCOMPARE(read.error(), DocumentReadError::NotUtf8);
            QVERIFY(read.document().markdown.isEmpty());
            QVERIFY(!read.errorString().isEmpty());
        }
    }

    // Random byte strings built mostly from the bytes where UTF-8's rules change, compared
    // with ICU's strict decoder.
    void validatorAgreesWithIcu()
    {
        static const unsigned char interesting[]
            = { 0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                  0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF };
        // Fixed seed, so a disagreement reproduces; each round uses 1 to 11 bytes, since the upper
        // bound is exclusive.
        QRandomGenerator random(20240611);
        for (int round = 0; round < 20000; ++round) {
            QByteArray data;
            const int size = int(random.bounded(1, 12));
            for (int i = 0; i < size; ++i)
                data.append(char(interesting[random.bounded(int(sizeof interesting))]));
            // Stops at the first disagreement and shows the bytes in hex.
            if (isValidUtf8(data) != icuAcceptsUtf8(data))
                QFAIL(qPrintable(
                    QStringLiteral("disagreement on ") + QString::fromLatin1(data.toHex(' '))));
        }
    }

    void readFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<DocumentReadError>("error");
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("errorString");

        QTest::newRow("valid file")
            << QStringLiteral("notes.md") << BYTES("# Hi\n") << DocumentReadError::None
            << QStringLiteral("# Hi\n") << QString();
        QTest::newRow("CR LF file keeps its breaks")
            << QStringLiteral("crlf.md") << BYTES("a\r\nb\r\n") << DocumentReadError::None
            << QStringLiteral("a\r\nb\r\n") << QString();
        QTest::newRow("empty file") << QStringLiteral("empty.md") << QByteArray()
                                    << DocumentReadError::None << QString() << QString();
        // The message quotes only the file name, not its folder.
        QTest::newRow("Latin-1 file")
            << QStringLiteral("notes.md") << BYTES("caf\xE9") << DocumentReadError::NotUtf8
            << QString() << QString::fromUtf8("“notes.md” is not valid UTF-8 text.");
    }

    void readFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, data);
        QFETCH(DocumentReadError, error);
        QFETCH(QString, markdown);
        QFETCH(QString, errorString);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(data), qint64(data.size()));
        file.close();

        const MarkdownDocumentRead read = readMarkdownDocumentFile(file.fileName());
        QCOMPARE(read.error(), error);
        QCOMPARE(read.document().markdown, markdown);
        QCOMPARE(read.errorString(), errorString);
    }

    void readFileThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QString>("errorString");

        QTest::newRow("a folder") << QStringLiteral(
            "folder.md") << QString::fromUtf8("“folder.md” could not be read: it is a folder.");
        QTest::newRow("a missing path")
            << QStringLiteral("missing.md")
            << QString::fromUtf8("“missing.md” could not be read: there is no such file.");
        QTest::newRow("a symbolic link to itself")
            << QStringLiteral("loop.md")
            << QString::fromUtf8("“loop.md” could not be read: too many levels of symbolic links.");
        QTest::newRow("a pipe without a writer")
            << QStringLiteral("pipe.md")
            << QString::fromUtf8("“pipe.md” could not be read: it is not a regular file.");
    }

    void readFileThatIsNoRegularFile()
    {
        QFETCH(QString, relativePath);
        QFETCH(QString, errorString);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // All four kinds of path are created for every row, and each row reads just one of them.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.md")));
        // The link's relative target is its own name, so resolving it loops.
        QVERIFY(QFile::link(QStringLiteral("loop.md"), dir.filePath(QStringLiteral("loop.md"))));
        // A FIFO with no writer. The reader must refuse it instead of opening it for reading and
        // waiting.
        QCOMPARE(
            ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.md"))).constData(), 0600),
            0);
        const MarkdownDocumentRead read = readMarkdownDocumentFile(dir.filePath(relativePath));
        QVERIFY(!read.isValid());
        // Every row, the missing path included, reports NotRegularFile; only the message tells the
        // rows apart.
        QCOMPARE(read.error(), DocumentReadError::NotRegularFile);
        QVERIFY(read.document().markdown.isEmpty());
        QCOMPARE(read.errorString(), errorString);
    }

    void readDeviceIsNoRegularFile()
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/null")))
            return QTest::qSkip("no /dev/null here", __FILE__, __LINE__);
        QCOMPARE(readMarkdownDocumentFile(QStringLiteral("/dev/null")).error(),
            DocumentReadError::NotRegularFile);
    }

    void readUnreadableFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("secret.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // Every permission bit cleared.
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
        QString path = file.fileName();
        QString name = QStringLiteral("secret.md");
        if (file.open(QIODevice::ReadOnly)) {
            file.close();
            // This user (root) reads files without permission. A regular file that opens but
            // fails to read serves instead: the process's own memory at offset 0 is unmapped.
            path = QStringLiteral("/proc/self/mem");
            name = QStringLiteral("mem");
            // Skipped when even the fallback file is absent.
            if (!QFileInfo(path).isFile())
                return QTest::qSkip(
                    "no file here that exists but cannot be read", __FILE__, __LINE__);
        }

        const MarkdownDocumentRead read = readMarkdownDocumentFile(path);
        QCOMPARE(read.error(), DocumentReadError::Unreadable);
        QVERIFY(read.document().markdown.isEmpty());
        // Only the prefix is compared, since the reason after it differs between the two paths.
        QVERIFY2(
            read.errorString().startsWith(QString::fromUtf8("“%1” could not be read: ").arg(name)),
            qPrintable(read.errorString()));
    }

    // A file saved with a byte-order mark keeps its frontmatter card and its first heading's
    // anchor: the text the model analyses starts behind the mark.
    void byteOrderMarkFileKeepsFrontmatterAndAnchors()
    {
        const MarkdownDocumentRead read = readMarkdownDocument(
            BYTES("\xEF\xBB\xBF---\ntitle: Hello\n---\n# Title\n[to title](#title)"));
        QVERIFY(read.isValid());
        // analyseDocument receives the markdown after the mark, so "---" opens the frontmatter at
        // the very start.
        const DocumentAnalysis analysis = analyseDocument(read.document().markdown);
        QCOMPARE(analysis.frontmatterEntries.size(), 1);
        QCOMPARE(analysis.frontmatterEntries.first().key, QStringLiteral("title"));
        QCOMPARE(analysis.frontmatterEntries.first().value, QStringLiteral("Hello"));
        QCOMPARE(analysis.sections.size(), 1);
        QCOMPARE(analysis.sections.first().anchorIDs, QStringList(QStringLiteral("title")));
    }

    void readFileNeverWaitsOnAPipeSwappedIn()
    {
        // Another program keeps renaming a pipe and a regular file over the document, so that
        // whatever the reader checks may be gone when it opens the path. Opening the pipe for
        // reading would wait for a writer for good; no read may ever wait.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The flag and counters are atomic because the test thread and both workers touch them.
        struct Shared {
            QByteArray document, file, pipe;
            std::atomic<bool> stop { false };
            std::atomic<int> reads { 0 };
            std::atomic<int> pipesRefused { 0 };
            std::atomic<int> wrongTexts { 0 };
        };
        // Shared by owners, so that a reader stuck for good can be left behind.
        const auto shared = std::make_shared<Shared>();
        shared->document = QFile::encodeName(dir.filePath(QStringLiteral("doc.md")));
        shared->file = QFile::encodeName(dir.filePath(QStringLiteral("file")));
        shared->pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        QVERIFY(QFile(QFile::decodeName(shared->document)).open(QIODevice::WriteOnly));
        constexpr int wantedReads = 2000;

        // Each loop puts a regular file holding "# Text\n" on the path, then a fresh FIFO, so the
        // path keeps switching between the two kinds.
        std::thread swapper([shared] {
            while (!shared->stop) {
                QFile regular(QFile::decodeName(shared->file));
                if (regular.open(QIODevice::WriteOnly))
                    regular.write("# Text\n");
                regular.close();
                ::rename(shared->file.constData(), shared->document.constData());
                ::mkfifo(shared->pipe.constData(), 0600);
                ::rename(shared->pipe.constData(), shared->document.constData());
            }
        });
        std::thread reader([shared] {
            while (!shared->stop && shared->reads < wantedReads) {
                const MarkdownDocumentRead read
                    = readMarkdownDocumentFile(QFile::decodeName(shared->document));
                const QString &text = read.document().markdown;
                // A refused pipe is counted. Empty text passes, which covers reads that failed in
                // other ways; any other text counts as wrong.
                if (read.error() == DocumentReadError::NotRegularFile)
                    ++shared->pipesRefused;
                else if (!text.isEmpty() && text != QLatin1String("# Text\n"))
                    ++shared->wrongTexts;
                ++shared->reads;
            }
        });

        QElapsedTimer clock;
        clock.start();
        // Polls for up to 20 s for 2000 reads.
        while (shared->reads < wantedReads && clock.elapsed() < 20000)
            QThread::msleep(5);
        const bool finished = shared->reads >= wantedReads;
        shared->stop = true;
        swapper.join();
        // Joins only a reader that finished, since join would hang on one stuck on a pipe.
        if (finished)
            reader.join();
        else
            reader.detach(); // waiting on a pipe nobody can reach any more
        QVERIFY2(finished, "a read waited on the pipe");
        // At least one read must have met the pipe, or the race was never exercised.
        QVERIFY(shared->pipesRefused > 0);
        QCOMPARE(shared->wrongTexts.load(), 0);
    }

    void readFileStopsAtTheLimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");

        // A sparse file one byte past the limit: refused from its size, without reading it.
        QTest::newRow("a file one byte past the limit")
            << QStringLiteral("large.md") << QStringLiteral("large.md");
        // The kernel reports no size for it, yet it reads on for gigabytes.
        QTest::newRow("a file that reports no size")
            << QStringLiteral("/proc/self/pagemap") << QStringLiteral("pagemap");
    }

    void readFileStopsAtTheLimit()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Relative names are created in the temporary folder; absolute paths are files the system
        // already has.
        if (!path.startsWith(QLatin1Char('/'))) {
            path = dir.filePath(path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 64 MiB plus one byte, reached by resize, so no data is written.
            QVERIFY(file.resize(qint64(64) * 1024 * 1024 + 1));
        } else if (!QFileInfo(path).isReadable()) {
            return QTest::qSkip("the file cannot be read here", __FILE__, __LINE__);
        }
        const MarkdownDocumentRead read = readMarkdownDocumentFile(path);
        QCOMPARE(read.error(), DocumentReadError::Unreadable);
        // Both kinds of file, refused by size or cut off while reading, give Unreadable with the
        // same message.
        QCOMPARE(read.errorString(),
            QString::fromUtf8("“%1” could not be read: it is larger than 64 MiB.").arg(name));
    }

    void readableContentTypes()
    {
        // QStringList compares element by element, so the order matters too.
        QCOMPARE(MarkdownDocument::readableContentTypes(),
            QStringList({ QStringLiteral("md"), QStringLiteral("markdown") }));
    }
};

QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"
