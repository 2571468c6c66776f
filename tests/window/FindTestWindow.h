#pragma once

// A document window for find tests, driven by real key events, and what its views draw: the
// hits marked in a view's text and where the current one shows on screen.

#include "ChunkedSectionView.h"
#include "ContentView.h"
#include "DocumentWindow.h"
#include "FindBar.h"
#include "FoldedText.h"
#include "FrontmatterCard.h"
#include "HighlightedCodeBlock.h"
#include "ReadingColumn.h"
#include "SearchHighlighting.h"
#include "StructuredTextView.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

namespace Quillmox::Test {

/// A shown, active document window, with its parts at hand.
struct Window {
    std::unique_ptr<DocumentWindow> window;
    ContentView *view = nullptr;
    ReadingColumn *column = nullptr;

    explicit Window(const QString &markdown,
        const QUrl &fileURL = QUrl::fromLocalFile(QStringLiteral("/docs/notes.md")))
        : window(std::make_unique<DocumentWindow>(MarkdownDocument(markdown), fileURL))
    {
        view = window->contentView();
        column = view->readingColumn();
        window->resize(900, 700);
        window->show();
        window->activateWindow();
    }
    bool ready()
    {
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        view->fillChunkPlainTextIfNeeded();
        return true;
    }
    FindBar *bar() const { return view->findBarOverlay(); }
    QLineEdit *field() const { return bar() ? bar()->searchField() : nullptr; }
    const FindSession &findSession() const { return view->findSession(); }
    const DocumentContent &content() const { return view->content(); }
    bool isFindBarVisible() const { return view->isFindBarVisible(); }
    const std::optional<QString> &pendingAnchor() const { return view->pendingAnchor(); }
    QString counter() const { return bar() ? bar()->counterLabel()->text() : QString(); }

    /// Ctrl+F, then the query typed into the field.
    void find(const QString &query)
    {
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(field(), query);
    }
    bool scrollSettled()
    {
        const bool settled = QTest::qWaitFor(
            [this] { return column->scrollAnimation()->state() != QAbstractAnimation::Running; },
            2000);
        QCoreApplication::processEvents();
        return settled;
    }
    int scrollValue() const { return column->verticalScrollBar()->value(); }
    /// Where a scroll to the id lands: its top at the top of the area below the bar, or its
    /// centre at that area's centre.
    int expectedScroll(const QString &id, ReadingColumn::ScrollAlignment alignment) const
    {
        const QRectF target = column->scrollTargetRect(id);
        const qreal covered = column->obscuredTop();
        const qreal visible = column->viewport()->height() - covered;
        const qreal wanted = alignment == ReadingColumn::ScrollAlignment::Top
            ? target.top() - covered
            : target.center().y() - covered - visible / 2.0;
        return std::clamp(qRound(wanted), 0, column->verticalScrollBar()->maximum());
    }
    /// The bottom edge of the find bar once it has slid in, in the viewport's coordinates; 0
    /// without a bar.
    int barBottom() const
    {
        FindBar *findBar = bar();
        if (!findBar)
            return 0;
        (void)QTest::qWaitFor([findBar] { return findBar->opacityEffect()->opacity() >= 1; }, 1000);
        return column->viewport()->mapFrom(view, findBar->geometry().bottomLeft()).y();
    }
    ChunkedSectionView *stack(int section) const
    {
        return qobject_cast<ChunkedSectionView *>(column->sectionContent(section));
    }
};

/// The rendered text of a chunk view, as drawn.
AttributedText shownText(QWidget *view)
{
    if (auto *code = qobject_cast<HighlightedCodeBlock *>(view))
        return code->highlightedCode();
    if (auto *prose = qobject_cast<StructuredTextView *>(view))
        return prose->attributedText();
    return AttributedText();
}

/// The 0-based numbers of the hits drawn in the current colour.
QVector<int> currentHits(const AttributedText &text, const QString &query)
{
    QVector<int> current;
    const QVector<TextMatch> matches = findMatches(query, text.text());
    for (int i = 0; i < matches.size(); ++i) {
        const AttributedText::Run run = text.runAt(matches[i].start);
        if (run.background == currentMatchHighlightColor())
            current.append(i);
        else if (run.background != matchHighlightColor())
            return { -1 }; // a hit without its mark
    }
    return current;
}

/// The current hit as drawn: the orange mark in a frontmatter value or a chunk view on screen,
/// its rectangle in the viewport's coordinates. None when no view on screen draws it.
inline std::optional<QRectF> drawnCurrentHit(const Window &w)
{
    QWidget *viewport = w.column->viewport();
    const auto markIn = [](const AttributedText &text) -> std::optional<std::pair<int, int>> {
        int start = -1;
        int end = -1;
        for (const AttributedText::Run &run : text.runs()) {
            if (run.background != currentMatchHighlightColor())
                continue;
            if (start < 0)
                start = run.start;
            end = run.end();
        }
        if (start < 0)
            return std::nullopt;
        return std::make_pair(start, end);
    };
    QVector<QWidget *> views;
    if (FrontmatterCard *card = w.view->frontmatterCard()) {
        for (int row = 0; row < card->entries().size(); ++row)
            views.append(card->valueView(row));
    }
    for (int section = 0; section < w.content().documentSections().size(); ++section) {
        ChunkedSectionView *stack = w.stack(section);
        if (!stack || !stack->isVisible())
            continue;
        for (int chunk = 0; chunk < stack->count(); ++chunk)
            views.append(stack->chunkView(chunk));
    }
    for (QWidget *view : qAsConst(views)) {
        if (!view || !view->isVisible())
            continue;
        const std::optional<std::pair<int, int>> mark = markIn(shownText(view));
        if (!mark)
            continue;
        QRectF rect;
        if (auto *code = qobject_cast<HighlightedCodeBlock *>(view))
            rect = code->rangeRect(mark->first, mark->second);
        else if (auto *prose = qobject_cast<StructuredTextView *>(view))
            rect = prose->rangeRect(mark->first, mark->second);
        return rect.translated(view->mapTo(viewport, QPoint(0, 0)));
    }
    return std::nullopt;
}

} // namespace Quillmox::Test
