// The find bar on its own: the counter, the row's sizes, and every key and button route to the
// three callbacks, in an active window so that its shortcuts are live.

#include "FindBar.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Quillmox;

namespace {

/// A window holding a bar and one other focusable widget, counting the callbacks.
struct Host {
    // Declared first, so the window exists before the initialisers of bar and other take its
    // address as their parent; both are its children and go when it does.
    QWidget window;
    FindBar *bar = new FindBar(&window);
    QPushButton *other = new QPushButton(QStringLiteral("Other"), &window);
    // Each callback only bumps its counter, so a test checks a route by comparing a count before
    // and after a key or click.
    int next = 0;
    int previous = 0;
    int close = 0;

    Host()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(bar);
        layout->addWidget(other);
        // The lambdas hold this, so a Host must stay where it was built; each test keeps it as a
        // local for the whole slot.
        bar->setOnNext([this] { ++next; });
        bar->setOnPrevious([this] { ++previous; });
        bar->setOnClose([this] { ++close; });
        window.resize(600, 200);
        window.show();
        // The bar's shortcuts fire only in an active window, so every test first checks active(),
        // which waits and returns false if activation never comes.
        window.activateWindow();
    }
    bool active() { return QTest::qWaitForWindowActive(&window); }
};

} // namespace

class FindBarTest : public QObject {
    Q_OBJECT

private slots:
    void counterText_data();
    void counterText();
    void rowAndSizes();
    void typingReportsTheQuery();
    void buttonsAndKeysWithoutMatches();
    void buttonsAndKeysWithMatches();
    void escapeCloses_data();
    void escapeCloses();
    void barOnItsWayOutTakesNoInput();

private:
    Test::IsolatedSettings m_settings;
};

void FindBarTest::counterText_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<qint64>("matchCount");
    QTest::addColumn<qint64>("currentMatchIndex");
    QTest::addColumn<QString>("expected");

    // With an empty query the counter stays blank, even when a count is passed, as the next row
    // shows.
    QTest::newRow("empty query is blank") << QString() << qint64(0) << qint64(0) << QString();
    QTest::newRow("empty query ignores a count")
        << QString() << qint64(5) << qint64(2) << QString();
    QTest::newRow("no matches") << QStringLiteral("xyz") << qint64(0) << qint64(0)
                                << QStringLiteral("No results");
    // Only emptiness blanks the counter: a lone space is a real query, so zero matches read "No
    // results".
    QTest::newRow("one space is a query")
        << QStringLiteral(" ") << qint64(0) << qint64(0) << QStringLiteral("No results");
    // The index counts from zero and the counter shows it plus one: 0 of 3 reads "1 of 3", 2 of 3
    // reads "3 of 3".
    QTest::newRow("first of three")
        << QStringLiteral("a") << qint64(3) << qint64(0) << QStringLiteral("1 of 3");
    QTest::newRow("last of three")
        << QStringLiteral("a") << qint64(3) << qint64(2) << QStringLiteral("3 of 3");
    // Index 11 of 1040 reads "12 of 1040"; a grouped form such as "1,040" would fail this row.
    QTest::newRow("no grouping separator")
        << QStringLiteral("a") << qint64(1040) << qint64(11) << QStringLiteral("12 of 1040");
}

void FindBarTest::counterText()
{
    QFETCH(QString, query);
    QFETCH(qint64, matchCount);
    QFETCH(qint64, currentMatchIndex);
    QFETCH(QString, expected);
    // The static text is checked first, in whatever locale is the default here, then the widget's
    // label under German.
    QCOMPARE(FindBar::counterText(query, matchCount, currentMatchIndex), expected);

    // The bar shows the same text, whatever the locale.
    QLocale::setDefault(QLocale(QLocale::German));
    // German groups thousands with a dot, so a counter built with locale-aware number formatting
    // would show "1.040" and fail the last row.
    FindBar bar;
    bar.setQuery(query);
    bar.setMatches(matchCount, currentMatchIndex);
    QCOMPARE(bar.counterLabel()->text(), expected);
    // Set back to C so the next row's static check does not run under German.
    QLocale::setDefault(QLocale::c());
}

void FindBarTest::rowAndSizes()
{
    Host host;
    QVERIFY(host.active());
    FindBar *bar = host.bar;
    QCOMPARE(bar->searchField()->placeholderText(), QStringLiteral("Find in document"));
    QVERIFY(!bar->searchField()->hasFrame());
    QCOMPARE(bar->maximumWidth(), 520);
    QCOMPARE(bar->sizeHint().width(), 520);
    const QMargins padding = bar->layout()->contentsMargins();
    QCOMPARE(padding, QMargins(14, 9, 14, 9));
    QCOMPARE(bar->layout()->spacing(), 10);
    QVERIFY(bar->searchField()->width() >= 180);
    QVERIFY(bar->counterLabel()->width() >= 64);
    QVERIFY(bar->counterLabel()->alignment() & Qt::AlignRight);

    // In order, left to right, vertically centred on one row.
    const QList<QWidget *> row { bar->searchField(), bar->counterLabel(), bar->previousButton(),
        bar->nextButton(), bar->closeButton() };
    // QRect::right() is left() + width() - 1, so a strictly smaller right edge means the widgets
    // do not overlap.
    for (int i = 1; i < row.size(); ++i)
        QVERIFY(row[i - 1]->geometry().right() < row[i]->geometry().left());
    // The gap counts the pixels between the two buttons: a previous button ending at x 300 and a
    // next button starting at 303 give 303 - 300 - 1 = 2.
    QCOMPARE(
        bar->nextButton()->geometry().left() - bar->previousButton()->geometry().right() - 1, 2);
    // A one-pixel slack absorbs rounding when a widget's height and the row's differ by an odd
    // number.
    for (QWidget *widget : row)
        QVERIFY(qAbs(widget->geometry().center().y() - bar->rect().center().y()) <= 1);
}

void FindBarTest::typingReportsTheQuery()
{
    Host host;
    QVERIFY(host.active());
    QStringList edits;
    connect(host.bar, &FindBar::queryEdited, this, [&](const QString &query) { edits << query; });
    host.bar->focusField();
    QTest::keyClicks(host.bar->searchField(), QStringLiteral("ab"));
    // One emission per keystroke, each carrying the whole field text so far.
    QCOMPARE(edits, QStringList({ QStringLiteral("a"), QStringLiteral("ab") }));
    // The owner's text coming back does not count as an edit.
    host.bar->setQuery(QStringLiteral("xyz"));
    // Still two: setQuery changes the text without emitting queryEdited, yet query() reports the
    // new text.
    QCOMPARE(edits.size(), 2);
    QCOMPARE(host.bar->query(), QStringLiteral("xyz"));
}

void FindBarTest::buttonsAndKeysWithoutMatches()
{
    Host host;
    QVERIFY(host.active());
    host.bar->setQuery(QStringLiteral("xyz"));
    // Zero matches disable previous and next but never close.
    host.bar->setMatches(0, 0);
    QVERIFY(!host.bar->previousButton()->isEnabled());
    QVERIFY(!host.bar->nextButton()->isEnabled());
    QVERIFY(host.bar->closeButton()->isEnabled());
    QCOMPARE(host.bar->counterLabel()->text(), QStringLiteral("No results"));

    host.bar->focusField();
    // Clicks on disabled buttons and the arrows, which are those buttons' shortcuts, all leave the
    // counters at zero.
    QTest::mouseClick(host.bar->nextButton(), Qt::LeftButton);
    QTest::mouseClick(host.bar->previousButton(), Qt::LeftButton);
    QTest::keyClick(host.bar->searchField(), Qt::Key_Down);
    QTest::keyClick(host.bar->searchField(), Qt::Key_Up);
    QCOMPARE(host.next, 0);
    QCOMPARE(host.previous, 0);
    // Return asks for the next match all the same; the owner has none to go to.
    QTest::keyClick(host.bar->searchField(), Qt::Key_Return);
    // Return in the field is not tied to the next button's enabled state.
    QCOMPARE(host.next, 1);
}

void FindBarTest::buttonsAndKeysWithMatches()
{
    Host host;
    QVERIFY(host.active());
    host.bar->setQuery(QStringLiteral("a"));
    host.bar->setMatches(3, 0);
    // Index 0 of 3 gives "1 of 3", and both buttons are enabled.
    QCOMPARE(host.bar->counterLabel()->text(), QStringLiteral("1 of 3"));

    QTest::mouseClick(host.bar->nextButton(), Qt::LeftButton);
    QCOMPARE(host.next, 1);
    QTest::mouseClick(host.bar->previousButton(), Qt::LeftButton);
    QCOMPARE(host.previous, 1);

    // The arrows are the buttons' shortcuts: from the field and from elsewhere in the window.
    host.bar->focusField();
    QTest::keyClick(host.bar->searchField(), Qt::Key_Down);
    QCOMPARE(host.next, 2);
    host.other->setFocus();
    // The shortcut is heard from any widget in the window, not only the search field.
    QTest::keyClick(host.other, Qt::Key_Up);
    QCOMPARE(host.previous, 2);
    // With a modifier an arrow is no shortcut of the bar.
    QTest::keyClick(host.other, Qt::Key_Down, Qt::ShiftModifier);
    // Shift+Down leaves the count at 2.
    QCOMPARE(host.next, 2);

    // Return in the field goes forward, Shift+Return (the keypad's Enter too) back.
    host.bar->focusField();
    // Return goes forward only without Shift; with Shift it goes back.
    QTest::keyClick(host.bar->searchField(), Qt::Key_Return);
    QCOMPARE(host.next, 3);
    QTest::keyClick(host.bar->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(host.previous, 3);
    // The keypad sends Key_Enter with KeypadModifier, and it routes like Shift+Return.
    QTest::keyClick(host.bar->searchField(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    QCOMPARE(host.previous, 4);
    QCOMPARE(host.next, 3);
    // None of these keys inserted text into the field.
    QCOMPARE(host.bar->query(), QStringLiteral("a"));

    QTest::mouseClick(host.bar->closeButton(), Qt::LeftButton);
    QCOMPARE(host.close, 1);
}

void FindBarTest::escapeCloses_data()
{
    QTest::addColumn<bool>("fromField");
    QTest::newRow("focus in the field") << true;
    QTest::newRow("focus elsewhere in the window") << false;
}

void FindBarTest::escapeCloses()
{
    QFETCH(bool, fromField);
    Host host;
    QVERIFY(host.active());
    // The cast gives both ternary branches the common type QWidget*; QLineEdit* and QPushButton*
    // have none otherwise.
    QWidget *target = fromField ? static_cast<QWidget *>(host.bar->searchField()) : host.other;
    target->setFocus();
    // QTRY_COMPARE polls, since the focus change may take a turn of the event loop.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key_Escape);
    // Exactly once: the field's own handling keeps the key from the close button's shortcut.
    QCOMPARE(host.close, 1);
}

void FindBarTest::barOnItsWayOutTakesNoInput()
{
    Host host;
    QVERIFY(host.active());
    host.bar->setQuery(QStringLiteral("a"));
    host.bar->setMatches(3, 0);
    host.bar->focusField();
    // Turned off while the field still has focus and there are three matches, so any key that got
    // through would show in a counter or the query.
    host.bar->setInteractive(false);
    QTest::keyClick(host.bar->searchField(), Qt::Key_Down);
    QTest::keyClick(host.bar->searchField(), Qt::Key_Return);
    QTest::keyClick(host.bar->searchField(), Qt::Key_Escape);
    QTest::keyClick(host.bar->searchField(), Qt::Key_B);
    // Down, Return and Escape fired none of the three callbacks.
    QCOMPARE(host.next + host.previous + host.close, 0);
    // The B keystroke did not reach the field's text either.
    QCOMPARE(host.bar->query(), QStringLiteral("a"));
    // Mouse input passes through the bar as well.
    QVERIFY(host.bar->testAttribute(Qt::WA_TransparentForMouseEvents));
}

QTEST_MAIN(FindBarTest)
#include "tst_findbar.moc"
