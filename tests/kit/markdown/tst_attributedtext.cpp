/*
 * Tests AttributedText: the empty and plain-text cases, block lookup by position, run slicing by
 * range, and above all the background and foreground colour ranges laid over parsed inline
 * attributes. A Cell holds the attributes of a single character, and cells() expands the runs into
 * one Cell per character, so results can be compared no matter where the runs are cut.
 * colourRanges drives setBackgroundColor from a compact string notation. coloursAgainstModel
 * applies random colour operations and checks the text, its invariants, runAt and isPlain against
 * a per-character model.
 */
#include "AttributedText.h"
#include "MarkdownFuzzing.h"
#include "MarkdownParser.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Quillmox;

using Run = AttributedText::Run;
using InlineRole = AttributedText::InlineRole;

namespace {

AttributedText parsed(const QString &markdown)
{
    // Uses a default-constructed MarkdownParser and returns only the text, without checking
    // whether parsing succeeded.
    return MarkdownParser().parseMarkup(markdown).text();
}

// One character's attributes, for comparing runs against a per-character model.
struct Cell {
    AttributedText::InlineRoles roles;
    QUrl link;
    int image = -1;
    QColor background;
    QColor foreground;

    // Every field takes part, so two characters that differ in any single attribute are told
    // apart.
    friend bool operator==(const Cell &a, const Cell &b)
    {
        return a.roles == b.roles && a.link == b.link && a.image == b.image
            && a.background == b.background && a.foreground == b.foreground;
    }
};

// The vector is as long as the run lengths added together. coloursAgainstModel indexes it by text
// position, so it relies on the runs covering every position.
QVector<Cell> cells(const AttributedText &text)
{
    QVector<Cell> out;
    for (const Run &r : text.runs()) {
        for (int i = 0; i < r.length; ++i)
            out.append(Cell { r.roles, r.link, r.image, r.background, r.foreground });
    }
    return out;
}

} // namespace

class AttributedTextTest : public QObject {
    Q_OBJECT

private slots:
    void emptyText();
    void fromPlainText();
    void blockAt_data();
    void blockAt();
    void runsOfARange_data();
    void runsOfARange();
    void colourRanges_data();
    void colourRanges();
    void coloursAgainstModel();
    void coloursKeepInlineAttributes();
    void equalityIgnoresHowRunsAreCut();
};

void AttributedTextTest::emptyText()
{
    const AttributedText text;
    QVERIFY(text.isEmpty());
    QVERIFY(text.runs().isEmpty());
    // On an empty text, blockAt gives -1 and runAt gives a zero-length run instead of failing.
    QCOMPARE(text.blockAt(0), -1);
    QCOMPARE(text.runAt(0).length, 0);
    AttributedText copy = text;
    copy.setBackgroundColor(0, 10, Qt::yellow); // nothing to colour
    // Colouring a range with nothing in it must leave the copy equal to the original.
    QVERIFY(copy == text);
    const AttributedText parsedEmpty = parsed(QString());
    QVERIFY(parsedEmpty.isEmpty());
}

void AttributedTextTest::fromPlainText()
{
    const AttributedText text = AttributedText::fromPlainText(QStringLiteral("a\nb"));
    QCOMPARE(text.text(), QStringLiteral("a\nb"));
    QCOMPARE(text.blocks().size(), 1);
    // The newline stays inside the one block instead of starting a second one.
    QCOMPARE(text.blocks().first().length, 3);
    QCOMPARE(text.runs().size(), 1);
    QCOMPARE(text.runs().first().roles, AttributedText::InlineRoles());
    QCOMPARE(attributedTextInvariantViolation(text), QString());
    QVERIFY(AttributedText::fromPlainText(QString()).isEmpty());
}

void AttributedTextTest::blockAt_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("block");

    // "ab\n\ncd": paragraph [0,2), separator 2, thematic break [3,3), separator 3, paragraph [4,6)
    QTest::newRow("before the text") << -1 << -1;
    QTest::newRow("first character") << 0 << 0;
    // Position 2 is one past the block's last character and still belongs to that block; likewise
    // 6, the end of the text, belongs to the last block.
    QTest::newRow("end of a block") << 2 << 0;
    QTest::newRow("empty block") << 3 << 1;
    QTest::newRow("start of the last block") << 4 << 2;
    QTest::newRow("end of the text") << 6 << 2;
    QTest::newRow("past the end") << 7 << -1;
}

void AttributedTextTest::blockAt()
{
    QFETCH(int, position);
    QFETCH(int, block);
    // The "---" leaves no characters but still counts as block 1, between the two separators.
    const AttributedText text = parsed(QStringLiteral("ab\n\n---\n\ncd"));
    QCOMPARE(text.text(), QStringLiteral("ab\n\ncd"));
    QCOMPARE(text.blockAt(position), block);
}

void AttributedTextTest::runsOfARange_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("expected"); // the runs' characters, '/' between runs

    // "a bold c" with "bold" strong
    QTest::newRow("whole text") << 0 << 8 << "a /bold/ c";
    QTest::newRow("inside one run") << 3 << 2 << "ol";
    QTest::newRow("across a boundary") << 1 << 3 << " /bo";
    // -5:8 covers [-5,3), which is clipped to [0,3).
    QTest::newRow("clipped at the start") << -5 << 8 << "a /b";
    QTest::newRow("clipped at the end") << 6 << 100 << " c";
    QTest::newRow("empty range") << 3 << 0 << "";
    QTest::newRow("outside") << 9 << 3 << "";
}

void AttributedTextTest::runsOfARange()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, expected);
    const AttributedText text = parsed(QStringLiteral("a **bold** c"));
    QStringList parts;
    for (const Run &r : text.runs(start, length))
        parts << text.text().mid(r.start, r.length);
    QCOMPARE(parts.join(QLatin1Char('/')), expected);
}

void AttributedTextTest::colourRanges_data()
{
    QTest::addColumn<QString>("operations"); // start:length:colour, colour '-' clears
    QTest::addColumn<QString>("expected"); // background letter per character, '.' unset

    QTest::newRow("one range") << "2:3:r"
                               << "..rrr.....";
    QTest::newRow("ranges in increasing order") << "0:2:r 4:2:g 8:2:b"
                                                << "rr..gg..bb";
    QTest::newRow("touching ranges") << "0:3:r 3:3:g"
                                     << "rrrggg....";
    // Setting g over [4,6) inside r splits r into two parts, with the g part between them.
    QTest::newRow("replaces the middle of a range") << "0:10:r 4:2:g"
                                                    << "rrrrggrrrr";
    QTest::newRow("covers several ranges") << "1:2:r 4:2:g 7:2:b 0:9:y"
                                           << "yyyyyyyyy.";
    QTest::newRow("overlaps the end of one and start of another") << "0:4:r 6:4:g 2:6:b"
                                                                  << "rrbbbbbbgg";
    // '-' maps to an invalid QColor, which clears the background.
    QTest::newRow("cleared in the middle") << "0:10:r 3:4:-"
                                           << "rrr....rrr";
    QTest::newRow("set out of order") << "6:2:g 1:2:r"
                                      << ".rr...gg..";
    // -3:5 is clipped to [0,2), and 8:10 is clipped to the text's end at 10.
    QTest::newRow("clipped to the text") << "-3:5:r 8:10:g"
                                         << "rr......gg";
    QTest::newRow("zero length does nothing") << "3:0:r"
                                              << "..........";
}

void AttributedTextTest::colourRanges()
{
    QFETCH(QString, operations);
    QFETCH(QString, expected);
    const QHash<QChar, QColor> colours { { u'r', Qt::red }, { u'g', Qt::green }, { u'b', Qt::blue },
        { u'y', Qt::yellow }, { u'-', QColor() } };
    AttributedText text = AttributedText::fromPlainText(QStringLiteral("0123456789"));
    for (const QString &op : operations.split(QLatin1Char(' '))) {
        const QStringList p = op.split(QLatin1Char(':'));
        // Each operation is start:length:letter. colours.value turns the letter into its colour,
        // and '-' gives an invalid QColor.
        text.setBackgroundColor(p[0].toInt(), p[1].toInt(), colours.value(p[2].at(0)));
    }
    QString actual;
    for (const Cell &c : cells(text))
        actual += c.background.isValid() ? colours.key(c.background) : QLatin1Char('.');
    QCOMPARE(actual, expected);
    // Neighbouring runs always differ.
    const QVector<Run> runs = text.runs();
    // In plain text only the background can separate runs, so equal neighbours would mean two runs
    // failed to merge.
    for (int i = 1; i < runs.size(); ++i)
        QVERIFY(runs[i - 1].background != runs[i].background);
}

// Random colour operations against a per-character model: the interval bookkeeping (and the
// plain-range test) must agree.
void AttributedTextTest::coloursAgainstModel()
{
    // The model starts from the parsed runs, so the emphasis, code and link are part of it and
    // must survive every colour change.
    AttributedText text = parsed(QStringLiteral(
        "Some *emphasis*, `code` and a [link](x.md) in a paragraph.\n\n> quoted **strong** text"));
    QVector<Cell> model = cells(text);
    const int n = text.length();
    // A fixed seed makes the 2000 steps the same on every run, so a failure can be reproduced.
    QRandomGenerator random(7);
    const QColor palette[] = { QColor(), Qt::red, Qt::green, Qt::blue };
    for (int step = 0; step < 2000; ++step) {
        // Starts range from 3 before the text to 3 past it, and lengths from 0 to 11, so clipping
        // and empty ranges both happen. Palette entry 0 is invalid and clears the colour.
        const int start = random.bounded(-3, n + 3);
        const int length = random.bounded(0, 12);
        const QColor colour = palette[random.bounded(4)];
        const bool background = random.bounded(2) == 0;
        if (background)
            text.setBackgroundColor(start, length, colour);
        else
            text.setForegroundColor(start, length, colour);
        // The model applies the same clipping: only positions in [max(0, start), min(n, start +
        // length)) change. For example, start -2 with length 5 sets positions 0 to 2.
        for (int i = qMax(0, start); i < qMin(n, start + length); ++i)
            (background ? model[i].background : model[i].foreground) = colour;
        // The model is compared every 100 steps and after the last step, so any divergence is
        // caught by the end without a check on every step.
        if (step % 100 == 0 || step == 1999) {
            QCOMPARE(cells(text), model);
            QCOMPARE(attributedTextInvariantViolation(text), QString());
            const int probe = random.bounded(n);
            const Run at = text.runAt(probe);
            const Cell cell { at.roles, at.link, at.image, at.background, at.foreground };
            QVERIFY(cell == model[probe]);
            // isPlain: a range with no attribute at all, as the model says.
            for (int k = 0; k < 20; ++k) {
                const int from = random.bounded(n);
                // A range is 1 to 8 characters long and ends no later than n, so from is always
                // less than to.
                const int to = std::min(n, from + 1 + int(random.bounded(8)));
                const bool plain
                    = std::all_of(model.cbegin() + from, model.cbegin() + to, [](const Cell &c) {
                          return !c.roles && c.link.isEmpty() && c.image < 0
                              && !c.background.isValid() && !c.foreground.isValid();
                      });
                QCOMPARE(text.isPlain(from, to - from), plain);
            }
        }
    }
}

void AttributedTextTest::coloursKeepInlineAttributes()
{
    AttributedText text = parsed(QStringLiteral("a `code` b"));
    text.setBackgroundColor(1, 5, Qt::yellow); // " code" and beyond, as a hit would
    text.setForegroundColor(2, 4, QColor(217, 115, 0));
    const QVector<Run> runs = text.runs();
    // The background runs from 1 up to 6, which is exactly where the code span ends, so no extra
    // cut is needed inside the code.
    QCOMPARE(runs.size(), 4); // "a", " ", "code", " b"
    QCOMPARE(runs[1].background, QColor(Qt::yellow));
    QVERIFY(!runs[1].foreground.isValid());
    QVERIFY(runs[2].roles.testFlag(InlineRole::Code));
    QCOMPARE(runs[2].foreground, QColor(217, 115, 0));
    // " b" lies past the coloured ranges and keeps none of the Code role.
    QCOMPARE(runs[3].length, 2);
    QVERIFY(!runs[3].roles.testFlag(InlineRole::Code));
}

void AttributedTextTest::equalityIgnoresHowRunsAreCut()
{
    // a gets [0,6) in one call and b gets it in two touching calls, so equality must not depend on
    // where runs are cut.
    AttributedText a = AttributedText::fromPlainText(QStringLiteral("0123456789"));
    AttributedText b = a;
    a.setBackgroundColor(0, 6, Qt::red);
    b.setBackgroundColor(0, 3, Qt::red);
    b.setBackgroundColor(3, 3, Qt::red);
    QVERIFY(a == b);
    // b's two touching red ranges have merged, leaving one red run [0,6) and one plain run [6,10).
    QCOMPARE(b.runs().size(), 2);
    b.setForegroundColor(0, 1, Qt::blue);
    // A one-character foreground difference is enough to make the texts unequal.
    QVERIFY(a != b);
}

QTEST_GUILESS_MAIN(AttributedTextTest)
#include "tst_attributedtext.moc"
