#include "FoldedText.h"

#include <QtTest>

using namespace Quillmox;

using Ranges = QVector<QPair<int, int>>; // cluster start and end of every hit
Q_DECLARE_METATYPE(Ranges)

class TestFoldedText : public QObject
{
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ranges>("hits");

        const auto u = [](const char *s) { return QString::fromUtf8(s); };
        QTest::newRow("empty query has no hits") << QString() << u("abc") << Ranges{};
        QTest::newRow("one letter, three copies") << u("a") << u("aaa") << Ranges{{0, 1}, {1, 2}, {2, 3}};
        QTest::newRow("hits never overlap") << u("aa") << u("aaaa") << Ranges{{0, 2}, {2, 4}};
        QTest::newRow("odd run leaves a rest") << u("aa") << u("aaa") << Ranges{{0, 2}};
        QTest::newRow("capitals") << u("banana") << u("BaNaNa") << Ranges{{0, 6}};
        QTest::newRow("accents in the text") << u("cafe") << u("Café CAFÉ cafe") << Ranges{{0, 4}, {5, 9}, {10, 14}};
        QTest::newRow("accents in the query") << u("Café") << u("cafe") << Ranges{{0, 4}};
        QTest::newRow("decomposed text") << u("cafe") << u("cafe\u0301!") << Ranges{{0, 4}};
        QTest::newRow("canonically equivalent") << u("caf\u00e9") << u("cafe\u0301") << Ranges{{0, 4}};
        QTest::newRow("one space finds every space") << u(" ") << u("a b  c") << Ranges{{1, 2}, {3, 4}, {4, 5}};
        QTest::newRow("leading space is kept") << u(" b") << u("ab b") << Ranges{{2, 4}};
        QTest::newRow("no width folding") << u("a") << u("\uff41") << Ranges{};
        QTest::newRow("sharp s folds to ss") << u("strasse") << u("Straße") << Ranges{{0, 6}};
        QTest::newRow("a hit is whole clusters: no half of sharp s") << u("s") << u("ß") << Ranges{};
        QTest::newRow("dotted capital I") << u("i") << u("\u0130") << Ranges{{0, 1}};
        QTest::newRow("emoji with skin tone is one position")
            << u("\U0001F44D\U0001F3FD") << u("a\U0001F44D\U0001F3FDb\U0001F44D") << Ranges{{1, 2}};
        QTest::newRow("skin tone modifier alone does not split a cluster")
            << u("\U0001F44D") << u("\U0001F44D\U0001F3FD") << Ranges{};
        QTest::newRow("flag") << u("\U0001F1E9\U0001F1EA") << u("x\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA") << Ranges{{2, 3}};
        QTest::newRow("half of a flag is no hit") << u("\U0001F1EA") << u("\U0001F1E9\U0001F1EA") << Ranges{};
        QTest::newRow("query of marks only folds to nothing") << u("\u0301") << u("e\u0301 \u0301") << Ranges{};
        QTest::newRow("CR LF is one cluster") << u("\n") << u("a\r\nb\nc") << Ranges{{3, 4}};
        QTest::newRow("greek final sigma") << u("ΟΔΟΣ") << u("οδος οδοσ") << Ranges{{0, 4}, {5, 9}};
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

    void matches()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        QFETCH(Ranges, hits);

        Ranges found;
        for (const TextMatch &match : findMatches(query, text))
            found.append({match.clusterStart, match.clusterEnd});
        QCOMPARE(found, hits);
        QCOMPARE(countMatches(query, text), hits.size());
    }

    void offsetsCoverWholeClusters()
    {
        const QString text = QString::fromUtf8("x\U0001F44D\U0001F3FDy");
        const QVector<TextMatch> found = findMatches(QString::fromUtf8("\U0001F44D\U0001F3FD"), text);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].start, 1);
        QCOMPARE(found[0].end, 5);
    }
};

QTEST_GUILESS_MAIN(TestFoldedText)
#include "tst_foldedtext.moc"
