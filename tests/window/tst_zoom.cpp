// Zoom: the toolbar group's steps and enabled states, one factor shared live by every window and
// card, and the card's sizes at a zoom factor.

#include "ContentView.h"
#include "DocumentWindow.h"
#include "FrontmatterCard.h"
#include "ReadingColumn.h"
#include "SearchHighlighting.h"
#include "StructuredTextView.h"
#include "WindowTestSupport.h"
#include "ZoomActions.h"
#include "ZoomSetting.h"
#include "ZoomSteps.h"
#include "ZoomToolbar.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <limits>

using namespace Quillmox;

namespace {

// Checks zoom from end to end through the windows. ZoomSetting::shared() holds one factor that
// every DocumentWindow, its toolbar and its frontmatter card read. Each test sets or steps that
// factor, then checks three things against it: the toolbar's enabled states and label against the
// ZoomSteps rules, the card's metrics and grid geometry, and the value stored in QSettings. The
// front matter below gives the card three entries, a query word in a value and in a key, and a
// block value of two lines.
const QString document = QStringLiteral("---\n"
                                        "title: alpha beta alpha\n"
                                        "alpha: a key holding the query\n"
                                        "summary: |\n"
                                        "  first line\n"
                                        "  second line\n"
                                        "---\n"
                                        "# Heading\n\nText.\n");

// Which toolbar action a toolbar() row triggers: Zoom In, Zoom Out or Actual Size.
enum class Step { In, Out, Reset };

} // namespace

// Registers Step with the meta-type system so that QTest::addColumn<Step> and QFETCH can carry it
// in data rows.
Q_DECLARE_METATYPE(Step)

class ZoomTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void toolbar_data();
    void toolbar();
    void toolbarLayout();
    void everyWindowFollows();
    void storedUnderItsKey();
    void cardSizes_data();
    void cardSizes();
    void cardValues();

private:
    Test::IsolatedSettings m_settings;
};

void ZoomTest::init()
{
    // QTest runs init before every test function, and the shared factor outlives the windows, so
    // without this reset one test's zoom would carry into the next.
    ZoomSetting::shared().setZoomScale(1.0);
}

void ZoomTest::toolbar_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<Step>("step");
    QTest::addColumn<double>("result");

    // NaN stands for a stored factor that is not a number; Zoom In from it lands on the upper
    // limit, 1.6.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("in from 1.0") << 1.0 << Step::In << 1.1;
    QTest::newRow("out from 1.0") << 1.0 << Step::Out << 0.9;
    QTest::newRow("in from 0.75") << 0.75 << Step::In << 0.85;
    QTest::newRow("out from 1.6") << 1.6 << Step::Out << 1.5;
    // 1.025 + 0.1 = 1.125, and rounding to hundredths away from zero gives 1.13.
    QTest::newRow("in from 1.025") << 1.025 << Step::In << 1.13;
    // 3.0 is above the range, but it is not clamped before stepping out, so it becomes 2.9.
    QTest::newRow("out from 3.0") << 3.0 << Step::Out << 2.9;
    QTest::newRow("in from 0.5") << 0.5 << Step::In << 0.6;
    QTest::newRow("in from not a number") << notANumber << Step::In << 1.6;
    QTest::newRow("actual size from 1.05") << 1.05 << Step::Reset << 1.0;
}

void ZoomTest::toolbar()
{
    QFETCH(double, start);
    QFETCH(Step, step);
    QFETCH(double, result);

    // The factor is set before the window is made, so checkState(start) checks the state a new
    // window starts with.
    ZoomSetting::shared().setZoomScale(start);
    DocumentWindow window { MarkdownDocument(document) };
    ZoomToolbar *zoom = window.zoomToolbar();
    // Each action's enabled state and the label text must match what ZoomSteps gives for factor z,
    // both before and after the step.
    const auto checkState = [&](double z) {
        QCOMPARE(zoom->zoomOutAction()->isEnabled(), ZoomSteps::canZoomOut(z));
        QCOMPARE(zoom->zoomInAction()->isEnabled(), ZoomSteps::canZoomIn(z));
        QCOMPARE(zoom->actualSizeAction()->isEnabled(), ZoomSteps::canResetZoom(z));
        QCOMPARE(zoom->percentLabel()->text(), ZoomSteps::percentText(z));
    };
    checkState(start);
    QAction *action = step == Step::In ? zoom->zoomInAction()
        : step == Step::Out            ? zoom->zoomOutAction()
                                       : zoom->actualSizeAction();
    // The row's step must be offered at its start factor, so no row can ask for a step the toolbar
    // has turned off.
    QVERIFY(action->isEnabled());
    action->trigger();
    // Triggering the action writes the shared factor, and the toolbar must then reflect the new
    // value, as checkState(result) shows.
    QCOMPARE(ZoomSetting::shared().zoomScale(), result);
    checkState(result);
}

void ZoomTest::toolbarLayout()
{
    // 3.0 lies above the 1.6 limit, so Zoom In starts disabled and Zoom Out enabled.
    ZoomSetting::shared().setZoomScale(3.0);
    DocumentWindow window { MarkdownDocument(document) };
    ZoomToolbar *zoom = window.zoomToolbar();
    // In order: Zoom Out, the percentage, Zoom In, Actual Size.
    const QList<QAction *> actions = window.toolBar()->actions();
    // Five actions in all; the one at index 0 is not checked here.
    QCOMPARE(actions.size(), 5);
    QCOMPARE(actions[1], zoom->zoomOutAction());
    // The percentage is a QLabel placed in the toolbar as a widget, so it is found through
    // widgetForAction rather than as an action.
    QCOMPARE(window.toolBar()->widgetForAction(actions[2]), zoom->percentLabel());
    QCOMPARE(actions[3], zoom->zoomInAction());
    QCOMPARE(actions[4], zoom->actualSizeAction());
    // The View menu's actions: one set for the whole application.
    QCOMPARE(zoom->zoomInAction(), ZoomActions::shared().zoomInAction());
    QCOMPARE(zoom->zoomOutAction()->text(), QStringLiteral("Zoom Out"));
    QCOMPARE(zoom->zoomInAction()->text(), QStringLiteral("Zoom In"));
    QCOMPARE(zoom->actualSizeAction()->text(), QStringLiteral("Actual Size"));
    QVERIFY(!zoom->zoomInAction()->icon().isNull());
    QCOMPARE(zoom->percentLabel()->minimumWidth(), 44);
    QCOMPARE(zoom->percentLabel()->accessibleName(), QStringLiteral("Zoom"));
    // A stored factor outside the range is shown as it is.
    QCOMPARE(zoom->percentLabel()->text(), ZoomSteps::percentText(3.0));
    QVERIFY(!zoom->zoomInAction()->isEnabled());
    QVERIFY(zoom->zoomOutAction()->isEnabled());

    // The toolbar can be neither moved nor hidden.
    QVERIFY(!window.toolBar()->isMovable());
    // A hidden toggle action keeps the toolbar out of the window's show/hide menu, and the next
    // line checks that no second toolbar exists.
    QVERIFY(!window.toolBar()->toggleViewAction()->isVisible());
    QCOMPARE(window.findChildren<QToolBar *>().size(), 1);
}

void ZoomTest::everyWindowFollows()
{
    DocumentWindow first { MarkdownDocument(document) };
    DocumentWindow second { MarkdownDocument(document) };
    // Both windows are shown and exposed so the change reaches windows that are on screen.
    for (DocumentWindow *window : { &first, &second }) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // Zooming in one window moves the shared factor from 1.0 to 1.1, which the other window must
    // pick up without any call on it.
    first.zoomToolbar()->zoomInAction()->trigger();
    QCOMPARE(second.contentView()->zoomScale(), 1.1);
    for (DocumentWindow *window : { &first, &second }) {
        QCOMPARE(window->zoomToolbar()->percentLabel()->text(), ZoomSteps::percentText(1.1));
        QVERIFY(window->zoomToolbar()->actualSizeAction()->isEnabled());
        // The sections' font scale and the card follow at once.
        auto *section = qobject_cast<StructuredTextView *>(
            window->contentView()->readingColumn()->sectionContent(0));
        QVERIFY(section);
        // value_or(0) turns a missing font scale into a plain mismatch.
        QCOMPARE(section->environment().fontScale.value_or(0), 1.1);
        // The card's base font of 12 scales with the factor: 12 × 1.1 = 13.2.
        QCOMPARE(window->contentView()->frontmatterCard()->metrics().fontSize, 12 * 1.1);
    }
    // Resetting from the second window returns to 1.0, where Actual Size has nothing to do, so it
    // turns off in the first window too.
    second.contentView()->resetZoom();
    QCOMPARE(first.zoomToolbar()->percentLabel()->text(), ZoomSteps::percentText(1.0));
    QVERIFY(!first.zoomToolbar()->actualSizeAction()->isEnabled());
}

void ZoomTest::storedUnderItsKey()
{
    ZoomSetting::shared().setZoomScale(1.25);
    QSettings settings(QStringLiteral("Quillmox"), QStringLiteral("Quillmox"));
    // The factor is written under contentZoomScale in the Quillmox settings as soon as it is set.
    QCOMPARE(settings.value(QStringLiteral("contentZoomScale")).toDouble(), 1.25);
    // A holder made later reads what is stored; out-of-range values are kept as read.
    settings.setValue(QStringLiteral("contentZoomScale"), 3.0);
    settings.sync();
    // A new ZoomSetting reads the stored value when it is made; 3.0 stays 3.0 even though it is
    // above the step range.
    ZoomSetting later;
    QCOMPARE(later.zoomScale(), 3.0);
    settings.setValue(QStringLiteral("contentZoomScale"), QStringLiteral("not a number"));
    settings.sync();
    ZoomSetting garbled;
    // A stored value that does not convert to a number falls back to 1.0.
    QCOMPARE(garbled.zoomScale(), 1.0);
}

void ZoomTest::cardSizes_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<qreal>("fontSize");
    QTest::addColumn<qreal>("columnSpacing");
    QTest::addColumn<qreal>("rowSpacing");
    QTest::addColumn<qreal>("verticalPadding");
    QTest::addColumn<qreal>("horizontalPadding");
    // Each size is a base times the factor: font 12, column spacing 16, row spacing 8, vertical
    // padding 14, horizontal padding 18; at 0.75 that gives 9, 12, 6, 10.5 and 13.5.
    QTest::newRow("0.75") << 0.75 << 9.0 << 12.0 << 6.0 << 10.5 << 13.5;
    QTest::newRow("1.0") << 1.0 << 12.0 << 16.0 << 8.0 << 14.0 << 18.0;
    QTest::newRow("1.6") << 1.6 << 19.2 << 25.6 << 12.8 << 22.4 << 28.8;
}

void ZoomTest::cardSizes()
{
    QFETCH(double, zoom);
    QFETCH(qreal, fontSize);
    QFETCH(qreal, columnSpacing);
    QFETCH(qreal, rowSpacing);
    QFETCH(qreal, verticalPadding);
    QFETCH(qreal, horizontalPadding);

    ContentView view { MarkdownDocument(document) };
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The zoom changes after the view is on screen, so the card must lay itself out again on a
    // live change, not only when it is built.
    ZoomSetting::shared().setZoomScale(zoom);
    FrontmatterCard *card = view.frontmatterCard();
    QVERIFY(card);
    const FrontmatterCardMetrics m = card->metrics();
    QCOMPARE(m.fontSize, fontSize);
    QCOMPARE(m.columnSpacing, columnSpacing);
    QCOMPARE(m.rowSpacing, rowSpacing);
    QCOMPARE(m.verticalPadding, verticalPadding);
    QCOMPARE(m.horizontalPadding, horizontalPadding);
    // Corner radius and border width do not scale with the factor.
    QCOMPARE(m.cornerRadius, 8.0);
    QCOMPARE(m.borderWidth, 1.0);

    // The grid as laid out: the fonts, the padding, the spacing between rows and columns.
    QCOMPARE(card->entries().size(), 3);
    QLabel *key0 = card->keyLabel(0);
    QLabel *key1 = card->keyLabel(1);
    StructuredTextView *value0 = card->valueView(0);
    // Point size × dpi / 72 gives pixels, the unit of the metrics; at 96 dpi, 12 pixels is a
    // 9-point font.
    QCOMPARE(key0->font().pointSizeF() * key0->logicalDpiY() / 72, fontSize);
    QCOMPARE(value0->font().pointSizeF() * value0->logicalDpiY() / 72, fontSize);
    QVERIFY(key0->fontInfo().fixedPitch());
    // Positions are whole pixels, so the padding is rounded: 13.5 at zoom 0.75 becomes 14.
    QCOMPARE(key0->x(), qRound(horizontalPadding));
    QCOMPARE(key0->y(), qRound(verticalPadding));
    QCOMPARE(value0->y(), key0->y());
    // The key column is as wide as the widest key's size hint over all three rows.
    int keyColumn = 0;
    for (int i = 0; i < 3; ++i)
        keyColumn = std::max(keyColumn, card->keyLabel(i)->sizeHint().width());
    // At zoom 1.0 the value column starts at 18 + widest key + 16.
    QCOMPARE(value0->x(), qRound(horizontalPadding + keyColumn + columnSpacing));
    // A row is as tall as its taller cell, and the next row starts after it plus the row spacing,
    // allowing one pixel for rounding.
    const qreal row0 = std::max(key0->sizeHint().height(), value0->height());
    QVERIFY(std::abs(key1->y() - (verticalPadding + row0 + rowSpacing)) <= 1);
    // The value column takes the rest of the width.
    QVERIFY(std::abs(value0->geometry().right() + 1 - (card->width() - horizontalPadding)) <= 1);
    // The last row ends the padding above the card's bottom.
    StructuredTextView *value2 = card->valueView(2);
    // QRect::bottom(), like right() above, is one less than the edge, hence the + 1; the card must
    // end one vertical padding below the last value.
    QVERIFY(std::abs(card->height() - (value2->geometry().bottom() + 1 + verticalPadding)) <= 1);
}

void ZoomTest::cardValues()
{
    ContentView view { MarkdownDocument(document) };
    view.resize(900, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    FrontmatterCard *card = view.frontmatterCard();

    // Keys never take part: plain, unselectable labels.
    QCOMPARE(card->keyLabel(1)->text(), QStringLiteral("alpha"));
    QCOMPARE(card->keyLabel(1)->textInteractionFlags(), Qt::NoTextInteraction);
    // Unlike keys, value views have text selection switched on in their environment;
    // value_or(false) makes a missing setting fail.
    QVERIFY(card->valueView(0)->environment().textSelection.value_or(false));

    // A block value keeps its lines, and the key stays at the top of its row.
    QTRY_VERIFY(card->valueView(2)->isParsed());
    QCOMPARE(
        card->valueView(2)->attributedText().text(), QStringLiteral("first line\nsecond line"));
    // The two lines make the value taller than its key, so equal y positions show that the key is
    // aligned to the top of its row, not centred.
    QVERIFY(card->valueView(2)->height() > card->keyLabel(2)->height());
    QCOMPARE(card->keyLabel(2)->y(), card->valueView(2)->y());

    // Hits in the values: the current one (here the second of the first value) in its own colour.
    card->setContent(view.content().frontmatterEntries(), QStringLiteral("alpha"),
        [](qint64 entry) { return entry == 0 ? std::optional<qint64>(1) : std::nullopt; });
    // The callback above gives, for each entry index, the index of the current hit within that
    // entry, or nothing; here it picks entry 0's second hit.
    StructuredTextView *value = card->valueView(0);
    QTRY_VERIFY(value->isParsed());
    const AttributedText &text = value->attributedText();
    // In "alpha beta alpha" the hits start at 0 and 11; offset 6 falls in "beta", which is no hit.
    QCOMPARE(text.runAt(0).background, matchHighlightColor());
    QCOMPARE(text.runAt(11).background, currentMatchHighlightColor());
    QVERIFY(!text.runAt(6).background.isValid());
    // Highlighting sets only the background and leaves the text colour alone.
    QVERIFY(!text.runAt(0).foreground.isValid());

    // Through the window: the window's query marks the values, no current hit among them
    // while the match list is empty, and an empty query marks nothing.
    view.setFindQuery(QStringLiteral("alpha"));
    QTRY_VERIFY(card->valueView(0)->isParsed());
    // With the window's query, the second hit at 11 gets the ordinary match colour, not the
    // current one.
    QCOMPARE(card->valueView(0)->attributedText().runAt(11).background, matchHighlightColor());
    // An empty query clears the marks on both hits.
    view.setFindQuery(QString());
    QTRY_VERIFY(card->valueView(0)->isParsed());
    QVERIFY(!card->valueView(0)->attributedText().runAt(0).background.isValid());
    QVERIFY(!card->valueView(0)->attributedText().runAt(11).background.isValid());
}

// QTEST_MAIN builds a full QApplication, which the shown windows need.
QTEST_MAIN(ZoomTest)
#include "tst_zoom.moc"
