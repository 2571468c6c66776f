/*
 * Checks how recomputeMatches locates search hits, and the compact MatchLocationList that holds
 * them. A hit's location is a scope, either a frontmatter entry or a section and chunk pair, plus
 * an occurrence number counted within that scope. The tests pin the order of hits: frontmatter
 * first, then sections and chunks in order. Results must be the same whether the chunk plain text
 * cache is empty or filled. They also pin when the current index is kept or reset, how the list
 * stays compact when the hit count is far larger than one record per hit could hold, and what an
 * empty query gives.
 */
#include "MarkdownParser.h"
#include "MatchList.h"

#include <QtTest>

using namespace Quillmox;

namespace {

// Builds the expected location of the occurrence-th hit inside the frontmatter entry with the
// given index.
MatchLocation inFrontmatter(qint64 entry, qint64 occurrence)
{
    return MatchLocation { MatchLocation::Scope::frontmatter(entry), occurrence };
}

MatchLocation inChunk(qint64 section, qint64 chunk, qint64 occurrence)
{
    return MatchLocation { MatchLocation::Scope::sectionChunk(section, chunk), occurrence };
}

// Builds a cache shaped like the sections, with one SearchableText per chunk from chunkSearchText
// and a default parser, so the filled-cache path can be compared with the empty-cache path.
ChunkPlainTextCache filledCache(const QVector<QVector<MarkdownChunk>> &sections)
{
    ChunkPlainTextCache cache;
    for (const auto &chunks : sections) {
        QVector<SearchableText> texts;
        for (const MarkdownChunk &chunk : chunks)
            texts.append(SearchableText(chunkSearchText(chunk, MarkdownParser())));
        cache.append(texts);
    }
    return cache;
}

} // namespace

class TestMatchList : public QObject {
    Q_OBJECT

private slots:
    void scopesCompareByCaseAndPayload()
    {
        QCOMPARE(MatchLocation::Scope::frontmatter(1), MatchLocation::Scope::frontmatter(1));
        // Scopes of different cases differ even when their numbers are the same.
        QVERIFY(MatchLocation::Scope::frontmatter(0) != MatchLocation::Scope::sectionChunk(0, 0));
        QVERIFY(inChunk(0, 1, 0) != inChunk(0, 1, 1));
        QVERIFY(inChunk(0, 1, 0) != inChunk(1, 0, 0));
    }

    void documentOrder()
    {
        // "Banana" holds "an" twice, at 1 and 3, which gives the two hits in entry 0; the expected
        // list has no hit from entry 1, whose key is "an", so only values are searched there.
        const QVector<FrontmatterEntry> entries
            = { { QStringLiteral("fruit"), QStringLiteral("Banana") },
                  { QStringLiteral("an"), QStringLiteral("none") } };
        // Section 0 gives one prose hit after the markup; in section 1 the prose "x" has none, and
        // code chunk 1 has "an" twice.
        const QVector<QVector<MarkdownChunk>> sections = {
            { MarkdownChunk::prose(0, QStringLiteral("**bold** an")) },
            { MarkdownChunk::prose(0, QStringLiteral("x")),
                MarkdownChunk::codeBlock(1, QStringLiteral("c"), QStringLiteral("**an** an")) },
        };
        const MatchLocationList expected = { inFrontmatter(0, 0), inFrontmatter(0, 1),
            inChunk(0, 0, 0), inChunk(1, 1, 0), inChunk(1, 1, 1) };
        // Both cache states must produce exactly the same list.
        for (const bool cached : { false, true }) {
            const MatchListUpdate update = recomputeMatches(QStringLiteral("an"), entries, sections,
                cached ? filledCache(sections) : ChunkPlainTextCache(), MarkdownParser(), 0);
            QCOMPARE(update.matchLocations, expected);
        }
        // Markup is not searched in prose, but is in code.
        const MatchListUpdate stars
            = recomputeMatches(QStringLiteral("**"), entries, sections, {}, MarkdownParser(), 0);
        // "**an** an" holds "**" at 0 and 4, so the code block gives two hits, while the prose
        // "**bold**" gives none.
        QCOMPARE(stars.matchLocations, (MatchLocationList { inChunk(1, 1, 0), inChunk(1, 1, 1) }));
    }

    void currentIndexRule_data()
    {
        QTest::addColumn<int>("hits");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("expected");
        // With 5 hits, index 7 is out of range and falls to 0; with 10 hits it stays 7; with no
        // hits it becomes 0.
        QTest::newRow("index past the new hits resets") << 5 << qint64(7) << qint64(0);
        QTest::newRow("index within the new hits stays") << 10 << qint64(7) << qint64(7);
        QTest::newRow("no hits") << 0 << qint64(3) << qint64(0);
    }

    void currentIndexRule()
    {
        QFETCH(int, hits);
        QFETCH(qint64, current);
        QFETCH(qint64, expected);
        // A code block of n copies of 'a' is searched as written, so the query "a" gives exactly n
        // hits.
        const QVector<QVector<MarkdownChunk>> sections
            = { { MarkdownChunk::codeBlock(0, std::nullopt, QString(hits, QLatin1Char('a'))) } };
        const MatchListUpdate update
            = recomputeMatches(QStringLiteral("a"), {}, sections, {}, MarkdownParser(), current);
        QCOMPARE(update.matchLocations.size(), qint64(hits));
        QCOMPARE(update.currentMatchIndex, expected);
    }

    // The list reads like one record per hit in document order, but keeps each place once.
    void compactList()
    {
        MatchLocationList list;
        list.append(MatchLocation::Scope::frontmatter(1), 2);
        list.append(MatchLocation::Scope::sectionChunk(0, 3), 3);
        // Appending to the same scope again continues its numbering, so occurrences 3 to 5 of this
        // scope become 0 to 3 in total.
        list.append(MatchLocation::Scope::sectionChunk(0, 3), 1); // numbered on in the same place
        list.append(MatchLocation::Scope::sectionChunk(2, 0), 0); // no hits, no entry
        // 2 frontmatter hits plus 3 and 1 chunk hits make 6.
        QCOMPARE(list.size(), qint64(6));
        QCOMPARE(list.toVector(),
            (QVector<MatchLocation> { inFrontmatter(1, 0), inFrontmatter(1, 1), inChunk(0, 3, 0),
                inChunk(0, 3, 1), inChunk(0, 3, 2), inChunk(0, 3, 3) }));
        // Rebuilding the list from its expanded form must compare equal to the compact one.
        QCOMPARE(list, MatchLocationList(list.toVector()));
        QCOMPARE(list.at(4), inChunk(0, 3, 2));
        // Indexes outside 0 to size-1 give a default MatchLocation.
        QCOMPARE(list.at(6), MatchLocation());
        QCOMPARE(list.at(-1), MatchLocation());
        QVERIFY(list.contains(MatchLocation::Scope::sectionChunk(0, 3)));
        QVERIFY(!list.contains(MatchLocation::Scope::sectionChunk(2, 0)));
        QVERIFY(!list.contains(MatchLocation::Scope::frontmatter(0)));
        QVERIFY(list != MatchLocationList({ inFrontmatter(1, 0) }));
        list.clear();
        QVERIFY(list.isEmpty());
    }

    // More hits than a vector of one record each could hold (about 53.7 million records of 40
    // bytes fill the 2 GiB a vector may have): 64 chunks of a million hits each, sharing one text.
    void moreHitsThanRecordsFit()
    {
        // 64 x 1,000,000 = 64,000,000 hits; at 40 bytes each that is 2.56 GB, more than the 2 GiB
        // limit.
        const int perChunk = 1000 * 1000;
        const int chunks = 64;
        const SearchableText text(QString(perChunk, QLatin1Char('a')));
        QVector<QVector<MarkdownChunk>> sections(1);
        ChunkPlainTextCache cache(1);
        for (int c = 0; c < chunks; ++c) {
            // The chunks hold no markdown, so every hit must come from the cached text.
            sections[0].append(MarkdownChunk::codeBlock(c, std::nullopt, QString()));
            cache[0].append(text);
        }
        // 63,999,999 is the last hit, so it stays inside the new count and is kept.
        const qint64 current = qint64(chunks) * perChunk - 1;
        const MatchListUpdate update
            = recomputeMatches(QStringLiteral("a"), {}, sections, cache, MarkdownParser(), current);
        QCOMPARE(update.matchLocations.size(), qint64(chunks) * perChunk);
        QCOMPARE(update.currentMatchIndex, current);
        // The last hit is occurrence 999,999 of chunk 63, and hit 1,000,000 is the first hit of
        // chunk 1.
        QCOMPARE(update.matchLocations.at(current), inChunk(0, chunks - 1, perChunk - 1));
        QCOMPARE(update.matchLocations.at(perChunk), inChunk(0, 1, 0));
    }

    void emptyQuery()
    {
        const QVector<QVector<MarkdownChunk>> sections
            = { { MarkdownChunk::prose(0, QStringLiteral("text")) } };
        // An empty query gives no hits, so the requested index 4 becomes 0.
        const MatchListUpdate update
            = recomputeMatches(QString(), {}, sections, {}, MarkdownParser(), 4);
        QVERIFY(update.matchLocations.isEmpty());
        QCOMPARE(update.currentMatchIndex, 0);
    }
};

QTEST_GUILESS_MAIN(TestMatchList)
#include "tst_matchlist.moc"
