/*
 * Tests that after FileNameCodec::install the codec QFile uses for file names turns any byte
 * string into text and back to the same bytes, bytes that are not valid UTF-8 included, while
 * valid UTF-8 decodes as it usually does. It checks that decoding and encoding in pieces give the
 * same result, what becomes of text with unpaired surrogates, and that a file whose name is not
 * UTF-8 can be listed, read and sent in a HandOverMessage under that name. The whole class is
 * skipped when install reports a locale that is not UTF-8.
 */
#include "FileNameCodec.h"
#include "HandOverMessage.h"
#include "MarkdownDocument.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDecoder>
#include <QTextEncoder>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Quillmox;

class TestFileNameCodec : public QObject {
    Q_OBJECT

    QTextCodec *m_codec = nullptr;

private slots:
    void initTestCase()
    {
        // With a locale that is not UTF-8 nothing here would test the codec, so the class is
        // skipped rather than failed.
        if (!FileNameCodec::install())
            return QTest::qSkip("the locale's encoding is not UTF-8 here", __FILE__, __LINE__);
        // Read after install succeeded, so the stream decoders and encoders below use whatever
        // codec is then the locale's.
        m_codec = QTextCodec::codecForLocale();
    }

    // Valid rows must decode as UTF-8 does; invalid rows must decode to other text, yet still
    // encode back to the same bytes.
    void bytesComeBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("validUtf8");
        QTest::newRow("ASCII") << QByteArrayLiteral("/tmp/notes.md") << true;
        QTest::newRow("two, three and four bytes")
            << QByteArrayLiteral("/tmp/\xc3\xbc \xe6\x97\xa5 \xf0\x9f\x98\x80.md") << true;
        QTest::newRow("Latin-1 letter") << QByteArrayLiteral("/tmp/caf\xe9.md") << false;
        QTest::newRow("bytes no UTF-8 uses") << QByteArrayLiteral("\xff\xfe\xc0\xc1\xf5") << false;
        QTest::newRow("cut-off sequence at the end") << QByteArrayLiteral("a\xe6\x97") << false;
        QTest::newRow("cut-off sequence before ASCII") << QByteArrayLiteral("\xe6\x97/b") << false;
        QTest::newRow("overlong slash") << QByteArrayLiteral("\xc0\xaf") << false;
        QTest::newRow("encoded surrogate") << QByteArrayLiteral("\xed\xa0\x80") << false;
        QTest::newRow("past U+10FFFF") << QByteArrayLiteral("\xf4\x90\x80\x80") << false;
        QTest::newRow("continuation bytes alone") << QByteArrayLiteral("\x80\xbf") << false;
    }

    void bytesComeBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, validUtf8);
        const QString text = QFile::decodeName(bytes);
        QCOMPARE(QFile::encodeName(text), bytes);
        // For invalid bytes the text must differ from QString::fromUtf8, which cannot give those
        // bytes back on encoding.
        if (validUtf8)
            QCOMPARE(text, QString::fromUtf8(bytes));
        else
            QVERIFY(text != QString::fromUtf8(bytes));

        // Piece by piece, as a stream decodes and encodes, the result is the same. (A stream holds
        // a sequence cut off at its end back until more comes, so one more byte ends it.)
        const QByteArray stream = bytes + 'x';
        // One decoder takes both halves, so its state carries across the cut; for a three-byte row
        // the stream is four bytes and the cuts fall after bytes 1, 2 and 3.
        for (int cut = 1; cut < stream.size(); ++cut) {
            QTextDecoder decoder(m_codec);
            QCOMPARE(decoder.toUnicode(stream.left(cut)) + decoder.toUnicode(stream.mid(cut)),
                text + QLatin1Char('x'));
        }
        // Cuts fall between every two QChars, inside a surrogate pair too, and the pieces must
        // still join to the original bytes.
        for (int cut = 1; cut < text.size(); ++cut) {
            QTextEncoder encoder(m_codec);
            QCOMPARE(
                encoder.fromUnicode(text.left(cut)) + encoder.fromUnicode(text.mid(cut)), bytes);
        }
    }

    void textsThatNameNoBytes()
    {
        // Surrogates that neither pair nor stand for a byte become "?", as in Qt's UTF-8.
        QCOMPARE(QFile::encodeName(QString::fromUtf16(u"a\xd800"
                                                      u"b")),
            QByteArray("a?b"));
        QCOMPARE(QFile::encodeName(QString::fromUtf16(u"a\xdc10")), QByteArray("a?"));
        // install must leave the codec found by MIB 106 named UTF-8.
        QCOMPARE(QTextCodec::codecForMib(106)->name(), QByteArray("UTF-8"));
    }

    void fileWithANameThatIsNotUtf8()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xe9 \xff.md";
        // Made with POSIX calls on the raw byte name, so the name on disk is exactly those bytes
        // whatever the codec does; O_EXCL makes the open fail if the name already exists.
        const int descriptor = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(descriptor >= 0);
        QCOMPARE(::write(descriptor, "# Hi\n", 5), ssize_t(5));
        ::close(descriptor);

        // Found by listing the folder, and opened, read and handed over under that name.
        const QStringList listed = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(listed.size(), 1);
        const QString path = dir.filePath(listed.first());
        // The name found by listing must encode back to the exact bytes the file was created with.
        QCOMPARE(QFile::encodeName(path), name);
        QVERIFY(QFileInfo::exists(path));
        const MarkdownDocumentRead read = readMarkdownDocumentFile(path);
        QVERIFY2(read.isValid(), qPrintable(read.errorString()));
        QCOMPARE(read.document().markdown, QStringLiteral("# Hi\n"));

        // The path must pass the hand-over checks, and the message must carry the raw name bytes
        // unchanged.
        QVERIFY(HandOverMessage::isAcceptablePath(path));
        const QByteArray message = HandOverMessage::encode({ path });
        QVERIFY(message.contains(name));
        QCOMPARE(HandOverMessage::decode(message).paths(), QStringList { path });
    }
};

QTEST_GUILESS_MAIN(TestFileNameCodec)
#include "tst_filenamecodec.moc"
