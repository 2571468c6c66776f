// The window around a document: its title, sizes and toolbar, a new text handed over, and a
// change between light and dark.

#include "ContentView.h"
#include "DocumentWindow.h"
#include "FindBar.h"
#include "FrontmatterCard.h"
#include "SecondaryText.h"
#include "WindowTestSupport.h"
#include "ZoomToolbar.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolBar>

using namespace Quillmox;

namespace {

// Tests DocumentWindow as shown on screen: a title taken from the file URL or else the
// application's name, the default window size and the content view's minimum size, a toolbar that
// cannot be moved, floated or hidden, section views kept when setDocument hands over a new text,
// and colours that follow a switch between light and dark application palettes. The tests that
// change the application palette set the light one back at their end, so the next test starts from
// it. An IsolatedSettings member stays in place for the whole run.
const QUrl fileURL = QUrl::fromLocalFile(QStringLiteral("/docs/read me.md"));

// Relative lightness from the Rec. 709 weights applied to the channels as given: 0 for black, 1
// for white; used only to compare colours with each other.
qreal lightness(const QColor &color)
{
    return 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF();
}

/// Whether a label draws its text in the secondary text colour of a palette: opaque, clearly
/// between the palette's text and its background.
bool drawnSecondary(const QLabel *label, const QPalette &palette)
{
    // The label must use exactly the colour that secondaryTextColor gives for its parent's
    // palette, fully opaque, before its lightness is looked at.
    const QColor drawn = label->palette().color(label->foregroundRole());
    if (drawn != secondaryTextColor(label->parentWidget()->palette()) || drawn.alpha() != 255)
        return false;
    const qreal text = lightness(palette.color(QPalette::WindowText));
    const qreal background = lightness(label->palette().color(QPalette::Window));
    // at places the drawn lightness between the text (0) and the background (1): with text 0.1,
    // background 0.9 and drawn 0.5, at = (0.1 - 0.5) / (0.1 - 0.9) = 0.5; outside 0.15..0.85 the
    // colour sits too near one end to count as secondary.
    const qreal at = (text - lightness(drawn)) / (text - background);
    return at > 0.15 && at < 0.85;
}

} // namespace

class DocumentWindowTest : public QObject {
    Q_OBJECT

private slots:
    void titleAndSizes();
    void toolBarStays();
    void newTextReloads();
    void followsLightAndDark();
    void secondaryTexts_data();
    void secondaryTexts();

private:
    // Held for the lifetime of the test object, so every test here runs under the same isolated
    // settings.
    Test::IsolatedSettings m_settings;
};

void DocumentWindowTest::titleAndSizes()
{
    DocumentWindow window { MarkdownDocument(QStringLiteral("# A\n")), fileURL };
    QCOMPARE(window.windowTitle(), QStringLiteral("read me.md"));
    QCOMPARE(window.size(), QSize(900, 700));
    QCOMPARE(window.contentView()->minimumSize(), QSize(640, 460));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Resizing below the minimum must not shrink the content view past 640x460; QTRY_VERIFY waits
    // because the resize may reach the widgets later.
    window.resize(300, 200);
    QTRY_VERIFY(window.contentView()->width() >= 640);
    QVERIFY(window.contentView()->height() >= 460);

    // Without a file URL the title falls back to the application's name.
    DocumentWindow untitled { MarkdownDocument(QStringLiteral("# A\n")) };
    QCOMPARE(untitled.windowTitle(), QStringLiteral("Quillmox"));
}

void DocumentWindowTest::toolBarStays()
{
    DocumentWindow window { MarkdownDocument(QStringLiteral("# A\n")), fileURL };
    QVERIFY(!window.toolBar()->isMovable());
    QVERIFY(!window.toolBar()->isFloatable());
    QVERIFY(!window.toolBar()->toggleViewAction()->isVisible());
    // With no popup menu there is no context menu offering to hide the toolbar, and the window
    // holds exactly one QToolBar.
    QVERIFY(!window.createPopupMenu());
    QCOMPARE(window.findChildren<QToolBar *>().size(), 1);
}

void DocumentWindowTest::newTextReloads()
{
    DocumentWindow window { MarkdownDocument(QStringLiteral("# A\n\nText.\n")), fileURL };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.contentView()->frontmatterCard());
    // The new text adds frontmatter and a second heading, so the card appears and two sections are
    // counted.
    window.setDocument(MarkdownDocument(QStringLiteral("---\nk: v\n---\n# A\n\nText.\n\n# B\n")));
    QCOMPARE(window.contentView()->content().documentSections().size(), 2);
    QVERIFY(window.contentView()->frontmatterCard());
    QCOMPARE(window.contentView()->frontmatterCard()->entries().size(), 1);
    // The section that stayed keeps its view, which now shows the new text.
    QWidget *first = window.contentView()->readingColumn()->sectionContent(0);
    QVERIFY(first);
    window.setDocument(MarkdownDocument(QStringLiteral("# A\n\nOther text.\n\n# B\n")));
    // The same pointer shows section 0's widget was reused by setDocument, not rebuilt; dropping
    // the frontmatter removes the card.
    QCOMPARE(window.contentView()->readingColumn()->sectionContent(0), first);
    QVERIFY(!window.contentView()->frontmatterCard());
}

void DocumentWindowTest::followsLightAndDark()
{
    QApplication::setPalette(Test::lightPalette());
    DocumentWindow window { MarkdownDocument(QStringLiteral("---\nk: v\n---\n# A\n")), fileURL };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Under the light palette the toolbar's background is plain white; after the switch it takes
    // the dark palette's Base colour, which QTRY_COMPARE waits for in case the change arrives
    // later.
    QCOMPARE(window.toolBar()->palette().color(QPalette::Window), QColor(255, 255, 255));

    const QPalette dark = Test::darkPalette();
    QApplication::setPalette(dark);
    QTRY_COMPARE(window.toolBar()->palette().color(QPalette::Window), dark.color(QPalette::Base));
    QCOMPARE(window.contentView()->readingColumn()->viewport()->palette().color(QPalette::Base),
        dark.color(QPalette::Base));
    // The dimmed keys are dimmed from the dark text colour, in the role they are drawn in.
    const QLabel *keyLabel = window.contentView()->frontmatterCard()->keyLabel(0);
    QColor key = keyLabel->palette().color(keyLabel->foregroundRole());
    // rgb() drops the alpha, so this checks that the key keeps the dark Text colour's channels and
    // lowers only its alpha.
    QCOMPARE(key.rgb(), dark.color(QPalette::Text).rgb());
    QVERIFY(key.alphaF() < 1);
    QVERIFY(drawnSecondary(window.zoomToolbar()->percentLabel(), dark));
    QApplication::setPalette(Test::lightPalette());
}

void DocumentWindowTest::secondaryTexts_data()
{
    // Each row runs secondaryTexts under one application palette.
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << Test::lightPalette();
    QTest::newRow("dark") << Test::darkPalette();
}

void DocumentWindowTest::secondaryTexts()
{
    // The zoom percentage and the find counter are drawn in the secondary text colour, not as
    // dark (or as light) as the field's text.
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    DocumentWindow window { MarkdownDocument(QStringLiteral("# A\n\nA word.\n")), fileURL };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(drawnSecondary(window.zoomToolbar()->percentLabel(), palette));
    // The find bar only exists once shown, so its counter label can be checked only after
    // showFindBar.
    window.contentView()->showFindBar();
    FindBar *bar = window.contentView()->findBarOverlay();
    QVERIFY(bar);
    QVERIFY(drawnSecondary(bar->counterLabel(), palette));
    QApplication::setPalette(Test::lightPalette());
}

// QTEST_MAIN creates a QApplication, which these tests need to show real windows.
QTEST_MAIN(DocumentWindowTest)
#include "tst_documentwindow.moc"
