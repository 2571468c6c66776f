/*
 * Tests MarkdownParser against the plain text, blocks, runs and failures it is expected to
 * produce. Small helpers parse with a fixed document URL as the base, show block separators in the
 * plain text as '|', and build deeply nested inputs. Golden tests compare dumpAttributedText
 * output with the .dump file stored beside each .md in the test data, and most content tests also
 * require attributedTextInvariantViolation to report nothing. Other tests cover base-URL
 * resolution, lists, tables, HTML, link references collected from a whole document, the nesting
 * bound, inputs the work budget refuses, malformed UTF-8, repeatability, and the pathological
 * corpus, which also goes through fuzzMarkdownParser.
 */
#include "MarkdownFuzzing.h"
#include "MarkdownParser.h"
#include "TextDump.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace Quillmox;

using Block = AttributedText::Block;
using Container = AttributedText::Container;
using Alignment = AttributedText::Alignment;

namespace {

const QUrl DocumentUrl(QStringLiteral("file:///docs/guide/readme.md"));

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

AttributedText parsed(const QString &markdown, const QUrl &base = DocumentUrl)
{
    // A failure only prints a warning and the text is still returned, so the test fails on its
    // content comparison instead.
    const MarkupParseResult result = MarkdownParser(base).parseMarkup(markdown);
    if (!result.isValid())
        qWarning("unexpected parse failure: %s", qUtf8Printable(result.errorMessage()));
    return result.text();
}

// The plain text with separators shown as '|' so expectations read on one line.
QString shown(const AttributedText &text)
{
    QString s = text.text();
    const QVector<Block> &blocks = text.blocks();
    // The character at end() of every block except the last is a separator and is replaced. For
    // example, blocks [0,2) and [3,5) of "ab\ncd" give "ab|cd".
    for (int i = 0; i + 1 < blocks.size(); ++i)
        s[blocks.at(i).end()] = QLatin1Char('|');
    return s;
}

// nested(">", 3) gives ">>>x". A close string such as " b*" is appended the same number of times.
QString nested(const QString &open, int depth, const QString &close = QString())
{
    return open.repeated(depth) + QStringLiteral("x") + close.repeated(depth);
}

} // namespace

class MarkdownParserTest : public QObject {
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void plainText_data();
    void plainText();
    void plainTextNeverHoldsMarkup_data();
    void plainTextNeverHoldsMarkup();
    void baseUrl_data();
    void baseUrl();
    void blockKinds();
    void tableStructure();
    void listItems_data();
    void listItems();
    void html_data();
    void html();
    void htmlImageAttributes_data();
    void htmlImageAttributes();
    void documentLinkReferences_data();
    void documentLinkReferences();
    void absoluteUrlsStayLinks_data();
    void absoluteUrlsStayLinks();
    void nestingDepth_data();
    void nestingDepth();
    void failures_data();
    void failures();
    void invalidUtf8();
    void sameInputSameText();
    void sameInputSameOutcome();
    void pathological_data();
    void pathological();
};

void MarkdownParserTest::golden_data()
{
    QTest::addColumn<QString>("input");
    // The rows come from every .md in the golden folder, sorted by name so their order is stable.
    // An empty folder fails the data function.
    const QDir dir(QStringLiteral(QUILLMOX_TEST_DATA "/golden"));
    const QStringList inputs = dir.entryList({ QStringLiteral("*.md") }, QDir::Files, QDir::Name);
    QVERIFY(!inputs.isEmpty());
    for (const QString &name : inputs)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

// Each .md beside its .dump: the blocks and runs it must give. To refresh after an intended
// change, run tests/kit/markdown/refresh-golden.sh and review the diff.
void MarkdownParserTest::golden()
{
    QFETCH(QString, input);
    const MarkupParseResult result = MarkdownParser(DocumentUrl).parseUtf8(readFile(input));
    QVERIFY2(result.isValid(), qPrintable(result.errorMessage()));
    QCOMPARE(attributedTextInvariantViolation(result.text()), QString());

    const QString actual = dumpAttributedText(result.text());
    QString dumpPath = input;
    // Only a trailing ".md" is replaced, so ".md" elsewhere in the path is kept.
    dumpPath.replace(QRegularExpression(QStringLiteral("\\.md$")), QStringLiteral(".dump"));
    // With QUILLMOX_UPDATE_GOLDEN set, the dump is rewritten and the row passes without any
    // comparison.
    if (qEnvironmentVariableIsSet("QUILLMOX_UPDATE_GOLDEN")) {
        QFile out(dumpPath);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
        return;
    }
    const QString expected = QString::fromUtf8(readFile(dumpPath));
    if (actual == expected)
        return;
    const QStringList a = actual.split(QLatin1Char('\n'));
    const QStringList e = expected.split(QLatin1Char('\n'));
    int line = 0;
    // Stops at the first differing line and reports it one-based. A side that has already ended
    // shows <end>.
    while (line < a.size() && line < e.size() && a.at(line) == e.at(line))
        ++line;
    const QString message = QStringLiteral("%1 differs at line %2\n  expected: %3\n  actual:   %4\n"
                                           "(refresh with tests/kit/markdown/refresh-golden.sh)")
                                .arg(dumpPath)
                                .arg(line + 1)
                                .arg(line < e.size() ? e.at(line) : QStringLiteral("<end>"))
                                .arg(line < a.size() ? a.at(line) : QStringLiteral("<end>"));
    QFAIL(qPrintable(message));
}

void MarkdownParserTest::plainText_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected"); // '|' marks a block separator

    QTest::newRow("empty markdown gives no text") << QString() << QString();
    // Each marker pair, including single and double tildes, disappears and leaves only the text
    // between it.
    QTest::newRow("emphasis markers vanish") << "**a** _b_ ~~c~~ ~d~"
                                             << "a b c d";
    QTest::newRow("link shows its text, not its target")
        << "see [the guide](https://example.org/target) now"
        << "see the guide now";
    QTest::newRow("reference link") << "[text][r]\n\n[r]: http://x.org"
                                    << "text";
    QTest::newRow("autolink shows the address") << "<https://x.org/a>"
                                                << "https://x.org/a";
    QTest::newRow("image is one object character") << "![alt text](a.png)"
                                                   << "\xEF\xBF\xBC";
    QTest::newRow("code span keeps markup literally") << "`**x** [a](b)`"
                                                      << "**x** [a](b)";
    QTest::newRow("backslash escapes") << "\\*a\\* \\[b\\]"
                                       << "*a* [b]";
    QTest::newRow("entities decoded") << "&copy; &amp; &#65;"
                                      << "\xC2\xA9 & A";
    QTest::newRow("soft break is a space") << "a\nb"
                                           << "a b";
    QTest::newRow("hard break by spaces") << "a  \nb"
                                          << "a\nb";
    QTest::newRow("hard break by backslash") << "a\\\nb"
                                             << "a\nb";
    QTest::newRow("blocks separated once") << "# H\n\npara\n\n- a\n- b"
                                           << "H|para|a|b";
    // The thematic break is an empty block between two separators, which is where "||" comes from.
    QTest::newRow("thematic break is an empty block") << "a\n\n---\n\nb"
                                                      << "a||b";
    QTest::newRow("table cells separated") << "|a|b|\n|-|-|\n|1|2|"
                                           << "a|b|1|2";
    QTest::newRow("task marker vanishes") << "- [x] done"
                                          << "done";
    // Blank lines inside the fence stay in the text; only the newline before the closing fence is
    // dropped.
    QTest::newRow("code block keeps text, drops final newline") << "```\na\n\nb\n```"
                                                                << "a\n\nb";
    QTest::newRow("math fence is kept as code") << "```math\nx^2\n```"
                                                << "x^2";
    QTest::newRow("dollar math stays text") << "$x^2$"
                                            << "$x^2$";
    QTest::newRow("emoji shortcode stays text") << ":smile:"
                                                << ":smile:";
    // Without footnote support, the definition is read as a link reference for the label ^1, so
    // the reference shows that label as its text.
    QTest::newRow("without footnotes a caret label is a reference link") << "a[^1]\n\n[^1]: b"
                                                                         << "a^1";
    QTest::newRow("link reference definition alone shows nothing") << "[r]: /x"
                                                                   << "";
}

void MarkdownParserTest::plainText()
{
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    const AttributedText text = parsed(markdown);
    QCOMPARE(shown(text), expected);
    QCOMPARE(attributedTextInvariantViolation(text), QString());
}

void MarkdownParserTest::plainTextNeverHoldsMarkup_data()
{
    // Reuses the golden inputs, so the rows and the input column are the same ones golden uses.
    golden_data();
}

// Find searches exactly these characters: markup, link targets and tags must never be among them.
void MarkdownParserTest::plainTextNeverHoldsMarkup()
{
    QFETCH(QString, input);
    const MarkupParseResult result = MarkdownParser(DocumentUrl).parseUtf8(readFile(input));
    QVERIFY(result.isValid());
    const QString text = result.text().text();
    // Each string is a piece of markup that must not survive into the plain text of any golden
    // input.
    for (const char *markup : { "](", "**", "<img", "<div", "<br", "<!--", "</", "<span", "```",
             "alert(", "display: none", "[x]", "|---" }) {
        QVERIFY2(!text.contains(QLatin1String(markup)),
            qPrintable(QStringLiteral("plain text holds \"%1\"").arg(QLatin1String(markup))));
    }
    // A link target shows only where it is also the visible text (autolinks).
    for (const AttributedText::Run &run : result.text().runs()) {
        if (!run.isLink())
            continue;
        const QString visible = text.mid(run.start, run.length);
        const QString target = run.link.toString();
        // Runs whose visible text is part of the target, as in autolinks, or contains a dot are
        // skipped. For every other link, the target string must appear nowhere in the plain text.
        if (!target.contains(visible) && !visible.contains(QLatin1Char('.')))
            QVERIFY2(!text.contains(target), qPrintable(target));
    }
}

void MarkdownParserTest::baseUrl_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected");

    const QUrl doc = DocumentUrl;
    QTest::newRow("relative link") << doc << "[a](other.md)"
                                   << "file:///docs/guide/other.md";
    QTest::newRow("parent folder") << doc << "[a](../up.md)"
                                   << "file:///docs/up.md";
    // A bare fragment resolves against the document itself.
    QTest::newRow("fragment only") << doc << "[a](#usage)"
                                   << "file:///docs/guide/readme.md#usage";
    QTest::newRow("file with fragment") << doc << "[a](b.md#x)"
                                        << "file:///docs/guide/b.md#x";
    QTest::newRow("absolute path") << doc << "[a](/etc/x.md)"
                                   << "file:///etc/x.md";
    QTest::newRow("absolute URL kept") << doc << "[a](https://x.org/y)"
                                       << "https://x.org/y";
    QTest::newRow("mailto kept") << doc << "[a](mailto:a@b.c)"
                                 << "mailto:a@b.c";
    // Angle brackets allow a space in the destination, and the resolved URL percent-encodes it.
    QTest::newRow("space in destination") << doc << "[a](<my file.md>)"
                                          << "file:///docs/guide/my%20file.md";
    QTest::newRow("relative image") << doc << "![a](img/p.png)"
                                    << "file:///docs/guide/img/p.png";
    QTest::newRow("relative html image") << doc << "<img src=\"../p.png\">"
                                         << "file:///docs/p.png";
    QTest::newRow("https base") << QUrl(QStringLiteral("https://h.org/a/b.md")) << "[a](c.md)"
                                << "https://h.org/a/c.md";
    // An empty base leaves relative targets exactly as written.
    QTest::newRow("no base keeps relative link") << QUrl() << "[a](other.md#x)"
                                                 << "other.md#x";
    QTest::newRow("no base keeps relative image") << QUrl() << "![a](p.png)"
                                                  << "p.png";
}

void MarkdownParserTest::baseUrl()
{
    QFETCH(QUrl, base);
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    const AttributedText text = parsed(markdown, base);
    // Each row must produce exactly one run. An image takes its URL from the images table, and a
    // link from the run itself.
    QCOMPARE(text.runs().size(), 1);
    const AttributedText::Run run = text.runs().first();
    const QUrl actual = run.isImage() ? text.images().at(run.image).source : run.link;
    QCOMPARE(actual, QUrl(expected));
}

void MarkdownParserTest::blockKinds()
{
    const AttributedText text = parsed(QStringLiteral(
        "## Title\n\n```Rust extra words\nfn x() {}\n```\n\n    indented\n\n***\n\n![i](a.png)"));
    const QVector<Block> &b = text.blocks();
    QCOMPARE(b.size(), 5);
    QCOMPARE(b[0].kind, Block::Kind::Heading);
    QCOMPARE(b[0].headingLevel, 2);
    QCOMPARE(b[1].kind, Block::Kind::CodeBlock);
    QCOMPARE(b[1].language, QStringLiteral("Rust")); // the first word, as written
    QCOMPARE(b[2].kind, Block::Kind::CodeBlock);
    QVERIFY(b[2].language.isEmpty());
    QCOMPARE(b[3].kind, Block::Kind::ThematicBreak);
    QCOMPARE(b[3].length, 0);
    QCOMPARE(b[4].kind, Block::Kind::Paragraph); // an image-only paragraph is still a block
    QCOMPARE(b[4].length, 1);
    // Code inside a code block carries no inline role: highlighting colours only inline code.
    for (const AttributedText::Run &run : text.runs(b[1].start, b[1].length))
        QVERIFY(!run.roles.testFlag(AttributedText::InlineRole::Code));
    // A hard break inside a block is "\n" too, told apart from separators by the block ranges.
    const AttributedText broken = parsed(QStringLiteral("a  \nb\n\nc"));
    QCOMPARE(broken.text(), QStringLiteral("a\nb\nc"));
    QCOMPARE(broken.blocks().size(), 2);
    QCOMPARE(broken.blockAt(1), 0);
    QCOMPARE(broken.blockAt(4), 1);
}

void MarkdownParserTest::tableStructure()
{
    const AttributedText text = parsed(QStringLiteral(
        "> | L | C | R | N |\n> |:--|:-:|--:|---|\n> | 1 |\n> | a | b | c | d | e |"));
    QCOMPARE(text.tables().size(), 1);
    const AttributedText::Table &table = text.tables().first();
    QCOMPARE(table.alignments,
        (QVector<Alignment> {
            Alignment::Left, Alignment::Center, Alignment::Right, Alignment::None }));
    QCOMPARE(table.rows, 3);
    QCOMPARE(table.columns, 4);
    QCOMPARE(table.firstBlock, 0);
    QCOMPARE(text.blocks().size(), 12); // the short row padded, the extra cell dropped
    QVERIFY(text.blocks().at(0).isHeaderCell());
    // Block 4 is the first cell of the second row, so it is the first cell that is not a header.
    QVERIFY(!text.blocks().at(4).isHeaderCell());
    QCOMPARE(text.blocks().at(5).length, 0); // padding
    QCOMPARE(text.blocks().at(11).row, 2);
    QCOMPARE(text.blocks().at(11).column, 3);
    QCOMPARE(shown(text), QStringLiteral("L|C|R|N|1||||a|b|c|d"));
    for (const Block &cell : text.blocks())
        QCOMPARE(cell.quoteDepth(), 1); // the table's containers reach its cells
}

void MarkdownParserTest::listItems_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected"); // per block: type depth number task tightness

    QTest::newRow("unordered items count from 1") << "- a\n- b"
                                                  << "u1#1 u1#2";
    // Numbers count up from the first item's start, so the third item is 5 even though its source
    // says 9.
    QTest::newRow("ordered list keeps its start") << "3. a\n4. b\n9. c"
                                                  << "o1#3 o1#4 o1#5";
    QTest::newRow("nesting depth") << "- a\n  - b\n    1. c\n       - d"
                                   << "u1#1 u2#1 o3#1 u4#1";
    // Depth counts only list levels: the inner list is depth 2 even though a quote lies between
    // the two lists.
    QTest::newRow("depth counts through quotes") << "- a\n  > - b"
                                                 << "u1#1 u2#1";
    QTest::newRow("task states") << "- [ ] a\n- [x] b\n- [X] c\n- d"
                                 << "u1#1[ ] u1#2[x] u1#3[x] u1#4";
    QTest::newRow("loose list") << "- a\n\n- b"
                                << "u1#1~ u1#2~";
    QTest::newRow("empty item still has a block") << "-\n- b"
                                                  << "u1#1 u1#2";
    // Both paragraphs belong to item 1, so both blocks report number 1, and the blank line makes
    // the list loose.
    QTest::newRow("item with two paragraphs") << "1. a\n\n   b"
                                              << "o1#1~ o1#1~";
}

void MarkdownParserTest::listItems()
{
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    const AttributedText text = parsed(markdown);
    QStringList actual;
    for (const Block &block : text.blocks()) {
        // Every block in these rows must lie inside a list item.
        const Container *item = block.listItem();
        QVERIFY(item);
        // Builds, for example, "o1#3" for an ordered item at depth 1 numbered 3, followed by "[x]"
        // or "[ ]" and '~' when the list is loose.
        QString s
            = QStringLiteral("%1%2#%3")
                  .arg(QLatin1Char(item->listType == Container::ListType::Ordered ? 'o' : 'u'))
                  .arg(item->depth)
                  .arg(item->number);
        if (item->task == Container::TaskState::Checked)
            s += QLatin1String("[x]");
        else if (item->task == Container::TaskState::Unchecked)
            s += QLatin1String("[ ]");
        if (!item->tight)
            s += QLatin1Char('~');
        actual << s;
    }
    QCOMPARE(actual.join(QLatin1Char(' ')), expected);
}

void MarkdownParserTest::html_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("expected"); // '|' separates blocks, '#' stands for an image

    QTest::newRow("inline tags dropped, text kept") << "a <span class=\"x\">b</span> c"
                                                    << "a b c";
    QTest::newRow("br breaks the line") << "a<br>b<br/>c<BR />d"
                                        << "a\nb\nc\nd";
    QTest::newRow("br at the end of a line: no space starts the next") << "a<br>\nb <br/>\nc"
                                                                       << "a\nb \nc";
    QTest::newRow("two br at the end of a line") << "a<br><br>\nb"
                                                 << "a\n\nb";
    QTest::newRow("br inside emphasis at the end of a line") << "*a<br>*\nb"
                                                             << "a\nb";
    QTest::newRow("soft break after a br in the middle of a line is a space") << "a<br>b\nc"
                                                                              << "a\nb c";
    QTest::newRow("inline comment hidden") << "a<!-- x -->b"
                                           << "ab";
    QTest::newRow("inline img is an image") << "a <img src=\"p.png\"> b"
                                            << "a # b";
    QTest::newRow("tag filter: inline script shows as text") << "a <script>x = 1</script> b"
                                                             << "a <script>x = 1</script> b";
    // Tags vanish, the entity is decoded, and runs of spaces collapse to one.
    QTest::newRow("html block keeps text content") << "<div>\n<p>Hi &amp;   bye</p>\n</div>"
                                                   << "Hi & bye";
    QTest::newRow("html table cells are cells") << "<table><tr><td>a</td><td>b</td></tr></table>"
                                                << "a|b";
    QTest::newRow("html block br") << "<p>\na<br>b\n</p>"
                                   << "a\nb";
    QTest::newRow("html block leading and trailing br dropped") << "<p><br>a<br></p>"
                                                                << "a";
    QTest::newRow("html block with image only") << "<p align=\"center\">\n<img src=\"a.png\">\n</p>"
                                                << "#";
    QTest::newRow("html block comment gives no block") << "a\n\n<!-- x\n\ny -->\n\nb"
                                                       << "a|b";
    QTest::newRow("tag filter: style block shows as text") << "<style>\np { x }\n</style>\n\nb"
                                                           << "<style> p { x } </style>|b";
    QTest::newRow("tag filter: script block shows as text") << "<script>\nalert(1)\n</script>\n\nb"
                                                            << "<script> alert(1) </script>|b";
    QTest::newRow("processing instruction hidden") << "<?php echo 1; ?>\n\nb"
                                                   << "b";
    QTest::newRow("declaration hidden") << "<!DOCTYPE html>\n\nb"
                                        << "b";
    QTest::newRow("numeric entities in html") << "<p>&#65;&#x42;&#0;&#99999999;</p>"
                                              << "AB\xEF\xBF\xBD\xEF\xBF\xBD";
    QTest::newRow("unknown entity kept") << "<p>&bogus; &amp</p>"
                                         << "&bogus; &amp";
    QTest::newRow("lone angle bracket in html block is text") << "<div>\na < b\n</div>"
                                                              << "a < b";
    QTest::newRow("paragraph of empty anchor gives no block") << "<a name=\"x\"></a>\n\nb"
                                                              << "b";
    QTest::newRow("markdown between html blocks")
        << "<details>\n<summary>More</summary>\n\n*inside*\n\n</details>"
        << "More|inside";
    QTest::newRow("p and div are blocks of their own") << "<div>a</div><p>b</p>c"
                                                       << "a|b|c";
    QTest::newRow("p inside a paragraph splits it") << "a <p>b</p> c"
                                                    << "a |b|c";
    QTest::newRow("unknown tags keep their text") << "<foo>x</foo> <custom-el>y</custom-el>"
                                                  << "x y";
    QTest::newRow("picture shows its img")
        << "<picture><source srcset=\"a.webp\"><img src=\"a.png\" alt=\"A\"></picture>"
        << "#";
    QTest::newRow("hr is a thematic break") << "<p>a</p>\n<hr>\n<p>b</p>"
                                            << "a||b";
    QTest::newRow("pre keeps its lines") << "<pre>\n  a\n\n  <b>b</b> &amp;\n</pre>"
                                         << "  a\n\n  b &";
    QTest::newRow("lists and items") << "<ol><li>a<li>b<ul><li>c</ul></ol>"
                                     << "a|b|c";
    // The inner table's cells are joined with a space and its rows with a newline, all inside the
    // outer table's first cell.
    QTest::newRow("a table inside a cell breaks its lines")
        << "<table><tr><td>a<table><tr><td>b</td><td>c</td></tr><tr><td>d</td></tr></table>"
           "</td><td>e</td></tr></table>"
        << "a\nb c\nd|e";
    QTest::newRow("a table's rows are padded to the longest")
        << "<table><tr><td>a</td></tr><tr><td>b</td><td>c</td></tr></table>"
        << "a||b|c";
    QTest::newRow("text between a table's cells gets a cell")
        << "<table><tr><td>a</td>stray</tr></table>"
        << "a|stray";
    QTest::newRow("an unclosed element ends with its Markdown container")
        << "> <div align=\"center\"><b>a\n\nb"
        << "a|b";
    QTest::newRow("text after a line break starts with its text")
        << "| h |\n|---|\n| ok <br> sure |"
        << "h|ok \nsure";
    QTest::newRow("line feed references are spaces: paragraph") << "a&#10;b&#13;c"
                                                                << "a b c";
    QTest::newRow("line feed references are spaces: heading") << "# a&#10;b"
                                                              << "a b";
    QTest::newRow("line feed references are spaces: cell and link")
        << "| [a&#10;b](u) |\n|---|\n| c&#13;d |"
        << "a b|c d";
    QTest::newRow("line feed references are spaces: html") << "<p>a&#10;b</p>"
                                                           << "a b";
}

void MarkdownParserTest::html()
{
    QFETCH(QString, markdown);
    QFETCH(QString, expected);
    const AttributedText text = parsed(markdown);
    QString actual = shown(text);
    // The image object character is swapped for '#' so the expectations stay readable.
    actual.replace(QChar(AttributedText::ImageCharacter), QLatin1Char('#'));
    QCOMPARE(actual, expected);
    QCOMPARE(attributedTextInvariantViolation(text), QString());
}

void MarkdownParserTest::htmlImageAttributes_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("alt");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("all attributes")
        << "<img src=\"a.png\" alt=\"A &amp; B\" width=\"120\" height=\"80\">"
        << "file:///docs/guide/a.png"
        << "A & B" << 120 << 80;
    // Unquoted and single-quoted values are both read and a px suffix is dropped, while a
    // percentage gives 0, meaning no size.
    QTest::newRow("pixels suffix") << "<img src=a.png width=64px height='32px'>"
                                   << "file:///docs/guide/a.png"
                                   << "" << 64 << 32;
    QTest::newRow("percent is no size") << "<img src='a.png' width=\"50%\">"
                                        << "file:///docs/guide/a.png"
                                        << "" << 0 << 0;
    QTest::newRow("upper case names") << "<IMG SRC=\"https://x.org/b.svg\" ALT=Logo>"
                                      << "https://x.org/b.svg"
                                      << "Logo" << 0 << 0;
    QTest::newRow("entity in source") << "<img src=\"a.png?x=1&amp;y=2\">"
                                      << "file:///docs/guide/a.png?x=1&y=2"
                                      << "" << 0 << 0;
    QTest::newRow("markdown image alt is its text") << "![an *em* alt](a.png)"
                                                    << "file:///docs/guide/a.png"
                                                    << "an em alt" << 0 << 0;
}

void MarkdownParserTest::htmlImageAttributes()
{
    QFETCH(QString, markdown);
    QFETCH(QString, source);
    QFETCH(QString, alt);
    QFETCH(int, width);
    QFETCH(int, height);
    const AttributedText text = parsed(markdown);
    QCOMPARE(text.images().size(), 1);
    const AttributedText::Image &image = text.images().first();
    QCOMPARE(image.source.toString(), source);
    QCOMPARE(image.alt, alt);
    QCOMPARE(image.width, width);
    QCOMPARE(image.height, height);
}

void MarkdownParserTest::documentLinkReferences_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("expected"); // the part's text, links as text<target>

    // The part is parsed on its own, so its references can only resolve through the definitions
    // collected from the whole document.
    const QString part = QStringLiteral("See [the guide][g] and [g].");
    QTest::newRow("definition in another section")
        << "# One\n\nSee [the guide][g] and [g].\n\n# Two\n\n[g]: /docs/guide.md \"Guide\"" << part
        << "See the guide<file:///docs/guide.md> and g<file:///docs/guide.md>.";
    QTest::newRow("a definition in a code block does not count")
        << "```\n[g]: /code\n```\n\n    [g]: /indented\n"
        << part << "See [the guide][g] and [g].";
    QTest::newRow("the first definition of a label wins")
        << "[g]: /first\n\n[G]: /second\n"
        << part << "See the guide<file:///first> and g<file:///first>.";
    // The collected definition wins over the part's own later one, just as the first definition of
    // a label wins within the document.
    QTest::newRow("over the part's own later one")
        << QStringLiteral("[g]: /first\n\n") + part + QStringLiteral("\n\n[g]: /own")
        << part + QStringLiteral("\n\n[g]: /own")
        << "See the guide<file:///first> and g<file:///first>.";
    // Labels match case-folded with white space collapsed, so the newline in [FOO\nbar] still
    // matches "Foo   BAR".
    QTest::newRow("labels match without regard to case and white space")
        << "[Foo   BAR]: /fb\n\n[ÄRGER]: /a"
        << "[foo bar] [ärger] [FOO\nbar]"
        << "foo bar<file:///fb> ärger<file:///a> FOO bar<file:///fb>";
    QTest::newRow("definitions in quotes and lists count") << "> [q]: /q\n\n- [l]: /l\n"
                                                           << "[q] [l]"
                                                           << "q<file:///q> l<file:///l>";
    QTest::newRow("labels with escaped brackets and punctuation")
        << "[a\\]b]: </x y> 'T'\n[c&amp;d]: https://e.org/?a=1&b=\\*2\n"
        << "[a\\]b] [c&amp;d]"
        << "a]b<file:///x y> c&d<https://e.org/?a=1&b=*2>";
    QTest::newRow("images too") << "[i]: pic.png"
                                << "![alt][i]"
                                << "\uFFFC<>";
    QTest::newRow("a document without definitions changes nothing")
        << "# Just text" << part << "See [the guide][g] and [g].";
    QTest::newRow("unused definitions show nothing") << "[u]: /u\n[g]: /g"
                                                     << "Plain."
                                                     << "Plain.";
    // The unclosed fence runs to the end of the document, so [h]: /h sits inside code and stays
    // undefined.
    QTest::newRow("a fence left open at the end") << "[g]: /g\n\n```\n[h]: /h"
                                                  << "[g] [h]"
                                                  << "g<file:///g> [h]";
}

void MarkdownParserTest::documentLinkReferences()
{
    QFETCH(QString, document);
    QFETCH(QString, part);
    QFETCH(QString, expected);
    MarkdownParser parser(QUrl(QStringLiteral("file:///")));
    // The references must be set before parseMarkup. collectLinkReferences is static and needs no
    // parser.
    parser.setLinkReferences(MarkdownParser::collectLinkReferences(document));
    const MarkupParseResult result = parser.parseMarkup(part);
    QVERIFY(result.isValid());
    QString actual;
    const AttributedText &text = result.text();
    // Builds the visible text with each link's target in angle brackets after its run, and "<>"
    // after an image.
    for (const AttributedText::Run &run : text.runs()) {
        actual += text.text().mid(run.start, run.length);
        if (run.isLink())
            actual += QLatin1Char('<') + run.link.toString() + QLatin1Char('>');
        if (run.isImage())
            actual += QLatin1String("<>");
    }
    QCOMPARE(actual, expected);
    QCOMPARE(attributedTextInvariantViolation(text), QString());
}

void MarkdownParserTest::absoluteUrlsStayLinks_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("scheme");
    // Any absolute URL with a scheme is a link, also where QUrl refuses its host.
    QTest::newRow("made-up scheme with a comma host") << "<made-up-scheme://foo,bar>"
                                                      << "made-up-scheme";
    QTest::newRow("emoji host") << "<http://\U0001F344.ga/>"
                                << "http";
    QTest::newRow("host of dots") << "<http://../>"
                                  << "http";
    QTest::newRow("irc") << "<irc://foo.bar:2233/baz>"
                         << "irc";
    QTest::newRow("html link") << "<a href=\"x-custom:a,b\">t</a>"
                               << "x-custom";
}

void MarkdownParserTest::absoluteUrlsStayLinks()
{
    QFETCH(QString, markdown);
    QFETCH(QString, scheme);
    const AttributedText text = parsed(markdown);
    const QVector<AttributedText::Run> runs = text.runs();
    QCOMPARE(runs.size(), 1);
    QVERIFY(runs.first().isLink());
    // The link must be a valid QUrl carrying the scheme exactly as written.
    QVERIFY(runs.first().link.isValid());
    QCOMPARE(runs.first().link.scheme(), scheme);
}

void MarkdownParserTest::nestingDepth_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<bool>("valid");

    // The rows sit just at and just past MaximumNestingDepth. For example, max - 1 quotes plus
    // their paragraph nest exactly max deep.
    const int max = MarkdownParser::MaximumNestingDepth;
    // A quote holds a paragraph: n quotes nest n + 1 deep.
    QTest::newRow("quotes at the bound") << nested(QStringLiteral(">"), max - 1) << true;
    QTest::newRow("quotes beyond the bound") << nested(QStringLiteral(">"), max) << false;
    // A list level is a list and an item, plus the paragraph.
    QTest::newRow("lists at the bound") << nested(QStringLiteral("- "), (max - 1) / 2) << true;
    QTest::newRow("lists beyond the bound") << nested(QStringLiteral("- "), max / 2) << false;
    QTest::newRow("emphasis beyond the bound")
        << nested(QStringLiteral("*a "), max, QStringLiteral(" b*")) << false;
    QTest::newRow("links in images beyond the bound")
        << nested(QStringLiteral("!["), max, QStringLiteral("](u)")) << false;
    // Even 200000 levels must end in the same refusal and message, not in a crash.
    QTest::newRow("deep nesting far beyond the bound")
        << nested(QStringLiteral(">"), 200000) << false;
}

void MarkdownParserTest::nestingDepth()
{
    QFETCH(QString, markdown);
    QFETCH(bool, valid);
    const MarkupParseResult result = MarkdownParser(DocumentUrl).parseMarkup(markdown);
    QCOMPARE(result.isValid(), valid);
    // A refused parse must name the bound in its message and give no text at all.
    if (!valid) {
        QVERIFY(
            result.errorMessage().contains(QString::number(MarkdownParser::MaximumNestingDepth)));
        QVERIFY(result.text().isEmpty());
    }
}

void MarkdownParserTest::failures_data()
{
    QTest::addColumn<QByteArray>("markdown");

    // Link references that expand to gigabytes, and tables that pad to millions of cells.
    QTest::newRow("reference expansion bomb") << QByteArray(
        "[a]: /" + QByteArray(200000, 'x') + "\n\n" + QByteArray("[a]").repeated(100000));
    // 5000 header columns over 3000 one-cell rows would be padded to 15,000,000 cells.
    QTest::newRow("table padding bomb") << QByteArray("|" + QByteArray("a|").repeated(5000) + "\n|"
        + QByteArray("-|").repeated(5000) + "\n" + QByteArray("|x|\n").repeated(3000));
    // Inputs cmark-gfm reads in time that grows with their square, refused by the work budget.
    QTest::newRow("links after unclosed image openers") << QByteArray("![[]()").repeated(27000);
    QTest::newRow("unclosed declarations") << QByteArray("x <!A ").repeated(16000);
    QTest::newRow("one run of e-mail text") << QByteArray("a@b.").repeated(60000);
    QTest::newRow("a table row of many cells")
        << QByteArray("|a|b|\n|-|-|\n" + QByteArray(20000, '|'));
    QTest::newRow("delimiter rows under a growing paragraph")
        << QByteArray("|a|\n|-|-|\n").repeated(2000);
}

// Inputs that would cost cmark unbounded memory fail cleanly instead.
void MarkdownParserTest::failures()
{
    QFETCH(QByteArray, markdown);
    // Every row must be refused with a message and empty text, never returned half-built.
    const MarkupParseResult result = MarkdownParser(DocumentUrl).parseUtf8(markdown);
    QVERIFY(!result.isValid());
    QVERIFY(!result.errorMessage().isEmpty());
    QVERIFY(result.text().isEmpty());
    // The parser is usable afterwards.
    QCOMPARE(
        MarkdownParser().parseMarkup(QStringLiteral("*a*")).text().text(), QStringLiteral("a"));
}

void MarkdownParserTest::invalidUtf8()
{
    // cmark replaces each malformed sequence (an overlong one as a whole) and NUL by U+FFFD.
    const MarkupParseResult result = MarkdownParser().parseUtf8(QByteArray("a\xff"
                                                                           "b\xc0\x80"
                                                                           "c\0",
        7));
    QVERIFY(result.isValid());
    QCOMPARE(result.text().text(),
        QString::fromUtf8("a\xEF\xBF\xBD"
                          "b\xEF\xBF\xBD"
                          "c\xEF\xBF\xBD"));
}

void MarkdownParserTest::sameInputSameText()
{
    const QByteArray markdown = readFile(QStringLiteral(QUILLMOX_TEST_DATA "/golden/readme.md"));
    const MarkdownParser parser(DocumentUrl);
    // Two parses of the same bytes must give equal texts, and the next check makes sure they are
    // not both empty.
    QVERIFY(parser.parseUtf8(markdown).text() == parser.parseUtf8(markdown).text());
    QVERIFY(!parser.parseUtf8(markdown).text().isEmpty());
}

// The same input gets the same outcome on every run, however fast or loaded the machine: the
// budget depends on the input alone.
void MarkdownParserTest::sameInputSameOutcome()
{
    const MarkdownParser parser(DocumentUrl);
    const QByteArray refused = QByteArray("![[]()").repeated(27000);
    const MarkupParseResult first = parser.parseUtf8(refused);
    const MarkupParseResult second = parser.parseUtf8(refused);
    QVERIFY(!first.isValid() && !second.isValid());
    // Both refusals must carry the same message, not just both fail.
    QCOMPARE(first.errorMessage(), second.errorMessage());

    // 300 repetitions of the same pattern stay within the budget, while 27000 are refused.
    const QByteArray accepted = QByteArray("![[]()").repeated(300);
    QVERIFY(parser.parseUtf8(accepted).isValid());
    QVERIFY(parser.parseUtf8(accepted).text() == parser.parseUtf8(accepted).text());
}

void MarkdownParserTest::pathological_data()
{
    QTest::addColumn<QString>("input");
    const QDir dir(QStringLiteral(QUILLMOX_TEST_DATA "/pathological"));
    const QStringList inputs = dir.entryList({ QStringLiteral("*.md") }, QDir::Files, QDir::Name);
    QVERIFY(!inputs.isEmpty());
    for (const QString &name : inputs)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

// Must finish without a crash; a clean failure is fine. How fast is for the benchmark to say.
void MarkdownParserTest::pathological()
{
    QFETCH(QString, input);
    const QByteArray bytes = readFile(input);
    // An empty read means the file is missing or unreadable, which would make the row pass without
    // testing anything.
    QVERIFY(!bytes.isEmpty());
    const MarkupParseResult result = MarkdownParser(DocumentUrl).parseUtf8(bytes);
    if (result.isValid())
        QCOMPARE(attributedTextInvariantViolation(result.text()), QString());
    else
        QVERIFY(!result.errorMessage().isEmpty());
    // fuzzMarkdownParser must return 0 for the same bytes, so the fuzz entry point accepts every
    // corpus file too.
    QCOMPARE(fuzzMarkdownParser(
                 reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())),
        0);
}

QTEST_GUILESS_MAIN(MarkdownParserTest)
#include "tst_markdownparser.moc"
