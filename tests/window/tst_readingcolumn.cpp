// The reading column's geometry: width and margins at the view's width, the card and its gap,
// each section's space above, its 1 × 1 markers, and where a scroll to a marker lands.

#include "ContentView.h"
#include "FrontmatterCard.h"
#include "ReadingColumn.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Quillmox;

namespace {

// The document's path, which ContentView takes along with the Markdown text.
const QUrl fileURL = QUrl::fromLocalFile(QStringLiteral("/docs/guide.md"));

// Sections: 0 the text before the first heading (no anchors), 1 "first" with body text,
// 2 "heading-only" without, 3 an explicit id and its slug, with body text.
const QString sections = QStringLiteral("Text before the first heading.\n"
                                        "\n"
                                        "# First\n"
                                        "\n"
                                        "Body of the first section.\n"
                                        "\n"
                                        "# Heading only\n"
                                        "# <a name=\"explicit\"></a>Third\n"
                                        "\n"
                                        "Body of the third section.\n");

// Puts 80 parts before a heading with the explicit id target-anchor and the slug target, then 80
// more. No text precedes the first heading, so the target is section 80, deep enough that reaching
// it needs a non-zero scroll.
QString longDocument()
{
    QString text;
    for (int i = 0; i < 80; ++i) {
        text += QStringLiteral(
            "## Part %1\n\nText of part %1, long enough to be a paragraph of its own "
            "in the column.\n\n")
                    .arg(i);
    }
    text += QStringLiteral("## <a id=\"target-anchor\"></a>Target\n\nThe target's text.\n\n");
    for (int i = 80; i < 160; ++i)
        text += QStringLiteral("## Part %1\n\nMore text.\n\n").arg(i);
    return text;
}

// Blocks until the animated scroll stops, and fails if it does not stop within QTRY's default
// timeout.
void waitForScroll(ReadingColumn *column)
{
    QTRY_COMPARE(column->scrollAnimation()->state(), QAbstractAnimation::Stopped);
}

/// A section content of a known height that grows by 50 below a width of 600, so that the
/// column's guesses (10 for every section) are wrong until it measures.
class FakeContent : public QWidget {
public:
    // Turns on height-for-width in the size policy, so that layouts ask heightForWidth.
    FakeContent(int height, QWidget *parent) : QWidget(parent), m_height(height)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // For example, a height of 100 gives 150 at 599 wide and 100 at 600 wide.
    int heightForWidth(int width) const override { return m_height + (width < 600 ? 50 : 0); }

private:
    int m_height;
};

// Counts its calls: created counts views built, updated counts views refreshed for new metrics,
// and measured counts heights taken without keeping a view. Every estimate is 10 while every real
// height is at least 100, so placements built on estimates show up in the position checks.
class FakeProvider : public ReadingColumn::ContentProvider {
public:
    QWidget *createSectionContent(
        const MarkdownSection &section, const LayoutMetrics &, QWidget *parent) override
    {
        ++created;
        // The view is created with the column's widget as its parent, so Qt deletes it with that
        // parent.
        return new FakeContent(heightOf(section.id), parent);
    }
    void updateSectionContent(QWidget *, const MarkdownSection &, const LayoutMetrics &) override
    {
        ++updated;
    }
    qreal measureSectionHeight(
        const MarkdownSection &section, const LayoutMetrics &, int width, QWidget *) override
    {
        ++measured;
        // Measures a throwaway view without a parent, so the height matches what a created view
        // answers at the same width.
        return FakeContent(heightOf(section.id), nullptr).heightForWidth(width);
    }
    qreal estimatedHeight(const MarkdownSection &, qreal) const override { return 10; }

    // Heights cycle over seven values from 100 to 340; for example, id 9 gives 100 + 2 × 40 = 180.
    static int heightOf(qint64 id) { return 100 + int(id % 7) * 40; }

    int created = 0;
    int updated = 0;
    int measured = 0;
};

/// Heights measured "on other threads", 20 more every 10 ms, or as many as the column measures
/// itself. Sections whose id is a multiple of 5 are left to be measured on their own.
class FakePending : public ReadingColumn::PendingHeights {
public:
    // Heights are indexed by position in the batch; entries of -1 come from SideBySideProvider for
    // the sections it leaves.
    FakePending(QVector<qreal> heights, bool elsewhere)
        : m_heights(std::move(heights)), m_elsewhere(elsewhere)
    {
        // alive counts instances not yet deleted, so tests can check that the column releases each
        // batch.
        ++alive;
        m_clock.start();
    }
    ~FakePending() override { --alive; }
    // When measured elsewhere, readiness follows the clock: after 25 ms, 20 × (1 + 2) = 60 indices
    // are ready. Otherwise only workFor and finish advance it. std::max keeps the count from
    // dropping below what those calls set.
    std::optional<qreal> height(int index) override
    {
        if (m_elsewhere)
            m_ready = std::max(m_ready, int(20 * (1 + m_clock.elapsed() / 10)));
        // An index not yet reached has no height, so the column must ask again later.
        if (index >= m_ready)
            return std::nullopt;
        // The value returned can be -1, for a section the batch leaves to the column.
        return m_heights[index];
    }
    bool isMeasuredElsewhere() const override { return m_elsewhere; }
    // Each call readies 10 more, whatever time budget is passed.
    void workFor(qint64) override { m_ready += 10; }
    void finish() override { m_ready = int(m_heights.size()); }

    // Declared static inline, so all instances share one counter without a definition outside the
    // class.
    static inline int alive = 0;

private:
    QVector<qreal> m_heights;
    bool m_elsewhere;
    int m_ready = 0;
    QElapsedTimer m_clock;
};

class SideBySideProvider : public FakeProvider {
public:
    explicit SideBySideProvider(bool elsewhere) : m_elsewhere(elsewhere) { }
    // Computes one batch per call, counted in batches, with every height known up front at the
    // given width.
    std::unique_ptr<ReadingColumn::PendingHeights> startMeasuringSections(
        const QVector<MarkdownSection> &sections, const LayoutMetrics &, int width,
        QWidget *) override
    {
        ++batches;
        QVector<qreal> heights;
        for (const MarkdownSection &section : sections) {
            // Ids divisible by 5 get -1, leaving them for the column to measure itself. Of 300
            // sections that makes 60, the bound checked in measuredSideBySide.
            heights.append(section.id % 5 == 0
                    ? -1
                    : FakeContent(heightOf(section.id), nullptr).heightForWidth(width));
        }
        return std::make_unique<FakePending>(heights, m_elsewhere);
    }
    int batches = 0;

private:
    bool m_elsewhere;
};

// Ids equal positions. Every third section (0, 3, 6, …) has no body text. Every section but the
// first has one anchor, s-<index>, so section 0 has no marker.
QVector<MarkdownSection> fakeSections(int count)
{
    QVector<MarkdownSection> sections;
    for (int i = 0; i < count; ++i) {
        MarkdownSection s;
        s.id = i;
        s.hasBodyContent = i % 3 != 0;
        if (i > 0)
            s.anchorIDs = QStringList { QStringLiteral("s-%1").arg(i) };
        sections.append(s);
    }
    return sections;
}

/// Where a section's content starts when every section has its real height at the column's
/// width.
qreal expectedContentTop(const ReadingColumn &column, int index)
{
    // For each earlier section, adds its real height at the column's whole-pixel width, the space
    // above the next section (52 after body text, 28 otherwise) and one point per anchor of the
    // next section. Index 1 at a width of 600 or more gives padding + 100 + 28 + 1.
    const QVector<MarkdownSection> &sections = column.sections();
    const int width = int(column.contentWidth());
    qreal y = column.metrics().verticalPadding;
    // Starts at 1 because section 0 has neither space above it nor markers.
    for (int i = 1; i <= index; ++i) {
        y += FakeContent(FakeProvider::heightOf(i - 1), nullptr).heightForWidth(width)
            + (sections[i - 1].hasBodyContent ? 52 : 28) + sections[i].anchorIDs.size();
    }
    return y;
}

} // namespace

class ReadingColumnTest : public QObject {
    Q_OBJECT

private slots:
    void columnFollowsWidth_data();
    void columnFollowsWidth();
    void spacingAndMarkers();
    void withoutFrontmatter();
    void scrollToMarkerLeavesItsOffset_data();
    void scrollToMarkerLeavesItsOffset();
    void pendingAnchorScrollsAndClears();
    void laidOutInStepsAfterTheFirstFrame();
    void positionsExactBeforeAScroll();
    void screenStaysPutWhileMeasuring();
    void resizeMeasuresAgain();
    void farViewsAreDropped();
    void measuredSideBySide_data();
    void measuredSideBySide();
    void resizeDropsTheMeasuresUnderWay();
    void scrollWhileMeasuringLosesNothing();
    void sectionsMeasuredOnLayoutThreadsMatchTheirViews();
    void documentKeys_data();
    void documentKeys();

private:
    Test::IsolatedSettings m_settings;
};

void ReadingColumnTest::columnFollowsWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("640") << 640;
    QTest::newRow("900") << 900;
    QTest::newRow("1600") << 1600;
}

void ReadingColumnTest::columnFollowsWidth()
{
    QFETCH(int, width);
    ContentView view { MarkdownDocument(QStringLiteral("---\na: b\n---\n") + sections), fileURL };
    view.resize(width, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ReadingColumn *column = view.readingColumn();
    const qreal viewWidth = column->viewport()->width();
    // The metrics come from the viewport's width, which excludes a vertical scroll bar, not from
    // the window's width.
    const LayoutMetrics expected = computeLayoutMetrics(viewWidth);
    QCOMPARE(column->metrics().readableWidth, expected.readableWidth);
    QCOMPARE(column->metrics().verticalPadding, expected.verticalPadding);
    QCOMPARE(column->contentWidth(), columnContentWidth(expected, viewWidth));

    // Centred between the margins, the card at the top margin.
    const QRectF card = column->scrollTargetRect(ReadingColumn::frontmatterScrollID());
    // The frontmatter card's scroll target starts right at the top margin.
    QCOMPARE(card.top(), expected.verticalPadding);
    QCOMPARE(card.left(), (viewWidth - column->contentWidth()) / 2);
    // Half a point is allowed for rounding; the centred column must not start inside the side
    // margin.
    QVERIFY(card.left() >= expected.horizontalPadding - 0.5);
    // Widgets take whole pixels, so the card's left is the rounded position and its width the
    // truncated content width.
    QCOMPARE(view.frontmatterCard()->geometry().left(), qRound(card.left()));
    QCOMPARE(view.frontmatterCard()->width(), int(column->contentWidth()));

    // A resize lays the column out again at once.
    view.resize(width + 300, 700);
    // The new layout after the resize is waited for with QTRY, since it may land on a later event.
    QTRY_COMPARE(column->metrics().readableWidth,
        computeLayoutMetrics(column->viewport()->width()).readableWidth);
    QCOMPARE(view.frontmatterCard()->width(), int(column->contentWidth()));
}

void ReadingColumnTest::spacingAndMarkers()
{
    ContentView view { MarkdownDocument(QStringLiteral("---\ntitle: x\n---\n") + sections),
        fileURL };
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ReadingColumn *column = view.readingColumn();
    // Four sections: the text before the headings, First, Heading only and Third.
    QCOMPARE(column->sections().size(), 4);

    const QRectF card = column->scrollTargetRect(ReadingColumn::frontmatterScrollID());
    QVERIFY(card.height() > 0);
    const QRectF content0 = column->sectionContentRect(0);
    // The card is followed by 52 points of space before section 0.
    QCOMPARE(content0.top(), card.bottom() + 52);
    // Section 0 has a null spacing rect and no markers.
    QVERIFY(column->sectionSpacingRect(0).isNull());
    QVERIFY(column->sectionMarkerRects(0).isEmpty());

    // After a section with body text: 52 above, then the slug's marker, then the content.
    const QRectF spacing1 = column->sectionSpacingRect(1);
    QCOMPARE(spacing1.top(), content0.bottom());
    QCOMPARE(spacing1.height(), 52.0);
    QCOMPARE(spacing1.width(), column->contentWidth());
    const QVector<QRectF> markers1 = column->sectionMarkerRects(1);
    QCOMPARE(markers1.size(), 1);
    // The marker is a 1 × 1 rect at the left end of the space's bottom edge, and the content
    // starts one point below it.
    QCOMPARE(markers1[0], QRectF(spacing1.left(), spacing1.bottom(), 1, 1));
    QCOMPARE(column->sectionContentRect(1).top(), spacing1.bottom() + 1);

    // After a heading-only section: 28.
    QCOMPARE(column->sectionSpacingRect(2).height(), 52.0);
    // Section 2 follows section 1, which has text, so it gets 52. Section 3 follows the
    // heading-only section 2, so it gets 28.
    const QRectF spacing3 = column->sectionSpacingRect(3);
    QCOMPARE(spacing3.height(), 28.0);
    QCOMPARE(spacing3.top(), column->sectionContentRect(2).bottom());

    // Two ids: two markers, the explicit one first, and the content 2 below the space.
    const QVector<QRectF> markers3 = column->sectionMarkerRects(3);
    QCOMPARE(markers3.size(), 2);
    QCOMPARE(markers3[0].top(), spacing3.bottom());
    QCOMPARE(markers3[1].top(), spacing3.bottom() + 1);
    // Scroll targets are the markers themselves: the explicit id first, the slug one point below
    // it.
    QCOMPARE(column->scrollTargetRect(QStringLiteral("explicit")), markers3[0]);
    QCOMPARE(column->scrollTargetRect(QStringLiteral("third")), markers3[1]);
    QCOMPARE(column->sectionContentRect(3).top(), spacing3.bottom() + 2);

    // The views sit where the column says.
    for (int i = 0; i < 4; ++i) {
        // Each view's y is the rounded top of its content rect.
        QWidget *content = column->sectionContent(i);
        QVERIFY(content);
        QCOMPARE(content->y(), qRound(column->sectionContentRect(i).top()));
    }
}

void ReadingColumnTest::withoutFrontmatter()
{
    ContentView view { MarkdownDocument(sections), fileURL };
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ReadingColumn *column = view.readingColumn();
    // Without frontmatter there is no card and no card target, and section 0 starts at the top
    // margin.
    QVERIFY(!view.frontmatterCard());
    QVERIFY(column->scrollTargetRect(ReadingColumn::frontmatterScrollID()).isNull());
    QCOMPARE(column->sectionContentRect(0).top(), column->metrics().verticalPadding);
}

void ReadingColumnTest::scrollToMarkerLeavesItsOffset_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("gapAboveContent");
    // The gap is the count of markers from the one scrolled to down to the content: the slug is
    // the second marker (1), the explicit id the first (2).
    QTest::newRow("slug: 1 point") << QStringLiteral("target") << 1;
    QTest::newRow("explicit id: 2 points") << QStringLiteral("target-anchor") << 2;
    QTest::newRow("explicit id in another case") << QStringLiteral("TARGET-Anchor") << 2;
}

void ReadingColumnTest::scrollToMarkerLeavesItsOffset()
{
    QFETCH(QString, name);
    QFETCH(int, gapAboveContent);
    ContentView view { MarkdownDocument(longDocument()), fileURL };
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ReadingColumn *column = view.readingColumn();
    // Index 80, because parts 0–79 are sections 0–79 and no text precedes the first heading.
    const int target = 80; // the section holding both ids
    QCOMPARE(column->sections()[target].anchorIDs,
        QStringList({ QStringLiteral("target-anchor"), QStringLiteral("target") }));

    view.scrollToAnchor(name);
    // Checked right after the call: the scroll is animated over 200 ms with an InOutQuad curve.
    QCOMPARE(column->scrollAnimation()->state(), QAbstractAnimation::Running);
    QCOMPARE(column->scrollAnimation()->duration(), 200);
    QCOMPARE(column->scrollAnimation()->easingCurve().type(), QEasingCurve::InOutQuad);
    waitForScroll(column);
    const int scroll = column->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    // The marker lands at the top edge, so the markers below it stay between the edge and the
    // content.
    QCOMPARE(column->sectionContentRect(target).top() - scroll, qreal(gapAboveContent));
    // The view itself is there, on screen.
    QWidget *content = column->sectionContent(target);
    QVERIFY(content && content->isVisible());
    // The widget itself sits where the rect says, at the same offset in the viewport.
    QCOMPARE(content->mapTo(column->viewport(), QPoint(0, 0)).y(), gapAboveContent);

    // An unknown name moves nothing.
    view.scrollToAnchor(QStringLiteral("nowhere"));
    // An unknown name starts no animation and leaves the value unchanged.
    QCOMPARE(column->scrollAnimation()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(column->verticalScrollBar()->value(), scroll);
}

void ReadingColumnTest::pendingAnchorScrollsAndClears()
{
    ContentView view { MarkdownDocument(QStringLiteral("---\na: b\n---\n") + longDocument()),
        fileURL };
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ReadingColumn *column = view.readingColumn();

    // With the view already shown, the pending anchor is used at once, so pendingAnchor is empty
    // right after.
    view.setPendingAnchor(QStringLiteral("part-40"));
    QVERIFY(!view.pendingAnchor());
    waitForScroll(column);
    const int scroll = column->verticalScrollBar()->value();
    QCOMPARE(qreal(scroll), column->scrollTargetRect(QStringLiteral("part-40")).top());

    // The same target again scrolls again (here: nowhere, since it is already there).
    column->verticalScrollBar()->setValue(0);
    // Setting the same id again after returning to the top must scroll again; it is not skipped as
    // already handled.
    view.setPendingAnchor(QStringLiteral("part-40"));
    waitForScroll(column);
    QCOMPARE(column->verticalScrollBar()->value(), scroll);

    // The frontmatter card comes to the top.
    view.setPendingAnchor(ReadingColumn::frontmatterScrollID());
    QVERIFY(!view.pendingAnchor());
    waitForScroll(column);
    // The card's target is its top, at the vertical padding, so that is where the scroll bar ends.
    QCOMPARE(qreal(column->verticalScrollBar()->value()), column->metrics().verticalPadding);
}

void ReadingColumnTest::laidOutInStepsAfterTheFirstFrame()
{
    ContentView view { MarkdownDocument(longDocument()), fileURL };
    view.resize(900, 700);
    // The spies are attached before show(), so signals sent during the first paint are not missed.
    QSignalSpy firstFrame(&view, &ContentView::firstFramePainted);
    QSignalSpy done(view.readingColumn(), &ReadingColumn::fullyLaidOut);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // wait() would time out if the signal had already fired, so an existing count of 1 is accepted
    // too.
    QVERIFY(firstFrame.wait() || firstFrame.count() == 1);
    QVERIFY(done.count() == 1 || done.wait());
    QVERIFY(view.readingColumn()->isFullyLaidOut());
    // Only what is near the visible area has a shown view.
    int shown = 0;
    for (int i = 0; i < view.readingColumn()->sections().size(); ++i) {
        QWidget *content = view.readingColumn()->sectionContent(i);
        shown += content && content->isVisible() ? 1 : 0;
    }
    QVERIFY(shown > 0);
    // Strictly fewer shown views than sections: far sections have no shown view.
    QVERIFY(shown < view.readingColumn()->sections().size());
}

void ReadingColumnTest::positionsExactBeforeAScroll()
{
    FakeProvider provider;
    // Uses the column directly with the fake provider, with no ContentView around it.
    ReadingColumn column(&provider);
    column.setSections(fakeSections(300));
    column.resize(900, 700);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // Only what the first screen needs is made at first.
    QVERIFY(provider.created < 20);

    // Returns true because s-250 names section 250.
    QVERIFY(column.scrollToID(QStringLiteral("s-250"), ReadingColumn::ScrollAlignment::Top));
    waitForScroll(&column);
    // Section 250 has one marker, so top alignment puts the marker at the top edge and the content
    // 1 below it. The expected value uses the real heights of all 250 sections above, although
    // fewer than 20 views existed before the call.
    const qreal top = expectedContentTop(column, 250) - 1;
    QCOMPARE(qreal(column.verticalScrollBar()->value()), top);
    QCOMPARE(column.sectionContent(250)->mapTo(column.viewport(), QPoint()).y(), 1);

    // Centred: the marker's middle at the middle of the visible area.
    QVERIFY(column.scrollToID(QStringLiteral("s-100"), ReadingColumn::ScrollAlignment::Center));
    waitForScroll(&column);
    const QRectF marker = column.scrollTargetRect(QStringLiteral("s-100"));
    // Centring puts the marker's middle at half the viewport height, rounded because the scroll
    // bar holds an int.
    QCOMPARE(column.verticalScrollBar()->value(),
        qRound(marker.center().y() - column.viewport()->height() / 2.0));
    // s-999 matches no section, so the call returns false.
    QVERIFY(!column.scrollToID(QStringLiteral("s-999"), ReadingColumn::ScrollAlignment::Top));
}

void ReadingColumnTest::screenStaysPutWhileMeasuring()
{
    FakeProvider provider;
    ReadingColumn column(&provider);
    column.setSections(fakeSections(300));
    column.resize(900, 700);
    QSignalSpy done(&column, &ReadingColumn::fullyLaidOut);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // Jump into the part that is still guessed, before the background measuring gets there.
    column.verticalScrollBar()->setValue(column.verticalScrollBar()->maximum() / 2);
    int visible = -1;
    // Finds the first section whose view is shown and whose top is not above the viewport.
    for (int i = 0; i < 300 && visible < 0; ++i) {
        QWidget *content = column.sectionContent(i);
        if (content && content->isVisible() && content->mapTo(column.viewport(), QPoint()).y() >= 0)
            visible = i;
    }
    QVERIFY(visible > 0);
    // The offset that must survive the measuring of everything above.
    const int offset = column.sectionContent(visible)->mapTo(column.viewport(), QPoint()).y();
    QVERIFY(done.wait(10000));
    QVERIFY(column.isFullyLaidOut());
    // Although every height above changed from its estimate, the section must be at the same
    // screen offset.
    QCOMPARE(column.sectionContent(visible)->mapTo(column.viewport(), QPoint()).y(), offset);
    // Far sections were measured without a widget of their own.
    QVERIFY(provider.measured > 200);
    // Most sections are measured without a view of their own, so fewer than 100 views were
    // created.
    QVERIFY(provider.created < 100);
}

void ReadingColumnTest::resizeMeasuresAgain()
{
    FakeProvider provider;
    ReadingColumn column(&provider);
    column.setSections(fakeSections(120));
    column.resize(900, 700);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // layoutEverything finishes the whole layout at once, so the resize starts from a fully
    // measured state.
    column.layoutEverything();
    QVERIFY(column.isFullyLaidOut());
    const int updatesBefore = provider.updated;

    // Narrower: every height grows by 50, and the kept views follow the new table limit.
    const int measuredBefore = provider.measured;
    // At 640 the content width drops below 600, so every FakeContent height grows by 50.
    column.resize(640, 700);
    QTRY_VERIFY(column.isFullyLaidOut());
    // Views already kept are updated for the new metrics rather than left as they were.
    QVERIFY(provider.updated > updatesBefore);
    QVERIFY(provider.measured > measuredBefore);
    QVERIFY(column.contentWidth() < 600);
    // The last section's top matches the sum of the new heights, so no height from the 900 width
    // survives.
    QCOMPARE(column.sectionContentRect(119).top(), expectedContentTop(column, 119));
}

void ReadingColumnTest::farViewsAreDropped()
{
    FakeProvider provider;
    ReadingColumn column(&provider);
    // Three times the limit, so the column cannot keep a view for every section.
    const int count = 3 * ReadingColumn::keptContentLimit;
    column.setSections(fakeSections(count));
    column.resize(900, 700);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    column.layoutEverything();
    QScrollBar *bar = column.verticalScrollBar();
    const auto kept = [&] {
        int n = 0;
        for (int i = 0; i < count; ++i)
            n += column.sectionContent(i) ? 1 : 0;
        return n;
    };
    // Half-page steps, so every section passes through the viewport.
    for (int value = 0; value < bar->maximum(); value += column.viewport()->height() / 2) {
        bar->setValue(value);
        // The count of kept views may exceed keptContentLimit by at most 20.
        QVERIFY(kept() <= ReadingColumn::keptContentLimit + 20);
    }
    bar->setValue(bar->maximum());
    QVERIFY(kept() <= ReadingColumn::keptContentLimit + 20);
    // At the bottom, section 0's view has been dropped.
    QVERIFY(!column.sectionContent(0));

    // Back at the top, the first sections get views again, where they were.
    bar->setValue(0);
    // Back at the top, section 0 gets a view again.
    QWidget *first = column.sectionContent(0);
    QVERIFY(first && first->isVisible());
    QCOMPARE(qreal(first->y()), column.sectionContentRect(0).top());
    // The new view has the real height 100 (heightOf(0)); the width is 600 or more, so nothing is
    // added.
    QCOMPARE(first->height(), FakeProvider::heightOf(0));
}

void ReadingColumnTest::measuredSideBySide_data()
{
    QTest::addColumn<bool>("elsewhere");
    QTest::newRow("on other threads") << true;
    QTest::newRow("in the column's own steps") << false;
}

void ReadingColumnTest::measuredSideBySide()
{
    QFETCH(bool, elsewhere);
    SideBySideProvider provider(elsewhere);
    ReadingColumn column(&provider);
    column.setSections(fakeSections(300));
    column.resize(900, 700);
    QSignalSpy done(&column, &ReadingColumn::fullyLaidOut);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // count() is checked first, because the signal may have fired before wait() is called.
    QVERIFY(done.count() == 1 || done.wait(10000));
    QVERIFY(column.isFullyLaidOut());
    QCOMPARE(column.sectionContentRect(299).top(), expectedContentTop(column, 299));
    // One batch for everything out of sight; on their own only the sections it left.
    QCOMPARE(provider.batches, 1);
    // The column measured some sections itself, but no more than 60, the ids divisible by 5 among
    // 300 that the batch leaves.
    QVERIFY(provider.measured > 0);
    QVERIFY(provider.measured <= 60);
    // Every batch is destroyed once the layout is done.
    QCOMPARE(FakePending::alive, 0);
}

void ReadingColumnTest::resizeDropsTheMeasuresUnderWay()
{
    SideBySideProvider provider(true);
    ReadingColumn column(&provider);
    column.setSections(fakeSections(300));
    column.resize(900, 700);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // Waits until the first batch has started, so that the resize comes in the middle of it.
    QTRY_COMPARE(provider.batches, 1);
    // The batch is still under way when the resize comes.
    QVERIFY(!column.isFullyLaidOut());
    // Narrower: every height grows by 50; what was measured for the old width must not land.
    column.resize(640, 700);
    // At most one batch is alive: the batch for the old width is gone, and the new width's batch
    // may already exist.
    QVERIFY(FakePending::alive <= 1);
    QTRY_VERIFY(column.isFullyLaidOut());
    QVERIFY(provider.batches >= 2);
    // After the resize, the last section's top matches the heights at 640.
    QCOMPARE(column.sectionContentRect(299).top(), expectedContentTop(column, 299));
    // A scroll target far down is placed exactly, whatever the background has done so far.
    column.resize(900, 700);
    // Right after resizing back, the target is placed from exact heights; +1 accounts for the
    // single marker above the content.
    QCOMPARE(column.scrollTargetRect(QStringLiteral("s-280")).top() + 1,
        expectedContentTop(column, 280));
}

void ReadingColumnTest::scrollWhileMeasuringLosesNothing()
{
    SideBySideProvider provider(true);
    ReadingColumn column(&provider);
    column.setSections(fakeSections(300));
    column.resize(900, 700);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    QTRY_COMPARE(provider.batches, 1);
    // A target in the middle is placed at once; the background gives up what it had under way
    // for it, then measures the rest.
    QCOMPARE(column.scrollTargetRect(QStringLiteral("s-100")).top() + 1,
        expectedContentTop(column, 100));
    // Placing the target exactly does not complete the layout; the rest is still measured
    // afterwards.
    QVERIFY(!column.isFullyLaidOut());
    QTRY_VERIFY(column.isFullyLaidOut());
    // When measuring ends, the final positions still match every real height.
    QCOMPARE(column.sectionContentRect(299).top(), expectedContentTop(column, 299));
}

// Sections measured side by side on layout threads (paragraphs, lists, quotes, tables, scripts
// of all kinds), with those the threads leave to the window (math, pictures), at two widths:
// each height is the one the section's own view answers.
void ReadingColumnTest::sectionsMeasuredOnLayoutThreadsMatchTheirViews()
{
    QString markdown; // over 64 K characters: enough to wake the layout threads
    // Each part has a heading, formatted text in several scripts, a nested list, a quote, a table
    // and long paragraphs.
    for (int i = 0; i < 160; ++i) {
        markdown += QStringLiteral(
            "## Part %1\n\n"
            "Some **strong** and *emphasised* text with `code` and a [link](#part-%1). Café, "
            "Ελληνικά, עברית and 日本語, and a sentence long enough to wrap in the column.\n\n"
            "- item *one*\n  - nested item\n\n> A quote.\n\n"
            "| a | b |\n|---|--:|\n| %1 | a note in the table |\n\n"
            "A last paragraph, so that the document is long enough for the layout threads to "
            "take part: they measure what is out of sight while the window shows the rest, and "
            "the heights they give must be those of the sections' own views.\n\n")
                        .arg(i);
        // i % 40 == 7 adds a math block to parts 7, 47, 87 and 127, and i % 40 == 9 adds a picture
        // with a missing file to parts 9, 49, 89 and 129.
        if (i % 40 == 7)
            markdown += QStringLiteral("```math\nx^2 + y^2\n```\n\n");
        if (i % 40 == 9)
            markdown += QStringLiteral("![a picture](missing-picture.png)\n\n");
    }
    ContentView view { MarkdownDocument(markdown), fileURL };
    view.resize(900, 700);
    QSignalSpy done(view.readingColumn(), &ReadingColumn::fullyLaidOut);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ReadingColumn *column = view.readingColumn();
    // Runs at 900 and then 700; the second pass follows a resize, so every height from the first
    // must be replaced.
    for (const int width : { 900, 700 }) {
        view.resize(width, 700);
        QTRY_VERIFY_WITH_TIMEOUT(column->isFullyLaidOut(), 20000);
        // All heights are collected before any view is realized, so the comparison is against what
        // the column laid out.
        QVector<qreal> measured;
        for (int i = 0; i < column->sections().size(); ++i)
            measured.append(column->sectionContentRect(i).height());
        for (int i = 0; i < column->sections().size(); ++i) {
            // realizeSectionContent must return a view for every index.
            QWidget *content = column->realizeSectionContent(i);
            QVERIFY(content);
            // Each view is asked at the column's whole-pixel width.
            QCOMPARE(qreal(content->heightForWidth(int(column->contentWidth()))), measured[i]);
        }
    }
}

void ReadingColumnTest::documentKeys_data()
{
    QTest::addColumn<bool>("fromASection");
    QTest::newRow("the column has the keyboard") << false;
    QTest::newRow("a section has the keyboard") << true;
}

void ReadingColumnTest::documentKeys()
{
    QFETCH(bool, fromASection);
    ContentView view { MarkdownDocument(longDocument()), fileURL };
    view.resize(900, 700);
    view.show();
    view.activateWindow();
    // Key clicks need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    ReadingColumn *column = view.readingColumn();
    QScrollBar *bar = column->verticalScrollBar();
    QWidget *target = column;
    if (fromASection) {
        // Section 1's view may appear only after the window is shown, so the test waits for it.
        QTRY_VERIFY(column->sectionContent(1));
        target = column->sectionContent(1);
    }
    target->setFocus();
    // Focus must have arrived before any key is sent.
    QTRY_COMPARE(QApplication::focusWidget(), target);

    // Space and Shift+Space page down and up.
    QTest::keyClick(target, Qt::Key_Space);
    // Space pages the column by exactly one pageStep, even when a section's view has the keyboard.
    QCOMPARE(bar->value(), bar->pageStep());
    QTest::keyClick(target, Qt::Key_Space);
    QCOMPARE(bar->value(), 2 * bar->pageStep());
    QTest::keyClick(target, Qt::Key_Space, Qt::ShiftModifier);
    QCOMPARE(bar->value(), bar->pageStep());
    // End goes to the bottom and stays there while the rest is measured; Home to the top.
    if (fromASection)
        target = column->sectionContent(1) ? column->sectionContent(1) : column;
    // After two pages, section 1's view may have been dropped, in which case target is the column.
    QTest::keyClick(target, Qt::Key_End);
    // End moves the view at once, before measuring has finished.
    QVERIFY(bar->value() > 0);
    QTRY_VERIFY(column->isFullyLaidOut());
    // The maximum can still grow while the rest is measured, so the test waits until the value
    // equals the final maximum.
    QTRY_COMPARE(bar->value(), bar->maximum());
    // Keys go to whichever widget has focus now, since the earlier target may no longer exist.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    // Ctrl+End and Ctrl+Home reach the same bottom and top.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
}

QTEST_MAIN(ReadingColumnTest)
#include "tst_readingcolumn.moc"
