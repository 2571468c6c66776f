/*
 * Tests the splitting of a markdown body into sections at headings: heading recognition, code
 * fences that hide headings, slugs numbered on repeats, explicit ids from empty <a> elements with
 * name or id, and the check for body content. Exact tables drive the split, heading, fence, slug
 * and anchor slots; dump() flattens each section to one line, so a mismatch shows which section
 * differs. Differential slots compare the hand-written matchers and removers with ICU's regex
 * engine on the patterns they stand for, over random text. Large and pathological inputs check
 * that splitting finishes, keeps every line, and builds section text and chunks as views into the
 * original buffer.
 */
#include "Chunks.h"
#include "Lines.h"
#include "SectionPatterns.h"
#include "Sections.h"
#include "TestText.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

using namespace Quillmox;

namespace {

// Shorthand for building QStrings from UTF-8 literals, used throughout the tables.
const auto u = Quillmox::Test::u8;
using Quillmox::Test::list;

// Joins with LF and adds no final break; a trailing "" entry is what makes the text end with a
// break.
QString body(std::initializer_list<const char *> lines)
{
    return joinLines(list(lines));
}

// One readable line per section, so a failing comparison shows which section differs and how.
QString dump(const QString &markdown, const QStringList &anchors, bool hasBodyContent)
{
    // Each LF is shown as ⏎, so a multi-line section still prints as one readable line.
    QString shown = markdown;
    shown.replace(QLatin1Char('\n'), QLatin1String("⏎"));
    return QStringLiteral("[%1] {%2} %3")
        .arg(shown, anchors.join(QLatin1String(", ")),
            hasBodyContent ? QStringLiteral("content") : QStringLiteral("no content"));
}

// Section text is a view, so toString() builds the QString that dump() formats.
QStringList dump(const QVector<MarkdownSection> &sections)
{
    QStringList out;
    for (const MarkdownSection &section : sections)
        out << dump(section.markdown.toString(), section.anchorIDs, section.hasBodyContent);
    return out;
}

// Expected rows pass through the same dump(), so both sides of a comparison share one format.
QString section(std::initializer_list<const char *> lines,
    std::initializer_list<const char *> anchors, bool hasBodyContent)
{
    return dump(body(lines), list(anchors), hasBodyContent);
}

// What ICU's engine finds for a pattern: every non-overlapping match from the start, as
// (start, end, capture start, capture end).
using Spans = QVector<QVector<qsizetype>>;

// Holds a compiled ICU pattern. A compile error leaves the pointer null, so isValid() must be
// checked before findAll(), which dereferences it unconditionally.
class IcuPattern {
public:
    IcuPattern(const char16_t *pattern, uint32_t flags)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(pattern), flags, status));
        if (U_FAILURE(status))
            m_pattern.reset();
    }

    bool isValid() const { return bool(m_pattern); }

    Spans findAll(const QString &text) const
    {
        Spans spans;
        UErrorCode status = U_ZERO_ERROR;
        // The UnicodeString is built from the QString's UTF-16 units, so ICU's offsets are QString
        // indexes and compare directly with PatternMatch offsets.
        const icu::UnicodeString input(
            reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
        std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
        // Patterns without a group record -1 in both capture columns.
        const bool hasGroup = matcher->groupCount() > 0;
        // Each find() resumes after the previous match, giving the non-overlapping matches from
        // the left; a failing status ends the loop.
        while (matcher->find(status) && U_SUCCESS(status)) {
            spans.append({ matcher->start(status), matcher->end(status),
                hasGroup ? matcher->start(1, status) : -1,
                hasGroup ? matcher->end(1, status) : -1 });
        }
        return spans;
    }

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

// Applies the hand-written matcher the same way ICU does: first from index 0, then from each
// match's end, until it returns an invalid match.
template<typename Finder> Spans findAll(const QString &text, Finder find)
{
    Spans spans;
    for (PatternMatch m = find(text, 0); m.isValid(); m = find(text, m.end))
        spans.append({ m.start, m.end, m.captureStart, m.captureEnd });
    return spans;
}

QString randomText(QRandomGenerator &random, const QStringList &tokens, int maxTokens)
{
    QString text;
    // bounded(maxTokens + 1) yields from 0 to maxTokens tokens, so empty text is among the cases.
    const int count = int(random.bounded(maxTokens + 1));
    for (int i = 0; i < count; ++i)
        text += tokens.at(int(random.bounded(tokens.size())));
    return text;
}

QString pick(QRandomGenerator &random, const QStringList &choices)
{
    return choices.at(int(random.bounded(choices.size())));
}

// Text that is mostly made of anchor elements, whole or damaged, so that the differential test
// sees many matches and many near misses.
QString randomAnchorText(QRandomGenerator &random, const QStringList &junk)
{
    // "<ab" and a bare "<" are near misses for the "<a" plus white space opening.
    const QStringList open = list({ "<a", "<A", "<a", "<ab", "<" });
    // The empty entry sometimes leaves out the white space the pattern requires; the others mix
    // ASCII and non-ASCII white space.
    const QStringList space
        = list({ " ", " ", "\t", "\n", "  ", "\xc2\xa0", "\xc2\x85", "\v", "" });
    const QStringList names = list({ "name", "id", "NAME", "Id", "data-id", "nam", "names", "x" });
    const QStringList quotes = list({ "\"", "'", "", "" });
    // Values include a leading combining mark, an emoji, an empty value, and characters that could
    // end or restart an element.
    const QStringList values = list({ "x", "top", "a%20b", "\xcc\x81x", "\xf0\x9f\x8e\x89", "", "<",
        "=", "i\xcc\x81", "id=y" });
    const QStringList closing = list({ "</a>", "</A>", "</a>", "</a >", "</b>", "", "<a>" });
    QString text;
    // From zero to three elements, each preceded by up to three junk tokens.
    const int elements = int(random.bounded(4));
    for (int e = 0; e < elements; ++e) {
        text += randomText(random, junk, 3);
        text += pick(random, open) + pick(random, space);
        const int attributes = int(random.bounded(4));
        for (int a = 0; a < attributes; ++a) {
            text += pick(random, names) + pick(random, space) + QLatin1Char('=')
                + pick(random, space);
            const QString quote = pick(random, quotes);
            // bounded(4) is zero one time in four, so then the closing quote is left out.
            text += quote + pick(random, values) + (random.bounded(4) ? quote : QString())
                + pick(random, space);
        }
        // The ">" closing the start tag is left out one time in eight.
        if (random.bounded(8))
            text += QLatin1Char('>');
        text += pick(random, space) + pick(random, closing);
    }
    return text + randomText(random, junk, 3);
}

QString dataPath(const QString &name)
{
    // QUILLMOX_TEST_DATA is a string literal macro; it joins "/" at compile time, and the name is
    // appended at run time.
    return QStringLiteral(QUILLMOX_TEST_DATA "/") + name;
}

} // namespace

// Every slot with an X_data sibling runs once per row of that table.
class TestSections : public QObject {
    Q_OBJECT

private slots:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sections");

        // Trace: "Intro text" forms the leading section. The heading loses its empty anchor
        // element, leaving "# Setup ", and lists the explicit id "install" before its slug
        // "setup". "## Setup" repeats that slug, so it becomes "setup-1". "# comment" is inside
        // the ~~~ fence, so it is no heading.
        QTest::newRow("intro, explicit anchor, repeated heading, heading inside tilde fence")
            << body({ "Intro text", "# Setup <a name=\"install\"></a>", "", "Run it.", "## Setup",
                   "~~~", "# comment", "~~~" })
            << QStringList { section({ "Intro text" }, {}, true),
                   section({ "# Setup ", "", "Run it." }, { "install", "setup" }, true),
                   section({ "## Setup", "~~~", "# comment", "~~~" }, { "setup-1" }, true) };
        // Even empty input yields one section, which has no body content.
        QTest::newRow("empty body is one empty section")
            << QString() << QStringList { section({ "" }, {}, false) };
        // No empty leading section is made when the first line is already a heading.
        QTest::newRow("body that begins with a heading has no leading section")
            << body({ "# A", "text" }) << QStringList { section({ "# A", "text" }, { "a" }, true) };
        // An empty first line makes its own leading section; a heading with nothing under it has
        // no body content.
        QTest::newRow("empty first line then heading")
            << body({ "", "# A" })
            << QStringList { section({ "" }, {}, false), section({ "# A" }, { "a" }, false) };
        QTest::newRow("final empty line stays in the text") << body(
            { "# A", "text", "" }) << QStringList { section({ "# A", "text", "" }, { "a" }, true) };
        QTest::newRow("CR LF and CR breaks are written as LF")
            << u("# A\r\ntext\rmore\r\n# B")
            << QStringList { section({ "# A", "text", "more" }, { "a" }, true),
                   section({ "# B" }, { "b" }, false) };
        // A backtick fence is closed only by a backtick run. Tildes and "# still not" stay inside,
        // and "````python" closes it because the info string plays no part, so "# B" is a heading
        // again.
        QTest::newRow("heading inside a backtick fence; tildes inside change nothing")
            << body({ "# A", "```", "# not a heading", "~~~", "# still not", "````python", "# B" })
            << QStringList {
                   section({ "# A", "```", "# not a heading", "~~~", "# still not", "````python" },
                       { "a" }, true),
                   section({ "# B" }, { "b" }, false)
               };
        // "~~~~" is never closed, so "# B" stays fenced and the whole body is one section.
        QTest::newRow("fence left open runs to the end")
            << body({ "# A", "~~~~", "# B" })
            << QStringList { section({ "# A", "~~~~", "# B" }, { "a" }, true) };
        // Repeats get -1, -2 and so on; the later "# Intro 1" still slugs to "intro-1" even though
        // that name was already generated for "## Intro".
        QTest::newRow("repeated headings are numbered; a numbered slug may repeat")
            << body({ "# Intro", "## Intro", "### Intro", "# Intro 1" })
            << QStringList { section({ "# Intro" }, { "intro" }, false),
                   section({ "## Intro" }, { "intro-1" }, false),
                   section({ "### Intro" }, { "intro-2" }, false),
                   section({ "# Intro 1" }, { "intro-1" }, false) };
        // An empty slug gives no id, but it is still counted, so later empty slugs become "-1" and
        // "-2".
        QTest::newRow("headings with empty slugs still count")
            << body({ "# !!!", "# ???", "# ..." })
            << QStringList { section({ "# !!!" }, {}, false), section({ "# ???" }, { "-1" }, false),
                   section({ "# ..." }, { "-2" }, false) };
        // Closing hashes are stripped before slugging. In "## Title#" the glued hash is kept in
        // the text but dropped as punctuation, giving "title", then "title-1".
        QTest::newRow("closing hashes and a hash inside the text")
            << body({ "# Title ##", "## Title#", "#### Issue #42" })
            << QStringList { section({ "# Title ##" }, { "title" }, false),
                   section({ "## Title#" }, { "title-1" }, false),
                   section({ "#### Issue #42" }, { "issue-42" }, false) };
        // Leading indentation of any depth still allows a heading; a lone "#", "#title" and seven
        // hashes are plain text, so the section has content.
        QTest::newRow("indented heading; lone hash, no space and seven hashes are text")
            << body({ "    # Indented", "#", "#title", "####### x" })
            << QStringList { section(
                   { "    # Indented", "#", "#title", "####### x" }, { "indented" }, true) };
        // Explicit ids come first in line order, then the slug. "Top" and "top" both stay because
        // case differs. "config%20file" is percent-decoded, a lone "%" stays, and when one element
        // carries both name and id only the last attribute counts.
        QTest::newRow("explicit anchors of heading lines")
            << body({ "## <a name=\"setup\"></a>Setup",
                   "## <a id=\"cfg\"></a><a name=\"config%20file\"></a>Configuration",
                   "## <A NAME='Top'></A> Top", "## <a name=\"100%\"></a>Pct",
                   "# <a name=\"a\" id=\"b\"></a>Both" })
            << QStringList { section({ "## Setup" }, { "setup" }, false),
                   section(
                       { "## Configuration" }, { "cfg", "config file", "configuration" }, false),
                   section({ "##  Top" }, { "Top", "top" }, false),
                   section({ "## Pct" }, { "100%", "pct" }, false),
                   section({ "# Both" }, { "b", "both" }, false) };
        // Empty anchor elements are removed from every line, but only heading lines turn them into
        // ids.
        QTest::newRow("anchor on a text line is removed and gives no id")
            << body({ "# A", "para <a name=\"lost\"></a> here" })
            << QStringList { section({ "# A", "para  here" }, { "a" }, true) };
        // Elements with content or self-closing ones are not empty anchors and stay in the text.
        // The heading's slug comes from its text with tags removed, and the tag-only second line
        // adds no content.
        QTest::newRow("anchor elements with content or self-closing stay")
            << body({ "# <a name=\"x\">text</a>", "<a name=\"y\"/>" })
            << QStringList { section(
                   { "# <a name=\"x\">text</a>", "<a name=\"y\"/>" }, { "text" }, false) };
        // The id comes from the original heading line; the remaining "# " is no heading, so the
        // section counts as having content.
        QTest::newRow("heading of only an anchor element is no heading once shown")
            << body({ "# <a name=\"x\"></a>" }) << QStringList { section({ "# " }, { "x" }, true) };
        // Inside a fence the element is removed from the text as well, but it gives no id.
        QTest::newRow("anchors inside a fence vanish too")
            << body({ "```", "<a name=\"x\"></a>code", "```" })
            << QStringList { section({ "```", "code", "```" }, {}, true) };
        // The element spans the break. Its characters are removed while the break stays, so "a "
        // and "" keep the body's line count and "# H" still starts a new section.
        QTest::newRow("anchor across a line break keeps lines aligned with the body")
            << body({ "a <a name=\"x\">", "</a>", "# H", "b" })
            << QStringList { section({ "a ", "" }, {}, true),
                   section({ "# H", "b" }, { "h" }, true) };
        // The explicit "café" and the slug of "Cafe\xcc\x81" are canonically equal, so only the
        // first one is kept. The second heading collides with them canonically and becomes
        // "café-1".
        QTest::newRow("canonically equivalent ids and slugs are one anchor")
            << body({ "# <a name=\"caf\xc3\xa9\"></a>Cafe\xcc\x81", "# Caf\xc3\xa9" })
            << QStringList { section({ "# Cafe\xcc\x81" }, { "caf\xc3\xa9" }, false),
                   section({ "# Caf\xc3\xa9" }, { "caf\xc3\xa9-1" }, false) };
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sections);
        const QVector<MarkdownSection> result = splitIntoSections(text);
        QCOMPARE(dump(result), sections);
        // Section ids are their positions: 0, 1, 2 and so on.
        for (int i = 0; i < result.size(); ++i)
            QCOMPARE(result[i].id, qint64(i));
    }

    void heading_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isHeading");
        QTest::addColumn<QString>("text");

        // parseHeading returns the text after the hashes, keeping its leading white space and
        // dropping a closing hash sequence.
        QTest::newRow("level 1") << u("# Title") << true << u(" Title");
        QTest::newRow("level 6") << u("###### Six") << true << u(" Six");
        QTest::newRow("seven hashes") << u("####### x") << false << QString();
        QTest::newRow("indentation of any depth") << u("\t    # Deep") << true << u(" Deep");
        QTest::newRow("lone hash") << u("#") << false << QString();
        // Trailing spaces are trimmed first, which leaves a lone "#", and that is no heading.
        QTest::newRow("hash and spaces trim to a lone hash") << u("#   ") << false << QString();
        QTest::newRow("no white space after hashes") << u("#title") << false << QString();
        QTest::newRow("tab after hashes") << u("#\tTab") << true << u("\tTab");
        QTest::newRow("no-break space is white space") << u("#\xc2\xa0x") << true << u("\xc2\xa0x");
        QTest::newRow("ideographic space is white space")
            << u("#\xe3\x80\x80x") << true << u("\xe3\x80\x80x");
        // U+200B is not white space, so the hashes are followed directly by text.
        QTest::newRow("zero width space is not") << u("#\xe2\x80\x8bx") << false << QString();
        // The combining mark joins the hash into another character, so the line no longer starts
        // with hashes.
        QTest::newRow("combining mark makes the hash another character")
            << u("#\xcc\x81 x") << false << QString();
        QTest::newRow("combining mark on the last of two hashes")
            << u("##\xcc\x81 x") << false << QString();
        // The closing sequence " #" takes the rest of the line, leaving a heading with empty text.
        QTest::newRow("only closing hashes") << u("# #") << true << QString();
        QTest::newRow("closing hashes with trailing spaces")
            << u("## Title ##  ") << true << u(" Title");
        QTest::newRow("closing hashes after a tab") << u("# Title\t#") << true << u(" Title");
        QTest::newRow("hash glued to the text stays") << u("## Title#") << true << u(" Title#");
        QTest::newRow("hash inside the text stays")
            << u("#### Issue #42") << true << u(" Issue #42");
        QTest::newRow("leading white space of the text stays")
            << u("#   Spaced") << true << u("   Spaced");
    }

    void heading()
    {
        QFETCH(QString, line);
        QFETCH(bool, isHeading);
        QFETCH(QString, text);
        // An empty optional means the line is no heading.
        const std::optional<QString> result = parseHeading(line);
        QCOMPARE(result.has_value(), isHeading);
        if (result)
            QCOMPARE(*result, text);
    }

    void fence_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("isOpen");
        // The state is carried from line to line; fenceCharacter records which character opened
        // the current fence.
        QTest::addColumn<QString>("fenceCharacter");

        QTest::newRow("three backticks open") << list({ "```" }) << true << u("`");
        QTest::newRow("three tildes open") << list({ "~~~" }) << true << u("~");
        QTest::newRow("two backticks do nothing") << list({ "``" }) << false << QString();
        QTest::newRow("indented with spaces and tabs") << list({ " \t  ```" }) << true << u("`");
        // "```js" opens a fence and "``` python" closes it; info strings do not block closing.
        QTest::newRow("info string plays no part")
            << list({ "```js", "``` python" }) << false << QString();
        // A shorter run of the same character still closes a longer fence.
        QTest::newRow("shorter run closes a longer one")
            << list({ "````", "```" }) << false << QString();
        QTest::newRow("tildes inside a backtick fence") << list({ "```", "~~~" }) << true << u("`");
        QTest::newRow("backticks inside a tilde fence") << list({ "~~~", "```" }) << true << u("~");
        // A run must be at least three of one character; "`~~" mixes two characters.
        QTest::newRow("mixed run is too short") << list({ "`~~" }) << false << QString();
        // A mark on any backtick turns it into another character and breaks the run.
        QTest::newRow("combining mark on the third backtick")
            << list({ "``\xcc\x80`" }) << false << QString();
        QTest::newRow("combining mark on the first backtick")
            << list({ "`\xcc\x80``" }) << false << QString();
        // The row treats U+1FEF as canonically a backtick, so three of them open a backtick fence.
        QTest::newRow("greek varia is canonically a backtick")
            << list({ "\xe1\xbf\xaf\xe1\xbf\xaf\xe1\xbf\xaf" }) << true << u("`");
        QTest::newRow("greek varia closes a backtick fence")
            << list({ "```", "`\xe1\xbf\xaf`" }) << false << QString();
        // The full-width tilde has no canonical tie to "~", so it opens nothing.
        QTest::newRow("full-width tilde is no tilde")
            << list({ "\xef\xbd\x9e\xef\xbd\x9e\xef\xbd\x9e" }) << false << QString();
    }

    void fence()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, isOpen);
        QFETCH(QString, fenceCharacter);
        // A default-constructed FenceState is closed.
        FenceState state;
        for (const QString &line : lines)
            updateFenceState(line, state);
        QCOMPARE(state.isOpen, isOpen);
        if (isOpen)
            QCOMPARE(QString(state.fenceCharacter), fenceCharacter);
    }

    void slug_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");

        // The rows show the rules: lower-case everything, keep letters, marks and numbers, turn
        // runs of white space, "-" and "_" into one hyphen, drop other punctuation and symbols,
        // and trim hyphens at both ends.
        QTest::newRow("words") << u("Getting Started") << u("getting-started");
        QTest::newRow("punctuation dropped") << u("Hello, World!") << u("hello-world");
        QTest::newRow("underscore and dashes fold")
            << u("Api_Version -- Overview") << u("api-version-overview");
        QTest::newRow("digits and parentheses")
            << u("Step 1: Install (macOS)") << u("step-1-install-macos");
        // "&" is dropped without a separator ("qa"), while " + " is space, a dropped symbol and
        // space, which together give one hyphen.
        QTest::newRow("symbols inside a separator run")
            << u("Q&A: Tips + Tricks") << u("qa-tips-tricks");
        QTest::newRow("dot dropped") << u("Version 2.0 (beta)") << u("version-20-beta");
        QTest::newRow("accented letters kept") << u("Café Menü") << u("café-menü");
        QTest::newRow("superscript digits are numbers") << u("x² + y²") << u("x²-y²");
        // Unlike "-", the en dash is not a separator; it is dropped and "pre" joins "post".
        QTest::newRow("en dash is dropped") << u("Pre–Post") << u("prepost");
        QTest::newRow("right quote is dropped") << u("what’s new?") << u("whats-new");
        QTest::newRow("emoji dropped, one separator") << u("emoji 🎉 party") << u("emoji-party");
        QTest::newRow("leading separator") << u("- leading") << u("leading");
        QTest::newRow("trailing separator") << u("trailing -") << u("trailing");
        QTest::newRow("nothing left") << u("!!!") << QString();
        // Dropped code points do not end a separator run, so " - . - " collapses to one hyphen.
        QTest::newRow("dropped code points do not end a run") << u("a - . - b") << u("a-b");
        QTest::newRow("dropped code point between letters") << u("a.b") << u("ab");
        // İ gets the full lower-case mapping, i plus a combining dot above, not just "i".
        QTest::newRow("full lower-case mapping of dotted capital I")
            << u("\xc4\xb0stanbul") << u("i\xcc\x87stanbul");
        // Σ lowers to ς at the end of a word and to σ elsewhere.
        QTest::newRow("final sigma") << u("ΟΔΟΣ ΣΑΣ") << u("οδος-σας");
        // The literal is split so that "b" does not extend the \xa8 hex escape.
        QTest::newRow("line separator is white space") << u("a\xe2\x80\xa8"
                                                            "b")
                                                       << u("a-b");
        QTest::newRow("combining mark is kept")
            << u("e\xcc\x81t\xc3\xa9") << u("e\xcc\x81t\xc3\xa9");
    }

    void slug()
    {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(slugify(text), slug);
    }

    void uniqueSlugsCompareCanonically()
    {
        // One table is shared across calls, so each result depends on the earlier slugs.
        SlugCountTable table;
        // Trace: "Café" gives "café". The decomposed spelling is canonically equal, so it gets
        // "-1" but keeps its own spelling. "CAFÉ" gives "café-2", and "Café 1" yields "café-1"
        // although that name was already issued. The empty slug of "..." still counts, so "!"
        // gives "-1".
        QCOMPARE(makeUniqueSlug(u("Café"), table), u("café"));
        QCOMPARE(makeUniqueSlug(u("Cafe\xcc\x81"), table), u("cafe\xcc\x81-1"));
        QCOMPARE(makeUniqueSlug(u("CAFÉ"), table), u("café-2"));
        QCOMPARE(makeUniqueSlug(u("Café 1"), table), u("café-1"));
        QCOMPARE(makeUniqueSlug(u("..."), table), QString());
        QCOMPARE(makeUniqueSlug(u("!"), table), u("-1"));
    }

    void anchors_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("ids");

        // explicitAnchorIDs returns the id of every empty anchor element on the line, in order,
        // after percent-decoding.
        QTest::newRow("double quotes") << u("<a name=\"setup\"></a>") << list({ "setup" });
        QTest::newRow("single quotes, upper case") << u("<A NAME='Top'></A>") << list({ "Top" });
        QTest::newRow("unquoted, spaces around =") << u("<a id = top ></a>") << list({ "top" });
        QTest::newRow("white space before the closing tag")
            << u("<a name=x> \t </a>") << list({ "x" });
        QTest::newRow("two elements in line order")
            << u("<a id=\"cfg\"></a><a name=\"config%20file\"></a>")
            << list({ "cfg", "config file" });
        QTest::newRow("last of several attributes wins")
            << u("<a name=\"a\" id=\"b\"></a>") << list({ "b" });
        // Any attribute name ending in "name" or "id" counts, so data-id supplies the id as the
        // last such attribute.
        QTest::newRow("attribute names ending in id count")
            << u("<a id=\"a\" data-id=\"d\"></a>") << list({ "d" });
        QTest::newRow("content makes it no empty element")
            << u("<a name=\"x\">text</a>") << QStringList();
        QTest::newRow("self-closing is no empty element") << u("<a name=\"x\"/>") << QStringList();
        QTest::newRow("no white space after a") << u("<aname=\"x\"></a>") << QStringList();
        // The value stops at the first quote or white space: "x y" gives "x", and the rest up to
        // ">" is skipped.
        QTest::newRow("value ends at a quote") << u("<a name=\"x y\"></a>") << list({ "x" });
        QTest::newRow("lone percent stays") << u("<a name=\"100%\"></a>") << list({ "100%" });
        QTest::newRow("percent-encoded UTF-8")
            << u("<a name=\"caf%C3%A9\"></a>") << list({ "café" });
        QTest::newRow("lower-case hex digits") << u("<a name=\"%e2%82%ac\"></a>") << list({ "€" });
        // Decoding is all or nothing. A bad escape, bytes that are not valid UTF-8, a truncated
        // sequence, an encoded surrogate or an overlong form leave the whole value undecoded.
        QTest::newRow("percent with one hex digit stays")
            << u("<a name=\"a%4\"></a>") << list({ "a%4" });
        QTest::newRow("decoded bytes not UTF-8 stay")
            << u("<a name=\"%FF%41\"></a>") << list({ "%FF%41" });
        QTest::newRow("truncated UTF-8 stays")
            << u("<a name=\"%E2%82\"></a>") << list({ "%E2%82" });
        QTest::newRow("encoded surrogate stays")
            << u("<a name=\"%ED%A0%80\"></a>") << list({ "%ED%A0%80" });
        QTest::newRow("overlong form stays") << u("<a name=\"%C0%AF\"></a>") << list({ "%C0%AF" });
        QTest::newRow("text around the escapes is kept")
            << u("<a name=\"é%20x\"></a>") << list({ "é x" });
        // The mark joins the opening quote into one character, so that element does not match; the
        // next element is still found.
        QTest::newRow("combining mark right after the quote: skipped")
            << u("<a name=\"\xcc\x81x\"></a><a name=\"ok\"></a>") << list({ "ok" });
        QTest::newRow("combining mark inside the id: kept")
            << u("<a name=\"e\xcc\x81\"></a>") << list({ "e\xcc\x81" });
        // The mark the row calls prepended joins the closing quote, so that element does not
        // match.
        QTest::newRow("prepended mark before the closing quote: skipped")
            << u("<a name=\"x\xd8\x80\"></a>") << QStringList();
        QTest::newRow("emoji id") << u("<a name=\"🎉\"></a>") << list({ "🎉" });
    }

    void anchors()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, ids);
        QCOMPARE(explicitAnchorIDs(line), ids);
    }

    void uniqueKeepsFirstOfCanonicalEquals()
    {
        // The first of canonically equal strings wins: "café" stays and the decomposed spelling
        // goes. Case-distinct strings are both kept, and an empty list stays empty.
        QCOMPARE(uniquePreservingOrder(list({ "b", "a", "b", "caf\xc3\xa9", "cafe\xcc\x81", "a" })),
            list({ "b", "a", "caf\xc3\xa9" }));
        QCOMPARE(uniquePreservingOrder(list({ "Top", "top" })), list({ "Top", "top" }));
        QCOMPARE(uniquePreservingOrder({}), QStringList());
    }

    void bodyContent_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("hasContent");

        // The first line is ignored when it is a heading. Blank lines, white space, tags, comments
        // and empty anchor elements count as no content.
        QTest::newRow("no lines") << QStringList() << false;
        QTest::newRow("heading alone") << list({ "# A" }) << false;
        QTest::newRow("heading, blank and white-space lines")
            << list({ "# A", "", " \t", "\xe3\x80\x80" }) << false;
        QTest::newRow("tags and comments")
            << list({ "# A", "<br>", "<!-- note -->", " <hr/> " }) << false;
        QTest::newRow("empty anchor element") << list({ "# A", "<a name=\"x\"></a>" }) << false;
        // Removing the anchor joins "<" and "b>" into the tag "<b>", which then counts as no
        // content, so anchors are removed before tags.
        QTest::newRow("anchor removal joins a tag")
            << list({ "# A", "<<a name=x></a>b>" }) << false;
        // A thematic break and a fence line are not text, yet they count as content.
        QTest::newRow("thematic break") << list({ "# A", "---" }) << true;
        QTest::newRow("fence line") << list({ "# A", "```" }) << true;
        QTest::newRow("text inside an element") << list({ "# A", "<a name=x>t</a>" }) << true;
        // A "<" with no ">" is not a tag, so it counts as text.
        QTest::newRow("unclosed tag is text") << list({ "# A", "<br" }) << true;
        QTest::newRow("first line that is no heading counts") << list({ "text" }) << true;
        // "# " is no heading, so even the first line counts as content.
        QTest::newRow("hash and space is no heading") << list({ "# " }) << true;
    }

    void bodyContent()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, hasContent);
        QCOMPARE(sectionHasBodyContent(lines), hasContent);
    }

    void removal()
    {
        // The element matches across a break and in upper case.
        QCOMPARE(removeEmptyAnchors(u("a<a name=x></a>b<A\nID='y'>\n</A>c")), u("abc"));
        // "<<x>" goes as one tag because [^>]+ takes the inner "<"; "< b" has no ">" and stays.
        QCOMPARE(removeHtmlTags(u("<b>bold</b> <<x> a < b")), u("bold  a < b"));
        // "<>" has nothing between its brackets, so it is no tag.
        QCOMPARE(removeHtmlTags(u("<>x<>")), u("<>x<>"));
    }

    // ICU's \s, which the patterns use, is the White_Space property (tab to CR, NEL and the
    // Z categories), wider than ICU's documentation says.
    void whiteSpaceIsIcuWhiteSpace()
    {
        const IcuPattern space(u"\\s", 0);
        QVERIFY(space.isValid());
        QString all;
        QVector<char32_t> codePoints;
        // Builds one string of every code point except surrogates, in order, each written as one
        // or two UTF-16 units.
        for (char32_t c = 0; c < 0x110000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            codePoints.append(c);
            if (QChar::requiresSurrogates(c)) {
                all.append(QChar(QChar::highSurrogate(c)));
                all.append(QChar(QChar::lowSurrogate(c)));
            } else {
                all.append(QChar(char16_t(c)));
            }
        }
        QSet<qsizetype> icuSpaces;
        // Each match of \s covers one code point, so its start offset identifies that code point.
        for (const auto &span : space.findAll(all))
            icuSpaces.insert(span[0]);
        // The offset tracks the string built above: code points above U+FFFF take two units.
        qsizetype offset = 0;
        for (char32_t c : codePoints) {
            if (isPatternWhiteSpace(c) != icuSpaces.contains(offset))
                QFAIL(qPrintable(
                    QStringLiteral("U+%1 differs").arg(uint(c), 4, 16, QLatin1Char('0'))));
            offset += c > 0xFFFF ? 2 : 1;
        }
        // VT and NEL are checked by name as members of the White_Space set that ICU's \s uses.
        QVERIFY(isPatternWhiteSpace(0x0B) && isPatternWhiteSpace(0x85));
    }

    // The hand-written matchers against ICU's engine on the patterns they stand for.
    void matchersAgreeWithIcu()
    {
        // Group 1 captures the id value; the case-insensitive flag lets "<A" and "NAME" match, as
        // in the tables.
        const IcuPattern anchor(
            u"<a\\s+[^>]*(?:name|id)\\s*=\\s*['\\\"]?([^'\\\"\\s>]+)['\\\"]?[^>]*>\\s*</a>",
            UREGEX_CASE_INSENSITIVE);
        const IcuPattern tag(u"<[^>]+>", 0);
        const IcuPattern closing(u"\\s+#+\\s*$", 0);
        QVERIFY(anchor.isValid() && tag.isValid() && closing.isValid());

        // Letters that fold to or from the literals' letters under full case folding
        // (İ, ſ, ﬁ, Kelvin sign), marks, lone and paired surrogates, every kind of break.
        const QStringList junk = list({ "<", ">", "a", " ", "\n", "\r\n", "\v", "\xc2\x85",
            "\xe2\x80\xa8", "\xe3\x80\x80", "\xcc\x81", "\xc4\xb0", "\xc5\xbf", "\xef\xac\x81",
            "\xe2\x84\xaa", "\xf0\x9f\x8e\x89", "</a>", "/", "=", "\"", "'", "id", "#" });
        // Pieces of the anchor syntax are added to the junk, so that random soup sometimes forms
        // elements.
        const QStringList anchorTokens = junk
            + list({ "<a", "<A", "name", "NaMe", "nam", "e", "i", "d", "data-", "%20", "</A>",
                "</a", "\t", "x" });
        // A lone high and a lone low surrogate may land side by side and form a pair, or stay
        // alone.
        QStringList surrogates = anchorTokens;
        surrogates << QString(QChar(0xD83C)) << QString(QChar(0xDF89));
        const QStringList tagTokens = list({ "<", ">", "<>", "a", " ", "\n" });
        const QStringList hashTokens = list({ " ", "\t", "#", "##", "x", "\n", "\r", "\r\n", "\v",
            "\xc2\x85", "\xe2\x80\xa8", "\xc2\xa0", "\xcc\x81", "\f" });

        // A fixed seed makes every run generate the same texts.
        QRandomGenerator random(20240611);
        int anchorMatches = 0;
        for (int round = 0; round < 40000; ++round) {
            // Odd rounds use structured anchor text and even rounds use token soup of up to 24
            // tokens.
            const QString text
                = round % 2 ? randomAnchorText(random, junk) : randomText(random, surrogates, 24);
            const Spans expected = anchor.findAll(text);
            anchorMatches += expected.size();
            const Spans actual = findAll(text, findEmptyAnchor);
            if (actual != expected) {
                qWarning() << "text" << text << "ICU" << expected << "ours" << actual;
                QFAIL("empty anchor matches differ from ICU's");
            }
        }
        qInfo() << "anchor matches" << anchorMatches;
        // Checks that the generator produced real matches and not only near misses.
        QVERIFY2(anchorMatches > 2000, "the generator should produce many real anchor elements");

        for (int round = 0; round < 10000; ++round) {
            const QString text = randomText(random, tagTokens, 16);
            Spans expected = tag.findAll(text);
            // The -1 capture columns leave start and end as the only columns compared with
            // findHtmlTag's spans.
            for (auto &span : expected)
                span[2] = span[3] = -1;
            const Spans actual = findAll(text, findHtmlTag);
            if (actual != expected) {
                qWarning() << "text" << text << "ICU" << expected << "ours" << actual;
                QFAIL("tag matches differ from ICU's");
            }
        }

        for (int round = 0; round < 20000; ++round) {
            const QString text = randomText(random, hashTokens, 10);
            Spans expected = closing.findAll(text);
            for (auto &span : expected)
                span[2] = span[3] = -1;
            Spans actual;
            // The pattern is anchored at the end of the text, so this finder returns at most one
            // match, and the expected list has zero or one span.
            const PatternMatch m = findClosingHashes(text);
            if (m.isValid())
                actual.append({ m.start, m.end, -1, -1 });
            if (actual != expected) {
                qWarning() << "text" << text << "ICU" << expected << "ours" << actual;
                QFAIL("closing hash matches differ from ICU's");
            }
        }
    }

    // Removing through the splitter's helpers gives what ICU's replace-all gives.
    void removalAgreesWithIcu()
    {
        UErrorCode status = U_ZERO_ERROR;
        // The same anchor pattern without a capture group; only the removal matters here.
        std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
            icu::UnicodeString(
                u"<a\\s+[^>]*(?:name|id)\\s*=\\s*['\\\"]?[^'\\\"\\s>]+['\\\"]?[^>]*>\\s*</a>"),
            UREGEX_CASE_INSENSITIVE, status));
        QVERIFY(U_SUCCESS(status));
        const QStringList junk = list({ "<", ">", "a", " ", "\n", "x", "</a>", "=" });
        QRandomGenerator random(7);
        for (int round = 0; round < 5000; ++round) {
            const QString text = randomAnchorText(random, junk);
            const icu::UnicodeString input(
                reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
            std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
            // Replacing every match with an empty string deletes each empty anchor element.
            const icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(), status);
            QVERIFY(U_SUCCESS(status));
            const QString expected(
                reinterpret_cast<const QChar *>(replaced.getBuffer()), replaced.length());
            QCOMPARE(removeEmptyAnchors(text), expected);
        }
    }

    void pathological_data()
    {
        QTest::addColumn<QString>("text");

        // The files are listed sorted by name so the row order stays stable; the data folder must
        // not be empty.
        const QDir folder(dataPath(QStringLiteral("pathological")));
        const QStringList files = folder.entryList(QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        for (const QString &name : files) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::newRow(qPrintable(name)) << QString::fromUtf8(file.readAll());
        }

        const auto repeated = [](const char *text, int times) { return u(text).repeated(times); };
        // "<a " is three characters, so 350000 repeats give 1,050,000 characters of element starts
        // that are never closed.
        QTest::newRow("1 MB of anchor starts without >") << repeated("<a ", 350000);
        QTest::newRow("1 MB of anchor starts, one > at the end")
            << repeated("<a ", 350000) + u("></a>");
        QTest::newRow("1 MB of one element, attribute at the front")
            << u("<a id=x ") + repeated("<a ", 350000) + u("></a>");
        // "id= name = " is 11 characters, and 100000 repeats give about 1.1 million characters of
        // attributes inside one start tag.
        QTest::newRow("1 MB of attributes without values")
            << u("<a ") + repeated("id= name = ", 100000) + u("></a>");
        QTest::newRow("1 MB of anchor tags without closing tag")
            << repeated("<a name=x>\n", 100000);
        QTest::newRow("1 MB of < without >") << repeated("<", 1000000);
        QTest::newRow("1 MB heading of < without >") << u("# ") + repeated("<", 1000000);
        QTest::newRow("1 MB heading of anchor starts") << u("# ") + repeated("<a name=x ", 100000);
        QTest::newRow("1 MB heading of closing hash runs") << u("#") + repeated(" #", 500000);
        QTest::newRow("element spanning 100000 lines")
            << u("# A <a name=x>") + repeated("\n", 100000) + u("</a> b");
        QTest::newRow("100000 anchors on one heading line")
            << u("# H") + repeated("<a name=x></a><a id=y></a>", 50000);
        // Every fence kind, opening and closing again and again, with a "# x" line in each repeat.
        QTest::newRow("a body that is all fences") << repeated("```\n~~~\n````\n# x\n", 50000);
        QTest::newRow("combining marks after hashes") << repeated("#\xcc\x81\xcc\x81 x\n", 100000);
        QTest::newRow("one character of 100000 combining marks")
            << u("# a") + repeated("\xcc\x81", 100000);
        QTest::newRow("breaks of every kind")
            << repeated("\r\r\n\n\v\f\xc2\x85\xe2\x80\xa8\xe2\x80\xa9", 50000);

        QRandomGenerator random(99);
        // 1 << 20 random bytes; fromUtf8 turns invalid sequences into replacement characters.
        QByteArray bytes(1 << 20, Qt::Uninitialized);
        for (char &byte : bytes)
            byte = char(random.bounded(256));
        QTest::newRow("1 MB of random bytes") << QString::fromUtf8(bytes);
        QString units(1 << 20, Qt::Uninitialized);
        // 0xD800 and 0xDC00 are lone surrogate units that pair only when the high one directly
        // precedes the low one.
        const char16_t alphabet[] = { u'#', u' ', u'\n', u'<', u'>', u'a', u'`', u'~', u'=', u'"',
            0xD800, 0xDC00, 0x0301, 0x00A0, u'\r' };
        for (QChar &unit : units)
            unit = QChar(alphabet[random.bounded(int(sizeof alphabet / sizeof *alphabet))]);
        QTest::newRow("1 MB of random UTF-16 units, lone surrogates too") << units;
    }

    // Each input must split without a crash, keep every line, and give sound sections. A
    // quadratic matcher shows here as a test that runs into its time-out.
    void pathological()
    {
        QFETCH(QString, text);
        const QVector<MarkdownSection> sections = splitIntoSections(text);
        // Splitting always yields at least one section.
        QVERIFY(!sections.isEmpty());
        qsizetype lines = 0;
        for (int i = 0; i < sections.size(); ++i) {
            QCOMPARE(sections[i].id, qint64(i));
            // Sections hold whole lines, so their line counts add up to the input's: a body "a\nb"
            // split into "a" and "b" gives 1 + 1 = 2.
            lines += splitLines(sections[i].markdown.toString()).size();
            for (const QString &id : sections[i].anchorIDs)
                QVERIFY(!id.isEmpty());
            // Within a section no id appears twice, canonically.
            QCOMPARE(uniquePreservingOrder(sections[i].anchorIDs), sections[i].anchorIDs);
        }
        QCOMPARE(lines, splitLines(text).size());
    }

    // A section's text is its display lines joined with LF, whatever breaks and empty anchor
    // elements the body has, made from the body's characters without a copy; its chunks are
    // made from them too.
    void sectionsShareTheBody()
    {
        const QStringList tokens = list({ "# H", "## <a name=\"x\"></a>Y", "text", " ",
            "<a id='z'>", "\n</a>", "<a name=q></a>", "\n", "\n", "\r\n", "\r", "\v", "\xc2\x85",
            "\xe2\x80\xa8", "```", "~~~", "`x`", "\n# H2\n", "\n```\n" });
        QRandomGenerator random(15);
        for (int round = 0; round < 3000; ++round) {
            const QString text = randomText(random, tokens, 30);
            // Each line loses its own part of every element, its break stays.
            const Spans anchors = findAll(text, findEmptyAnchor);
            QStringList display;
            // The views exclude the breaks, so a match that spans a break loses its characters on
            // both lines while the break survives.
            for (const QStringView line : splitLineViews(text)) {
                // Pointer arithmetic gives the line's offset in text, since the views point into
                // text's own buffer.
                const qsizetype start = line.data() - text.constData();
                const qsizetype end = start + line.size();
                QString shown;
                for (qsizetype i = start; i < end; ++i) {
                    const bool removed = std::any_of(anchors.cbegin(), anchors.cend(),
                        [i](const QVector<qsizetype> &a) { return i >= a[0] && i < a[1]; });
                    if (!removed)
                        shown += text[int(i)];
                }
                display << shown;
            }
            const QVector<MarkdownSection> sections = splitIntoSections(text);
            QStringList joined;
            for (const MarkdownSection &section : sections) {
                joined << section.markdown.toString();
                // Every section's view is built on the body string itself.
                QCOMPARE(section.markdown.source().constData(), text.constData());
                const QString own = section.markdown.toString();
                const QVector<MarkdownChunk> chunks = splitIntoChunks(section.markdown);
                const QVector<MarkdownChunk> fromCopy = splitIntoChunks(own);
                // Chunking a view must give the same chunks as chunking a copy of its text.
                QCOMPARE(chunks, fromCopy);
                for (const MarkdownChunk &chunk : chunks) {
                    // Prose chunks keep their text in markdown and the others keep it in content;
                    // empty parts are not checked.
                    const TextSlice &part = chunk.isProse() ? chunk.markdown : chunk.content;
                    if (!part.isEmpty())
                        QCOMPARE(part.source().constData(), text.constData());
                }
            }
            // The section texts joined with LF must equal the display lines joined with LF.
            QCOMPARE(joined.join(QLatin1Char('\n')), display.join(QLatin1Char('\n')));
        }
    }

    void manyHeadings()
    {
        const QString text = QStringLiteral("# H\ntext\n").repeated(100000);
        const QVector<MarkdownSection> sections = splitIntoSections(text);
        // 100000 repeats give 100000 headings; the trailing empty line stays in the last section.
        QCOMPARE(sections.size(), 100000); // the final empty line ends the last section
        QCOMPARE(sections.first().anchorIDs, QStringList { QStringLiteral("h") });
        // Repeats are numbered from -1, so the last of 100000 headings is "h-99999".
        QCOMPARE(sections.last().anchorIDs, QStringList { QStringLiteral("h-99999") });
    }

    void fiftyMegabyteLine()
    {
        // 16 characters repeated 3,200,000 times give 51,200,000 characters on one line.
        const QString text = QStringLiteral("# Big <a name=x ").repeated(3200000);
        QVERIFY(text.size() > 50000000);
        const QVector<MarkdownSection> sections = splitIntoSections(text);
        QCOMPARE(sections.size(), 1);
        // No start tag ever closes, so nothing is removed and the section keeps all characters.
        QCOMPARE(sections.first().markdown.size(), text.size());
        QCOMPARE(sections.first().anchorIDs.size(), 1);
        // The only id is the slug: "<" and "=" are dropped, so it starts "big-a-namex-".
        QVERIFY(sections.first().anchorIDs.first().startsWith(QStringLiteral("big-a-namex-")));
    }
};

// QTEST_GUILESS_MAIN supplies main() without a GUI application; the .moc include is needed for the
// Q_OBJECT class in this file.
QTEST_GUILESS_MAIN(TestSections)
#include "tst_sections.moc"
