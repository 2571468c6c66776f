/*
 * Tests TextUnits: three code-point classes, two trims, grapheme-cluster boundaries, full
 * lower-casing and canonical composition, each against hand-picked rows. Cluster boundaries are
 * asked for in three ways: the list from graphemeClusterBoundaries, stepping with
 * graphemeClusterLength, and a GraphemeClusters walker asked for cluster ends and boundaries. A
 * randomized test makes the walker agree with the list on short texts built from code points that
 * sit next to ASCII in awkward ways.
 */
#include "TestText.h"
#include "TextUnits.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Quillmox;
using Quillmox::Test::list;
using Quillmox::Test::u8;

namespace {

} // namespace

class TestTextUnits : public QObject {
    Q_OBJECT

private slots:
    void codePointSets_data()
    {
        // Each row says whether the code point belongs to each of the three sets.
        QTest::addColumn<uint>("codePoint");
        QTest::addColumn<bool>("spaceOrTab");
        QTest::addColumn<bool>("whitespaceOrNewline");
        QTest::addColumn<bool>("alphanumeric");

        QTest::newRow("tab") << 0x09u << true << true << false;
        QTest::newRow("space") << 0x20u << true << true << false;
        // Every Zs space counts as a space or tab, not only U+0020 and tab.
        QTest::newRow("no-break space (Zs)") << 0xA0u << true << true << false;
        QTest::newRow("ogham space mark (Zs)") << 0x1680u << true << true << false;
        QTest::newRow("ideographic space (Zs)") << 0x3000u << true << true << false;
        // Line breaks belong only to the wider set, never to spaces and tabs.
        QTest::newRow("line feed") << 0x0Au << false << true << false;
        QTest::newRow("next line") << 0x85u << false << true << false;
        QTest::newRow("line separator (Zl)") << 0x2028u << false << true << false;
        QTest::newRow("paragraph separator (Zp)") << 0x2029u << false << true << false;
        // Format characters belong to none of the sets, so neither trim removes them and they are
        // not alphanumeric.
        QTest::newRow("zero-width space is a format character")
            << 0x200Bu << false << false << false;
        QTest::newRow("byte-order mark") << 0xFEFFu << false << false << false;
        QTest::newRow("letter") << uint('a') << false << false << true;
        // Marks and Nd and Nl numbers count as alphanumeric, not just letters and ASCII digits.
        QTest::newRow("combining mark (Mn)") << 0x301u << false << false << true;
        QTest::newRow("Arabic-Indic digit (Nd)") << 0x663u << false << false << true;
        QTest::newRow("roman numeral (Nl)") << 0x2160u << false << false << true;
        QTest::newRow("supplementary digit") << 0x1D7D8u << false << false << true;
        // Hyphen and low line are punctuation, not alphanumeric.
        QTest::newRow("hyphen") << uint('-') << false << false << false;
        QTest::newRow("low line") << uint('_') << false << false << false;
        // A code point above U+FFFF is tested whole, here outside all three sets.
        QTest::newRow("emoji") << 0x1F600u << false << false << false;
    }

    void codePointSets()
    {
        QFETCH(uint, codePoint);
        QFETCH(bool, spaceOrTab);
        QFETCH(bool, whitespaceOrNewline);
        QFETCH(bool, alphanumeric);

        QCOMPARE(isSpaceOrTab(codePoint), spaceOrTab);
        QCOMPARE(isWhitespaceOrNewline(codePoint), whitespaceOrNewline);
        QCOMPARE(isAlphanumeric(codePoint), alphanumeric);
    }

    void trim_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spacesAndTabs");
        QTest::addColumn<QString>("whitespaceAndNewlines");

        // Each row gives the input and what each of the two trims leaves of it.
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("only spaces") << u8(" \t ") << QString() << QString();
        QTest::newRow("inside untouched") << u8(" a \t b ") << u8("a \t b") << u8("a \t b");
        QTest::newRow("Zs spaces at both ends")
            << u8("\u00A0\u2003a\u202F\u3000") << u8("a") << u8("a");
        // The narrow trim stops at the first break, so text that starts and ends with breaks comes
        // back whole.
        QTest::newRow("breaks only in the wider set")
            << u8("\n a \r\n") << u8("\n a \r\n") << u8("a");
        QTest::newRow("breaks behind spaces")
            << u8(" \u2028a\u0085 ") << u8("\u2028a\u0085") << u8("a");
        QTest::newRow("zero-width space and BOM stay")
            << u8("\u200Ba\uFEFF") << u8("\u200Ba\uFEFF") << u8("\u200Ba\uFEFF");
        // The final space and U+0301 form one cluster, so trimming stops there and keeps the
        // space.
        QTest::newRow("combining mark on a space stops the trim")
            << u8("a \u0301") << u8("a \u0301") << u8("a \u0301");
        // The trim removes only the spaces and keeps both halves of the surrogate pair.
        QTest::newRow("surrogate pair at the end") << u8(" 😀 ") << u8("😀") << u8("😀");
    }

    void trim()
    {
        QFETCH(QString, text);
        QFETCH(QString, spacesAndTabs);
        QFETCH(QString, whitespaceAndNewlines);

        QCOMPARE(trimSpacesAndTabs(text), spacesAndTabs);
        QCOMPARE(trimWhitespaceAndNewlines(text), whitespaceAndNewlines);
        // The trimmedOf functions must leave the same text as the functions that return strings.
        QCOMPARE(trimmedOfSpacesAndTabs(text).toString(), spacesAndTabs);
        QCOMPARE(trimmedOfWhitespaceAndNewlines(text).toString(), whitespaceAndNewlines);
    }

    void clusters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVector<int>>("boundaries");

        // Boundaries always hold 0 and the text size, so empty text has the single boundary 0.
        QTest::newRow("empty") << QString() << QVector<int> { 0 };
        QTest::newRow("ASCII") << u8("ab") << QVector<int> { 0, 1, 2 };
        // "a" is 0 to 1, CR LF is 1 to 3, then LF is 3 to 4 and CR is 4 to 5.
        QTest::newRow("CR LF is one cluster, LF CR two")
            << u8("a\r\n\n\r") << QVector<int> { 0, 1, 3, 4, 5 };
        // "e" and its two marks make one cluster of three units.
        QTest::newRow("combining marks extend") << u8("e\u0301\u0323x") << QVector<int> { 0, 3, 4 };
        QTest::newRow("combining mark after LF is its own")
            << u8("\n\u0301") << QVector<int> { 0, 1, 2 };
        // Two non-BMP characters of two units each around a ZWJ give one cluster of 5 units.
        QTest::newRow("emoji ZWJ sequence") << u8("👩\u200D💻!") << QVector<int> { 0, 5, 6 };
        // Regional indicators are two units each and pair up, so the flags end at 4 and 8 and the
        // odd fifth stands alone, ending at 10.
        QTest::newRow("flags pair regional indicators")
            << u8("🇩🇪🇫🇷🇮") << QVector<int> { 0, 4, 8, 10 };
        // The three jamo, leading, vowel and trailing, form one cluster of 3 units.
        QTest::newRow("Hangul jamo form a syllable")
            << u8("\u1100\u1161\u11A8a") << QVector<int> { 0, 3, 4 };
        // U+0600 joins the ':' after it, making one cluster from 1 to 3.
        QTest::newRow("prepended mark joins the next character")
            << u8("a\u0600:b") << QVector<int> { 0, 1, 3, 4 };
        QTest::newRow("spacing mark extends") << u8("\u0915\u093F") << QVector<int> { 0, 2 };
        QTest::newRow("ASCII then a mark on the last letter")
            << u8("abc\u0301") << QVector<int> { 0, 1, 2, 4 };
        // ASCII next to a precomposed or CJK letter still takes one cluster per character.
        QTest::newRow("ASCII next to accented and CJK letters")
            << u8("`\u00E9`\u65E5`") << QVector<int> { 0, 1, 2, 3, 4, 5 };
        // "a" takes U+0903 (0 to 2) and "b" takes the ZWJ (2 to 4).
        QTest::newRow("ASCII takes a spacing mark and a ZWJ")
            << u8("a\u0903b\u200Dc") << QVector<int> { 0, 2, 4, 5 };
        // Tab and CR are controls, so each following mark stands as its own cluster.
        QTest::newRow("tab and CR take no mark")
            << u8("\t\u0301\r\u0301") << QVector<int> { 0, 1, 2, 3, 4 };
        // U+110BD takes two units and joins "a", so the first cluster ends at 3.
        QTest::newRow("supplementary prepended mark joins ASCII")
            << u8("\U000110BDa b") << QVector<int> { 0, 3, 4, 5 };
        // A prepended mark never joins a line break, so U+0600 and LF stay apart.
        QTest::newRow("prepended mark does not join a line break")
            << u8("\u0600\n") << QVector<int> { 0, 1, 2 };
    }

    // The three ways to ask about clusters agree with each other and with the expected cuts.
    void clusters()
    {
        QFETCH(QString, text);
        QFETCH(QVector<int>, boundaries);

        QCOMPARE(graphemeClusterBoundaries(text), boundaries);

        // Each step appends the end of the cluster at p and moves p there, so the list must come
        // out equal to the boundaries; a zero length would never end the loop.
        QVector<int> walked { 0 };
        for (int p = 0; p < text.size(); p += graphemeClusterLength(text, p))
            walked << p + graphemeClusterLength(text, p);
        QCOMPARE(walked, boundaries);

        GraphemeClusters clusters(text);
        QVector<int> ended { 0 };
        for (qsizetype p = 0; p < text.size(); p = clusters.clusterEnd(p))
            ended << int(clusters.clusterEnd(p));
        QCOMPARE(ended, boundaries);
        // Offsets -1 and size + 1 lie outside the text and must never count as boundaries.
        for (int offset = -1; offset <= text.size() + 1; ++offset)
            QCOMPARE(clusters.isBoundary(offset), boundaries.contains(offset));
    }

    // The walker's ASCII shortcuts against ICU's iterator over the whole text, on random text
    // from code points of every cluster-break class that meets ASCII.
    void clustersAgreeWithIcu()
    {
        // 0xD800 and 0xDC00 are lone surrogates that may pair up or stay alone by chance; the rest
        // cover marks, ZWJ, controls, prepended marks, regional indicators and jamo.
        const QVector<uint> alphabet
            = { 'a', ' ', '`', '\t', '\r', '\n', 0x301, 0x200D, 0x903, 0x600, 0x110BD, 0x1F1E9,
                  0x1F469, 0x1100, 0x1161, 0x11A8, 0xAC00, 0xE9, 0xD800, 0xDC00 };
        QRandomGenerator random(42);
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int length = int(random.bounded(1, 10));
            for (int i = 0; i < length; ++i) {
                const uint c = alphabet[int(random.bounded(alphabet.size()))];
                // A code point above U+FFFF is added through fromUcs4 as a surrogate pair; the
                // rest go in as single units.
                if (c > 0xFFFF)
                    text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
                else
                    text += QChar(ushort(c));
            }
            const QVector<int> expected = graphemeClusterBoundaries(text);
            GraphemeClusters clusters(text);
            QVector<int> ended { 0 };
            for (qsizetype p = 0; p < text.size(); p = clusters.clusterEnd(p))
                ended << int(clusters.clusterEnd(p));
            QVector<int> boundaries;
            for (int offset = 0; offset <= text.size(); ++offset) {
                if (clusters.isBoundary(offset))
                    boundaries << offset;
            }
            // Both the walked ends and the boundaries found offset by offset must match, and a
            // failure shows the text as UTF-8 bytes in hex.
            if (ended != expected || boundaries != expected)
                QFAIL(qPrintable(QStringLiteral("disagreement on ")
                    + QString::fromLatin1(text.toUtf8().toHex(' '))));
        }
    }

    void isCharacter()
    {
        // Offsets 0 and 1 are backticks, 2 is a space, 3 is a backtick that carries U+0301 at 4,
        // and 5 is "~".
        GraphemeClusters clusters(QStringView(u"`` `\u0301~"));
        QVERIFY(clusters.isCharacter(0, u'`'));
        QVERIFY(clusters.isCharacter(2, u' '));
        // The mark makes the cluster at 3 longer than one unit, so it is not a plain backtick.
        QVERIFY(!clusters.isCharacter(3, u'`'));
        QVERIFY(!clusters.isCharacter(0, u'~'));
        QVERIFY(clusters.isCharacter(5, u'~'));
        // Offset 6 is the end of the text, where no character stands.
        QVERIFY(!clusters.isCharacter(6, u'~'));
    }

    void lowerCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lower");

        QTest::newRow("ASCII") << u8("Hello World") << u8("hello world");
        // Each row gives the text and its full lower-case form.
        QTest::newRow("final sigma") << u8("ΟΔΟΣ ΟΔΟΣ.") << u8("οδος οδος.");
        QTest::newRow("sigma inside a word") << u8("ΣΑΣ") << u8("σας");
        QTest::newRow("sigma alone") << u8("Σ") << u8("σ");
        // Full mapping can lengthen the text: one unit becomes two.
        QTest::newRow("capital I with dot above grows a combining dot")
            << u8("\u0130") << u8("i\u0307");
        QTest::newRow("no Turkish dotless i without a locale") << u8("I") << u8("i");
        QTest::newRow("capital sharp s") << u8("\u1E9E") << u8("ß");
        // Supplementary letters map too, two units in and two units out.
        QTest::newRow("supplementary letter") << u8("\U00010400") << u8("\U00010428");
        QTest::newRow("empty") << QString() << QString();
    }

    void lowerCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, lower);

        QCOMPARE(toLowerFull(text), lower);
    }

    void canonical_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("nfc");

        // Each row gives the text and its composed canonical form.
        QTest::newRow("composed stays") << u8("caf\u00E9") << u8("caf\u00E9");
        QTest::newRow("decomposed composes") << u8("cafe\u0301") << u8("caf\u00E9");
        // Dot below has a lower combining class than acute, so it sorts first and composes with
        // "a", and the acute stays separate.
        QTest::newRow("marks are reordered, then composed")
            << u8("a\u0301\u0323") << u8("\u1EA1\u0301");
        // The Ohm sign decomposes canonically to one letter, so it never comes back.
        QTest::newRow("singleton Ohm sign") << u8("\u2126") << u8("\u03A9");
        // Leading jamo plus vowel compose into one syllable.
        QTest::newRow("Hangul jamo compose") << u8("\u1100\u1161") << u8("\uAC00");
        // Only canonical composition is applied, so compatibility ligatures stay as they are.
        QTest::newRow("compatibility forms stay") << u8("\uFB01") << u8("\uFB01");
        QTest::newRow("empty") << QString() << QString();
    }

    void canonical()
    {
        QFETCH(QString, text);
        QFETCH(QString, nfc);

        QCOMPARE(canonicalForm(text), nfc);
    }
};

QTEST_GUILESS_MAIN(TestTextUnits)
#include "tst_textunits.moc"
