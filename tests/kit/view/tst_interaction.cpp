/*
 * Drives the view with mouse and keyboard events: link clicks and hover, mouse and keyboard
 * selection, copying, and a view with selection switched off. Link clicks go to the view's
 * open-URL handler first, and what it leaves to the system reaches QDesktopServices. initTestCase
 * points the https and file schemes at a UrlSink, so those opens are recorded and no browser
 * starts; cleanupTestCase removes the handlers. Click and drag points are taken from blockRects
 * after makeView has laid the text out.
 */
#include "ViewFixture.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>
#include <QtTest>

using namespace Quillmox;
using Kind = BlockGeometry::Kind;
using Test::boxesOf;
using Test::makeView;

// Receives what QDesktopServices would open, so no browser starts.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Grows with every URL handed to the system; a test that checks it must clear it before its
    // next check.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by the name "open" given in initTestCase, so renaming it
    // silently stops the recording.
    void open(const QUrl &url) { opened.append(url); }
};

class TestInteraction : public QObject {
    Q_OBJECT

private:
    // A point 2 in from the rect's left edge at its vertical middle lands on the block's first
    // character; for a rect at 0,0 of height 20 it gives (2, 10).
    static QPoint leftOf(const QRectF &rect)
    {
        return QPoint(int(rect.left()) + 2, int(rect.center().y()));
    }

private slots:
    void initTestCase()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_sink, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_sink, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void linkGoesToTheHandler()
    {
        const auto view = makeView(QStringLiteral("[link](https://example.org/a) after"), 400);
        // The link is the first word, so the point left of the first block is on it.
        const QPoint onLink = leftOf(view->blockRects().first());
        QList<QUrl> handled;
        view->setOpenUrlHandler([&](const QUrl &url) {
            handled.append(url);
            return OpenUrlResult::Handled;
        });
        // Hovering a link must switch the cursor to the pointing hand before the click is tested.
        QTest::mouseMove(view.get(), onLink);
        QCOMPARE(view->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, onLink);
        QCOMPARE(handled, QList<QUrl>({ QUrl(QStringLiteral("https://example.org/a")) }));
        // Returning Handled keeps the URL from the system: the sink stays empty.
        QVERIFY(m_sink.opened.isEmpty());

        // A handler that leaves the link to the system, and no handler at all: the desktop opens
        // it.
        view->setOpenUrlHandler([](const QUrl &) { return OpenUrlResult::SystemAction; });
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, onLink);
        view->setOpenUrlHandler({});
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, onLink);
        // Two opens: one from the handler returning SystemAction and one from the empty handler.
        QCOMPARE(m_sink.opened.size(), 2);
        // Cleared so the check below sees only what the click beside the link opens.
        m_sink.opened.clear();

        // Text beside the link is no link.
        const QRectF block = view->blockRects().first();
        // 140 points in is taken to be past the word "link" in this font, still on the first line.
        const QPoint beside(int(block.left() + 140), int(block.center().y()));
        QTest::mouseMove(view.get(), beside);
        QVERIFY(view->cursor().shape() != Qt::PointingHandCursor);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, beside);
        QVERIFY(m_sink.opened.isEmpty());
    }

    void mouseSelection()
    {
        const auto view = makeView(QStringLiteral("alpha beta gamma\n\nsecond paragraph"), 400);
        const QVector<QRectF> rects = view->blockRects();
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, leftOf(rects[0]));
        // QTest::mouseMove carries no pressed button; a drag needs the event itself.
        const QPoint end(int(rects[1].right()) - 1, int(rects[1].center().y()));
        QMouseEvent drag(QEvent::MouseMove, end, view->mapToGlobal(end), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the drag at once, so the release that follows ends a selection
        // already extended to the second paragraph.
        QApplication::sendEvent(view.get(), &drag);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier,
            QPoint(int(rects[1].right()) - 1, int(rects[1].center().y())));
        // A selection across paragraphs joins them with one newline.
        QCOMPARE(view->selectedText(), QStringLiteral("alpha beta gamma\nsecond paragraph"));

        // 60 points in is taken to fall inside "beta", so the double click selects that word
        // alone.
        QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier,
            QPoint(int(rects[0].left()) + 60, int(rects[0].center().y())));
        QCOMPARE(view->selectedText(), QStringLiteral("beta"));
        // The third click of a triple click takes the whole paragraph.
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier,
            QPoint(int(rects[0].left()) + 60, int(rects[0].center().y())));
        // A press just after the double click counts as the third click and widens the selection
        // to the paragraph.
        QCOMPARE(view->selectedText(), QStringLiteral("alpha beta gamma"));
    }

    void keyboardSelectionAndCopy()
    {
        const auto view = makeView(QStringLiteral("alpha **beta** gamma\n\nnext"), 400);
        // Without focus the key clicks below would not reach the view.
        view->setFocus();
        QTest::mouseClick(
            view.get(), Qt::LeftButton, Qt::NoModifier, leftOf(view->blockRects()[0]));
        // The click 2 points in still places the caret before the first character.
        QCOMPARE(view->selectionStart(), 0);
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view->selectedText(), QStringLiteral("al"));
        // A word step with Shift stops at the start of the next word, taking the space with it.
        QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(view->selectedText(), QStringLiteral("alpha "));
        // End extends to the paragraph's end; the bold markers are not part of the selected text.
        QTest::keyClick(view.get(), Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view->selectedText(), QStringLiteral("alpha beta gamma"));
        QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
        // Only the start is checked, since where Down lands in the last paragraph is not pinned
        // down here.
        QVERIFY(view->selectedText().startsWith(QStringLiteral("alpha beta gamma\nnext")));

        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(view->selectedText(), QStringLiteral("alpha beta gamma\nnext"));
        // Cleared so the check reads what Ctrl+C put there, not a leftover.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("alpha beta gamma\nnext"));
        // The HTML copy keeps the emphasis and the paragraph structure that the plain text drops.
        QVERIFY(data->html().contains(QStringLiteral("<strong>beta</strong>")));
        QVERIFY(data->html().contains(QStringLiteral("<p>next</p>")));
    }

    void selectionCanBeSwitchedOff()
    {
        // Built directly rather than through makeView, this view must take no focus and make no
        // selection on a double click.
        StructuredTextView view(QStringLiteral("some text"), QUrl());
        view.resize(300, 100);
        view.show();
        QCOMPARE(view.focusPolicy(), Qt::NoFocus);
        QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, leftOf(view.blockRects()[0]));
        QVERIFY(!view.hasSelection());
    }

private:
    // Outlives every test slot, so the handlers installed in initTestCase stay valid until
    // cleanupTestCase unsets them.
    UrlSink m_sink;
};

QTEST_MAIN(TestInteraction)
#include "tst_interaction.moc"
