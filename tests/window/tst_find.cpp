// Find in a document window, driven by real key events: typing into the bar, stepping by the bar
// and by the menu's keys, closing, the chunked drawing with its marks, a reload under an open bar
// and the actions the Find menu reads.

#include "ChunkedSectionView.h"
#include "ContentView.h"
#include "DocumentWindow.h"
#include "FindBar.h"
#include "FindTestWindow.h"
#include "FoldedText.h"
#include "FrontmatterCard.h"
#include "HighlightedCodeBlock.h"
#include "ReadingColumn.h"
#include "SearchHighlighting.h"
#include "SearchHighlightingParser.h"
#include "StructuredTextView.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <limits>
#include <memory>

using namespace Quillmox;
using namespace Quillmox::Test;

namespace {

// "alpha" has 8 hits: the frontmatter value, the text before the first heading, 2 + 2 + 1 in the
// three chunks of "First" (prose, code, prose) and 1 in the math block of "Second".
const QString shortDocument = QStringLiteral("---\n"
                                             "title: Alpha notes\n"
                                             "---\n"
                                             "Alpha before the first heading.\n"
                                             "\n"
                                             "# First\n"
                                             "\n"
                                             "Prose with alpha and `alpha code` here.\n"
                                             "\n"
                                             "```text\n"
                                             "alpha in code, alpha twice\n"
                                             "```\n"
                                             "\n"
                                             "Closing prose alpha.\n"
                                             "\n"
                                             "## Second\n"
                                             "\n"
                                             "Nothing here.\n"
                                             "\n"
                                             "```math\n"
                                             "x^2 + alpha\n"
                                             "```\n");

/// Twelve sections "Stage 0" ... "Stage 11" with filler around one "needle" each, then a tail, so
/// that every target can be scrolled to the top and to the centre.
QString longDocument()
{
    QString text;
    const QString filler = QStringLiteral(
        "Filler text that wraps over a line or two in the reading column, so that the "
        "sections are tall enough to scroll between.\n\n");
    for (int part = 0; part < 12; ++part) {
        text += QStringLiteral("## Stage %1\n\n").arg(part);
        for (int i = 0; i < 4; ++i)
            text += filler;
        text += QStringLiteral("The needle of stage %1.\n\n").arg(part);
        for (int i = 0; i < 4; ++i)
            text += filler;
    }
    text += QStringLiteral("## Tail\n\n");
    for (int i = 0; i < 30; ++i)
        text += filler;
    return text;
}

/// Where the orange mark is, over every frontmatter value and chunk view of the window.
struct CurrentMark {
    int count = 0;
    MatchLocation location;
};

/// Over the frontmatter values and the chunk views on screen (the views kept out of sight are
/// brought up to date when they come back).
CurrentMark currentMark(const Window &w)
{
    CurrentMark mark;
    const QString query = w.findSession().findQuery();
    if (FrontmatterCard *card = w.view->frontmatterCard()) {
        for (int row = 0; row < card->entries().size(); ++row) {
            for (const int hit : currentHits(card->valueView(row)->attributedText(), query)) {
                ++mark.count;
                mark.location = { MatchLocation::Scope::frontmatter(row), hit };
            }
        }
    }
    for (int section = 0; section < w.content().documentSections().size(); ++section) {
        ChunkedSectionView *stack = w.stack(section);
        if (!stack || !stack->isVisible())
            continue;
        for (int chunk = 0; chunk < stack->count(); ++chunk) {
            for (const int hit : currentHits(shownText(stack->chunkView(chunk)), query)) {
                ++mark.count;
                mark.location = { MatchLocation::Scope::sectionChunk(section, chunk), hit };
            }
        }
    }
    return mark;
}

/// Whether the current hit is drawn wholly inside the viewport below the find bar, and (when
/// `centred`) with its centre at the centre of that area, or as near as the scroll range allows.
bool hitInSight(const Window &w, bool centred)
{
    const std::optional<QRectF> hit = drawnCurrentHit(w);
    if (!hit)
        return false;
    const int top = w.barBottom();
    const int height = w.column->viewport()->height();
    if (hit->top() < top || hit->bottom() > height)
        return false;
    if (!centred)
        return true;
    const int scroll = w.scrollValue();
    const bool clamped = scroll == 0 || scroll == w.column->verticalScrollBar()->maximum();
    return clamped || qAbs(hit->center().y() - (w.column->obscuredTop() + height) / 2.0) <= 2;
}

} // namespace

class FindTest : public QObject {
    Q_OBJECT

private slots:
    void typingRecomputesAndCentresTheFirstHit();
    void anEditMakesTheFirstHitCurrent();
    void steps_data();
    void steps();
    void menuStepShowsAHiddenBar();
    void hitsWithoutASectionAnchor();
    void escapeClosesAndClears();
    void currentHitIsMarkedInExactlyOneView();
    void chunkedSections();
    void counterMarksAndViewReadOneParse_data();
    void counterMarksAndViewReadOneParse();
    void onlyChangedChunksAreRebuilt();
    void counterOfManyHits();
    void sampleDocument();
    void reloadKeepsTheBar_data();
    void reloadKeepsTheBar();
    void findFocusedActions();
    void windowShortcutsCanBeTurnedOff();
    void documentKeysEditTheField();

private:
    Test::IsolatedSettings m_settings;
};

void FindTest::typingRecomputesAndCentresTheFirstHit()
{
    Window w(longDocument());
    QVERIFY(w.ready());
    QTest::keyClick(w.window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.bar());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.field()));
    QCOMPARE(w.counter(), QString());

    // "needle of stage 7" is found once, far down the document.
    QTest::keyClicks(w.field(), QStringLiteral("needle of stage 7"));
    const FindSession &find = w.findSession();
    const DocumentContent &content = w.content();
    QCOMPARE(find.findQuery(), QStringLiteral("needle of stage 7"));
    const MatchListUpdate expected
        = recomputeMatches(find.findQuery(), content.frontmatterEntries(), content.sectionChunks(),
            find.chunkPlainText(), MarkdownParser(w.view->fileURL()), 0);
    QCOMPARE(find.matchLocations(), expected.matchLocations);
    QCOMPARE(find.matchLocations().size(), 1);
    QCOMPARE(find.currentMatchIndex(), 0);
    QCOMPARE(w.counter(), QStringLiteral("1 of 1"));
    QCOMPARE(w.findSession().currentMatchTargetID(), QStringLiteral("stage-7"));

    // The hit itself comes to the centre of the area below the bar, animated.
    QCOMPARE(w.column->scrollAnimation()->easingCurve().type(), QEasingCurve::InOutQuad);
    QCOMPARE(w.column->scrollAnimation()->duration(), 200);
    QVERIFY(w.scrollSettled());
    QVERIFY(w.scrollValue() > 0);
    QVERIFY(w.stack(7));
    QVERIFY(hitInSight(w, true));
}

void FindTest::anEditMakesTheFirstHitCurrent()
{
    Window w(shortDocument);
    QVERIFY(w.ready());
    w.find(QStringLiteral("alph"));
    QCOMPARE(w.findSession().matchLocations().size(), 8);
    QTest::keyClick(w.field(), Qt::Key_Down);
    QTest::keyClick(w.field(), Qt::Key_Down);
    QCOMPARE(w.findSession().currentMatchIndex(), 2);
    // The same hits for "alpha": the first one is current all the same.
    QTest::keyClicks(w.field(), QStringLiteral("a"));
    QCOMPARE(w.findSession().matchLocations().size(), 8);
    QCOMPARE(w.findSession().currentMatchIndex(), 0);
    QCOMPARE(w.counter(), QStringLiteral("1 of 8"));
    QTest::keyClicks(w.field(), QStringLiteral("x"));
    QVERIFY(w.findSession().matchLocations().isEmpty());
    QCOMPARE(w.findSession().currentMatchIndex(), 0);
    QCOMPARE(w.counter(), QStringLiteral("No results"));
}

void FindTest::steps_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");

    // Twelve hits, one per stage.
    QTest::newRow("Return") << QStringLiteral("return") << qint64(4) << qint64(5);
    QTest::newRow("Return wraps to the first")
        << QStringLiteral("return") << qint64(11) << qint64(0);
    QTest::newRow("Down arrow") << QStringLiteral("down") << qint64(4) << qint64(5);
    QTest::newRow("Up arrow wraps to the last") << QStringLiteral("up") << qint64(0) << qint64(11);
    QTest::newRow("next button") << QStringLiteral("next") << qint64(11) << qint64(0);
    QTest::newRow("previous button") << QStringLiteral("previous") << qint64(6) << qint64(5);
    QTest::newRow("Ctrl+G") << QStringLiteral("menu next") << qint64(4) << qint64(5);
    QTest::newRow("Ctrl+G wraps to the first")
        << QStringLiteral("menu next") << qint64(11) << qint64(0);
    QTest::newRow("Ctrl+Shift+G wraps to the last")
        << QStringLiteral("menu previous") << qint64(0) << qint64(11);
    QTest::newRow("Ctrl+Shift+G") << QStringLiteral("menu previous") << qint64(6) << qint64(5);
}

void FindTest::steps()
{
    QFETCH(QString, route);
    QFETCH(qint64, from);
    QFETCH(qint64, to);

    Window w(longDocument());
    QVERIFY(w.ready());
    w.find(QStringLiteral("needle"));
    QCOMPARE(w.findSession().matchLocations().size(), 12);
    w.view->setCurrentMatchIndex(from);
    QVERIFY(w.scrollSettled());
    const qint64 version = w.findSession().searchVersion();

    const bool menu = route.startsWith(QLatin1String("menu"));
    if (route == QLatin1String("return"))
        QTest::keyClick(w.field(), Qt::Key_Return);
    else if (route == QLatin1String("down"))
        QTest::keyClick(w.field(), Qt::Key_Down);
    else if (route == QLatin1String("up"))
        QTest::keyClick(w.field(), Qt::Key_Up);
    else if (route == QLatin1String("next"))
        QTest::mouseClick(w.bar()->nextButton(), Qt::LeftButton);
    else if (route == QLatin1String("previous"))
        QTest::mouseClick(w.bar()->previousButton(), Qt::LeftButton);
    else if (route == QLatin1String("menu next"))
        QTest::keyClick(w.field(), Qt::Key_G, Qt::ControlModifier);
    else
        QTest::keyClick(w.field(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);

    QCOMPARE(w.findSession().currentMatchIndex(), to);
    QCOMPARE(w.findSession().searchVersion(), version + 1);
    QCOMPARE(w.counter(), QStringLiteral("%1 of 12").arg(to + 1));
    const QString target = QStringLiteral("stage-%1").arg(to);
    QVERIFY(w.scrollSettled());
    // A menu step hands the target to the pending anchor, which scrolls it to the top below the
    // bar and is cleared (the hit shows under it); a step from the bar centres the hit.
    QVERIFY(!w.pendingAnchor());
    if (menu)
        QCOMPARE(w.scrollValue(), w.expectedScroll(target, ReadingColumn::ScrollAlignment::Top));
    QVERIFY(hitInSight(w, !menu));
    if (menu)
        QVERIFY(w.column->scrollTargetRect(target).top() - w.scrollValue() >= w.barBottom());
    QCOMPARE(currentMark(w).count, 1);
}

void FindTest::menuStepShowsAHiddenBar()
{
    Window w(shortDocument);
    QVERIFY(w.ready());
    QTest::keyClick(w.window.get(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(w.isFindBarVisible());
    QVERIFY(w.bar());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.field()));
    // Nothing else: no hits to step to.
    QCOMPARE(w.findSession().searchVersion(), 0);
    QCOMPARE(w.findSession().currentMatchIndex(), 0);
    QVERIFY(!w.pendingAnchor());

    // Find… on an open bar goes back to the field and selects its text; nothing else changes.
    QTest::keyClicks(w.field(), QStringLiteral("alpha"));
    const qint64 version = w.findSession().searchVersion();
    w.column->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.column));
    QTest::keyClick(w.column, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.field()));
    QCOMPARE(w.field()->selectedText(), QStringLiteral("alpha"));
    QVERIFY(w.isFindBarVisible());
    QCOMPARE(w.findSession().findQuery(), QStringLiteral("alpha"));
    QCOMPARE(w.findSession().searchVersion(), version);

    w.view->closeFindBar();
    QTest::keyClick(w.window.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w.isFindBarVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.field()));
}

void FindTest::hitsWithoutASectionAnchor()
{
    Window w(shortDocument + longDocument());
    QVERIFY(w.ready());
    w.find(QStringLiteral("alpha"));
    QVERIFY(w.scrollSettled());

    // Hit 0 is in the frontmatter: the card is the target, the hit's line in its value is
    // centred (here as near as the top of the document allows).
    QCOMPARE(w.findSession().currentMatchTargetID(), ReadingColumn::frontmatterScrollID());
    QVERIFY(hitInSight(w, true));
    // Hit 1 lies before the first heading: no anchor, but the hit's own line comes into sight.
    w.column->verticalScrollBar()->setValue(1500);
    QTest::keyClick(w.field(), Qt::Key_Down);
    QCOMPARE(w.counter(), QStringLiteral("2 of 8"));
    QVERIFY(!w.findSession().currentMatchTargetID());
    QVERIFY(w.scrollSettled());
    QCOMPARE(currentMark(w).location.scope, MatchLocation::Scope::sectionChunk(0, 0));
    QVERIFY(hitInSight(w, true));

    // From the menu: back to the frontmatter, whose card goes to the top below the bar; then to
    // the hit without an anchor, which leaves the pending anchor empty and centres the hit.
    QTest::keyClick(w.field(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w.scrollSettled());
    QVERIFY(!w.pendingAnchor());
    QCOMPARE(w.scrollValue(),
        w.expectedScroll(
            ReadingColumn::frontmatterScrollID(), ReadingColumn::ScrollAlignment::Top));
    QVERIFY(hitInSight(w, false));
    w.column->verticalScrollBar()->setValue(1500);
    QTest::keyClick(w.field(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(w.findSession().currentMatchIndex(), 1);
    QVERIFY(!w.pendingAnchor());
    QVERIFY(w.scrollSettled());
    QVERIFY(hitInSight(w, true));
}

void FindTest::escapeClosesAndClears()
{
    Window w(shortDocument);
    QVERIFY(w.ready());
    w.find(QStringLiteral("alpha"));
    QVERIFY(w.stack(1));
    const qint64 version = w.findSession().searchVersion();
    QPointer<FindBar> bar = w.bar();

    QTest::keyClick(w.field(), Qt::Key_Escape);
    const FindSession &find = w.findSession();
    QVERIFY(!w.isFindBarVisible());
    QVERIFY(find.findQuery().isEmpty());
    QVERIFY(find.matchLocations().isEmpty());
    QCOMPARE(find.currentMatchIndex(), 0);
    // Once by the close, once by the query's change.
    QCOMPARE(find.searchVersion(), version + 2);
    // The keyboard goes back to the document while the bar slides away.
    QVERIFY(!bar->isAncestorOf(QApplication::focusWidget()));
    QTRY_VERIFY(!bar);
    QVERIFY(!w.view->findBarOverlay());
    // Whole sections again.
    QTRY_VERIFY(qobject_cast<StructuredTextView *>(w.column->sectionContent(1)));
    QVERIFY(!w.stack(1));
}

void FindTest::currentHitIsMarkedInExactlyOneView()
{
    Window w(shortDocument);
    QVERIFY(w.ready());
    w.find(QStringLiteral("alpha"));
    const int count = int(w.findSession().matchLocations().size());
    QCOMPARE(count, 8);
    for (int step = 0; step <= count; ++step) {
        const qint64 index = w.findSession().currentMatchIndex();
        QCOMPARE(index, qint64(step % count));
        const CurrentMark mark = currentMark(w);
        QCOMPARE(mark.count, 1);
        QCOMPARE(mark.location, w.findSession().matchLocations()[int(index)]);
        QTest::keyClick(w.field(), Qt::Key_Down);
    }
}

void FindTest::chunkedSections()
{
    Window w(shortDocument);
    QVERIFY(w.ready());
    QVERIFY(qobject_cast<StructuredTextView *>(w.column->sectionContent(1)));
    w.find(QStringLiteral("alpha"));

    ChunkedSectionView *first = w.stack(1);
    QVERIFY(first);
    QCOMPARE(first->count(), 3);
    QVERIFY(qobject_cast<StructuredTextView *>(first->chunkView(0)));
    QVERIFY(qobject_cast<HighlightedCodeBlock *>(first->chunkView(1)));
    QVERIFY(qobject_cast<StructuredTextView *>(first->chunkView(2)));
    QTRY_COMPARE(first->chunkView(2)->geometry().bottom() + 1, first->height());
    for (int i = 0; i < 3; ++i) {
        const QRect geometry = first->chunkView(i)->geometry();
        QCOMPARE(geometry.left(), 0);
        QCOMPARE(geometry.width(), first->width());
        if (i > 0)
            QCOMPARE(geometry.top() - first->chunkView(i - 1)->geometry().bottom() - 1, 16);
    }
    QCOMPARE(w.column->sectionContentRect(1).height(), qreal(first->height()));

    // The math block shows its source with its hit, in the monospaced font.
    ChunkedSectionView *second = w.stack(2);
    QVERIFY(second);
    auto *math = qobject_cast<HighlightedCodeBlock *>(second->chunkView(1));
    QVERIFY(math);
    QCOMPARE(math->content(), QStringLiteral("x^2 + alpha"));
    QVERIFY(QFontInfo(math->codeFont()).fixedPitch());
    QCOMPARE(findMatches(QStringLiteral("alpha"), math->highlightedCode().text()).size(), 1);

    // Emptying the query brings the whole sections back; the bar stays, its counter blank.
    QTest::keyClick(w.field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.field(), Qt::Key_Backspace);
    QVERIFY(w.findSession().findQuery().isEmpty());
    QVERIFY(w.isFindBarVisible());
    QCOMPARE(w.counter(), QString());
    QTRY_VERIFY(qobject_cast<StructuredTextView *>(w.column->sectionContent(1)));
    QVERIFY(qobject_cast<StructuredTextView *>(w.column->sectionContent(2)));
}

void FindTest::counterMarksAndViewReadOneParse_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<qint64>("hits");

    // Too much work for the parser: find counts in the Markdown itself, the view shows nothing.
    QTest::newRow("refused by the work budget") << 27000 << false << qint64(54000);
    QTest::newRow("parsed") << 300 << true << qint64(-1);
}

// The counter, the marks and the drawn chunk come from one parse of the chunk, so they can never
// disagree about what the parser made of it.
void FindTest::counterMarksAndViewReadOneParse()
{
    QFETCH(int, units);
    QFETCH(bool, parses);
    QFETCH(qint64, hits);
    Window w(QStringLiteral("![[]()").repeated(units));
    QVERIFY(w.ready());
    QTRY_VERIFY(qobject_cast<StructuredTextView *>(w.column->sectionContent(0)));
    const std::shared_ptr<const MarkupParser> shared
        = qobject_cast<StructuredTextView *>(w.column->sectionContent(0))->parser();
    const MarkupParseResult parsed
        = shared->parseMarkup(w.content().sectionChunks()[0][0].markdown.toString());
    QCOMPARE(parsed.isValid(), parses);

    w.find(QStringLiteral("["));
    QTRY_VERIFY(w.stack(0));
    auto *chunk = qobject_cast<StructuredTextView *>(w.stack(0)->chunkView(0));
    QVERIFY(chunk);
    const auto *marking = dynamic_cast<const SearchHighlightingParser *>(chunk->parser().get());
    QVERIFY(marking);
    QCOMPARE(marking->source, shared);

    const QString counted = w.findSession().chunkPlainText()[0][0].text();
    QCOMPARE(counted,
        parses ? parsed.text().text() : w.content().sectionChunks()[0][0].markdown.toString());
    if (hits < 0)
        hits = countMatches(QStringLiteral("["), counted);
    QCOMPARE(w.findSession().matchLocations().size(), hits);
    const AttributedText shown = chunk->attributedText();
    QCOMPARE(shown.text(), parses ? counted : QString());
    int marked = 0;
    for (const TextMatch &match : findMatches(QStringLiteral("["), shown.text()))
        marked += shown.runAt(match.start).background.isValid();
    QCOMPARE(qint64(marked), parses ? hits : 0);
}

void FindTest::onlyChangedChunksAreRebuilt()
{
    Window w(shortDocument);
    QVERIFY(w.ready());
    const auto views = [&w] {
        QVector<QWidget *> all;
        for (int section = 0; section < 3; ++section) {
            for (int chunk = 0; chunk < w.stack(section)->count(); ++chunk)
                all.append(w.stack(section)->chunkView(chunk));
        }
        return all;
    };
    // Views: s0c0, s1c0, s1c1, s1c2, s2c0 ("Nothing here."), s2c1 (math), s2c2 (the empty line
    // after the math block).
    w.find(QStringLiteral("alph"));
    QVector<QWidget *> before = views();
    QCOMPARE(before.size(), 7);

    QTest::keyClicks(w.field(), QStringLiteral("a"));
    QVector<QWidget *> after = views();
    for (int i = 0; i < 7; ++i)
        QCOMPARE(after[i] == before[i], i == 4 || i == 6); // only chunks without hits are kept

    // Hit 2 -> 3 stays inside s1c0; hit 3 -> 4 moves from s1c0 to s1c1.
    w.view->setCurrentMatchIndex(2);
    before = views();
    QTest::keyClick(w.field(), Qt::Key_Down);
    after = views();
    for (int i = 0; i < 7; ++i)
        QCOMPARE(after[i] == before[i], i != 1);
    before = after;
    QTest::keyClick(w.field(), Qt::Key_Down);
    after = views();
    for (int i = 0; i < 7; ++i)
        QCOMPARE(after[i] == before[i], i != 1 && i != 2);
    QCOMPARE(currentMark(w).location, w.findSession().matchLocations()[4]);
}

void FindTest::counterOfManyHits()
{
    QString many;
    for (int i = 0; i < 1040; ++i)
        many += QStringLiteral("hit ");
    Window w(QStringLiteral("# Many\n\n") + many + QLatin1Char('\n'));
    QVERIFY(w.ready());
    w.find(QStringLiteral("hit"));
    QCOMPARE(w.counter(), QStringLiteral("1 of 1040"));
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(w.field(), Qt::Key_Down);
    QCOMPARE(w.counter(), QStringLiteral("12 of 1040"));
    QCOMPARE(currentMark(w).location, w.findSession().matchLocations()[11]);
}

void FindTest::sampleDocument()
{
    QFile file(QStringLiteral(QUILLMOX_SOURCE_DIR "/docs/sample.md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    Window w(QString::fromUtf8(file.readAll()));
    QVERIFY(w.ready());
    // Hits in frontmatter values, a heading, prose, a table cell and two code blocks.
    w.find(QStringLiteral("quillmox"));
    const FindSession &find = w.findSession();
    const int count = int(find.matchLocations().size());
    QCOMPARE(count, 7);
    QVERIFY(find.matchLocations()[0].scope.isFrontmatter());
    QVERIFY(find.matchLocations()[count - 1].scope.isSectionChunk());
    for (int step = 0; step < count; ++step) {
        QCOMPARE(w.counter(), QStringLiteral("%1 of %2").arg(step + 1).arg(count));
        QVERIFY(w.scrollSettled());
        const CurrentMark mark = currentMark(w);
        QCOMPARE(mark.count, 1);
        QCOMPARE(mark.location, find.matchLocations()[step]);
        QTest::keyClick(w.field(), Qt::Key_Return);
    }
    QCOMPARE(find.currentMatchIndex(), 0);
}

void FindTest::reloadKeepsTheBar_data()
{
    QTest::addColumn<QString>("newDocument");
    QTest::addColumn<qint64>("currentMatchIndex");
    QTest::addColumn<int>("matchCount");

    QTest::newRow("index below the new count stays")
        << shortDocument + QStringLiteral("\nOne more alpha.\n") << qint64(3) << 9;
    QTest::newRow("index past the new count becomes 0")
        << QStringLiteral("# Only\n\nalpha and alpha.\n") << qint64(0) << 2;
}

void FindTest::reloadKeepsTheBar()
{
    QFETCH(QString, newDocument);
    QFETCH(qint64, currentMatchIndex);
    QFETCH(int, matchCount);

    Window w(shortDocument);
    QVERIFY(w.ready());
    w.find(QStringLiteral("alpha"));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(w.field(), Qt::Key_Down);
    const qint64 version = w.findSession().searchVersion();

    w.window->setDocument(MarkdownDocument(newDocument));
    QVERIFY(w.isFindBarVisible());
    QVERIFY(w.bar());
    QCOMPARE(w.field()->text(), QStringLiteral("alpha"));
    QCOMPARE(w.findSession().findQuery(), QStringLiteral("alpha"));
    QCOMPARE(w.findSession().searchVersion(), version);
    QCOMPARE(w.findSession().matchLocations().size(), matchCount);
    QCOMPARE(w.findSession().currentMatchIndex(), currentMatchIndex);
    QCOMPARE(w.counter(), QStringLiteral("%1 of %2").arg(currentMatchIndex + 1).arg(matchCount));
    // The marks follow the new text.
    QTRY_COMPARE(currentMark(w).count, 1);
    QCOMPARE(currentMark(w).location, w.findSession().matchLocations()[int(currentMatchIndex)]);
}

void FindTest::findFocusedActions()
{
    auto w = std::make_unique<Window>(shortDocument);
    QVERIFY(w->ready());
    int changes = 0;
    connect(w->window.get(), &DocumentWindow::findFocusedActionsChanged, this, [&] { ++changes; });
    QVERIFY(!w->window->findFocusedActions().hasMatches);

    const FindFocusedActions actions = w->window->findFocusedActions();
    actions.openFindBar();
    QVERIFY(w->isFindBarVisible());
    QTest::keyClicks(w->field(), QStringLiteral("alp"));
    QCOMPARE(changes, 1); // no hits, then hits: once
    QVERIFY(w->window->findFocusedActions().hasMatches);
    // A record made earlier acts on the live window.
    actions.findNext();
    QCOMPARE(w->findSession().currentMatchIndex(), 1);
    actions.findPrevious();
    actions.findPrevious();
    QCOMPARE(w->findSession().currentMatchIndex(), 7);
    QTest::keyClicks(w->field(), QStringLiteral("x"));
    QCOMPARE(changes, 2);
    QVERIFY(!w->window->findFocusedActions().hasMatches);

    // A record that outlives its window does nothing.
    w.reset();
    actions.openFindBar();
    actions.findNext();
    actions.findPrevious();
}

void FindTest::windowShortcutsCanBeTurnedOff()
{
    Window w(shortDocument);
    QVERIFY(w.ready());
    QVERIFY(w.window->windowFindShortcutsEnabled());
    w.window->setWindowFindShortcutsEnabled(false);
    QVERIFY(!w.window->windowFindShortcutsEnabled());
    QTest::keyClick(w.window.get(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(w.window.get(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(!w.isFindBarVisible());
    w.window->setWindowFindShortcutsEnabled(true);
    QTest::keyClick(w.window.get(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.isFindBarVisible());
}

void FindTest::documentKeysEditTheField()
{
    Window w(longDocument());
    QVERIFY(w.ready());
    w.find(QStringLiteral("needle"));
    QVERIFY(w.scrollSettled());
    w.column->verticalScrollBar()->setValue(500);
    // Home, End and Space belong to the field while it has the keyboard.
    QTest::keyClick(w.field(), Qt::Key_Home);
    QCOMPARE(w.field()->cursorPosition(), 0);
    QTest::keyClick(w.field(), Qt::Key_End);
    QTest::keyClick(w.field(), Qt::Key_Space);
    QCOMPARE(w.field()->text(), QStringLiteral("needle "));
    QTest::keyClick(w.field(), Qt::Key_Home);
    QTest::keyClick(w.field(), Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(w.field()->text(), QStringLiteral(" needle "));
    QTest::keyClick(w.field(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(w.field(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(w.scrollValue(), 500);
    // Select All there selects the field's text, not the document.
    QTest::keyClick(w.field(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.field()->selectedText(), QStringLiteral(" needle "));
    QVERIFY(!w.view->hasSelection());
}

QTEST_MAIN(FindTest)
#include "tst_find.moc"
