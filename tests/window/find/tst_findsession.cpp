// The find session on its own: queries, steps with wrap-around, closing, a new document text,
// the plain-text cache and its fill in steps, and the scroll target of the current hit.

#include "ChunkTextShape.h"
#include "DocumentAnalysis.h"
#include "FindSession.h"
#include "MarkdownParser.h"

#include <QtTest>

#include <limits>

using namespace Quillmox;

namespace {

/// A document analysed as the window does, read with a parser without a base URL.
class TestSource : public FindSource {
public:
    explicit TestSource(const QString &markdown) { setMarkdown(markdown); }
    // Replaces the whole analysis; the tests call this between session calls to change the
    // document under a live session.
    void setMarkdown(const QString &markdown) { m_analysis = analyseDocument(markdown); }

    const QVector<FrontmatterEntry> &frontmatterEntries() const override
    {
        return m_analysis.frontmatterEntries;
    }
    const QVector<MarkdownSection> &documentSections() const override
    {
        return m_analysis.sections;
    }
    const QVector<QVector<MarkdownChunk>> &sectionChunks() const override
    {
        return m_analysis.chunks;
    }
    // A default parser with no base URL; the session renders prose chunks through it into the
    // plain text the cache holds and the search runs on.
    const MarkupParser &parser() const override { return m_parser; }

private:
    // Frontmatter entries, sections and each section's chunks of the current markdown; the three
    // overrides return references into it.
    DocumentAnalysis m_analysis;
    MarkdownParser m_parser;
};

// "alpha": one hit in the frontmatter value, one before the first heading, two in the prose of
// "One", one in its code block; the heading "Two" has none.
const QString document = QStringLiteral("---\n"
                                        "title: Alpha\n"
                                        "---\n"
                                        "Before, *alpha*.\n"
                                        "\n"
                                        "# One\n"
                                        "\n"
                                        "Alpha and **alpha**.\n"
                                        "\n"
                                        "```\n"
                                        "alpha\n"
                                        "```\n"
                                        "\n"
                                        "# Two\n");

} // namespace

// Each slot builds its own source and session, so no state carries over; each _data slot feeds
// rows to the slot of the same name.
class FindSessionTest : public QObject {
    Q_OBJECT

private slots:
    void startsEmpty();
    void aQueryMakesTheFirstHitCurrent();
    void steps_data();
    void steps();
    void stepsWithoutHitsDoNothing();
    void close_data();
    void close();
    void searchVersionWraps();
    void documentChange_data();
    void documentChange();
    void fillInSteps();
    void aFillStartsAgainForNewChunks();
    void targets_data();
    void targets();
    void currentOccurrence();
};

void FindSessionTest::startsEmpty()
{
    const TestSource source(document);
    const FindSession session(source);
    QVERIFY(session.findQuery().isEmpty());
    QVERIFY(session.matchLocations().isEmpty());
    QCOMPARE(session.currentMatchIndex(), 0);
    QCOMPARE(session.searchVersion(), 0);
    QVERIFY(session.chunkPlainText().isEmpty());
    QVERIFY(!session.currentMatch());
    QVERIFY(!session.currentMatchTargetID());
}

void FindSessionTest::aQueryMakesTheFirstHitCurrent()
{
    const TestSource source(document);
    FindSession session(source);
    QVERIFY(session.setFindQuery(QStringLiteral("alpha")));
    // With "alpha" the five hits are, in order: the title value, the text before "One", two in the
    // prose of "One" and one in its code block. Case is ignored, so "Alpha" counts.
    QCOMPARE(session.matchLocations().size(), 5);
    QCOMPARE(session.currentMatchIndex(), 0);
    QCOMPARE(session.searchVersion(), 1);

    // The hit that was current still exists after the edit; the first one is current anyway.
    session.setCurrentMatchIndex(3);
    QVERIFY(session.setFindQuery(QStringLiteral("alph")));
    QCOMPARE(session.currentMatchIndex(), 0);
    QCOMPARE(session.searchVersion(), 2);

    // The same query again is no change; a query is never trimmed.
    QVERIFY(!session.setFindQuery(QStringLiteral("alph")));
    QCOMPARE(session.searchVersion(), 2);
    QVERIFY(session.setFindQuery(QStringLiteral(" alpha")));
    // The hits come from "Before, *alpha*" and "and **alpha**"; the search runs on rendered text,
    // so the emphasis markers do not stand between the space and the word.
    QCOMPARE(session.matchLocations().size(), 2); // not in the value, nor at a line's start
}

void FindSessionTest::steps_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<int>("direction");
    QTest::addColumn<qint64>("to");

    const QString alpha = QStringLiteral("alpha"); // 5 hits
    QTest::newRow("next") << alpha << qint64(1) << 1 << qint64(2);
    QTest::newRow("next wraps to the first") << alpha << qint64(4) << 1 << qint64(0);
    QTest::newRow("previous") << alpha << qint64(2) << -1 << qint64(1);
    QTest::newRow("previous wraps to the last") << alpha << qint64(0) << -1 << qint64(4);
    QTest::newRow("one hit, next") << QStringLiteral("before") << qint64(0) << 1 << qint64(0);
    QTest::newRow("one hit, previous") << QStringLiteral("one") << qint64(0) << -1 << qint64(0);
    // Index 9 of five hits is read as 0 before the step, so next lands on 1, not on 0 as a wrap
    // from the last hit would.
    QTest::newRow("out of range counts as the first") << alpha << qint64(9) << 1 << qint64(1);
}

// Every successful step adds exactly one to the version, also when a single hit steps onto itself.
void FindSessionTest::steps()
{
    QFETCH(QString, query);
    QFETCH(qint64, from);
    QFETCH(int, direction);
    QFETCH(qint64, to);

    const TestSource source(document);
    FindSession session(source);
    session.setFindQuery(query);
    session.setCurrentMatchIndex(from);
    const qint64 version = session.searchVersion();
    QVERIFY(session.step(direction));
    QCOMPARE(session.currentMatchIndex(), to);
    QCOMPARE(session.searchVersion(), version + 1);
}

void FindSessionTest::stepsWithoutHitsDoNothing()
{
    const TestSource source(document);
    FindSession session(source);
    session.setFindQuery(QStringLiteral("nowhere"));
    const qint64 version = session.searchVersion();
    // With no hits, step returns false either way and leaves the index and version alone.
    QVERIFY(!session.step(1));
    QVERIFY(!session.step(-1));
    QCOMPARE(session.currentMatchIndex(), 0);
    QCOMPARE(session.searchVersion(), version);
}

void FindSessionTest::close_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<qint64>("advance");

    // Once by the close, once more by the change of the query.
    QTest::newRow("with a query") << QStringLiteral("alpha") << qint64(2);
    // The query is already empty, so clearing it is no change and only the close bumps the
    // version.
    QTest::newRow("without a query") << QString() << qint64(1);
}

void FindSessionTest::close()
{
    QFETCH(QString, query);
    QFETCH(qint64, advance);

    const TestSource source(document);
    FindSession session(source);
    // Filled up front, so the last check shows that the close keeps a cache that was already
    // there.
    session.fillChunkPlainTextIfNeeded();
    session.setFindQuery(query);
    session.setCurrentMatchIndex(2);
    const qint64 version = session.searchVersion();
    session.close();
    QVERIFY(session.findQuery().isEmpty());
    QVERIFY(session.matchLocations().isEmpty());
    QCOMPARE(session.currentMatchIndex(), 0);
    QCOMPARE(session.searchVersion(), version + advance);
    QVERIFY(!session.chunkPlainText().isEmpty()); // the text cache stays
}

// The version is a signed 64-bit counter that wraps: a step from the largest value gives the
// smallest. A close with a query set bumps it twice, so from the largest it lands on smallest + 1.
void FindSessionTest::searchVersionWraps()
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    const TestSource source(document);
    FindSession session(source);
    session.setFindQuery(QStringLiteral("alpha"));
    session.setSearchVersion(largest);
    session.step(1);
    QCOMPARE(session.searchVersion(), smallest);
    session.setSearchVersion(largest);
    session.close();
    QCOMPARE(session.searchVersion(), smallest + 1);
}

void FindSessionTest::documentChange_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("newDocument");
    QTest::addColumn<qint64>("currentMatchIndex");

    QTest::newRow("index below the new count stays")
        << QStringLiteral("alpha") << document + QStringLiteral("\nalpha again\n") << qint64(2);
    QTest::newRow("index past the new count becomes 0")
        << QStringLiteral("alpha") << QStringLiteral("# Alpha\n\nNo more.\n") << qint64(0);
    QTest::newRow("empty query") << QString() << document << qint64(0);
}

void FindSessionTest::documentChange()
{
    QFETCH(QString, query);
    QFETCH(QString, newDocument);
    QFETCH(qint64, currentMatchIndex);

    TestSource source(document);
    FindSession session(source);
    session.setFindQuery(query);
    session.setCurrentMatchIndex(2);
    const qint64 version = session.searchVersion();

    source.setMarkdown(newDocument);
    session.documentDidChange();
    QCOMPARE(session.findQuery(), query);
    QCOMPARE(session.searchVersion(), version);
    QCOMPARE(session.currentMatchIndex(), currentMatchIndex);
    // The cache is filled, also when it was empty before, and the hits are counted in it.
    QVERIFY(Test::sameShape(session.chunkPlainText(), source.sectionChunks()));
    // The expected hits are computed from scratch with an empty cache and a fresh parser, so the
    // session's list must not depend on what it had cached.
    const MatchListUpdate expected = recomputeMatches(query, source.frontmatterEntries(),
        source.sectionChunks(), ChunkPlainTextCache(), MarkdownParser(), 0);
    QCOMPARE(session.matchLocations(), expected.matchLocations);
}

void FindSessionTest::fillInSteps()
{
    QString markdown;
    // Four hundred sections with emphasis, code and a link, so a zero time budget cannot fill the
    // cache in one call.
    for (int i = 0; i < 400; ++i)
        markdown += QStringLiteral("# Part %1\n\nSome *alpha* text, `code` and [a link](x.md).\n\n")
                        .arg(i);
    const TestSource source(markdown);
    FindSession session(source);
    // Without time to spend the fill carries on by one section a call, and stores nothing until
    // it is whole.
    int calls = 1;
    while (!session.fillChunkPlainTextFor(0)) {
        QVERIFY(session.chunkPlainText().isEmpty());
        ++calls;
    }
    QCOMPARE(calls, source.sectionChunks().size());
    QVERIFY(Test::sameShape(session.chunkPlainText(), source.sectionChunks()));
    // A prose chunk's text is what the parser renders; a filled cache is kept as it is.
    QCOMPARE(session.chunkPlainText()[0][0].text(),
        QStringLiteral("Part 0\nSome alpha text, code and a link."));
    // The data pointer shows that neither the next fill call, which reports the cache as whole,
    // nor fillChunkPlainTextIfNeeded replaces the stored vector.
    const auto *filled = session.chunkPlainText().constData();
    QVERIFY(session.fillChunkPlainTextFor(0));
    session.fillChunkPlainTextIfNeeded();
    QCOMPARE(session.chunkPlainText().constData(), filled);
}

void FindSessionTest::aFillStartsAgainForNewChunks()
{
    TestSource source(document);
    FindSession session(source);
    // A zero budget leaves the fill part-way, so the markdown changes under a fill that has
    // already started.
    QVERIFY(!session.fillChunkPlainTextFor(0));
    source.setMarkdown(QStringLiteral("# A\n\nalpha\n\n# B\n\n```\ncode\n```\n"));
    while (!session.fillChunkPlainTextFor(0)) { }
    QVERIFY(Test::sameShape(session.chunkPlainText(), source.sectionChunks()));
    // In section "# B" the fenced block is chunk 1, after the heading's chunk; a code chunk's text
    // is its code without the fences.
    QCOMPARE(session.chunkPlainText()[1][1].text(), QStringLiteral("code"));
}

void FindSessionTest::targets_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("target"); // empty for none

    QTest::newRow("frontmatter") << QStringLiteral("alpha") << qint64(0)
                                 << FindSession::frontmatterScrollID();
    // Index 1 is the hit in text before "# One", which has no section anchor, so there is no
    // target.
    QTest::newRow("before the first heading") << QStringLiteral("alpha") << qint64(1) << QString();
    QTest::newRow("a section's first anchor")
        << QStringLiteral("alpha") << qint64(4) << QStringLiteral("one");
    QTest::newRow("index out of range") << QStringLiteral("alpha") << qint64(5) << QString();
    QTest::newRow("negative index") << QStringLiteral("alpha") << qint64(-1) << QString();
    QTest::newRow("no query") << QString() << qint64(0) << QString();
}

void FindSessionTest::targets()
{
    QFETCH(QString, query);
    QFETCH(qint64, index);
    QFETCH(QString, target);

    const TestSource source(document);
    FindSession session(source);
    session.setFindQuery(query);
    session.setCurrentMatchIndex(index);
    // value_or turns a missing target into the empty string the data uses for none.
    QCOMPARE(session.currentMatchTargetID().value_or(QString()), target);
}

void FindSessionTest::currentOccurrence()
{
    const TestSource source(document);
    FindSession session(source);
    session.setFindQuery(QStringLiteral("alpha"));
    session.setCurrentMatchIndex(3); // the second hit in the prose of "One"
    // Hits run frontmatter 0, preamble 1, then 2 and 3 in the prose chunk of section 1, so index 3
    // is occurrence 1 within that chunk. The code chunk (1, 1) has a hit but not the current one,
    // and the heading chunk of "Two" has none.
    const auto prose = MatchLocation::Scope::sectionChunk(1, 0);
    QCOMPARE(session.currentOccurrenceIn(prose), std::optional<qint64>(1));
    QVERIFY(!session.currentOccurrenceIn(MatchLocation::Scope::sectionChunk(1, 1)));
    QVERIFY(!session.currentOccurrenceIn(MatchLocation::Scope::frontmatter(0)));
    QVERIFY(session.hasMatchesIn(MatchLocation::Scope::sectionChunk(1, 1)));
    QVERIFY(!session.hasMatchesIn(MatchLocation::Scope::sectionChunk(2, 0)));
}

QTEST_GUILESS_MAIN(FindSessionTest)
#include "tst_findsession.moc"
