// One selection over the whole window: Select All and Copy give the whole document's text in
// order, sections without a view included; a drag runs across sections, frontmatter values and
// code blocks; a new selection clears the old one everywhere; the selection keys extend it
// across sections.

#include "ChunkedSectionView.h"
#include "ContentView.h"
#include "DocumentSelectionController.h"
#include "FrontmatterCard.h"
#include "HighlightedCodeBlock.h"
#include "MarkdownParser.h"
#include "ReadingColumn.h"
#include "SelectionExport.h"
#include "StructuredTextView.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

using namespace Quillmox;

namespace {

const QUrl fileURL = QUrl::fromLocalFile(QStringLiteral("/docs/selection.md"));

/// A card of two values, the text before the first heading, three sections (the second with a
/// code block), then 300 short parts, most of which never get a view.
QString document()
{
    QString text = QStringLiteral("---\n"
                                  "title: Alpha title\n"
                                  "author: Beta author\n"
                                  "---\n"
                                  "Intro paragraph before the first heading.\n"
                                  "\n"
                                  "# Section One\n"
                                  "\n"
                                  "One text first line.\n"
                                  "\n"
                                  "Second paragraph of one.\n"
                                  "\n"
                                  "# Section Two\n"
                                  "\n"
                                  "```python\n"
                                  "code_two = 2\n"
                                  "more_code = 3\n"
                                  "```\n"
                                  "\n"
                                  "Two prose.\n"
                                  "\n"
                                  "## Section Three\n"
                                  "\n"
                                  "Three text.\n"
                                  "\n");
    for (int part = 4; part <= 300; ++part)
        text += QStringLiteral("## Part %1\n\nMarker %1 text.\n\n").arg(part);
    return text;
}

/// The whole document's text as a copy gives it, worked out from the analysis: the values, then
/// every section as the kit renders it, on lines of their own.
QString wholeText(const ContentView &view)
{
    QStringList parts;
    for (const FrontmatterEntry &entry : view.content().frontmatterEntries())
        parts.append(entry.value);
    const MarkdownParser parser(fileURL);
    for (const MarkdownSection &section : view.content().documentSections()) {
        MarkupParseResult result = parser.parseMarkup(section.markdown.toString());
        const AttributedText text = result.takeText();
        parts.append(SelectionExport::plainText(text, 0, text.length()));
    }
    return parts.join(QLatin1Char('\n'));
}

/// A shown document view, 900 × 700, with its parts at hand.
struct Window {
    ContentView view { MarkdownDocument(document()), fileURL };
    ReadingColumn *column = view.readingColumn();

    bool ready()
    {
        view.resize(900, 700);
        view.show();
        view.activateWindow();
        if (!QTest::qWaitForWindowActive(&view))
            return false;
        view.fillChunkPlainTextIfNeeded();
        return true;
    }
    StructuredTextView *section(int index) const
    {
        return qobject_cast<StructuredTextView *>(column->sectionContent(index));
    }
    ChunkedSectionView *stack(int index) const
    {
        return qobject_cast<ChunkedSectionView *>(column->sectionContent(index));
    }
    StructuredTextView *value(int row) const { return view.frontmatterCard()->valueView(row); }
};

/// The middle of the character at `index` of a view's text (of a code block's content).
QPointF pointAt(QWidget *view, int index)
{
    if (auto *code = qobject_cast<HighlightedCodeBlock *>(view))
        return code->rangeRect(index, index + 1).center();
    auto *prose = qobject_cast<StructuredTextView *>(view);
    return prose->rangeRect(index, index + 1).center();
}

int indexOf(QWidget *view, const QString &text)
{
    if (auto *code = qobject_cast<HighlightedCodeBlock *>(view))
        return int(code->content().indexOf(text));
    return int(qobject_cast<StructuredTextView *>(view)->attributedText().text().indexOf(text));
}

void send(QWidget *to, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, to->mapFromGlobal(global), global, button, buttons, modifiers);
    QApplication::sendEvent(to, &event);
}

/// A drag from the start of `from` in one view to the start of `to` in another, as the mouse
/// does it: every move goes to the view that was pressed.
void drag(QWidget *origin, const QString &from, QWidget *target, const QString &to)
{
    const QPoint start
        = origin->mapToGlobal(pointAt(origin, indexOf(origin, from)).toPoint()) - QPoint(2, 0);
    const QPoint end
        = target->mapToGlobal(pointAt(target, indexOf(target, to)).toPoint()) - QPoint(2, 0);
    send(origin, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(origin, QEvent::MouseMove, (start + end) / 2, Qt::NoButton, Qt::LeftButton);
    send(origin, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    send(origin, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
}

void click(QWidget *view, const QString &at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint global
        = view->mapToGlobal(pointAt(view, indexOf(view, at)).toPoint()) - QPoint(2, 0);
    send(view, QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    send(view, QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton, modifiers);
}

QString clipboardText()
{
    return QApplication::clipboard()->text();
}

} // namespace

class SelectionTest : public QObject {
    Q_OBJECT

private slots:
    void selectAllCopiesTheWholeDocument();
    void selectAllWhileFindDrawsChunks();
    void dragAcrossSections();
    void dragFromAValueIntoTheText();
    void dragIntoACodeBlock();
    void newSelectionClearsTheOld();
    void keysExtendAcrossSections();
    void pageAndDocumentKeys();

private:
    Test::IsolatedSettings m_settings;
};

void SelectionTest::selectAllCopiesTheWholeDocument()
{
    Window w;
    QVERIFY(w.ready());
    // Nothing clicked, the column has the keyboard: Ctrl+A selects the whole document.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.column));
    QTest::keyClick(w.column, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(w.view.hasSelection());
    // Every view on screen shows its part: here all of it.
    QTRY_VERIFY(w.section(1) && w.section(1)->isParsed());
    QCOMPARE(w.section(1)->selectionStart(), 0);
    QCOMPARE(w.section(1)->selectionEnd(), w.section(1)->attributedText().length());
    QCOMPARE(w.value(0)->selectionEnd(), w.value(0)->attributedText().length());
    // Most parts have no view at all.
    QVERIFY(!w.column->sectionContent(250));

    QApplication::clipboard()->clear();
    QTest::keyClick(w.column, Qt::Key_C, Qt::ControlModifier);
    const QString copied = clipboardText();
    QCOMPARE(copied, wholeText(w.view));
    QVERIFY(copied.startsWith(QStringLiteral("Alpha title\nBeta author\nIntro paragraph")));
    QVERIFY(copied.endsWith(QStringLiteral("Marker 300 text.")));
    QVERIFY(copied.indexOf(QStringLiteral("code_two = 2"))
        < copied.indexOf(QStringLiteral("Two prose")));
    // And as HTML, in the same order.
    const QString html = QApplication::clipboard()->mimeData()->html();
    QVERIFY(html.indexOf(QStringLiteral("Alpha title")) >= 0);
    QVERIFY(
        html.indexOf(QStringLiteral("Alpha title")) < html.indexOf(QStringLiteral("Section One")));
    QVERIFY(html.indexOf(QStringLiteral("Marker 5 text"))
        < html.indexOf(QStringLiteral("Marker 250 text")));
    QVERIFY(html.contains(QStringLiteral("<pre")));
}

void SelectionTest::selectAllWhileFindDrawsChunks()
{
    Window w;
    QVERIFY(w.ready());
    const QString whole = wholeText(w.view);
    w.view.showFindBar();
    w.view.setFindQuery(QStringLiteral("Marker"));
    QTRY_VERIFY(w.stack(2));
    w.view.selectAll();
    // The code block of section two (after its heading's chunk) shows its part too.
    auto *code = qobject_cast<HighlightedCodeBlock *>(w.stack(2)->chunkView(1));
    QVERIFY(code);
    QCOMPARE(code->selectionEnd(), code->content().size());
    QApplication::clipboard()->clear();
    w.view.copy();
    QCOMPARE(clipboardText(), whole);
}

void SelectionTest::dragAcrossSections()
{
    Window w;
    QVERIFY(w.ready());
    QTRY_VERIFY(w.section(3) && w.section(3)->isParsed() && w.section(3)->isVisible());
    StructuredTextView *one = w.section(1);
    StructuredTextView *two = w.section(2);
    StructuredTextView *three = w.section(3);
    drag(one, QStringLiteral("text first"), three, QStringLiteral("text."));

    // One from the press to its end, two whole, three up to the release.
    const int from = indexOf(one, QStringLiteral("text first"));
    const int to = indexOf(three, QStringLiteral("text."));
    QCOMPARE(one->selectionStart(), from);
    QCOMPARE(one->selectionEnd(), one->attributedText().length());
    QCOMPARE(two->selectionStart(), 0);
    QCOMPARE(two->selectionEnd(), two->attributedText().length());
    QCOMPARE(three->selectionStart(), 0);
    QCOMPARE(three->selectionEnd(), to);
    QVERIFY(!w.value(0)->hasSelection());
    QVERIFY(!w.section(0)->hasSelection());

    QApplication::clipboard()->clear();
    w.view.copy();
    const QString expected
        = SelectionExport::plainText(one->attributedText(), from, one->attributedText().length())
        + QLatin1Char('\n')
        + SelectionExport::plainText(two->attributedText(), 0, two->attributedText().length())
        + QLatin1Char('\n') + SelectionExport::plainText(three->attributedText(), 0, to);
    QCOMPARE(clipboardText(), expected);
    QVERIFY(expected.startsWith(QStringLiteral("text first line.\nSecond paragraph")));
    QVERIFY(expected.endsWith(QStringLiteral("Section Three\nThree ")));

    // Dragged the other way round, the same text.
    drag(three, QStringLiteral("text."), one, QStringLiteral("text first"));
    QCOMPARE(w.view.selectedText(), expected);
}

void SelectionTest::dragFromAValueIntoTheText()
{
    Window w;
    QVERIFY(w.ready());
    QTRY_VERIFY(w.section(0) && w.section(0)->isParsed());
    drag(w.value(1), QStringLiteral("author"), w.section(0), QStringLiteral("paragraph"));
    QCOMPARE(w.view.selectedText(), QStringLiteral("author\nIntro "));
    QVERIFY(!w.value(0)->hasSelection());
    QVERIFY(w.value(1)->hasSelection());
}

void SelectionTest::dragIntoACodeBlock()
{
    Window w;
    QVERIFY(w.ready());
    // While find draws chunks, a code block is a view of its own: a drag reaches into it.
    w.view.showFindBar();
    w.view.setFindQuery(QStringLiteral("prose"));
    QTRY_VERIFY(w.stack(1) && w.stack(2) && w.stack(2)->isVisible());
    auto *prose = qobject_cast<StructuredTextView *>(w.stack(1)->chunkView(0));
    auto *code = qobject_cast<HighlightedCodeBlock *>(w.stack(2)->chunkView(1));
    QVERIFY(prose && code);
    QTRY_VERIFY(prose->isParsed());
    drag(prose, QStringLiteral("paragraph of"), code, QStringLiteral("= 3"));
    QCOMPARE(code->selectionStart(), 0);
    QCOMPARE(code->selectionEnd(), indexOf(code, QStringLiteral("= 3")));
    QCOMPARE(w.view.selectedText(),
        QStringLiteral("paragraph of one.\nSection Two\ncode_two = 2\nmore_code "));
    // And out of it again, backwards.
    drag(code, QStringLiteral("_two"), prose, QStringLiteral("Second"));
    QCOMPARE(w.view.selectedText(), QStringLiteral("Second paragraph of one.\nSection Two\ncode"));
}

void SelectionTest::newSelectionClearsTheOld()
{
    Window w;
    QVERIFY(w.ready());
    QTRY_VERIFY(w.section(3) && w.section(3)->isParsed());
    drag(w.section(1), QStringLiteral("One text"), w.section(2), QStringLiteral("Two prose"));
    QVERIFY(w.section(1)->hasSelection() && w.section(2)->hasSelection());
    // A click elsewhere: a caret, nothing selected anywhere.
    click(w.section(3), QStringLiteral("text."));
    QVERIFY(!w.view.hasSelection());
    QVERIFY(!w.section(1)->hasSelection());
    QVERIFY(!w.section(2)->hasSelection());
    // A new drag shows in its own views only.
    drag(w.section(3), QStringLiteral("Three text"), w.section(3), QStringLiteral("text."));
    QVERIFY(!w.section(1)->hasSelection());
    QCOMPARE(w.view.selectedText(), QStringLiteral("Three "));
    // Shift+click extends it, across sections, keeping where it began.
    click(w.section(1), QStringLiteral("Second"), Qt::ShiftModifier);
    QVERIFY(w.view.selectedText().startsWith(QStringLiteral("Second paragraph of one.")));
    QVERIFY(w.view.selectedText().endsWith(QStringLiteral("Section Three")));
    // A press on the column's empty margin clears it.
    const QPoint margin(5, 200);
    send(w.column->viewport(), QEvent::MouseButtonPress, w.column->viewport()->mapToGlobal(margin),
        Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!w.view.hasSelection());
    QVERIFY(!w.section(1)->hasSelection());
}

void SelectionTest::keysExtendAcrossSections()
{
    Window w;
    QVERIFY(w.ready());
    QTRY_VERIFY(w.section(2) && w.section(2)->isParsed());
    StructuredTextView *one = w.section(1);
    StructuredTextView *two = w.section(2);
    // A caret before "one." at the end of section one; Shift+Right runs over its end.
    click(one, QStringLiteral("one."));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(one));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(one, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(w.view.selectedText(), QStringLiteral("one."));
    QTest::keyClick(one, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(one, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(w.view.selectedText(), QStringLiteral("one.\nS"));
    QCOMPARE(two->selectionStart(), 0);
    QCOMPARE(two->selectionEnd(), 1);
    // Back again, over the start of section two.
    QTest::keyClick(one, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(one, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(w.view.selectedText(), QStringLiteral("one."));
    QVERIFY(!two->hasSelection());

    // Shift+Down line by line, from the first line of section one into section two.
    click(one, QStringLiteral("One text"));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(one, Qt::Key_Down, Qt::ShiftModifier);
    QVERIFY(two->hasSelection());
    QCOMPARE(one->selectionStart(), indexOf(one, QStringLiteral("One text")));
    QCOMPARE(one->selectionEnd(), one->attributedText().length());
    QVERIFY(w.view.selectedText().startsWith(QStringLiteral("One text first line.\nSecond")));
}

void SelectionTest::pageAndDocumentKeys()
{
    Window w;
    QVERIFY(w.ready());
    QTRY_VERIFY(w.section(1) && w.section(1)->isParsed());
    StructuredTextView *one = w.section(1);
    click(one, QStringLiteral("One text"));
    const int scroll = w.column->verticalScrollBar()->value();
    // Shift+Page Down: a page further down, the selection with it, over many sections.
    QTest::keyClick(one, Qt::Key_PageDown, Qt::ShiftModifier);
    QVERIFY(w.column->verticalScrollBar()->value() > scroll);
    const QString page = w.view.selectedText();
    QVERIFY(page.startsWith(QStringLiteral("One text first line.")));
    QVERIFY(page.contains(QStringLiteral("Marker 5 text.")));
    // To the end of the document, and from the same anchor to its start.
    QTest::keyClick(one, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w.view.selectedText().startsWith(QStringLiteral("One text first line.")));
    QVERIFY(w.view.selectedText().endsWith(QStringLiteral("Marker 300 text.")));
    QTest::keyClick(one, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w.view.selectedText().startsWith(QStringLiteral("Alpha title\nBeta author\nIntro")));
    QVERIFY(w.view.selectedText().endsWith(QStringLiteral("Section One")));
}

QTEST_MAIN(SelectionTest)
#include "tst_selection.moc"
