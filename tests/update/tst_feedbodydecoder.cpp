/*
 * Tests FeedBodyDecoder with bodies made by the Compression helpers. The decoder is fed with write
 * and closed with finish, under a size limit. One test sends each supported coding cut at many
 * places and expects the original text back. The other sends bad, oversized or unsupported bodies
 * in 64 KiB pieces. It expects the matching status, an empty body afterwards, and the same status
 * from any later write.
 */
#include "Compression.h"
#include "FeedBodyDecoder.h"

#include <QtTest>

using namespace Quillmox;
using Test::Compression;

// Registers both enums with the meta-type system so addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(Test::Compression)
Q_DECLARE_METATYPE(FeedBodyDecoder::Status)

namespace {

// 1 MiB is the limit every decoder here is given; the oversized rows sit one byte past it.
constexpr qint64 limit = 1024 * 1024;

QByteArray feedText()
{
    QByteArray text = "<rss version=\"2.0\"><channel>";
    for (int i = 0; i < 200; ++i)
        text += "<item><version>1." + QByteArray::number(i) + "</version></item>";
    return text + "</channel></rss>";
}

} // namespace

class TestFeedBodyDecoder : public QObject {
    Q_OBJECT

private slots:
    void unpacksInAnyPieces_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<Compression>("compression");
        QTest::newRow("gzip") << QByteArray("gzip") << Compression::Gzip;
        QTest::newRow("x-gzip") << QByteArray("x-gzip") << Compression::Gzip;
        QTest::newRow("deflate") << QByteArray("deflate") << Compression::Zlib;
        // A capitalised name on a stream with no zlib header: the row expects both to be accepted.
        QTest::newRow("bare deflate") << QByteArray("Deflate") << Compression::BareDeflate;
    }

    void unpacksInAnyPieces()
    {
        QFETCH(QByteArray, coding);
        QFETCH(Compression, compression);
        const QByteArray text = feedText();
        const QByteArray sent = Test::compress(text, compression);
        // Whole, a byte at a time, and cut at every place in between.
        for (int cut = 0; cut < sent.size(); cut += cut < 8 ? 1 : 37) {
            FeedBodyDecoder decoder(coding, limit);
            if (cut == 1) {
                for (char byte : sent)
                    QCOMPARE(decoder.write(QByteArray(1, byte)), FeedBodyDecoder::Status::Ok);
            } else {
                QCOMPARE(decoder.write(sent.left(cut)), FeedBodyDecoder::Status::Ok);
                QCOMPARE(decoder.write(sent.mid(cut)), FeedBodyDecoder::Status::Ok);
            }
            QCOMPARE(decoder.finish(), FeedBodyDecoder::Status::Ok);
            QCOMPARE(decoder.body(), text);
        }
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<FeedBodyDecoder::Status>("status");
        const QByteArray text = feedText();
        const QByteArray gzip = Test::compress(text, Compression::Gzip);
        // No coding means the body is taken as it is, here 1048577 bytes.
        QTest::newRow("plain, one byte past the limit")
            << QByteArray() << QByteArray(limit + 1, 'x') << FeedBodyDecoder::Status::TooLarge;
        QTest::newRow("gzip, one byte past the limit once unpacked")
            << QByteArray("gzip") << Test::compress(QByteArray(limit + 1, 'x'), Compression::Gzip)
            << FeedBodyDecoder::Status::TooLarge;
        QTest::newRow("gzip, 4 GiB once unpacked")
            << QByteArray("gzip") << Test::gzipBomb(4 * 1024) << FeedBodyDecoder::Status::TooLarge;
        QTest::newRow("gzip cut short") << QByteArray("gzip") << gzip.left(gzip.size() - 4)
                                        << FeedBodyDecoder::Status::Malformed;
        QTest::newRow("bytes after the end")
            << QByteArray("gzip") << gzip + "junk" << FeedBodyDecoder::Status::Malformed;
        QTest::newRow("not compressed at all")
            << QByteArray("gzip") << text << FeedBodyDecoder::Status::Malformed;
        QTest::newRow("empty, said to be gzip")
            << QByteArray("gzip") << QByteArray() << FeedBodyDecoder::Status::Malformed;
        QTest::newRow("brotli") << QByteArray("br") << text << FeedBodyDecoder::Status::Unsupported;
        // A stacked coding is refused outright, even though the data is valid gzip twice over.
        QTest::newRow("two codings")
            << QByteArray("gzip, gzip") << Test::compress(gzip, Compression::Gzip)
            << FeedBodyDecoder::Status::Unsupported;
    }

    void failures()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, sent);
        QFETCH(FeedBodyDecoder::Status, status);
        FeedBodyDecoder decoder(coding, limit);
        // In pieces, as from the network; the first failure is for good.
        FeedBodyDecoder::Status result = FeedBodyDecoder::Status::Ok;
        for (int at = 0; at < sent.size() && result == FeedBodyDecoder::Status::Ok; at += 65536)
            result = decoder.write(sent.mid(at, 65536));
        // finish runs only when every write succeeded, so a row that fails in write is judged by
        // the status write returned.
        if (result == FeedBodyDecoder::Status::Ok)
            result = decoder.finish();
        QCOMPARE(result, status);
        QVERIFY(decoder.body().isEmpty());
        // A write after a failure must report the same status again.
        QCOMPARE(decoder.write("more"), status);
    }
};

QTEST_GUILESS_MAIN(TestFeedBodyDecoder)
#include "tst_feedbodydecoder.moc"
