/*
 * Tests frontmatter handling through four entry points: extractFrontmatter splits a document into
 * entries and a body, parseFrontmatterLines turns block lines into key and value entries,
 * unquoteFrontmatterValue strips one quote pair, and FrontmatterEntry supplies equality and
 * hashing. Each *_data table feeds the slot of the same name, which fetches one row and compares.
 * Entries are compared through written(), so both sides are plain "key = value" strings. The
 * randomised and large-input slots check properties rather than exact output: the shape of keys,
 * LF-only bodies, and that a returned body still points into the document's own buffer.
 */
#include "Frontmatter.h"
#include "Lines.h"
#include "TestText.h"
#include "TextUnits.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

using namespace Quillmox;
using Quillmox::Test::list;
using Quillmox::Test::u8;

namespace {

// Entries written "key = value", so a mismatch prints readably.
QStringList written(const QVector<FrontmatterEntry> &entries)
{
    // Every entry gives exactly one string, even with an empty value: key "empty" with value ""
    // becomes "empty = ", trailing space included, as the parse table expects.
    QStringList out;
    for (const FrontmatterEntry &entry : entries)
        out << entry.key + QStringLiteral(" = ") + entry.value;
    return out;
}

// Joins count copies of line with LF and no final break, so callers append their own "\n---" to
// close the block; a count of 0 gives an empty string.
QString repeatedLines(const char *line, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << u8(line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Qt Test runs the private slots in declaration order; a slot with an X_data sibling runs once per
// newRow, fetching the columns by name and type.
class TestFrontmatter : public QObject {
    Q_OBJECT

private slots:
    void extract_data()
    {
        // The columns declared here must match, in order and type, the values each newRow streams
        // in and the QFETCH calls in extract().
        QTest::addColumn<QString>("document");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("body");

        QTest::newRow("simple block")
            << u8("---\ntitle: Hello\n---\nBody") << list({ "title = Hello" }) << u8("Body");
        // A marker line is recognised after white space is trimmed from both ends, so " ---" opens
        // and "---  " closes.
        QTest::newRow("markers trimmed of spaces")
            << u8(" ---\nk: v\n---  \nx") << list({ "k = v" }) << u8("x");
        // Tab, U+00A0 and U+3000 count as trimmable white space for markers as well.
        QTest::newRow("markers trimmed of tab and no-break space")
            << u8("\t---\u00A0\nk: v\n\u3000---\nx") << list({ "k = v" }) << u8("x");
        QTest::newRow("empty block") << u8("---\n---\nBody") << QStringList() << u8("Body");
        // Empty lines straight after the closing marker are dropped, but the body keeps its own
        // final break.
        QTest::newRow("empty lines after the block dropped, final break kept") << u8(
            "---\ntitle: Hello\n---\n\n\nText\n") << list({ "title = Hello" }) << u8("Text\n");
        // A line of spaces is not empty, so dropping stops there and the line stays in the body
        // unchanged.
        QTest::newRow("line of spaces stops the dropping")
            << u8("---\nk: v\n---\n  \nText") << list({ "k = v" }) << u8("  \nText");
        // When only empty lines follow the block, the body ends up empty.
        QTest::newRow("body of empty lines only")
            << u8("---\nk: v\n---\n\n\n") << list({ "k = v" }) << QString();
        QTest::newRow("closing marker is the last line")
            << u8("---\nk: v\n---") << list({ "k = v" }) << QString();
        // Without a closing marker nothing is taken: no entries, and the document comes back as
        // the body unchanged.
        QTest::newRow("no closing marker") << u8("---\na: 1") << QStringList() << u8("---\na: 1");
        QTest::newRow("marker as the only line") << u8("---") << QStringList() << u8("---");
        // The opening marker counts only on the very first line; one leading empty line
        // disqualifies the whole block.
        QTest::newRow("marker must be the first line")
            << u8("\n---\nk: v\n---") << QStringList() << u8("\n---\nk: v\n---");
        QTest::newRow("four hyphens are no marker")
            << u8("----\nk: v\n----") << QStringList() << u8("----\nk: v\n----");
        // The combining mark joins the last hyphen into one character, so the line is no longer
        // exactly three hyphens.
        QTest::newRow("hyphen with a combining mark is no marker")
            << u8("---\u0301\nk: v\n---") << QStringList() << u8("---\u0301\nk: v\n---");
        // QString::fromUtf8 would drop a leading byte-order mark, so it is added as a QChar.
        QTest::newRow("byte-order mark before the marker")
            << QChar(0xFEFF) + u8("---\nk: v\n---\nx") << QStringList()
            << QChar(0xFEFF) + u8("---\nk: v\n---\nx");
        // Worked limit: the opening marker is at index 0, the 49 entry lines take indexes 1 to 49,
        // and the closing marker lands at index 50, which is still accepted; the 49 identical
        // entries are all kept, and "after\r\nend" becomes "after\nend".
        QTest::newRow("closing marker at index 50")
            << u8("---\n") + repeatedLines("k: v", 49) + u8("\n---\nafter\r\nend")
            << QStringList(QVector<QString>(49, u8("k = v")).toList()) << u8("after\nend");
        // With 50 entry lines the closing marker falls at index 51, past the limit, so the
        // document is returned whole with no entries.
        QTest::newRow("closing marker at index 51 is too late")
            << u8("---\n") + repeatedLines("k: v", 50) + u8("\n---\nafter") << QStringList()
            << u8("---\n") + repeatedLines("k: v", 50) + u8("\n---\nafter");
        QTest::newRow("CR LF breaks become LF in the body")
            << u8("---\r\nk: v\r\n---\r\nA\r\nB") << list({ "k = v" }) << u8("A\nB");
        // Trace: CR ends the opening marker, U+2028 ends the entry line and U+2029 ends the
        // closing marker. NEL then ends an empty line that is dropped, and VT, FF, CR, CR LF and
        // LF each become one LF in the body.
        QTest::newRow("every kind of break becomes LF in the body")
            << u8("---\rk: v\u2028---\u2029\u0085A\vB\fC\rD\r\nE\n") << list({ "k = v" })
            << u8("A\nB\nC\nD\nE\n");
        // Comment and list-item lines give no entries, yet the block still counts as frontmatter
        // and is cut from the body.
        QTest::newRow("block without entries still leaves the body")
            << u8("---\n# only a comment\n- item\n---\nBody") << QStringList() << u8("Body");
    }

    // The body is compared through toString(), since the extraction holds it as a view with
    // source() and isContiguous() rather than as a QString.
    void extract()
    {
        QFETCH(QString, document);
        QFETCH(QStringList, entries);
        QFETCH(QString, body);

        const FrontmatterExtraction result = extractFrontmatter(document);
        QCOMPARE(written(result.entries), entries);
        QCOMPARE(result.body.toString(), body);
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("entries");

        // Lines starting with "#" or "- ", empty lines and lines with an empty key are skipped.
        // The key ends at the first colon, so "time: 10:30" keeps "10:30" as its value, and
        // "empty:" gives an empty value.
        QTest::newRow("comments, blanks, list items and empty keys skipped")
            << list({ "# note", "", "- item", ": novalue", "time: 10:30", "empty:" })
            << list({ "time = 10:30", "empty = " });
        QTest::newRow("key with a space, no space after the colon")
            << list({ "my key:value" }) << list({ "my key = value" });
        // Repeated keys are not merged; every occurrence stays, in line order.
        QTest::newRow("duplicate keys all stay")
            << list({ "k: v", "k: w" }) << list({ "k = v", "k = w" });
        // "#" starts a comment only at the beginning of a line; inside a value it is ordinary
        // text.
        QTest::newRow("hash after a value stays") << list({ "title: Hello # not a comment" })
                                                  << list({ "title = Hello # not a comment" });
        // After "|", the indented lines form the value joined with LF. Each line loses all of its
        // leading indentation, not just the block's common part ("    indented" gives "indented"),
        // an empty line stays empty, and the first unindented line ends the block.
        QTest::newRow("literal block")
            << list({ "desc: |", "  line one", "    indented", "", "  line three", "next: x" })
            << list({ "desc = line one\nindented\n\nline three", "next = x" });
        // The expected values follow one rule: folded lines join with a space, then each
        // non-overlapping pair of spaces becomes one. Here "folded two" + " " + "" + " " + "" + "
        // " + "after blanks" has three spaces, which turn into two.
        QTest::newRow("folded block") << list(
            { "desc: >", "  folded one", "  folded two", "", "", "  after blanks",
                "next: x" }) << list({ "desc = folded one folded two  after blanks", "next = x" });
        // ">-" also opens a folded block. "a  " keeps its trailing spaces, so the join gives three
        // spaces before "b", and folding leaves two.
        QTest::newRow("folded block with trailing spaces")
            << list({ "desc: >-", "    a  ", "    b" }) << list({ "desc = a  b" });
        // In a literal block the inner lines keep their trailing spaces, but the value's final
        // trailing spaces are removed.
        QTest::newRow("literal block keeps trailing spaces but the last")
            << list({ "desc: |", "  a  ", "  b  " }) << list({ "desc = a  \nb" });
        // A line with no indentation right after the indicator ends the block at once, leaving an
        // empty value, and is then parsed as an entry itself.
        QTest::newRow("block ended at once by an unindented line")
            << list({ "desc: |", "next: y" }) << list({ "desc = ", "next = y" });
        QTest::newRow("block indicator on the last line")
            << list({ "desc: >" }) << list({ "desc = " });
        // An indented "#" line is block content; the unindented "# dropped" ends the block and is
        // skipped as a comment.
        QTest::newRow("indented hash is part of a block")
            << list({ "desc: |", "  # kept", "# dropped" }) << list({ "desc = # kept" });
        // Only a bare "|", ">" or ">-" opens a block; "|+" and ">2" stay literal values.
        QTest::newRow("pipe plus is an ordinary value")
            << list({ "a: |+", "  x" }) << list({ "a = |+" });
        QTest::newRow("greater-than and digit is an ordinary value")
            << list({ "a: >2" }) << list({ "a = >2" });
        // Tabs count as indentation, alone or mixed with spaces.
        QTest::newRow("tab-indented block lines")
            << list({ "desc: |", "\tone", " \ttwo" }) << list({ "desc = one\ntwo" });
        // Nesting is not modelled: a parent key gets an empty value, indented keys become ordinary
        // entries, and indented list items are skipped.
        QTest::newRow("nested mapping and list flatten")
            << list({ "author:", "  name: Ann", "tags:", "  - a", "  - b" })
            << list({ "author = ", "name = Ann", "tags = " });
        // Only the outer pair is removed, so "\"'z'\"" leaves "'z'".
        QTest::newRow("quoted values lose one pair") << list({ "a: \"x\"", "b: 'y'", "c: \"'z'\"" })
                                                     << list({ "a = x", "b = y", "c = 'z'" });
        // The first colon ends the key even inside quotes: "\"a:b\": c" gives key "\"a" and value
        // "b\": c", written "\"a = b\": c".
        QTest::newRow("quotes around a key stay, first colon ends it")
            << list({ "\"a:b\": c" }) << list({ "\"a = b\": c" });
        // A colon carrying a combining mark is no colon, so the key runs on to the later ": ".
        QTest::newRow("colon with a combining mark ends no key")
            << list({ "a:\u0301b: c" }) << list({ "a:\u0301b = c" });
        QTest::newRow("hash with a combining mark is no comment")
            << list({ "#\u0301a: b" }) << list({ "#\u0301a = b" });
        QTest::newRow("space with a combining mark does not indent a block line")
            << list({ "desc: |", " \u0301x: y" }) << list({ "desc = ", "\u0301x = y" });
        QTest::newRow("space with a combining mark is no space to fold")
            << list({ "desc: >", "  a", "  \u0301b" }) << list({ "desc = a  \u0301b" });
        // Joining gives "a   b c    d"; the three spaces hold one pair and the four spaces hold
        // two, so both runs end as two spaces.
        QTest::newRow("folding counts non-overlapping pairs")
            << list({ "d: >", "  a   b", "  c    d" }) << list({ "d = a  b c  d" });
        QTest::newRow("no lines") << QStringList() << QStringList();
    }

    void parse()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, entries);

        // parseFrontmatterLines takes the block's lines without markers, so no marker handling is
        // involved here.
        QCOMPARE(written(parseFrontmatterLines(lines)), entries);
    }

    void unquote_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("result");

        QTest::newRow("double quotes") << u8("\"a b\"") << u8("a b");
        QTest::newRow("single quotes") << u8("'a b'") << u8("a b");
        // A single quote character cannot be both the opening and the closing quote, so it is left
        // alone.
        QTest::newRow("one quote alone") << u8("\"") << u8("\"");
        // Two quotes are a pair around nothing, so the result is empty.
        QTest::newRow("two double quotes") << u8("\"\"") << QString();
        QTest::newRow("mixed quotes") << u8("\"a'") << u8("\"a'");
        // Doubled single quotes inside are not unescaped; only the outer pair goes.
        QTest::newRow("doubled inner single quotes stay") << u8("'it''s'") << u8("it''s");
        QTest::newRow("inner pair stays") << u8("\"say \"hi\" now\"") << u8("say \"hi\" now");
        // Only the outermost pair is stripped, so inner quotes at the edges survive.
        QTest::newRow("only one pair removed") << u8("\"\"x\"\"") << u8("\"x\"");
        QTest::newRow("quote only at the start") << u8("\"abc") << u8("\"abc");
        QTest::newRow("emoji inside") << u8("\"😀\"") << u8("😀");
        // These rows compare whole characters, not code units. A quote that carries a combining
        // mark, or a closing quote the row calls joined to U+0600, does not count as a plain
        // quote, so the value stays as it is.
        QTest::newRow("combining mark on the closing quote")
            << u8("\"a\"\u0301") << u8("\"a\"\u0301");
        QTest::newRow("combining mark on the opening quote")
            << u8("\"\u0301a\"") << u8("\"\u0301a\"");
        QTest::newRow("quote with a combining mark is one character")
            << u8("\"\u0301") << u8("\"\u0301");
        QTest::newRow("closing quote joined to a prepended mark")
            << u8("\"a\u0600\"") << u8("\"a\u0600\"");
        QTest::newRow("empty") << QString() << QString();
    }

    void unquote()
    {
        QFETCH(QString, value);
        QFETCH(QString, result);

        QCOMPARE(unquoteFrontmatterValue(value), result);
    }

    void entryEquality_data()
    {
        QTest::addColumn<QString>("keyA");
        QTest::addColumn<QString>("valueA");
        QTest::addColumn<QString>("keyB");
        QTest::addColumn<QString>("valueB");
        QTest::addColumn<bool>("equal");

        QTest::newRow("identical") << u8("k") << u8("v") << u8("k") << u8("v") << true;
        // Equality is canonical: precomposed é and e with a combining acute count as the same key.
        QTest::newRow("canonically equivalent keys")
            << u8("caf\u00E9") << u8("v") << u8("cafe\u0301") << u8("v") << true;
        QTest::newRow("canonically equivalent values")
            << u8("k") << u8("\u212B") << u8("k") << u8("A\u030A") << true;
        QTest::newRow("different values") << u8("k") << u8("v") << u8("k") << u8("w") << false;
        // Key and value are compared separately, so "ab"/"c" and "a"/"bc" differ even though they
        // concatenate to the same text.
        QTest::newRow("key and value are not one text")
            << u8("ab") << u8("c") << u8("a") << u8("bc") << false;
        // Comparison is case-sensitive: canonical equivalence does not fold case.
        QTest::newRow("case matters") << u8("K") << u8("v") << u8("k") << u8("v") << false;
    }

    void entryEquality()
    {
        QFETCH(QString, keyA);
        QFETCH(QString, valueA);
        QFETCH(QString, keyB);
        QFETCH(QString, valueB);
        QFETCH(bool, equal);

        const FrontmatterEntry a { keyA, valueA };
        const FrontmatterEntry b { keyB, valueB };
        // == and != must always agree with each other.
        QCOMPARE(a == b, equal);
        QCOMPARE(a != b, !equal);
        // Equal entries must hash alike under a shared seed, or QSet and QHash would keep both.
        if (equal)
            QCOMPARE(qHash(a, 7), qHash(b, 7));
        // QSet relies on == and qHash together: equal entries collapse to one element, unequal
        // ones stay two.
        QCOMPARE(QSet<FrontmatterEntry>({ a, b }).size(), equal ? 1 : 2);
    }

    // Random documents built from pieces that matter to the rules: whatever comes out, keys are
    // trimmed and never empty, and a body taken from behind a block has LF breaks only.
    void randomDocuments()
    {
        // The pieces cover everything the rules react to: the marker, every kind of break, colon,
        // space, tab, "#", "|", ">", "-", both quotes, a combining mark, U+0600 and a no-break
        // space.
        const QStringList pieces = { u8("---"), u8("\n"), u8("\r\n"), u8("\r"), u8("\u2028"),
            u8(":"), u8(" "), u8("\t"), u8("k"), u8("#"), u8("|"), u8(">"), u8("-"), u8("\""),
            u8("'"), u8("\u0301"), u8("\u0600"), u8("\u00A0") };
        // A fixed seed makes every run produce the same 2000 documents, so a failure can be
        // reproduced.
        QRandomGenerator random(99);
        for (int round = 0; round < 2000; ++round) {
            // Every document starts with an opening marker and LF, so each one attempts a block.
            QString document = u8("---\n");
            const int count = int(random.bounded(40));
            for (int i = 0; i < count; ++i)
                document += pieces[int(random.bounded(pieces.size()))];
            const FrontmatterExtraction result = extractFrontmatter(document);
            for (const FrontmatterEntry &entry : result.entries) {
                QVERIFY(!entry.key.isEmpty());
                QCOMPARE(trimSpacesAndTabs(entry.key), entry.key);
            }
            const QString body = result.body.toString();
            // A body equal to the document means no block was taken, and it may keep its original
            // breaks; any other body must contain LF breaks only.
            if (body != document)
                QCOMPARE(withLfBreaks(body), body);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(
                    QStringLiteral("for input ") + QString::fromLatin1(document.toUtf8().toHex())));
        }
    }

    // A document that opens with a marker and never closes it, with a 20 MB line right after,
    // comes back unchanged; the text is handed back, not copied.
    void unclosedBlockBeforeHugeLine()
    {
        // Twenty million QChars are 40 MB of UTF-16, with no closing marker anywhere after the
        // opening one.
        const QString document = u8("---\n") + QString(20 * 1000 * 1000, QLatin1Char('x'));
        const FrontmatterExtraction result = extractFrontmatter(document);
        QVERIFY(result.entries.isEmpty());
        // Equal data pointers show that the body's string shares the document's implicitly shared
        // buffer, so no 40 MB copy was made.
        QCOMPARE(result.body.toString().constData(), document.constData());
    }

    // The body after a block is made from the document's characters, not copied; breaks other
    // than LF are written as LF all the same.
    void bodySharesTheDocument()
    {
        const QString document = u8("---\ntitle: x\n---\n\n# A\nText\n");
        const FrontmatterExtraction result = extractFrontmatter(document);
        // The body is one unbroken range of the document, the text after the block and its dropped
        // empty line.
        QVERIFY(result.body.isContiguous());
        QCOMPARE(result.body.source().constData(), document.constData());
        QCOMPARE(result.body.toString(), u8("# A\nText\n"));

        // With CR LF breaks the body cannot be one range, yet its source is still the document;
        // toString() writes the LF breaks.
        const QString crlf = u8("---\r\ntitle: x\r\n---\r\n# A\r\nText\r\n");
        const FrontmatterExtraction fromCrlf = extractFrontmatter(crlf);
        QCOMPARE(fromCrlf.body.source().constData(), crlf.constData());
        QCOMPARE(fromCrlf.body.toString(), u8("# A\nText\n"));
    }
};

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication; the .moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFrontmatter)
#include "tst_frontmatter.moc"
