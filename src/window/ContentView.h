#pragma once

#include "DocumentContent.h"
#include "DocumentSelection.h"
#include "FindFocusedActions.h"
#include "FindSession.h"
#include "MarkdownDocument.h"
#include "OpenUrlResult.h"
#include "ReadingColumn.h"
#include "SectionHeights.h"
#include "StructuredTextLayout.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QTimer;

namespace Quillmox {

class AttributedText;
class CachedMarkdownParser;
class ChunkedSectionView;
class DocumentSelectionController;
class FindBar;
class FrontmatterCard;
class StructuredTextView;
struct StyleEnvironment;

/// The root view of a document window: the text and file handed in by the application, the
/// document's content (DocumentContent: the analysis into frontmatter, sections and chunks and
/// their parses), the find state (FindSession), a pending scroll target and whether the find bar
/// shows. Each change goes through one operation here, which brings up to date just the views it
/// touches.
///
/// It draws the document in a ReadingColumn: the frontmatter card, then each section through the
/// rendering kit's StructuredTextView in the document look, with the zoom factor as font scale.
/// Links clicked in the document come to handleOpenURL.
///
/// Selection: one selection over the whole window (DocumentSelectionController), from the
/// frontmatter values through every section, copied as plain text and HTML in document order.
///
/// Find: the FindBar slides in over the top of the document while isFindBarVisible holds; while
/// the query is not empty every section is drawn chunk by chunk with the hits marked, and only the
/// chunk views whose marks change are made anew at each step. The Find menu reaches the window
/// through findFocusedActions().
class ContentView : public QWidget, private ReadingColumn::ContentProvider {
    Q_OBJECT

public:
    /// Builds the window for a document and its file (empty for none): the analysis is done
    /// here, the plain text is extracted when the window is first shown.
    explicit ContentView(
        const MarkdownDocument &document, const QUrl &fileURL = QUrl(), QWidget *parent = nullptr);
    ~ContentView() override;

    /// The whole file text, as the application last handed it over.
    const MarkdownDocument &document() const { return m_document; }
    /// The document's file; empty when the document has none.
    const QUrl &fileURL() const { return m_fileURL; }
    /// The analysis of the text and the parses of its parts.
    const DocumentContent &content() const { return m_content; }
    /// The query, the hits, the current hit, the search version and the chunks' plain text.
    const FindSession &findSession() const { return m_find; }
    /// An anchor id (or the frontmatter card's scroll id) waiting to be scrolled to.
    const std::optional<QString> &pendingAnchor() const { return m_pendingAnchor; }
    bool isFindBarVisible() const { return m_isFindBarVisible; }

    /// Hands over the document's text, as the application does when the file changed: a text
    /// that differs from the one held reloads the analysis, an equal one does nothing.
    void setDocument(const MarkdownDocument &document);
    /// Hands over the document's file (empty for none).
    void setFileURL(const QUrl &fileURL);
    /// The find bar's field edits the query: the hits of the new one, the first current and
    /// scrolled to the centre (nothing scrolls without hits).
    void setFindQuery(const QString &query);
    /// Makes the hit at `index` current, without scrolling.
    void setCurrentMatchIndex(qint64 index);
    /// Hands a scroll target over: it is scrolled to the top, then cleared.
    void setPendingAnchor(const std::optional<QString> &anchor);

    /// The persisted zoom factor, shared by every window.
    double zoomScale() const;

    /// Runs the analysis again on the current text, extracts every chunk's plain text and
    /// recomputes the matches for the unchanged query (the index stays while it is in range).
    void reloadDocument();
    /// Extracts the plain text of every chunk unless that is done already.
    void fillChunkPlainTextIfNeeded();

    /// The window's title: the file's name, or "Quillmox" without a file.
    QString windowTitleText() const;

    /// What a clicked link does: scroll to an anchor of this document, open another local file
    /// with its default application (Handled either way), or leave it to the system.
    OpenUrlResult handleOpenURL(const QUrl &url);
    /// Scrolls, animated, the first anchor that the name (decoded once more) names, exactly or
    /// ignoring case, to the top. An unknown name moves nothing.
    void scrollToAnchor(const QString &name);
    /// Scrolls to the value (the frontmatter card's id, or an anchor) to the top, then clears
    /// pendingAnchor. No value does nothing.
    void scrollToPendingAnchor(const std::optional<QString> &value);
    /// Scrolls, animated, the view carrying a scroll id to the top or the centre (the find steps'
    /// scroll handle). False for an id that nothing carries.
    bool scrollToID(const QString &id, ReadingColumn::ScrollAlignment alignment);

    // Find ------------------------------------------------------------------------------------

    /// The find bar's next and previous: one step with wrap-around, the new current hit scrolled
    /// to the centre. Nothing happens without matches.
    void goToNextMatch();
    void goToPreviousMatch();
    /// Hides the find bar and clears the query, the matches and the current index.
    void closeFindBar();
    /// Shows the find bar; changes nothing else (the bar takes the keyboard focus as it appears).
    /// On a bar already open it puts the keyboard focus into the field and selects its text.
    void showFindBar();
    /// The menu's Find Next and Find Previous: show a hidden bar, then (with matches) step with
    /// wrap-around and hand the target to pendingAnchor, which scrolls it to the top below the
    /// bar; when the hit would then be out of sight, or its section has no anchor, the hit's line
    /// is centred instead.
    void goToNextMatchFromMenu();
    void goToPreviousMatchFromMenu();
    /// Scrolls, animated, the current hit's line to the centre of the area below the find bar
    /// (the section's first anchor or the card when the hit's line cannot be found), and keeps it
    /// there while the layout above it settles; nothing without a target.
    void scrollToCurrentMatch();
    /// Where the current hit is drawn, in the reading column's coordinates; none without one.
    std::optional<QRectF> currentMatchRect();
    /// The find bar on screen (also while it slides away), or null.
    FindBar *findBarOverlay() const;

    /// The window's find actions for the Find menu, bound to this view, with hasMatches as it is
    /// now. findFocusedActionsChanged() tells when hasMatches may have changed.
    FindFocusedActions findFocusedActions() const;

    /// The zoom steps on the shared factor.
    void zoomIn();
    void zoomOut();
    void resetZoom();

    // Selection -------------------------------------------------------------------------------

    /// Selects the whole document: every frontmatter value and section (or chunk), shown or not.
    void selectAll();
    /// Puts the window's selection on the clipboard as plain text and HTML, in document order.
    void copy() const;
    bool hasSelection() const;
    /// The selection as plain text, as copy() puts it.
    QString selectedText() const;
    /// The window's one selection over all its text views.
    DocumentSelectionController *selectionController() const { return m_selection; }

    /// Places a widget over the top edge of the document, centred, above the text and not
    /// scrolling with it: the find bar's place. The view takes it; null removes it.
    void setTopOverlay(QWidget *overlay);
    QWidget *topOverlay() const { return m_topOverlay; }

    ReadingColumn *readingColumn() const { return m_column; }
    FrontmatterCard *frontmatterCard() const { return m_card; }

signals:
    /// After the document's first frame is painted.
    void firstFramePainted();
    /// Whether the window has matches may have changed (findFocusedActions().hasMatches).
    void findFocusedActionsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // ReadingColumn::ContentProvider
    QWidget *createSectionContent(
        const MarkdownSection &section, const LayoutMetrics &metrics, QWidget *parent) override;
    void updateSectionContent(
        QWidget *content, const MarkdownSection &section, const LayoutMetrics &metrics) override;
    qreal measureSectionHeight(const MarkdownSection &section, const LayoutMetrics &metrics,
        int width, QWidget *parent) override;
    std::unique_ptr<ReadingColumn::PendingHeights> startMeasuringSections(
        const QVector<MarkdownSection> &sections, const LayoutMetrics &metrics, int width,
        QWidget *parent) override;
    qreal estimatedHeight(const MarkdownSection &section, qreal width) const override;

    enum class StepOrigin { FindBar, Menu };
    void stepMatch(int direction, StepOrigin origin);
    void scrollToMatch(StepOrigin origin);
    void findDidChange(bool wasSearching);
    void findBarVisibilityDidChange();
    void animateFindBar(qreal opacity);
    void findBarAnimationFinished();
    ChunkedSectionView *chunkedSectionContent(
        const MarkdownSection &section, const LayoutMetrics &metrics, QWidget *parent);
    void updateChunkedSectionContent(
        ChunkedSectionView *stack, const MarkdownSection &section, const LayoutMetrics &metrics);
    QWidget *chunkView(int position, const MarkdownChunk &chunk, const MarkdownSection &section,
        const StyleEnvironment &environment, QWidget *parent);

    QVector<SelectionUnit> selectionUnits() const;
    AttributedText selectionUnitText(const SelectionUnit &unit) const;
    QWidget *selectionUnitView(const SelectionUnit &unit);

    void updateFrontmatterCard();
    void placeTopOverlay();
    void zoomScaleDidChange();
    void fillChunkPlainTextStep();

    MarkdownDocument m_document;
    QUrl m_fileURL;
    DocumentContent m_content;
    FindSession m_find;
    std::optional<QString> m_pendingAnchor;
    bool m_isFindBarVisible = false;
    bool m_publishedHasMatches = false;
    /// A menu step has handed its target to the pending anchor, to scroll with its hit in sight.
    bool m_menuStepScrollPending = false;

    ReadingColumn *m_column;
    DocumentSelectionController *m_selection;
    FrontmatterCard *m_card = nullptr;
    /// The heights of the sections that have no view of their own.
    SectionHeights m_heights;
    QPointer<QWidget> m_topOverlay;
    QPointer<FindBar> m_findBar;
    QPropertyAnimation *m_findBarAnimation;
    /// Fills the plain text in small steps after the first frame.
    QTimer *m_plainTextTimer;
};

} // namespace Quillmox
