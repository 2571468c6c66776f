// The application's menus and windows: titles, order and shortcuts of every menu, the enable
// states with no, one and two document windows (the Find items follow the window in front), the
// Settings window, zoom from the menu with no window open, and the keys the menu owns.

#include "AppTestSupport.h"
#include "ContentView.h"
#include "DocumentSelectionController.h"
#include "DocumentWindow.h"
#include "FindCommands.h"
#include "ReadingColumn.h"
#include "SettingsDialog.h"
#include "StandardUpdaterController.h"
#include "StructuredTextView.h"
#include "UpdaterService.h"
#include "UpdaterSettingsView.h"
#include "ZoomActions.h"
#include "ZoomSetting.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace Quillmox;

namespace {

/// A menu's items as "title|shortcut, shortcut" lines, "-" for a divider.
QStringList itemsOf(const QMenu *menu)
{
    QStringList items;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            items.append(QStringLiteral("-"));
            continue;
        }
        QStringList keys;
        // PortableText gives the same key names on every platform, so the expected strings can be
        // written out.
        for (const QKeySequence &key : action->shortcuts())
            keys.append(key.toString(QKeySequence::PortableText));
        items.append(action->text() + QLatin1Char('|') + keys.join(QStringLiteral(", ")));
    }
    return items;
}

// Finds a menu by object name among the menu bar's children; returns null if none has that name.
QMenu *menu(DocumentWindow *window, const char *name)
{
    return window->menuBar()->findChild<QMenu *>(QLatin1String(name));
}

// Returns whether the window became active within QTest's wait; tests check it because the Find
// and Close items follow the window in front.
bool activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

/// Sets the find query of a window, as typing into its find bar does.
void search(DocumentWindow *window, const QString &query)
{
    window->contentView()->showFindBar();
    window->contentView()->setFindQuery(query);
}

// The four enable states that depend on the window in front, compared as a whole so a failure
// prints all four.
struct Enabled {
    bool find, findNext, findPrevious, closeWindow;
};

Enabled enabled(const QuillmoxApp &app)
{
    // Goes through findCommands, which exists only after start.
    return { app.findCommands()->findAction()->isEnabled(),
        app.findCommands()->findNextAction()->isEnabled(),
        app.findCommands()->findPreviousAction()->isEnabled(),
        app.closeWindowAction()->isEnabled() };
}

bool operator==(const Enabled &a, const Enabled &b)
{
    return a.find == b.find && a.findNext == b.findNext && a.findPrevious == b.findPrevious
        && a.closeWindow == b.closeWindow;
}

} // namespace

namespace QTest {
// Lets QCOMPARE print an Enabled on a mismatch; QTest frees the returned string, so it is a copy
// made with qstrdup.
template<> char *toString(const Enabled &e)
{
    return qstrdup(QStringLiteral("find %1, next %2, previous %3, close %4")
                       .arg(e.find)
                       .arg(e.findNext)
                       .arg(e.findPrevious)
                       .arg(e.closeWindow)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Runs a whole QuillmoxApp in each test, mostly through Test::AppHarness, on two documents written
// once: first holds needle twice, second holds find once and needle not at all, which decides the
// enable states below.
class TestQuillmoxApp : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_first;
    QString m_second;

private slots:
    // Settings are isolated once for the run, then both documents are written into the shared
    // temporary folder.
    void initTestCase()
    {
        Test::isolateAppSettings();
        m_first = m_dir.filePath(QStringLiteral("first.md"));
        m_second = m_dir.filePath(QStringLiteral("second.md"));
        QVERIFY(Test::writeFile(m_first, "# First\n\nA needle and a needle.\n"));
        QVERIFY(Test::writeFile(m_second, "# Second\n\nNothing to find here.\n"));
    }

    // ZoomSetting is one object for the whole run and tests change it, so each test starts with
    // empty settings and the zoom back at 1.0.
    void init()
    {
        QSettings().clear();
        ZoomSetting::shared().setZoomScale(1.0);
    }

    // Without the harness, the open dialog is replaced by one that does nothing, so start with no
    // files does not wait on a real dialog. Before start there is neither an updater nor find
    // commands; start makes the updater, and updater() then keeps returning the same service.
    void updaterIsMadeWithTheMenus()
    {
        QuillmoxApp app;
        QVERIFY(!app.hasUpdater());
        QVERIFY(!app.findCommands());
        app.documentController()->setOpenDialog(
            [](QWidget *, const QString &, const std::function<void(const QStringList &)> &) {});
        app.start({});
        QVERIFY(app.hasUpdater());
        UpdaterService *service = app.updater();
        QVERIFY(service);
        QCOMPARE(app.updater(), service);
        QVERIFY(app.checkForUpdatesAction());
    }

    void menusOfADocumentWindow()
    {
        Test::AppHarness h;
        h.app.start({ m_first });
        QCOMPARE(h.app.documentController()->documentWindows().size(), 1);
        DocumentWindow *window = h.app.documentController()->documentWindows().first();

        QStringList titles;
        // Mnemonic ampersands are removed from the titles before comparing.
        for (const QAction *action : window->menuBar()->actions())
            titles.append(action->text().remove(QLatin1Char('&')));
        QCOMPARE(titles,
            QStringList({ QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
                QStringLiteral("Help") }));

        QCOMPARE(itemsOf(menu(window, "fileMenu")),
            QStringList({ QStringLiteral("Open…|Ctrl+O"), QStringLiteral("-"),
                QStringLiteral("Close Window|Ctrl+W"), QStringLiteral("-"),
                QStringLiteral("Quit|Ctrl+Q") }));
        // Copy and Select All use the platform's standard keys, so their expected strings are
        // built from QKeySequence rather than written out.
        QCOMPARE(itemsOf(menu(window, "editMenu")),
            QStringList({ QStringLiteral("Copy|") + QKeySequence(QKeySequence::Copy).toString(),
                QStringLiteral("Select All|") + QKeySequence(QKeySequence::SelectAll).toString(),
                QStringLiteral("-"), QStringLiteral("Find…|Ctrl+F"),
                QStringLiteral("Find Next|Ctrl+G"), QStringLiteral("Find Previous|Ctrl+Shift+G"),
                QStringLiteral("-"), QStringLiteral("Preferences…|Ctrl+,") }));
        QCOMPARE(itemsOf(menu(window, "viewMenu")),
            QStringList({ QStringLiteral("-"), QStringLiteral("Zoom In|Ctrl++, Ctrl+="),
                QStringLiteral("Zoom Out|Ctrl+-"), QStringLiteral("Actual Size|Ctrl+0") }));
        QCOMPARE(itemsOf(menu(window, "helpMenu")),
            QStringList(
                { QStringLiteral("About Quillmox|"), QStringLiteral("Check for Updates…|") }));

        // One character of ellipsis, not three full stops.
        QCOMPARE(h.app.findCommands()->findAction()->text().toUtf8().size(), 7);
        QCOMPARE(h.app.checkForUpdatesAction()->text().toUtf8().size(), 20);

        // Every window carries the same items, so each shows the state of the one in front.
        h.app.documentController()->openFiles({ m_second });
        DocumentWindow *second = h.app.documentController()->documentWindows().last();
        QVERIFY(second != window);
        // Separators are left out because they can differ per window; the remaining QAction
        // pointers must be the same objects in both windows.
        const auto items = [](QMenu *menu) {
            QList<QAction *> actions = menu->actions();
            actions.erase(std::remove_if(actions.begin(), actions.end(),
                              [](QAction *a) { return a->isSeparator(); }),
                actions.end());
            return actions;
        };
        QCOMPARE(items(menu(second, "editMenu")), items(menu(window, "editMenu")));
        QCOMPARE(items(menu(second, "viewMenu")), items(menu(window, "viewMenu")));
        // The window's own find keys gave way to the menu's.
        QVERIFY(!window->windowFindShortcutsEnabled());
    }

    void findItemsFollowTheActiveWindow()
    {
        Test::AppHarness h;
        h.app.start({});
        // start with no files shows the open dialog once; the harness counts it and answers it
        // below.
        QCOMPARE(h.openDialogs, 1);
        // No document window: nothing to find in, nothing to close; Open… always works.
        QCOMPARE(enabled(h.app), (Enabled { false, false, false, false }));
        QVERIFY(h.app.openAction()->isEnabled());
        QVERIFY(h.app.quitAction()->isEnabled());
        QVERIFY(h.app.preferencesAction()->isEnabled());

        // Answering with two paths opens two windows in the order given.
        h.answerOpenDialog({ m_first, m_second });
        const auto windows = h.app.documentController()->documentWindows();
        QCOMPARE(windows.size(), 2);
        DocumentWindow *first = windows.at(0);
        DocumentWindow *second = windows.at(1);

        QVERIFY(activate(first));
        QCOMPARE(h.app.documentController()->activeDocumentWindow(), first);
        // Find and Close need only a window in front; Find Next and Previous also need hits, and
        // first has none until a query is set.
        QCOMPARE(enabled(h.app), (Enabled { true, false, false, true }));
        search(first, QStringLiteral("needle"));
        // first's text holds needle twice, so there are two hits and Next and Previous turn on.
        QCOMPARE(first->contentView()->findSession().matchLocations().size(), 2);
        QCOMPARE(enabled(h.app), (Enabled { true, true, true, true }));

        // The other window in front: its find has no hits.
        QVERIFY(activate(second));
        QCOMPARE(enabled(h.app), (Enabled { true, false, false, true }));
        // second has no needle, so Next and Previous stay off; find occurs once in second, which
        // turns them on, and nowhere turns them off again.
        search(second, QStringLiteral("needle"));
        QCOMPARE(enabled(h.app), (Enabled { true, false, false, true }));
        search(second, QStringLiteral("find"));
        QCOMPARE(enabled(h.app), (Enabled { true, true, true, true }));
        search(second, QStringLiteral("nowhere"));
        QCOMPARE(enabled(h.app), (Enabled { true, false, false, true }));

        // The items act on the window in front only.
        QVERIFY(activate(first));
        QCOMPARE(enabled(h.app), (Enabled { true, true, true, true }));
        // Kept to show that the triggers below leave second's current hit where it was.
        const qint64 secondIndex = second->contentView()->findSession().currentMatchIndex();
        // With two hits Next goes from 0 to 1, then wraps to 0; Previous wraps back to 1.
        h.app.findCommands()->findNextAction()->trigger();
        QCOMPARE(first->contentView()->findSession().currentMatchIndex(), 1);
        h.app.findCommands()->findNextAction()->trigger();
        QCOMPARE(first->contentView()->findSession().currentMatchIndex(), 0);
        h.app.findCommands()->findPreviousAction()->trigger();
        QCOMPARE(first->contentView()->findSession().currentMatchIndex(), 1);
        QCOMPARE(second->contentView()->findSession().currentMatchIndex(), secondIndex);

        // Closing the bar empties the hits, and the items follow at once.
        first->contentView()->closeFindBar();
        QCOMPARE(enabled(h.app), (Enabled { true, false, false, true }));
        // Find shows the bar in first only; second's bar may still be open from its own search, in
        // which case it still holds that query.
        h.app.findCommands()->findAction()->trigger();
        QVERIFY(first->contentView()->isFindBarVisible());
        QVERIFY(!second->contentView()->isFindBarVisible()
            || second->contentView()->findSession().findQuery() == QStringLiteral("nowhere"));

        // The Settings window in front: no document window is, so no Find item can act.
        h.app.preferencesAction()->trigger();
        // The Settings window must become active itself, so no document window is in front.
        QVERIFY(activate(h.app.settingsDialog()));
        QCOMPARE(enabled(h.app), (Enabled { false, false, false, false }));
        QVERIFY(activate(second));
        QCOMPARE(enabled(h.app), (Enabled { true, false, false, true }));

        // The window in front closes: nothing is in front until another comes.
        h.app.closeWindowAction()->trigger();
        QTRY_COMPARE(h.app.documentController()->documentWindows().size(), 1);
        QCOMPARE(enabled(h.app), (Enabled { false, false, false, false }));
        QVERIFY(activate(first));
        QCOMPARE(enabled(h.app), (Enabled { true, false, false, true }));
    }

    void theMenuOwnsItsKeys()
    {
        Test::AppHarness h;
        h.app.start({ m_first });
        DocumentWindow *window = h.app.documentController()->documentWindows().first();
        QVERIFY(activate(window));
        ContentView *view = window->contentView();

        // Find Next is disabled without hits: its key does nothing, not even show the bar.
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        QVERIFY(!view->isFindBarVisible());
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(view->isFindBarVisible());
        search(window, QStringLiteral("needle"));
        QCOMPARE(view->findSession().currentMatchIndex(), 0);
        // Ctrl+G is Find Next and Ctrl+Shift+G Find Previous, moving the current hit from 0 to 1
        // and back.
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(view->findSession().currentMatchIndex(), 1);
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view->findSession().currentMatchIndex(), 0);

        // Zoom: Ctrl+= and Ctrl++ both zoom in; Actual Size at 1.0 is disabled and so is its key.
        QTest::keyClick(window, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(ZoomSetting::shared().zoomScale(), 1.1);
        QTest::keyClick(window, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(ZoomSetting::shared().zoomScale(), 1.2);
        QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(ZoomSetting::shared().zoomScale(), 1.1);
        QTest::keyClick(window, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(ZoomSetting::shared().zoomScale(), 1.0);
        QVERIFY(!ZoomActions::shared().actualSizeAction()->isEnabled());

        // A disabled zoom item's keypad key types nothing into the find field.
        QLineEdit *field = window->findChild<QLineEdit *>();
        QVERIFY(field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->setText(QStringLiteral("x"));
        // Ctrl with the keypad 0 is Actual Size, disabled at 1.0, and must not type a 0 into the
        // field.
        QTest::keyClick(field, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(field->text(), QStringLiteral("x"));
        // 1.6 is the top of the range, so Zoom In turns off and its keypad key must type nothing
        // either.
        ZoomSetting::shared().setZoomScale(1.6);
        QVERIFY(!ZoomActions::shared().zoomInAction()->isEnabled());
        QTest::keyClick(field, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(field->text(), QStringLiteral("x"));
        // A keypad digit without Ctrl is ordinary typing and reaches the field.
        QTest::keyClick(field, Qt::Key_1, Qt::KeypadModifier);
        QCOMPARE(field->text(), QStringLiteral("x1"));

        // Close Window.
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(h.app.documentController()->documentWindows().isEmpty());
        QTRY_COMPARE(h.quitRequests.count(), 1);
    }

    void zoomWithNoWindowOpen_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("enabledAfter"); // in, out, actual size: "1" or "0" each

        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Steps are 0.1; 1.0 goes to 1.1 with all three items still on.
        QTest::newRow("in from 1.0") << 1.0 << "in" << 1.1 << "111";
        QTest::newRow("in from 1.1 is exactly 1.2") << 1.1 << "in" << 1.2 << "111";
        // 1.6 is the top, so after this step Zoom In is off.
        QTest::newRow("in to the top") << 1.5 << "in" << 1.6 << "011";
        // 0.8 minus a step would be 0.7, below the bottom, so the result is held at 0.75 and Zoom
        // Out turns off.
        QTest::newRow("out to the bottom from 0.8") << 0.8 << "out" << 0.75 << "101";
        // 1.025 plus 0.1 is 1.125, which becomes 1.13 when rounded to hundredths with halves away
        // from zero.
        QTest::newRow("halves away from zero") << 1.025 << "in" << 1.13 << "111";
        // 3.0 steps down to 2.9 instead of being clamped to 1.6 first; 2.9 is above the top, so
        // Zoom In is off.
        QTest::newRow("out of range, not clamped first") << 3.0 << "out" << 2.9 << "011";
        // From 0.5, below the range, Zoom In steps to 0.6, which is still under 0.75, so Zoom Out
        // stays off.
        QTest::newRow("below range") << 0.5 << "in" << 0.6 << "101";
        QTest::newRow("not a number zooms in to the top") << nan << "in" << 1.6 << "011";
        // Actual Size sets 1.0, where it turns itself off.
        QTest::newRow("actual size") << 1.05 << "actual" << 1.0 << "110";
    }

    void zoomWithNoWindowOpen()
    {
        QFETCH(double, stored);
        QFETCH(QString, command);
        QFETCH(double, expected);
        QFETCH(QString, enabledAfter);

        Test::AppHarness h;
        h.app.start({});
        QVERIFY(h.app.documentController()->documentWindows().isEmpty());
        // Set after start with no window open, so only the shared setting and the menu items are
        // involved.
        ZoomSetting::shared().setZoomScale(stored);
        const ZoomActions *zoom = &ZoomActions::shared();
        // A stored NaN leaves all three items on, and Zoom In lands on the top, 1.6.
        if (std::isnan(stored)) {
            QVERIFY(zoom->zoomInAction()->isEnabled());
            QVERIFY(zoom->zoomOutAction()->isEnabled());
            QVERIFY(zoom->actualSizeAction()->isEnabled());
        }
        QAction *action = command == QStringLiteral("in") ? zoom->zoomInAction()
            : command == QStringLiteral("out")            ? zoom->zoomOutAction()
                                                          : zoom->actualSizeAction();
        QVERIFY(action->isEnabled());
        action->trigger();
        QCOMPARE(ZoomSetting::shared().zoomScale(), expected);
        // The result is also stored under contentZoomScale in the application's settings.
        QCOMPARE(QSettings(QStringLiteral("Quillmox"), QStringLiteral("Quillmox"))
                     .value(QStringLiteral("contentZoomScale"))
                     .toDouble(),
            expected);
        // The three flags become digits in the row's order, for example 011 after zooming in to
        // the top.
        const QString states = QString::number(zoom->zoomInAction()->isEnabled())
            + QString::number(zoom->zoomOutAction()->isEnabled())
            + QString::number(zoom->actualSizeAction()->isEnabled());
        QCOMPARE(states, enabledAfter);
    }

    // One menu step reaches both windows; five toolbar steps from 1.1 in one window reach 1.6, the
    // top, and the menu's Zoom In turns off too, so the menu follows the shared setting.
    void zoomReachesEveryWindow()
    {
        Test::AppHarness h;
        h.app.start({ m_first, m_second });
        const auto windows = h.app.documentController()->documentWindows();
        QCOMPARE(windows.size(), 2);
        ZoomActions::shared().zoomInAction()->trigger();
        for (DocumentWindow *window : windows)
            QCOMPARE(window->contentView()->zoomScale(), 1.1);
        // And the menu follows a step taken in a window's toolbar.
        windows.first()->contentView()->zoomIn();
        windows.first()->contentView()->zoomIn();
        windows.first()->contentView()->zoomIn();
        windows.first()->contentView()->zoomIn();
        windows.first()->contentView()->zoomIn();
        QCOMPARE(ZoomSetting::shared().zoomScale(), 1.6);
        QVERIFY(!ZoomActions::shared().zoomInAction()->isEnabled());
    }

    void settingsWindow()
    {
        // A feed address lets the updater check, so the enable states can be seen to follow it.
        QSettings().setValue(
            QStringLiteral("Updater/feedURL"), QStringLiteral("http://127.0.0.1:9/feed.xml"));
        Test::AppHarness h;
        h.app.start({});
        QVERIFY(!h.app.settingsDialog());
        // Until the updater's first answer arrives, the item is there and disabled.
        QVERIFY(!h.app.checkForUpdatesAction()->isEnabled());
        QVERIFY(h.app.checkForUpdatesAction()->isVisible());
        // QTRY waits for the updater's first answer, after which the item turns on.
        QTRY_VERIFY(h.app.updater()->canCheckForUpdates());
        QVERIFY(h.app.checkForUpdatesAction()->isEnabled());

        h.app.preferencesAction()->trigger();
        // The dialog is made on first use; before the Preferences item was triggered there was
        // none.
        SettingsDialog *dialog = h.app.settingsDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Not modal, so document windows stay usable while it is open.
        QVERIFY(!dialog->isModal());
        UpdaterSettingsView *pane = dialog->pane();
        QCOMPARE(dialog->findChildren<UpdaterSettingsView *>().size(), 1);
        // The dialog holds the one pane and is exactly as wide as it.
        QCOMPARE(pane->width(), UpdaterSettingsView::paneWidth);
        QCOMPARE(dialog->width(), UpdaterSettingsView::paneWidth);
        QVERIFY(pane->checkNowButton()->isEnabled());

        // Closed and opened again: the same window, showing the same service.
        dialog->close();
        h.app.preferencesAction()->trigger();
        // Closing only hides it: the second trigger shows the same object again.
        QCOMPARE(h.app.settingsDialog(), dialog);
        QVERIFY(dialog->isVisible());

        // The menu item and the pane's button are one call on one service: both follow its flag.
        h.app.checkForUpdatesAction()->trigger();
        QTRY_VERIFY(!h.app.updater()->canCheckForUpdates());
        QVERIFY(!h.app.checkForUpdatesAction()->isEnabled());
        QVERIFY(!pane->checkNowButton()->isEnabled());
        // The check fails against the closed port; the framework's own windows report it.
        QTRY_VERIFY_WITH_TIMEOUT(h.app.updater()->canCheckForUpdates(), 20000);
        QVERIFY(h.app.checkForUpdatesAction()->isEnabled());
        // The other visible top-level windows are closed so the Settings window can become active
        // on its own.
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *widget : windows) {
            if (widget != dialog && widget->isVisible())
                widget->close();
        }

        // With only the Settings window open, the zoom keys still work.
        QVERIFY(activate(dialog));
        // Ctrl+= still reaches the zoom item with only the Settings window open, stepping 1.0 to
        // 1.1.
        QTest::keyClick(dialog, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(ZoomSetting::shared().zoomScale(), 1.1);
    }

    void copyAndSelectAll()
    {
        Test::AppHarness h;
        h.app.start({ m_first });
        DocumentWindow *window = h.app.documentController()->documentWindows().first();
        QVERIFY(activate(window));
        StructuredTextView *text = nullptr;
        // The text view appears and is parsed some time after the window shows, so both are polled
        // for.
        QTRY_VERIFY((text = window->findChild<StructuredTextView *>()) && text->isParsed());
        text->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), text);

        h.app.selectAllAction()->trigger();
        QVERIFY(text->hasSelection());
        QApplication::clipboard()->clear();
        h.app.copyAction()->trigger();
        // The copied text is the rendered text: the heading's mark is gone and the blank line
        // between the blocks becomes one newline.
        QCOMPARE(
            QApplication::clipboard()->text(), QStringLiteral("First\nA needle and a needle."));

        // Select All is the whole document also when no section was clicked.
        window->contentView()->selectionController()->clear();
        window->contentView()->readingColumn()->setFocus();
        QTRY_VERIFY(window->contentView()->readingColumn()->hasFocus());
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(text->hasSelection());
        QVERIFY(window->contentView()->hasSelection());

        // In the find field the items act on the field's text.
        h.app.findCommands()->findAction()->trigger();
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = window->findChild<QLineEdit *>()) && field->hasFocus());
        // After typing, the text is deselected, so a selection of needle can only come from Select
        // All acting on the field.
        QTest::keyClicks(field, QStringLiteral("needle"));
        field->deselect();
        h.app.selectAllAction()->trigger();
        QCOMPARE(field->selectedText(), QStringLiteral("needle"));
    }

    void aboutBox()
    {
        Test::AppHarness h;
        h.app.start({ m_first });
        // The box must show the application version; once closed, aboutBox() must become null
        // again, polled with QTRY_VERIFY.
        h.app.aboutAction()->trigger();
        QVERIFY(h.app.aboutBox());
        QVERIFY(h.app.aboutBox()->isVisible());
        QVERIFY(h.app.aboutBox()->text().contains(QCoreApplication::applicationVersion()));
        h.app.aboutBox()->close();
        QTRY_VERIFY(!h.app.aboutBox());
    }
};

// QTEST_MAIN makes a QApplication, which windows, menus, focus and the clipboard need.
QTEST_MAIN(TestQuillmoxApp)
#include "tst_quillmoxapp.moc"
