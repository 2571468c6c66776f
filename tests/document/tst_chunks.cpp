/*
 * Tests splitIntoChunks, which cuts a section's markdown into prose chunks and fenced code chunks,
 * numbered from zero. Each data row spells out its expected chunks as text through written. Every
 * row, and random input as well, is also checked against two rules that hold for any input:
 * verifyShape checks the ids, adjacency and languages, and verifyLinesKept checks that every line
 * lands in a chunk. Further tests check a chunk's fields, agreement with the section splitter on
 * fence lines, and very large input.
 */
#include "Chunks.h"
#include "Lines.h"
#include "Sections.h"
#include "TestText.h"
#include "TextUnits.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Quillmox;
using Quillmox::Test::list;
using Quillmox::Test::u8;

namespace {

// A chunk written as "prose 0 = text", "code 1 [lang] = text" or "code 1 = text".
QString written(const MarkdownChunk &chunk)
{
    // Prose shows its markdown and code its content. An absent language and an empty body both
    // leave nothing after the marker, e.g. "code 1 = ".
    if (chunk.isProse())
        return QStringLiteral("prose %1 = ").arg(chunk.id) + chunk.markdown.toString();
    QString head = QStringLiteral("code %1").arg(chunk.id);
    // Only a present language is written, so a fence with no info string shows no brackets.
    if (chunk.language)
        head += QStringLiteral(" [") + *chunk.language + QStringLiteral("]");
    return head + QStringLiteral(" = ") + chunk.content.toString();
}

QStringList written(const QVector<MarkdownChunk> &chunks)
{
    QStringList out;
    for (const MarkdownChunk &chunk : chunks)
        out << written(chunk);
    return out;
}

// What every chunk list promises, whatever the input.
void verifyShape(const QVector<MarkdownChunk> &chunks)
{
    // Even empty text gives one chunk, so an empty list fails.
    QVERIFY(!chunks.isEmpty());
    for (int i = 0; i < chunks.size(); ++i) {
        // Ids equal positions, 0, 1, 2 and so on, with no gaps.
        QCOMPARE(chunks[i].id, i);
        if (i > 0)
            QVERIFY2(
                !(chunks[i].isProse() && chunks[i - 1].isProse()), "two prose chunks side by side");
        // A fence without an info string must give no language rather than an empty one.
        if (chunks[i].language)
            QVERIFY(!chunks[i].language->isEmpty());
    }
}

// Every line of the text lands in a chunk, untrimmed and in order, except fence lines, which land
// in none. An empty code block may hold no line or one empty line, so it is left out and empty
// lines may be missing.
void verifyLinesKept(const QString &text, const QVector<MarkdownChunk> &chunks)
{
    // Every line of every chunk, in chunk order. Empty code blocks are skipped because they may
    // hold no line or one empty line.
    QStringList kept;
    for (const MarkdownChunk &chunk : chunks) {
        if (chunk.isProse())
            kept += splitLines(chunk.markdown.toString());
        else if (!chunk.content.isEmpty())
            kept += splitLines(chunk.content.toString());
    }
    // next is a cursor into kept. For "Intro\n```swift\nlet x = 1\n```\nAfter", kept is Intro, let
    // x = 1, After; the two fence lines match nothing and pass because they start with a backtick.
    int next = 0;
    for (const QString &line : splitLines(text)) {
        if (next < kept.size() && kept[next] == line) {
            ++next;
            continue;
        }
        // Trimmed only to look for a fence character; the kept lines are compared untrimmed.
        const QString t = trimSpacesAndTabs(line);
        QVERIFY2(line.isEmpty() || t.startsWith(QLatin1Char('`')) || t.startsWith(QLatin1Char('~'))
                || t.startsWith(QChar(0x1FEF)),
            qPrintable(QStringLiteral("line dropped: ") + line));
    }
    // Leftover kept lines mean a chunk holds text that the input does not have.
    QVERIFY2(next == kept.size(), "a chunk holds a line that the text does not have");
}

} // namespace

class TestChunks : public QObject {
    Q_OBJECT

private slots:
    void chunks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("chunks");

        // Even empty text gives one prose chunk, id 0, with nothing in it.
        QTest::newRow("empty text is one empty prose chunk") << QString() << list({ "prose 0 = " });
        QTest::newRow("prose, code, prose")
            << u8("Intro\n```swift\nlet x = 1\n```\nAfter")
            << list({ "prose 0 = Intro", "code 1 [swift] = let x = 1", "prose 2 = After" });
        QTest::newRow("section opens with a fence") << u8("```\ncode") << list({ "code 0 = code" });
        QTest::newRow("unclosed block keeps a final empty line")
            << u8("```\ncode\n") << list({ "code 0 = code\n" });
        QTest::newRow("fence on the last line opens an empty block")
            << u8("text\n```py") << list({ "prose 0 = text", "code 1 [py] = " });
        // Opened by four tildes with info "js". The three-tilde line stays code, the five-tilde
        // line closes the block, and the final newline leaves an empty prose chunk.
        QTest::newRow("tilde fence closes only with a long enough tilde run")
            << u8("~~~~ js  \n~~~\nstill code\n~~~~~\n")
            << list({ "code 0 [js] = ~~~\nstill code", "prose 1 = " });
        // A run with text after it stays code, while the closing four-backtick run is longer than
        // the opener and closes the block.
        QTest::newRow("run followed by text does not close")
            << u8("```\na\n``` not\n````") << list({ "code 0 = a\n``` not" });
        QTest::newRow("indented fences, info string with spaces")
            << u8("  ```  rust title \n  x\n   ```   ") << list({ "code 0 [rust title] =   x" });
        QTest::newRow("other fence character does not close")
            << u8("```\n~~~\n```") << list({ "code 0 = ~~~" });
        QTest::newRow("shorter run does not close")
            << u8("````\n```\n````") << list({ "code 0 = ```" });
        QTest::newRow("code blocks side by side")
            << u8("```\na\n```\n```\nb\n```") << list({ "code 0 = a", "code 1 = b" });
        QTest::newRow("empty lines around an empty block")
            << u8("\n\n```\n\n```\n\n") << list({ "prose 0 = \n", "code 1 = ", "prose 2 = \n" });
        QTest::newRow("two backticks are prose") << u8("``\nx") << list({ "prose 0 = ``\nx" });
        QTest::newRow("heading and text keep the final empty line")
            << u8("# Title\nText\n") << list({ "prose 0 = # Title\nText\n" });
        // Four spaces of indent still open a fence, and eight still close it.
        QTest::newRow("fence indented by four spaces still counts")
            << u8("    ```\nx\n        ```\ny") << list({ "code 0 = x", "prose 1 = y" });
        QTest::newRow("backticks inside a backtick fence's language")
            << u8("``` a`b\nx\n```") << list({ "code 0 [a`b] = x" });
        QTest::newRow("closing fence with trailing tab and spaces")
            << u8("~~~\nx\n~~~\t  \nafter") << list({ "code 0 = x", "prose 1 = after" });
        QTest::newRow("no-break and ideographic spaces are trimmed")
            << u8("\u00A0```\u3000c\nx\n\u3000```") << list({ "code 0 [c] = x" });
        // \r\n, \r, U+2028, U+2029, U+0085 and \v all end a line, and the kept text joins lines
        // with \n.
        QTest::newRow("CR LF and other breaks join with LF")
            << u8("a\r\nb\r```\u2028x\u2029y\u0085```\vz")
            << list({ "prose 0 = a\nb", "code 1 = x\ny", "prose 2 = z" });
        QTest::newRow("lines are kept untrimmed")
            << u8("  a  \n```\n\t b \n```") << list({ "prose 0 =   a  ", "code 1 = \t b " });
        // The mark on the third backtick leaves a run of two, too short to open a fence.
        QTest::newRow("backtick with a combining mark ends the run")
            << u8("``\u0300`\nx") << list({ "prose 0 = ``\u0300`\nx" });
        QTest::newRow("closing run with a combining mark does not close")
            << u8("```\nx\n```\u0301\ny") << list({ "code 0 = x\n```\u0301\ny" });
        // The run is three backticks. The fourth backtick, which carries the mark, starts the
        // language, so the language is the backtick with its mark.
        QTest::newRow("a mark after the run starts the language")
            << u8("````\u0301\nx\n```") << list({ "code 0 [`\u0301] = x" });
        // U+1FEF GREEK VARIA is canonically a backtick.
        QTest::newRow("greek varia opens a backtick fence")
            << u8("\u1FEF\u1FEF\u1FEF js\nx\n```") << list({ "code 0 [js] = x" });
        QTest::newRow("greek varia in a run closes a backtick fence")
            << u8("```\nx\n`\u1FEF`\ny") << list({ "code 0 = x", "prose 1 = y" });
        QTest::newRow("greek varia does not close a tilde fence")
            << u8("~~~\nx\n\u1FEF\u1FEF\u1FEF") << list({ "code 0 = x\n\u1FEF\u1FEF\u1FEF" });
    }

    void chunks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, chunks);

        // The same result is checked for its text, its shape and its kept lines.
        const QVector<MarkdownChunk> result = splitIntoChunks(text);
        QCOMPARE(written(result), chunks);
        verifyShape(result);
        verifyLinesKept(text, result);
    }

    void chunkKindsAndFields()
    {
        const QVector<MarkdownChunk> result = splitIntoChunks(u8("p\n```\nc\n```"));
        QCOMPARE(result.size(), 2);
        QVERIFY(result[0].isProse());
        QVERIFY(result[1].isCodeBlock());
        QVERIFY(!result[1].language.has_value());
        // codeBlock(id, language, content) builds the expected chunk; equality covers the id, the
        // language and the content.
        QCOMPARE(result[1], MarkdownChunk::codeBlock(1, std::nullopt, u8("c")));
    }

    // The section splitter and the chunker read fence lines by one rule: a heading that the
    // splitter leaves inside a fence lands in a code chunk, never in prose.
    void fencesAgreeWithSectionSplitter()
    {
        // The varia line opens a fence, so "# not a heading" stays inside it and only "# Heading"
        // starts the second section.
        const QVector<MarkdownSection> sections
            = splitIntoSections(u8("\u1FEF\u1FEF\u1FEF\n# not a heading\n```\n# Heading\ntext"));
        QCOMPARE(sections.size(), 2);
        QCOMPARE(
            written(splitIntoChunks(sections[0].markdown)), list({ "code 0 = # not a heading" }));
        QCOMPARE(
            written(splitIntoChunks(sections[1].markdown)), list({ "prose 0 = # Heading\ntext" }));
    }

    // Large and odd inputs keep their results and their shape.
    void robustness()
    {
        // One 50 MB line: one prose chunk holding all of it.
        {
            const QString line(50 * 1000 * 1000, QLatin1Char('a'));
            const QVector<MarkdownChunk> result = splitIntoChunks(line);
            QCOMPARE(result.size(), 1);
            QCOMPARE(result[0].markdown.size(), line.size());
        }
        // A 10 MB fence line: one empty code block.
        {
            const QString fence = QString(10 * 1000 * 1000, QLatin1Char('`'));
            // The text is only a fence line, so the block it opens is unclosed and empty.
            QCOMPARE(written(splitIntoChunks(fence)), list({ "code 0 = " }));
        }
        // A body that is all fences: 100,001 fence lines give 50,001 empty blocks, the last
        // one unclosed.
        {
            QString fences;
            for (int i = 0; i < 100001; ++i)
                fences += QStringLiteral("```\n");
            // chop drops the final newline, so the text ends on a fence line rather than an empty
            // one.
            fences.chop(1);
            const QVector<MarkdownChunk> result = splitIntoChunks(fences);
            QCOMPARE(result.size(), 50001);
            verifyShape(result);
            for (const MarkdownChunk &chunk : result)
                QVERIFY(chunk.isCodeBlock() && chunk.content.isEmpty());
        }
        // Random text from the characters that matter to the rules.
        {
            const QString alphabet = u8("`~ \t\n\r\u0301\u0600a\u00A0\u2028😀\u1FEF");
            // Fixed seed, so every round is the same on each run.
            QRandomGenerator random(1234);
            for (int round = 0; round < 300; ++round) {
                QString text;
                const int length = int(random.bounded(200));
                for (int i = 0; i < length; ++i)
                    text += alphabet[int(random.bounded(alphabet.size()))];
                const QVector<MarkdownChunk> chunks = splitIntoChunks(text);
                verifyShape(chunks);
                verifyLinesKept(text, chunks);
                // Splitting into lines and joining them again must equal converting every break to
                // \n.
                QCOMPARE(withLfBreaks(text), joinLines(splitLines(text)));
                // The QVERIFYs in the helpers return only from the helper, so the loop checks for
                // a failure itself and stops with the input in hex.
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(
                        QStringLiteral("for input ") + QString::fromLatin1(text.toUtf8().toHex())));
            }
        }
    }
};

// No GUI is needed for chunking, so the test runs without a window system.
QTEST_GUILESS_MAIN(TestChunks)
#include "tst_chunks.moc"
