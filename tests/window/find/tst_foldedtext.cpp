/*
 * Tests case- and accent-insensitive matching that only counts hits made of whole grapheme
 * clusters, through findMatches, countMatches and a prepared FoldedText. A table pins single
 * cases: case folding, decomposed and precomposed accents, sharp s, Greek marks, flags, emoji and
 * line breaks. A seeded random test checks the one-pass search against referenceMatches, which
 * applies the rule one cluster at a time. Further tests cover long repetitive texts, what
 * FoldedText stores beside its text, and whether the break iterator agrees that every unit
 * FoldedText treats as standalone is its own cluster.
 */
#include "FoldedText.h"
#include "TextUnits.h"

#include <QtTest>

#include <algorithm>
#include <random>

using namespace Quillmox;

namespace {

// The rule spelt out the slow way, as a yardstick: cut the text into clusters with the break
// iterator, fold each on its own, and look for the folded query from where the last hit ended,
// keeping only hits that begin and end where a cluster's folded form does.
QVector<TextMatch> referenceMatches(const QString &query, const QString &text)
{
    // A query that folds to nothing, such as an empty one or one of marks only, has no hits.
    const QString foldedQuery = FoldedText::foldQuery(query);
    if (foldedQuery.isEmpty())
        return {};
    // The boundaries include 0 and the text's length, so n clusters give n + 1 entries.
    const QVector<int> clusters = graphemeClusterBoundaries(text);
    QString folded;
    QVector<int> foldedStarts;
    for (int i = 0; i + 1 < clusters.size(); ++i) {
        // foldedStarts[i] is where cluster i's folded form begins in folded; the entry appended
        // after the loop marks the end, so a hit reaching the text's end still lands on a
        // boundary.
        foldedStarts.append(folded.size());
        folded += FoldedText::foldQuery(text.mid(clusters[i], clusters[i + 1] - clusters[i]));
    }
    foldedStarts.append(folded.size());
    QVector<TextMatch> hits;
    for (int from = 0; from < folded.size();) {
        const int at = folded.indexOf(foldedQuery, from);
        if (at < 0)
            break;
        const int end = at + foldedQuery.size();
        // The last cluster beginning at the start, the first beginning at the end.
        int first = -1;
        int last = -1;
        // The scan runs to the end without stopping, so first ends up as the last cluster starting
        // at the hit, while last keeps the first one starting at its end; clusters that fold to
        // nothing share a start with the cluster after them.
        for (int c = 0; c < foldedStarts.size(); ++c) {
            if (foldedStarts[c] == at)
                first = c;
            if (foldedStarts[c] == end && last < 0)
                last = c;
        }
        // A hit that starts or ends inside one cluster's folded form is rejected.
        if (first < 0 || last < 0 || first == foldedStarts.size() - 1) {
            // Retry one folded unit further. For "s" in "ß" the folded text is "ss": the hit at 0
            // ends at 1, which is no cluster start, and the one at 1 starts at none, so there is
            // no hit.
            from = at + 1;
            continue;
        }
        // The first two fields are cluster indices and the last two are code-unit offsets of those
        // clusters.
        hits.append(TextMatch { first, last, clusters[first], clusters[last] });
        // The search resumes at the hit's end, so hits never overlap: "aa" in "aaaa" gives
        // clusters 0 to 2 and 2 to 4.
        from = end;
    }
    return hits;
}

} // namespace

using Ranges = QVector<QPair<int, int>>; // cluster start and end of every hit
// Lets a QTest data column hold a list of ranges.
Q_DECLARE_METATYPE(Ranges)

class TestFoldedText : public QObject {
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ranges>("hits");

        const auto u = [](const char *s) { return QString::fromUtf8(s); };
        QTest::newRow("empty query has no hits") << QString() << u("abc") << Ranges {};
        QTest::newRow("one letter, three copies")
            << u("a") << u("aaa") << Ranges { { 0, 1 }, { 1, 2 }, { 2, 3 } };
        QTest::newRow("hits never overlap")
            << u("aa") << u("aaaa") << Ranges { { 0, 2 }, { 2, 4 } };
        QTest::newRow("odd run leaves a rest") << u("aa") << u("aaa") << Ranges { { 0, 2 } };
        QTest::newRow("capitals") << u("banana") << u("BaNaNa") << Ranges { { 0, 6 } };
        QTest::newRow("accents in the text")
            << u("cafe") << u("Café CAFÉ cafe") << Ranges { { 0, 4 }, { 5, 9 }, { 10, 14 } };
        QTest::newRow("accents in the query") << u("Café") << u("cafe") << Ranges { { 0, 4 } };
        QTest::newRow("decomposed text") << u("cafe") << u("cafe\u0301!") << Ranges { { 0, 4 } };
        QTest::newRow("canonically equivalent")
            << u("caf\u00e9") << u("cafe\u0301") << Ranges { { 0, 4 } };
        QTest::newRow("one space finds every space")
            << u(" ") << u("a b  c") << Ranges { { 1, 2 }, { 3, 4 }, { 4, 5 } };
        QTest::newRow("leading space is kept") << u(" b") << u("ab b") << Ranges { { 2, 4 } };
        QTest::newRow("no width folding") << u("a") << u("\uff41") << Ranges {};
        QTest::newRow("sharp s folds to ss") << u("strasse") << u("Straße") << Ranges { { 0, 6 } };
        QTest::newRow("a hit is whole clusters: no half of sharp s")
            << u("s") << u("ß") << Ranges {};
        QTest::newRow("dotted capital I") << u("i") << u("\u0130") << Ranges { { 0, 1 } };
        QTest::newRow("emoji with skin tone is one position")
            << u("\U0001F44D\U0001F3FD") << u("a\U0001F44D\U0001F3FDb\U0001F44D")
            << Ranges { { 1, 2 } };
        QTest::newRow("skin tone modifier alone does not split a cluster")
            << u("\U0001F44D") << u("\U0001F44D\U0001F3FD") << Ranges {};
        QTest::newRow("flag") << u("\U0001F1E9\U0001F1EA")
                              << u("x\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA")
                              << Ranges { { 2, 3 } };
        QTest::newRow("half of a flag is no hit")
            << u("\U0001F1EA") << u("\U0001F1E9\U0001F1EA") << Ranges {};
        QTest::newRow("query of marks only folds to nothing")
            << u("\u0301") << u("e\u0301 \u0301") << Ranges {};
        // The clusters are a, CR LF, b, LF and c; only the lone LF at cluster 3 is a whole
        // cluster, so the LF inside CR LF is no hit.
        QTest::newRow("CR LF is one cluster") << u("\n") << u("a\r\nb\nc") << Ranges { { 3, 4 } };
        QTest::newRow("greek final sigma")
            << u("ΟΔΟΣ") << u("οδος οδοσ") << Ranges { { 0, 4 }, { 5, 9 } };
        QTest::newRow("sharp s in the query finds SS")
            << u("ß") << u("STRASSE") << Ranges { { 4, 6 } };
        QTest::newRow("capital sharp s folds to ss")
            << u("SS") << u("\u1E9E") << Ranges { { 0, 1 } };
        QTest::newRow("dotted capital I in the query")
            << u("\u0130") << u("Ii") << Ranges { { 0, 1 }, { 1, 2 } };
        QTest::newRow("Kelvin sign is K") << u("k") << u("\u212A") << Ranges { { 0, 1 } };
        // The ypogegrammeni (U+0345) is a mark and goes before folding, which would make it an
        // iota.
        QTest::newRow("alpha with ypogegrammeni") << u("α") << u("ᾳ") << Ranges { { 0, 1 } };
        QTest::newRow("capital alpha with prosgegrammeni")
            << u("α") << u("ᾼ") << Ranges { { 0, 1 } };
        QTest::newRow("word with ypogegrammeni")
            << u("τραγωδια") << u("τραγῳδία") << Ranges { { 0, 8 } };
        QTest::newRow("ypogegrammeni is no iota") << u("αι") << u("ᾳ") << Ranges {};
    }

    // Checks the cluster ranges from findMatches and the count from countMatches against the same
    // row.
    void matches()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(Ranges, hits);

        Ranges found;
        for (const TextMatch &match : findMatches(query, text))
            found.append({ match.clusterStart, match.clusterEnd });
        QCOMPARE(found, hits);
        QCOMPARE(countMatches(query, text), hits.size());
    }

    // Texts cut from pieces that fold, join and break in every way the rule knows, searched for
    // pieces of themselves: the one-pass search finds what the slow way finds.
    void agreesWithTheClusterByClusterRule()
    {
        const QStringList pieces = QString::fromUtf8(
            "a|A|e|É|é|e\u0301|ß|ss|S|s|한|\u1112\u1161\u11ab|\r|\n|\r\n| "
            "|Σ|σ|ς|ᾳ|α|ι|\u0301|\u0345|👍|🏽|"
            "🇩|🇪|\u200d|\u1100|\u1161|\u11a8|가|각|\u0130|i|K|\u212a|日|x\u0308y")
                                       .split(QLatin1Char('|'));
        // The seed is fixed, so a failing round repeats on every run.
        std::mt19937 random(15);
        const auto piece = [&] { return pieces[int(random() % unsigned(pieces.size()))]; };
        int hits = 0;
        for (int round = 0; round < 3000; ++round) {
            QString text;
            for (int n = int(random() % 24); n > 0; --n)
                text += piece();
            QString query;
            // Even rounds take up to six code units of the text itself, which may cut a cluster or
            // a surrogate pair; odd rounds join one to three pieces, which may not occur in the
            // text at all.
            if (round % 2 == 0 && !text.isEmpty()) {
                const int from = int(random() % unsigned(text.size()));
                query = text.mid(from, 1 + int(random() % 6));
            } else {
                for (int n = 1 + int(random() % 3); n > 0; --n)
                    query += piece();
            }
            const QVector<TextMatch> expected = referenceMatches(query, text);
            const FoldedText prepared(text);
            // FoldedText::matches and countMatches take a query that is already folded, while
            // findMatches folds the raw query itself; all three must agree with the reference.
            const QString folded = FoldedText::foldQuery(query);
            QCOMPARE(prepared.matches(folded), expected);
            QCOMPARE(prepared.countMatches(folded), expected.size());
            QCOMPARE(findMatches(query, text), expected);
            hits += expected.size();
        }
        // This guards against rounds that agree only because they find nothing.
        QVERIFY(hits > 1000); // the rounds find plenty
    }

    // Texts where a search that skips ahead compares a whole query at nearly every place: the
    // hits are still all found, in one pass.
    void repetitiveTexts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hits");

        const QString a = QStringLiteral("a");
        QTest::newRow("query ends unlike the text")
            << a.repeated(50) + QLatin1Char('b') << a.repeated(6000) + QLatin1Char('b') << 1;
        QTest::newRow("query starts unlike the text")
            << QLatin1Char('b') + a.repeated(30)
            << QString(QLatin1Char('B') + a.repeated(100)).repeated(80) << 80;
        QTest::newRow("no hit") << QLatin1Char('b') + a.repeated(40) << a.repeated(8000) << 0;
    }

    void repetitiveTexts()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(int, hits);

        const QVector<TextMatch> found = FoldedText(text).matches(FoldedText::foldQuery(query));
        QCOMPARE(found.size(), hits);
        QCOMPARE(found, referenceMatches(query, text));
    }

    // What is kept beside the text: nothing for text whose code units are each a character of
    // their own, the clusters that are not for the rest.
    void keptClusters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unitByUnit");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("clusters");

        const auto u = [](const char *s) { return QString::fromUtf8(s); };
        QTest::newRow("empty") << QString() << true << 0 << 0;
        QTest::newRow("ASCII with line feeds") << u("Some *text*\n\tand more") << true << 0 << 21;
        // Precomposed letters: Café 4, comma and space 2, naïve 5, comma and space 2, the Greek
        // word 8, space 1 and the three ideographs 3 make 25.
        QTest::newRow("accented, Greek and CJK")
            << u("Café, naïve, Ελληνικά 日本語") << true << 0 << 25;
        QTest::newRow("sharp s folds to two") << u("Straße") << false << 0 << 6;
        QTest::newRow("Hangul syllables fold to jamo") << u("한국어") << false << 0 << 3;
        QTest::newRow("combining mark") << u("cafe\u0301") << false << 1 << 4;
        QTest::newRow("emoji") << u("ok 👍🏽!") << false << 1 << 5;
        QTest::newRow("CR LF") << u("a\r\nb") << false << 1 << 3;
        QTest::newRow("Hangul jamo") << u("\u1100\u1161\u11a8") << false << 1 << 1;
    }

    void keptClusters()
    {
        QFETCH(QString, text);
        QFETCH(bool, unitByUnit);
        QFETCH(int, kept);
        QFETCH(int, clusters);

        const FoldedText prepared(text);
        QCOMPARE(prepared.foldsUnitByUnit(), unitByUnit);
        QCOMPARE(prepared.keptClusterCount(), kept);
        QCOMPARE(prepared.clusterCount(), clusters);
        // The prepared object hands back the text it was given, unchanged.
        QCOMPARE(prepared.text(), text);
    }

    // The units taken for characters of their own, side by side in any order, are each a
    // cluster to the break iterator too.
    void standaloneUnitsNeverJoin()
    {
        // The set is every non-surrogate unit of the basic plane for which FoldedText keeps no
        // cluster.
        QString units;
        for (int u = 0; u < 0x10000; ++u) {
            const QChar unit = QChar(char16_t(u));
            if (!unit.isSurrogate() && FoldedText(QString(unit)).keptClusterCount() == 0)
                units += unit;
        }
        QVERIFY(units.size() > 50000);
        std::mt19937 random(15);
        // Each round checks the current order and then shuffles it, so the sorted order and two
        // shuffles are tested; there must be one boundary per unit plus one.
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(graphemeClusterBoundaries(units).size(), units.size() + 1);
            std::shuffle(units.begin(), units.end(), random);
        }
    }

    void offsetsCoverWholeClusters()
    {
        const QString text = QString::fromUtf8("x\U0001F44D\U0001F3FDy");
        // The thumb and its tone are two surrogate pairs, four code units, so the hit is cluster 1
        // to 2 but code units 1 to 5.
        const QVector<TextMatch> found
            = findMatches(QString::fromUtf8("\U0001F44D\U0001F3FD"), text);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].start, 1);
        QCOMPARE(found[0].end, 5);
    }
};

// Runs without a GUI application, since only text is searched.
QTEST_GUILESS_MAIN(TestFoldedText)
#include "tst_foldedtext.moc"
