/*
 * Tests HandOverMessage, the byte format that carries a list of absolute paths: a header line, one
 * path per line and a blank line at the end. It checks which paths may be sent, that encode and
 * decode round-trip, that every proper prefix of a message decodes as Incomplete, which inputs
 * decode as Rejected with no paths, and the limits on path count and size.
 */
#include "HandOverMessage.h"
#include "TestText.h"

#include <QtTest>

using namespace Quillmox;

namespace {

// Prefixes the version-1 header, so the rejected rows built with it fail on their body and not on
// the header.
QByteArray message(const QByteArray &body)
{
    return QByteArrayLiteral("quillmox-open 1\n") + body;
}

} // namespace

class TestHandOverMessage : public QObject {
    Q_OBJECT

private slots:
    // Acceptable paths are absolute and free of control characters and lone surrogates; dot-dot
    // segments are neither resolved nor refused. The length limit counts UTF-8 bytes: with N for
    // maximumPathBytes, N/2+1 copies of é take at least N+1 bytes, and with the slash at least
    // N+2, though the string is only about half as many characters.
    void acceptablePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("absolute") << QStringLiteral("/home/a/notes.md") << true;
        QTest::newRow("spaces and non-ASCII") << QStringLiteral("/tmp/Ünï code/日本.md") << true;
        QTest::newRow("dot-dot segments are still a path") << QStringLiteral("/a/../b.md") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("relative") << QStringLiteral("notes.md") << false;
        QTest::newRow("Qt resource") << QStringLiteral(":/quillmox/quillmox.svg") << false;
        QTest::newRow("URL") << QStringLiteral("file:///tmp/a.md") << false;
        QTest::newRow("newline would split the line") << QStringLiteral("/tmp/a\nb.md") << false;
        // The length is given so the NUL inside stays part of the string instead of ending it.
        QTest::newRow("NUL") << QString::fromUtf16(u"/tmp/a\u0000b", 8) << false;
        QTest::newRow("escape") << QStringLiteral("/tmp/\x1b[31m.md") << false;
        QTest::newRow("DEL") << QStringLiteral("/tmp/a\x7f.md") << false;
        QTest::newRow("C1 control") << QString::fromUtf16(u"/tmp/a\u0085.md") << false;
        QTest::newRow("lone surrogate") << QString::fromUtf16(u"/tmp/\xd800.md", 9) << false;
        QTest::newRow("longest path")
            << QLatin1Char('/') + QString(HandOverMessage::maximumPathBytes - 1, QLatin1Char('a'))
            << true;
        QTest::newRow("one byte too long")
            << QLatin1Char('/') + QString(HandOverMessage::maximumPathBytes, QLatin1Char('a'))
            << false;
        QTest::newRow("too long counted in UTF-8 bytes")
            << QLatin1Char('/') + QString(HandOverMessage::maximumPathBytes / 2 + 1, QChar(0xe9))
            << false;
    }

    void acceptablePath()
    {
        QFETCH(QString, path);
        QFETCH(bool, acceptable);
        QCOMPARE(HandOverMessage::isAcceptablePath(path), acceptable);
        // encode refuses a list holding an unacceptable path by returning empty bytes.
        QCOMPARE(HandOverMessage::encode({ path }).isEmpty(), !acceptable);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("none: come to the front") << QStringList();
        QTest::newRow("one") << Test::list({ "/tmp/a.md" });
        QTest::newRow("several, order kept, repeats kept")
            << Test::list({ "/z.md", "/tmp/Ünï code/日本.md", "/z.md" });
    }

    void roundTrip()
    {
        QFETCH(QStringList, paths);
        const QByteArray bytes = HandOverMessage::encode(paths);
        // A non-empty message ends with the blank line that closes the list; the empty list is not
        // checked for it.
        QVERIFY(bytes.endsWith("\n\n") || paths.isEmpty());
        const HandOverMessage decoded = HandOverMessage::decode(bytes);
        QCOMPARE(decoded.status(), HandOverMessage::Status::Complete);
        QCOMPARE(decoded.paths(), paths);

        // Every proper beginning of the message waits for more.
        for (int size = 0; size < bytes.size(); ++size)
            QCOMPARE(HandOverMessage::decode(bytes.left(size)).status(),
                HandOverMessage::Status::Incomplete);
    }

    // Each row is wrong in one way: the header, a path's form, its characters or bytes, bytes
    // after the closing blank line, or a limit.
    void rejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("another protocol") << QByteArrayLiteral("GET / HTTP/1.1\r\n\r\n");
        QTest::newRow("a bare path") << QByteArrayLiteral("/tmp/a.md\n\n");
        QTest::newRow("another version") << QByteArrayLiteral("quillmox-open 2\n/tmp/a.md\n\n");
        QTest::newRow("relative path") << message("notes.md\n\n");
        QTest::newRow("command") << message("rm -rf /\n\n");
        QTest::newRow("control character") << message("/tmp/a\tb.md\n\n");
        QTest::newRow("carriage return") << message("/tmp/a.md\r\n\n");
        // QByteArrayLiteral keeps the embedded NUL, which a plain C string would stop at.
        QTest::newRow("NUL inside a path")
            << message(QByteArrayLiteral("/tmp/empty.md\0/etc/passwd\n\n"));
        QTest::newRow("invalid UTF-8 the file-name encoding cannot keep")
            << message("/tmp/\xff.md\n\n");
        QTest::newRow("overlong UTF-8 slash") << message("\xc0\xaftmp/a.md\n\n");
        QTest::newRow("encoded surrogate") << message("/tmp/\xed\xa0\x80.md\n\n");
        QTest::newRow("bytes after the end") << message("/tmp/a.md\n\nmore");
        QTest::newRow("good path then a bad one") << message("/tmp/a.md\nb.md\n\n");
        // No newline ends this path, yet it is already past the limit, so the decoder must reject
        // it at once rather than wait for more.
        QTest::newRow("unfinished line already too long")
            << message(QByteArray(HandOverMessage::maximumPathBytes + 1, 'a').prepend('/'));
        QByteArray tooMany;
        // The loop runs maximumPaths + 1 times, one path over the limit.
        for (int i = 0; i <= HandOverMessage::maximumPaths; ++i)
            tooMany += "/a\n";
        QTest::newRow("too many paths") << message(tooMany + '\n');
        // maximumMessageBytes bytes with no newline anywhere: the size alone must reject it.
        QTest::newRow("too many bytes")
            << message(QByteArray(HandOverMessage::maximumMessageBytes, '/'));
    }

    void rejected()
    {
        QFETCH(QByteArray, bytes);
        const HandOverMessage decoded = HandOverMessage::decode(bytes);
        QCOMPARE(decoded.status(), HandOverMessage::Status::Rejected);
        // A rejected message yields no paths at all, not even the good ones before the bad one.
        QVERIFY(decoded.paths().isEmpty());
    }

    // Exactly maximumPaths paths round-trip; one more path makes encode return empty bytes.
    void limits()
    {
        QStringList paths;
        for (int i = 0; i < HandOverMessage::maximumPaths; ++i)
            paths.append(QStringLiteral("/tmp/%1.md").arg(i));
        QCOMPARE(HandOverMessage::decode(HandOverMessage::encode(paths)).paths(), paths);
        paths.append(QStringLiteral("/tmp/one-more.md"));
        QVERIFY(HandOverMessage::encode(paths).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHandOverMessage)
#include "tst_handovermessage.moc"
