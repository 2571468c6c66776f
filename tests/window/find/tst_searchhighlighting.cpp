/*
 * Checks how search hits are marked in parsed text and how those marks stay in step with the
 * plain-text counter. highlightMatches paints a background on each hit, with its own colour for
 * the current occurrence, and also sets a text colour on the parts of a hit that lie in inline
 * code. Markup, link targets, HTML tags and image descriptions are never matched. When nesting
 * goes too deep, SearchHighlightingParser fails with MarkdownParser's own error, and
 * extractPlainText hands back the raw markdown. For the sample document and every pathological
 * file, the text the highlighting parser yields for a prose chunk must equal extractPlainText, and
 * both must count the same hits.
 */
#include "DocumentAnalysis.h"
#include "FoldedText.h"
#include "MarkdownParser.h"
#include "SearchHighlighting.h"
#include "SearchHighlightingParser.h"

#include <QtTest>

using namespace Quillmox;

namespace {

// Returns the attributed text of a parse made with a default parser.
AttributedText parsed(const QString &markdown)
{
    return MarkdownParser().parseMarkup(markdown).text();
}

// The path is taken relative to the source directory; a file that cannot be opened yields an empty
// string.
QString readSource(const QString &relativePath)
{
    QFile file(QStringLiteral(QUILLMOX_SOURCE_DIR "/") + relativePath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestSearchHighlighting : public QObject {
    Q_OBJECT

private slots:
    void emptyQueryChangesNothing()
    {
        AttributedText text = parsed(QStringLiteral("Some *text* here"));
        const AttributedText before = text;
        // With no query, the count is 0 and the text is left exactly as it was.
        QCOMPARE(highlightMatches(text, QString(), 0), 0);
        QCOMPARE(text, before);
    }

    void currentHitColours_data()
    {
        // -1 is a value under test itself, so -2 stands for std::nullopt.
        QTest::addColumn<int>("current"); // -2 for none
        QTest::addColumn<QVector<bool>>("isCurrent");
        QTest::newRow("hit 1 of 3 current") << 1 << QVector<bool> { false, true, false };
        QTest::newRow("no current occurrence") << -2 << QVector<bool> { false, false, false };
        QTest::newRow("past the last hit") << 3 << QVector<bool> { false, false, false };
        QTest::newRow("negative") << -1 << QVector<bool> { false, false, false };
    }

    void currentHitColours()
    {
        QFETCH(int, current);
        QFETCH(QVector<bool>, isCurrent);
        // In "a-a-a" the hits sit at 0, 2 and 4; the dashes at 1 and 3 must stay unpainted.
        AttributedText text = AttributedText::fromPlainText(QStringLiteral("a-a-a"));
        const std::optional<qint64> occurrence
            = current == -2 ? std::nullopt : std::optional<qint64>(current);
        // The hit count is 3 whatever the current occurrence is, even when it is out of range or
        // negative.
        QCOMPARE(highlightMatches(text, QStringLiteral("a"), occurrence), 3);
        for (int hit = 0; hit < 3; ++hit) {
            const QColor expected
                = isCurrent[hit] ? currentMatchHighlightColor() : matchHighlightColor();
            // Hit n starts at character n * 2.
            QCOMPARE(text.runAt(hit * 2).background, expected);
        }
        QVERIFY(!text.runAt(1).background.isValid());
    }

    void colourConstants()
    {
        // QColor keeps 16 bits per channel, so compare to that precision.
        QVERIFY(qAbs(matchHighlightColor().alphaF() - 0.55) < 1e-4);
        QVERIFY(qAbs(currentMatchHighlightColor().alphaF() - 0.85) < 1e-4);
        // rgb() drops alpha, so the channels are checked apart from the alpha checks above.
        QCOMPARE(matchHighlightColor().rgb(), qRgb(255, 204, 0));
        QCOMPARE(currentMatchHighlightColor().rgb(), qRgb(255, 149, 0));
        QCOMPARE(codeMatchTextColor(), QColor::fromRgbF(0.85, 0.45, 0.0));
        QCOMPARE(currentCodeMatchTextColor(), QColor::fromRgbF(0.95, 0.30, 0.0));
    }

    void inlineCodePartsTakeTheCodeTextColour()
    {
        // "x `code` y": the hit "de y" starts inside the code span and runs past it.
        AttributedText text = parsed(QStringLiteral("x `code` y"));
        // The backticks are not part of the text, so "code" covers 2 to 5 and the hit "de y"
        // covers 4 to 7.
        QCOMPARE(text.text(), QStringLiteral("x code y"));
        QCOMPARE(highlightMatches(text, QStringLiteral("de y"), 0), 1);
        for (int i = 4; i < 8; ++i)
            QCOMPARE(text.runAt(i).background, currentMatchHighlightColor());
        // Only 4 and 5 lie inside the code span and take the code text colour; the space and "y"
        // keep no foreground.
        QCOMPARE(text.runAt(4).foreground, currentCodeMatchTextColor());
        QCOMPARE(text.runAt(5).foreground, currentCodeMatchTextColor());
        QVERIFY(!text.runAt(6).foreground.isValid());
        QVERIFY(!text.runAt(7).foreground.isValid());

        AttributedText other = parsed(QStringLiteral("x `code` y"));
        // With no current occurrence, the hit "cod" at 2 takes the ordinary code text colour.
        highlightMatches(other, QStringLiteral("cod"), std::nullopt);
        QCOMPARE(other.runAt(2).foreground, codeMatchTextColor());
    }

    void codeBlocksGetBackgroundsOnly()
    {
        // The indented line is a code block, so its hit gets a background and no text colour.
        AttributedText text = parsed(QStringLiteral("para\n\n    indented code\n"));
        QCOMPARE(highlightMatches(text, QStringLiteral("code"), 0), 1);
        const int at = int(text.text().indexOf(QStringLiteral("code")));
        QCOMPARE(text.runAt(at).background, currentMatchHighlightColor());
        QVERIFY(!text.runAt(at).foreground.isValid());
    }

    void markupAndTargetsAreNotSearched_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("hits");
        // Each row pairs markdown with a query and the number of hits that must be found in the
        // drawn text.
        QTest::newRow("strong markers") << QStringLiteral("**bold**") << QStringLiteral("**") << 0;
        QTest::newRow("strong text") << QStringLiteral("**bold**") << QStringLiteral("bold") << 1;
        QTest::newRow("link target")
            << QStringLiteral("[site](https://example.org)") << QStringLiteral("example") << 0;
        QTest::newRow("link text")
            << QStringLiteral("[site](https://example.org)") << QStringLiteral("site") << 1;
        QTest::newRow("html tag") << QStringLiteral("a <kbd>b</kbd>") << QStringLiteral("kbd") << 0;
        QTest::newRow("image description")
            << QStringLiteral("![alt text](x.png)") << QStringLiteral("alt") << 0;
    }

    void markupAndTargetsAreNotSearched()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, query);
        QFETCH(int, hits);
        // The parser is built with the query and no current occurrence, and it must still parse
        // the markdown validly.
        SearchHighlightingParser parser(QUrl(), query, std::nullopt);
        AttributedText text = parsed(markdown);
        QCOMPARE(highlightMatches(text, query, std::nullopt), hits);
        // The plain-text counter must agree with the number of marks.
        QCOMPARE(countMatches(query, extractPlainText(markdown, QUrl())), hits);
        QVERIFY(parser.parseMarkup(markdown).isValid());
    }

    void failingParserFallsBackToMarkdown()
    {
        QString deep;
        // Opens more "> " quote levels than MaximumNestingDepth allows, so parsing must fail.
        for (int i = 0; i < MarkdownParser::MaximumNestingDepth + 10; ++i)
            deep += QStringLiteral("> ");
        deep += QStringLiteral("**deep**");
        QVERIFY(!MarkdownParser().parseMarkup(deep).isValid());
        // On a failed parse, the plain text is the markdown itself.
        QCOMPARE(extractPlainText(deep, QUrl()), deep);
        const MarkupParseResult result
            = SearchHighlightingParser(QUrl(), QStringLiteral("deep"), 0).parseMarkup(deep);
        QVERIFY(!result.isValid());
        // The highlighting parser reports the very error the plain parser gives.
        QCOMPARE(result.errorMessage(), MarkdownParser().parseMarkup(deep).errorMessage());
    }

    // What makes the counter and the marks agree: for every prose chunk, the plain text find
    // counts in is the text the highlighting parser marks, and both find the same hits.
    void countingAndMarkingAgree_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("sample") << QStringLiteral("docs/sample.md");
        // Adds one row for every file in the pathological directory.
        QDir pathological(QStringLiteral(QUILLMOX_SOURCE_DIR "/tests/document/data/pathological"));
        for (const QString &name : pathological.entryList(QDir::Files))
            QTest::newRow(qPrintable(name))
                << QStringLiteral("tests/document/data/pathological/") + name;
    }

    void countingAndMarkingAgree()
    {
        QFETCH(QString, file);
        const QString markdown = readSource(file);
        // The file's own URL is the base, so relative links resolve as they would when the file is
        // shown.
        const QUrl base = QUrl::fromLocalFile(QStringLiteral(QUILLMOX_SOURCE_DIR "/") + file);
        const DocumentAnalysis analysis = analyseDocument(markdown);
        const QStringList queries
            = { QStringLiteral("e"), QStringLiteral("the"), QStringLiteral("cafe"),
                  QStringLiteral(" "), QStringLiteral("**"), QStringLiteral("Overview") };
        for (const QVector<MarkdownChunk> &chunks : analysis.chunks) {
            for (const MarkdownChunk &chunk : chunks) {
                // Only prose chunks are parsed; code chunks are searched as written.
                if (!chunk.isProse())
                    continue;
                const QString plain = extractPlainText(chunk.markdown.toString(), base);
                for (const QString &query : queries) {
                    const MarkupParseResult marked = SearchHighlightingParser(base, query, 0)
                                                         .parseMarkup(chunk.markdown.toString());
                    // Chunks that fail to parse are skipped; their fallback is covered above.
                    if (!marked.isValid())
                        continue;
                    // Equal text means the character positions of counter and marks line up.
                    QCOMPARE(marked.text().text(), plain);
                    // The parse result is const and highlightMatches changes its text, so a copy
                    // is marked.
                    AttributedText copy = marked.text();
                    QCOMPARE(
                        highlightMatches(copy, query, std::nullopt), countMatches(query, plain));
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSearchHighlighting)
#include "tst_searchhighlighting.moc"
