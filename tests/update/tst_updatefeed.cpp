/*
 * Tests UpdateVersion and UpdateFeed with no GUI or network. versionCompare checks compare in both
 * directions on dotted numeric strings, and invalidVersions lists strings that fromString must
 * reject. parse feeds raw RSS bytes to UpdateFeed::parse and checks the valid flag, an error
 * fragment, the versions kept in document order and the newest item. itemFields checks trimming
 * and CDATA in one item. pathological requires an entity-expansion file and 100000 nested elements
 * to end in an invalid feed with no items.
 */
#include "UpdateFeed.h"
#include "UpdateVersion.h"

#include <QFile>
#include <QtTest>

using namespace Quillmox;

class TestUpdateFeed : public QObject {
    Q_OBJECT

private slots:
    void versionCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // order is the sign of a.compare(b): 1 when a is newer, 0 when equal, -1 when older.
        QTest::addColumn<int>("order");

        QTest::newRow("equal") << "1.2.3"
                               << "1.2.3" << 0;
        QTest::newRow("missing components are zero") << "1.2"
                                                     << "1.2.0.0" << 0;
        // Components compare as numbers, so 10 beats 9 even though "1.10" sorts below "1.9" as
        // text.
        QTest::newRow("numeric, not textual") << "1.10"
                                              << "1.9" << 1;
        QTest::newRow("leading zeros ignored") << "1.02"
                                               << "1.2" << 0;
        QTest::newRow("major decides") << "2"
                                       << "1.99.99" << 1;
        // A missing trailing component counts as zero, so any extra non-zero component makes a
        // version newer.
        QTest::newRow("longer newer") << "1.2.0.1"
                                      << "1.2" << 1;
        QTest::newRow("surrounding white space") << " 1.3\n"
                                                 << "1.3" << 0;
        // 18-digit components are accepted and compared exactly; the 19-digit row in
        // invalidVersions is rejected.
        QTest::newRow("18-digit components") << "999999999999999999"
                                             << "999999999999999998" << 1;
        // An invalid version sorts below any valid one, even 0.0.1.
        QTest::newRow("invalid below valid") << "1.x"
                                             << "0.0.1" << -1;
        // Two invalid strings compare equal, whatever their text.
        QTest::newRow("two invalid are equal") << ""
                                               << "v1" << 0;
    }

    void versionCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const UpdateVersion va = UpdateVersion::fromString(a);
        const UpdateVersion vb = UpdateVersion::fromString(b);
        // compare may return any magnitude, and qBound reduces it to its sign: 5 becomes 1, -3
        // becomes -1. Checking vb.compare(va) against -order also requires the ordering to be
        // antisymmetric.
        QCOMPARE(qBound(-1, va.compare(vb), 1), order);
        QCOMPARE(qBound(-1, vb.compare(va), 1), -order);
    }

    void invalidVersions_data()
    {
        QTest::addColumn<QString>("text");
        // Each row must produce an invalid UpdateVersion. Together with versionCompare these show
        // that only digit runs joined by single dots are taken, with white space allowed only
        // around the whole string.
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "1.2b";
        QTest::newRow("leading v") << "v1.2";
        QTest::newRow("empty component") << "1..2";
        QTest::newRow("trailing dot") << "1.2.";
        QTest::newRow("sign") << "-1.2";
        QTest::newRow("inner space") << "1. 2";
        QTest::newRow("19-digit component") << "1234567890123456789";
    }

    void invalidVersions()
    {
        QFETCH(QString, text);
        QVERIFY(!UpdateVersion::fromString(text).isValid());
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // Rows up to "mark-up inside the notes" are valid feeds and the rest must fail. versions
        // lists each item with a valid version in document order, and newest is the highest of
        // them, or empty.
        QTest::addColumn<QString>("error"); // a fragment of the message; empty: valid
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QString>("newest");

        const QByteArray item = "<item><title>Quillmox 1.4</title>"
                                "<link>https://example.org/r/1.4</link>"
                                "<description>Faster.</description><version>1.4</version></item>";
        QTest::newRow("one item") << QByteArray(
            "<rss version=\"2.0\"><channel>" + item + "</channel></rss>")
                                  << QString() << QStringList { QStringLiteral("1.4") } << "1.4";
        // 1.10 outranks 1.9, so newestItem compares versions numerically rather than taking the
        // first or last item.
        QTest::newRow("newest is not the first")
            << QByteArray("<rss version=\"2.0\"><channel>"
                          "<item><version>1.9</version></item>"
                          "<item><version>1.10</version></item>"
                          "<item><version>1.2</version></item></channel></rss>")
            << QString()
            << QStringList { QStringLiteral("1.9"), QStringLiteral("1.10"), QStringLiteral("1.2") }
            << "1.10";
        // Items with no version or an invalid one are dropped without failing the feed. The feed
        // fails only when items exist but none has a valid version (last row); a channel with no
        // items at all is valid.
        QTest::newRow("items without a version are left out")
            << QByteArray("<rss version=\"2.0\"><channel><item><title>x</title></item>"
                          "<item><version>bad</version></item>"
                          "<item><version>3.1</version></item></channel></rss>")
            << QString() << QStringList { QStringLiteral("3.1") } << "3.1";
        QTest::newRow("channel without items")
            << QByteArray("<rss version=\"2.0\"><channel><title>t</title></channel></rss>")
            << QString() << QStringList {} << QString();
        // An item nested inside an unknown element is not counted, and a namespaced x:version
        // inside an item is not taken as its version.
        QTest::newRow("unknown elements are skipped")
            << QByteArray("<rss version=\"2.0\" xmlns:x=\"urn:x\"><channel><x:meta><item>"
                          "<version>9</version></item></x:meta><item><x:version>8</x:version>"
                          "<version>2.0</version><enclosure url=\"https://e/x\"/></item>"
                          "</channel></rss>")
            << QString() << QStringList { QStringLiteral("2.0") } << "2.0";
        QTest::newRow("mark-up inside the notes")
            << QByteArray("<rss version=\"2.0\"><channel><item><description>a <b>b</b> c"
                          "</description><version>1.0</version></item></channel></rss>")
            << QString() << QStringList { QStringLiteral("1.0") } << "1.0";

        QTest::newRow("empty body")
            << QByteArray() << "not well-formed" << QStringList {} << QString();
        QTest::newRow("unclosed element")
            << QByteArray("<rss version=\"2.0\"><channel><item><version>2.0</version>")
            << "not well-formed" << QStringList {} << QString();
        QTest::newRow("mismatched tag")
            << QByteArray("<rss><channel><item><title>x</item></channel></rss>")
            << "not well-formed" << QStringList {} << QString();
        QTest::newRow("garbage after the root") << QByteArray("<rss><channel/></rss><rss/>")
                                                << "not well-formed" << QStringList {} << QString();
        QTest::newRow("undeclared entity")
            << QByteArray("<rss><channel><item><title>&nope;</title></item></channel></rss>")
            << "not well-formed" << QStringList {} << QString();
        // The length 5 is passed explicitly because the data starts with a NUL byte, which would
        // otherwise end the array at once.
        QTest::newRow("binary noise") << QByteArray("\x00\xff\xfe<\x01", 5) << "not well-formed"
                                      << QStringList {} << QString();
        QTest::newRow("not rss") << QByteArray("<html><body/></html>") << "not an RSS"
                                 << QStringList {} << QString();
        QTest::newRow("rss without channel") << QByteArray("<rss version=\"2.0\"/>")
                                             << "no RSS channel" << QStringList {} << QString();
        // Well-formed RSS whose only item has an invalid version, so the feed as a whole is
        // rejected.
        QTest::newRow("no item has a version")
            << QByteArray("<rss><channel><item><version>v2</version></item></channel></rss>")
            << "valid version" << QStringList {} << QString();
    }

    void parse()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, error);
        QFETCH(QStringList, versions);
        QFETCH(QString, newest);

        const UpdateFeed feed = UpdateFeed::parse(xml);
        // An empty error column means the feed must be valid; otherwise errorString must contain
        // the fragment.
        QCOMPARE(feed.isValid(), error.isEmpty());
        if (!error.isEmpty()) {
            QVERIFY2(feed.errorString().contains(error), qPrintable(feed.errorString()));
            // One sentence: no full stop before the position in brackets, none doubled.
            QVERIFY2(!feed.errorString().contains(QLatin1String(". ("))
                    && !feed.errorString().contains(QLatin1String("..")),
                qPrintable(feed.errorString()));
        }
        QStringList parsed;
        for (const UpdateFeedItem &item : feed.items())
            parsed << item.version.toString();
        QCOMPARE(parsed, versions);
        // newestItem is null when no item was kept, and that maps to an empty string here.
        QCOMPARE(feed.newestItem() ? feed.newestItem()->version.toString() : QString(), newest);
    }

    void itemFields()
    {
        // White space around the title and link text must be trimmed. The CDATA section must reach
        // description as raw text, keeping its mark-up and ampersand.
        const UpdateFeed feed
            = UpdateFeed::parse("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><item>\n"
                                "  <title> Quillmox 2.1 </title>\n"
                                "  <link> https://example.org/quillmox/2.1 </link>\n"
                                "  <description><![CDATA[<p>New & better</p>]]></description>\n"
                                "  <version>2.1</version>\n"
                                "</item></channel></rss>");
        QVERIFY(feed.isValid());
        QCOMPARE(feed.items().size(), 1);
        const UpdateFeedItem &item = feed.items().constFirst();
        QCOMPARE(item.title, QStringLiteral("Quillmox 2.1"));
        QCOMPARE(item.link, QUrl(QStringLiteral("https://example.org/quillmox/2.1")));
        QCOMPARE(item.description, QStringLiteral("<p>New & better</p>"));
        QCOMPARE(item.version.toString(), QStringLiteral("2.1"));
    }

    // Inputs built to exhaust a parser: they must fail cleanly (or parse) without hanging.
    void pathological_data()
    {
        QTest::addColumn<QByteArray>("xml");

        // QUILLMOX_TEST_DATA is a string literal joined at compile time with the relative path.
        QFile bomb(QStringLiteral(QUILLMOX_TEST_DATA "/pathological/entity-expansion.xml"));
        QVERIFY(bomb.open(QIODevice::ReadOnly));
        QTest::newRow("entity expansion bomb") << bomb.readAll();

        QByteArray deep = "<rss><channel><item>";
        // 100000 opening tags that are never closed, so the document can't be valid; the test
        // checks that parsing returns and rejects it.
        for (int i = 0; i < 100000; ++i)
            deep += "<a>";
        QTest::newRow("deep nesting") << deep;
    }

    void pathological()
    {
        QFETCH(QByteArray, xml);
        const UpdateFeed feed = UpdateFeed::parse(xml);
        // Both inputs must be rejected outright and leave no partial items behind.
        QVERIFY(!feed.isValid());
        QVERIFY(feed.items().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUpdateFeed)
#include "tst_updatefeed.moc"
