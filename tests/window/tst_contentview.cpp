// The window's state: what construction, the first appearance and a reload fill in, and what a
// reload keeps.

#include "ChunkTextShape.h"
#include "ContentView.h"
#include "SearchHighlighting.h"
#include "StructuredTextView.h"
#include "WindowTestSupport.h"

#include <QTest>

using namespace Quillmox;

namespace {

// The window title is taken from this file name.
const QUrl fileURL = QUrl::fromLocalFile(QStringLiteral("/docs/guide.md"));

// One frontmatter entry, prose before any heading, then the Alpha and Beta headings, giving three
// sections; the code block holds star markup that is searched as written.
const QString document = QStringLiteral("---\n"
                                        "title: Alpha guide\n"
                                        "---\n"
                                        "Before the first heading, *alpha*.\n"
                                        "\n"
                                        "# Alpha\n"
                                        "\n"
                                        "Some alpha text with [a link](other.md).\n"
                                        "\n"
                                        "```cpp\n"
                                        "int alpha = 1; // **not markup**\n"
                                        "```\n"
                                        "\n"
                                        "More prose after the code, alpha.\n"
                                        "\n"
                                        "## Beta\n");

// QVERIFY returns only from this helper, so a failed wait is recorded while the calling test
// carries on.
void show(QWidget &widget)
{
    widget.resize(900, 700);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
}

} // namespace

class ContentViewTest : public QObject {
    Q_OBJECT

private slots:
    void constructionAnalysesWithoutPlainText();
    void firstAppearanceFillsPlainTextOnce();
    void plainTextOfChunks();
    void reloadBeforeFirstAppearance();
    void reloadKeepsFindState_data();
    void reloadKeepsFindState();
    void reloadWithEmptyQuery();
    void equalTextDoesNotReload();
    void titleAndNoFile();
    void referencesResolveAcrossSections();
    void mathNumberingRunsThroughTheDocument();

private:
    Test::IsolatedSettings m_settings;
};

void ContentViewTest::constructionAnalysesWithoutPlainText()
{
    // Construction analyses frontmatter and sections, but leaves the chunk plain text and every
    // find state empty.
    ContentView view { MarkdownDocument(document), fileURL };
    const FindSession &find = view.findSession();
    const DocumentContent &content = view.content();
    QCOMPARE(content.frontmatterEntries().size(), 1);
    QCOMPARE(content.documentSections().size(), 3);
    QCOMPARE(content.sectionChunks().size(), content.documentSections().size());
    QVERIFY(find.chunkPlainText().isEmpty());
    QVERIFY(find.matchLocations().isEmpty());
    QVERIFY(!view.pendingAnchor());
    QVERIFY(find.findQuery().isEmpty());
    QVERIFY(!view.isFindBarVisible());
    QCOMPARE(find.currentMatchIndex(), 0);
    QCOMPARE(find.searchVersion(), 0);
}

void ContentViewTest::firstAppearanceFillsPlainTextOnce()
{
    ContentView view { MarkdownDocument(document), fileURL };
    show(view);
    // The plain text is filled after the window appears, not during show(), so the check retries
    // while events run.
    QTRY_VERIFY(!view.findSession().chunkPlainText().isEmpty());
    QVERIFY(Test::sameShape(view.findSession().chunkPlainText(), view.content().sectionChunks()));
    // Keeping the data pointer shows whether the vector was built again rather than shared.
    const auto *filled = view.findSession().chunkPlainText().constData();

    view.hide();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Gives any queued work a chance to run before checking that a second appearance did not fill
    // again.
    QTest::qWait(20);
    QCOMPARE(view.findSession().chunkPlainText().constData(), filled);
    // An explicit call does not fill again once the text is there.
    view.fillChunkPlainTextIfNeeded();
    QCOMPARE(view.findSession().chunkPlainText().constData(), filled);
}

void ContentViewTest::plainTextOfChunks()
{
    ContentView view { MarkdownDocument(document), fileURL };
    // Filling can be forced without the window ever being shown.
    view.fillChunkPlainTextIfNeeded();
    const FindSession &find = view.findSession();
    const DocumentContent &content = view.content();
    QVERIFY(Test::sameShape(find.chunkPlainText(), content.sectionChunks()));
    int codeBlocks = 0;
    for (int i = 0; i < content.sectionChunks().size(); ++i) {
        for (int c = 0; c < content.sectionChunks()[i].size(); ++c) {
            const MarkdownChunk &chunk = content.sectionChunks()[i][c];
            // A code block's plain text is its content as written, stars included; every other
            // chunk uses extractPlainText with the file URL.
            if (chunk.isCodeBlock()) {
                ++codeBlocks;
                QCOMPARE(find.chunkPlainText()[i][c].text(),
                    QStringLiteral("int alpha = 1; // **not markup**"));
            } else {
                QCOMPARE(find.chunkPlainText()[i][c].text(),
                    extractPlainText(chunk.markdown.toString(), fileURL));
            }
        }
    }
    QCOMPARE(codeBlocks, 1);
}

void ContentViewTest::reloadBeforeFirstAppearance()
{
    ContentView view { MarkdownDocument(document), fileURL };
    // A reload before the first appearance fills the plain text at once, here for four sections
    // after adding Gamma.
    view.setDocument(MarkdownDocument(document + QStringLiteral("\n# Gamma\n\nText.\n")));
    QCOMPARE(view.content().documentSections().size(), 4);
    QVERIFY(Test::sameShape(view.findSession().chunkPlainText(), view.content().sectionChunks()));
    const auto *filled = view.findSession().chunkPlainText().constData();
    show(view);
    QTest::qWait(50);
    // Showing the window later reuses that filled text.
    QCOMPARE(view.findSession().chunkPlainText().constData(), filled);
}

void ContentViewTest::reloadKeepsFindState_data()
{
    QTest::addColumn<QString>("newDocument");
    QTest::addColumn<qint64>("currentMatchIndex");

    // The query "alpha" has hits in the frontmatter value, the prose and the code block.
    QTest::newRow("index still below the new count stays")
        << document + QStringLiteral("\nalpha again\n") << qint64(2);
    QTest::newRow("index past the new count becomes 0")
        << QStringLiteral("# Alpha\n\nNo more hits.\n") << qint64(0);
}

void ContentViewTest::reloadKeepsFindState()
{
    QFETCH(QString, newDocument);
    QFETCH(qint64, currentMatchIndex);

    ContentView view { MarkdownDocument(document), fileURL };
    show(view);
    // Filling first means the matches are computed over the filled plain text.
    view.fillChunkPlainTextIfNeeded();
    const QString query = QStringLiteral("alpha");
    // A new query recomputes the matches by itself; then the index is set.
    view.showFindBar();
    view.setFindQuery(query);
    view.setCurrentMatchIndex(2);
    // A reload must keep the search version, query, bar visibility and, where it still fits, the
    // index.
    const qint64 version = view.findSession().searchVersion();
    QVERIFY(view.findSession().matchLocations().size() > 2);

    view.setDocument(MarkdownDocument(newDocument));
    const FindSession &find = view.findSession();
    const DocumentContent &content = view.content();
    QCOMPARE(view.document().markdown, newDocument);
    QCOMPARE(find.findQuery(), query);
    QVERIFY(view.isFindBarVisible());
    QCOMPARE(find.searchVersion(), version);
    QVERIFY(!view.pendingAnchor());
    QCOMPARE(find.currentMatchIndex(), currentMatchIndex);
    QVERIFY(Test::sameShape(find.chunkPlainText(), content.sectionChunks()));
    QCOMPARE(content.sectionChunks().size(), content.documentSections().size());
    // The expected hits are computed independently over the new content and cache; index 0 is
    // passed because only the locations are compared.
    const MatchListUpdate expected = recomputeMatches(query, content.frontmatterEntries(),
        content.sectionChunks(), find.chunkPlainText(), MarkdownParser(view.fileURL()), 0);
    QCOMPARE(find.matchLocations(), expected.matchLocations);
}

void ContentViewTest::reloadWithEmptyQuery()
{
    ContentView view { MarkdownDocument(document), fileURL };
    // An index set without a query does not survive a reload: there are no hits, so it falls to 0.
    view.setCurrentMatchIndex(3);
    view.setDocument(MarkdownDocument(QStringLiteral("alpha alpha\n")));
    QVERIFY(view.findSession().matchLocations().isEmpty());
    QCOMPARE(view.findSession().currentMatchIndex(), 0);
    // No frontmatter and no heading leave one section and no entries.
    QCOMPARE(view.content().documentSections().size(), 1);
    QVERIFY(view.content().frontmatterEntries().isEmpty());
}

void ContentViewTest::equalTextDoesNotReload()
{
    ContentView view { MarkdownDocument(document), fileURL };
    // The same markdown causes no reload.
    view.setDocument(MarkdownDocument(document));
    // A reload would have filled the plain text.
    QVERIFY(view.findSession().chunkPlainText().isEmpty());
}

void ContentViewTest::titleAndNoFile()
{
    ContentView withFile { MarkdownDocument(document), fileURL };
    // With a file the title is its file name; without one a fixed title is used, and links resolve
    // against an empty URL.
    QCOMPARE(withFile.windowTitle(), QStringLiteral("guide.md"));

    ContentView withoutFile { MarkdownDocument(document) };
    QCOMPARE(withoutFile.windowTitle(), QStringLiteral("Quillmox"));
    withoutFile.fillChunkPlainTextIfNeeded();
    const FindSession &find = withoutFile.findSession();
    const DocumentContent &content = withoutFile.content();
    QVERIFY(Test::sameShape(find.chunkPlainText(), content.sectionChunks()));
    // Section 1 is "# Alpha"; its first chunk is compared with extractPlainText using no base URL.
    QCOMPARE(find.chunkPlainText()[1][0].text(),
        extractPlainText(content.sectionChunks()[1][0].markdown.toString(), QUrl()));

    // A document with no text still has one section, one chunk and one plain text.
    ContentView empty { MarkdownDocument(QString()) };
    empty.fillChunkPlainTextIfNeeded();
    QCOMPARE(empty.content().documentSections().size(), 1);
    QCOMPARE(empty.findSession().chunkPlainText().size(), 1);
    QCOMPARE(empty.findSession().chunkPlainText()[0].size(), 1);
}

void ContentViewTest::referencesResolveAcrossSections()
{
    // A reference in one section, its definition in another: find counts the drawn link text;
    // a reload that drops the definition brings the brackets back.
    const QString text = QStringLiteral("# Use\n\nSee [the manual][man].\n\n# Links\n\n"
                                        "[man]: https://example.org/manual\n");
    ContentView view { MarkdownDocument(text), fileURL };
    view.fillChunkPlainTextIfNeeded();
    // The definition in section 1 resolves the reference in section 0, so the drawn text loses its
    // brackets and "[" has no hits.
    QCOMPARE(
        view.findSession().chunkPlainText()[0][0].text(), QStringLiteral("Use\nSee the manual."));
    view.setFindQuery(QStringLiteral("["));
    QVERIFY(view.findSession().matchLocations().isEmpty());

    view.setDocument(MarkdownDocument(QStringLiteral("# Use\n\nSee [the manual][man].\n")));
    QCOMPARE(view.findSession().chunkPlainText()[0][0].text(),
        QStringLiteral("Use\nSee [the manual][man]."));
    // With the definition gone, "[the manual][man]" stays as written and holds "[" twice.
    QCOMPARE(view.findSession().matchLocations().size(), 2);
}

void ContentViewTest::mathNumberingRunsThroughTheDocument()
{
    // One counter for the window, through the math blocks of every section in order; a reload
    // counts again from 1.
    const auto math = [](const QString &tex) -> QString {
        return QStringLiteral("```math\n") + tex + QStringLiteral("\n```\n\n");
    };
    const QString numbered = QStringLiteral("\\begin{equation}c\\end{equation}");
    // The align in One numbers 1 and 2 and labels a as 1, so Two starts at 3 and its equation
    // takes 3, which makes Three start at 4.
    const QString markdown = QStringLiteral("# One\n\n")
        + math(QStringLiteral("\\begin{align}a\\label{a}\\\\b\\end{align}"))
        + QStringLiteral("# Two\n\n") + math(numbered)
        + QStringLiteral("```Math\n\\eqref{a}\n```\n\n```python\nx = 1\n```\n\n")
        + QStringLiteral("# Three\n\n") + math(numbered);
    ContentView view { MarkdownDocument(markdown), fileURL };
    QCOMPARE(view.content().documentSections().size(), 3);
    QCOMPARE(view.content().mathNumberingOf(0).first, 1);
    QCOMPARE(view.content().mathNumberingOf(1).first, 3);
    QCOMPARE(view.content().mathNumberingOf(2).first, 4);
    QCOMPARE(
        view.content().mathNumberingOf(2).labels.value(QStringLiteral("a")), QStringLiteral("1"));
    show(view);
    // Returns the first number of the section as shown on screen, or -1 when that section's widget
    // is not a StructuredTextView.
    const auto shownFirst = [&](int section) {
        QCoreApplication::processEvents();
        auto *content
            = qobject_cast<StructuredTextView *>(view.readingColumn()->sectionContent(section));
        return content ? content->mathNumbering().first : -1;
    };
    QCOMPARE(shownFirst(1), 3);
    QCOMPARE(shownFirst(2), 4);

    // The numbered block put in front forms a new section 0 and takes 1, so One starts at 2 with a
    // as 2, Two at 4 and Three at 5.
    view.setDocument(MarkdownDocument(math(numbered) + markdown));
    QCOMPARE(view.content().mathNumberingOf(1).first, 2);
    QCOMPARE(view.content().mathNumberingOf(3).first, 5);
    QCOMPARE(
        view.content().mathNumberingOf(3).labels.value(QStringLiteral("a")), QStringLiteral("2"));
    // Section 2 is now Two, which starts at 4; the retry waits until the shown view has caught up
    // with the reload.
    QTRY_COMPARE(shownFirst(2), 4);
}

QTEST_MAIN(ContentViewTest)
#include "tst_contentview.moc"
