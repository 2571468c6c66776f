#include "ContentView.h"
#include "ChunkedSectionView.h"
#include "DocumentSelectionController.h"
#include "FindBar.h"
#include "FrontmatterCard.h"
#include "HighlightedCodeBlock.h"
#include "LinkResolution.h"
#include "MatchGeometry.h"
#include "SearchHighlighting.h"
#include "SearchHighlightingParser.h"
#include "SectionStyle.h"
#include "StructuredTextView.h"
#include "ZoomSetting.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Quillmox {

namespace {

constexpr qint64 plainTextStepBudgetMs = 8;
/// Space between the find bar and what is scrolled into view below it.
constexpr int findBarClearance = 8;

} // namespace

ContentView::ContentView(const MarkdownDocument &document, const QUrl &fileURL, QWidget *parent)
    : QWidget(parent), m_document(document), m_fileURL(fileURL),
      m_content(document.markdown, fileURL), m_find(m_content),
      m_column(new ReadingColumn(this, this)),
      m_selection(new DocumentSelectionController(m_column, this)), m_heights(m_content),
      m_findBarAnimation(new QPropertyAnimation(this)), m_plainTextTimer(new QTimer(this))
{
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setWindowTitle(windowTitleText());

    m_selection->setUnitsProvider([this] { return selectionUnits(); });
    m_selection->setTextProvider(
        [this](const SelectionUnit &unit) { return selectionUnitText(unit); });
    m_selection->setViewProvider(
        [this](const SelectionUnit &unit) { return selectionUnitView(unit); });
    // The keys that reach the column (from it, or from a view that did not take them).
    m_column->installEventFilter(this);
    // The document takes the keyboard when the window opens.
    m_column->setFocus(Qt::OtherFocusReason);

    updateFrontmatterCard();
    m_column->setSections(m_content.documentSections());

    m_plainTextTimer->setSingleShot(true);
    m_plainTextTimer->setInterval(0);
    connect(m_plainTextTimer, &QTimer::timeout, this, &ContentView::fillChunkPlainTextStep);
    connect(m_column, &ReadingColumn::firstFramePainted, this, &ContentView::firstFramePainted);
    connect(m_column, &ReadingColumn::firstFramePainted, this, [this] {
        if (isVisible())
            m_plainTextTimer->start();
    });

    m_findBarAnimation->setPropertyName("opacity");
    m_findBarAnimation->setDuration(180);
    m_findBarAnimation->setEasingCurve(QEasingCurve::OutQuad);
    connect(m_findBarAnimation, &QPropertyAnimation::finished, this,
        &ContentView::findBarAnimationFinished);
    connect(&ZoomSetting::shared(), &ZoomSetting::zoomScaleChanged, this,
        &ContentView::zoomScaleDidChange);
}

ContentView::~ContentView()
{
    m_findBarAnimation->stop();
    // The column's views go first, while everything they were made from is still here.
    delete m_column;
}

// State --------------------------------------------------------------------------------------

void ContentView::setDocument(const MarkdownDocument &document)
{
    if (document.markdown == m_document.markdown)
        return;
    m_document = document;
    reloadDocument();
}

void ContentView::setFileURL(const QUrl &fileURL)
{
    if (fileURL == m_fileURL)
        return;
    m_fileURL = fileURL;
    setWindowTitle(windowTitleText());
    // A view resolves links against the base URL it parsed with: make them anew.
    m_content.setFileURL(fileURL);
    m_column->resetSectionContents();
}

double ContentView::zoomScale() const
{
    return ZoomSetting::shared().zoomScale();
}

// Analysis and plain text ----------------------------------------------------------------------

void ContentView::reloadDocument()
{
    const bool wasSearching = !m_find.findQuery().isEmpty();
    const QVector<MarkdownSection> sections = m_content.documentSections();
    const QVector<FrontmatterEntry> entries = m_content.frontmatterEntries();
    if (m_content.setMarkdown(m_document.markdown))
        m_column->resetSectionContents(); // every parse is new
    m_heights.documentDidChange();
    // Another text: the selected places are gone.
    if (sections != m_content.documentSections() || entries != m_content.frontmatterEntries())
        m_selection->clear();
    m_column->setSections(m_content.documentSections());
    // A first fill still under way is for the old text.
    m_plainTextTimer->stop();
    m_find.documentDidChange();
    findDidChange(wasSearching);
}

void ContentView::fillChunkPlainTextIfNeeded()
{
    m_plainTextTimer->stop();
    m_find.fillChunkPlainTextIfNeeded();
}

void ContentView::fillChunkPlainTextStep()
{
    if (!m_find.fillChunkPlainTextFor(plainTextStepBudgetMs))
        m_plainTextTimer->start();
}

QString ContentView::windowTitleText() const
{
    if (m_fileURL.isEmpty())
        return QStringLiteral("Quillmox");
    return QFileInfo(m_fileURL.path()).fileName();
}

// Links and anchors ----------------------------------------------------------------------------

OpenUrlResult ContentView::handleOpenURL(const QUrl &url)
{
    const LinkAction action = linkAction(url, m_fileURL);
    switch (action.kind) {
    case LinkAction::Kind::SystemAction:
        return OpenUrlResult::SystemAction;
    case LinkAction::Kind::ScrollToAnchor:
        scrollToAnchor(action.anchor);
        return OpenUrlResult::Handled;
    case LinkAction::Kind::OpenFile:
        // Whether the default application starts is not ours to report.
        QDesktopServices::openUrl(action.target);
        return OpenUrlResult::Handled;
    }
    return OpenUrlResult::SystemAction;
}

void ContentView::scrollToAnchor(const QString &name)
{
    const std::optional<QString> target = anchorTarget(name, m_content.documentSections());
    if (target)
        m_column->scrollToID(*target, ReadingColumn::ScrollAlignment::Top);
}

void ContentView::setPendingAnchor(const std::optional<QString> &anchor)
{
    m_pendingAnchor = anchor;
    scrollToPendingAnchor(anchor);
}

void ContentView::scrollToPendingAnchor(const std::optional<QString> &value)
{
    if (!value)
        return;
    if (m_menuStepScrollPending && value == m_find.currentMatchTargetID()) {
        // A menu step's target: the section's top (or the card) at the top, with the hit in sight.
        m_menuStepScrollPending = false;
        scrollToMatch(StepOrigin::Menu);
    } else if (*value == ReadingColumn::frontmatterScrollID())
        m_column->scrollToID(*value, ReadingColumn::ScrollAlignment::Top);
    else
        scrollToAnchor(*value);
    // Cleared after every scroll, so that the same target handed over again scrolls again.
    m_pendingAnchor.reset();
}

bool ContentView::scrollToID(const QString &id, ReadingColumn::ScrollAlignment alignment)
{
    return m_column->scrollToID(id, alignment);
}

// Find -----------------------------------------------------------------------------------------

void ContentView::setFindQuery(const QString &query)
{
    const bool wasSearching = !m_find.findQuery().isEmpty();
    if (!m_find.setFindQuery(query))
        return;
    findDidChange(wasSearching);
    if (!m_find.matchLocations().isEmpty())
        scrollToCurrentMatch();
}

void ContentView::setCurrentMatchIndex(qint64 index)
{
    m_find.setCurrentMatchIndex(index);
    findDidChange(!m_find.findQuery().isEmpty());
}

void ContentView::findDidChange(bool wasSearching)
{
    // Whole sections without a query, chunk by chunk with one.
    const bool searching = !m_find.findQuery().isEmpty();
    if (searching != wasSearching) {
        // Whole sections traded for chunks: the selected places are gone.
        m_selection->clear();
        m_column->resetSectionContents();
    } else if (searching) {
        // New marks, same sizes. Each chunk view whose marks changed is made anew; the others
        // are kept as they are.
        m_column->refreshSectionContents();
    }
    // The card compares what it shows itself (entries as written, query, current hit).
    updateFrontmatterCard();
    if (m_findBar && m_isFindBarVisible) {
        m_findBar->setQuery(m_find.findQuery());
        m_findBar->setMatches(m_find.matchLocations().size(), m_find.currentMatchIndex());
    }
    const bool hasMatches = !m_find.matchLocations().isEmpty();
    if (hasMatches != m_publishedHasMatches) {
        m_publishedHasMatches = hasMatches;
        emit findFocusedActionsChanged();
    }
}

void ContentView::goToNextMatch()
{
    stepMatch(+1, StepOrigin::FindBar);
}

void ContentView::goToPreviousMatch()
{
    stepMatch(-1, StepOrigin::FindBar);
}

void ContentView::closeFindBar()
{
    const bool wasSearching = !m_find.findQuery().isEmpty();
    m_isFindBarVisible = false;
    findBarVisibilityDidChange();
    m_find.close();
    findDidChange(wasSearching);
}

void ContentView::showFindBar()
{
    if (m_isFindBarVisible) {
        // Find… on an open bar: back to the field, its text selected for a new query.
        if (m_findBar && m_findBar->isInteractive())
            m_findBar->focusField();
        return;
    }
    m_isFindBarVisible = true;
    findBarVisibilityDidChange();
}

void ContentView::goToNextMatchFromMenu()
{
    stepMatch(+1, StepOrigin::Menu);
}

void ContentView::goToPreviousMatchFromMenu()
{
    stepMatch(-1, StepOrigin::Menu);
}

void ContentView::stepMatch(int direction, StepOrigin origin)
{
    if (origin == StepOrigin::Menu && !m_isFindBarVisible)
        showFindBar();
    if (!m_find.step(direction))
        return;
    findDidChange(true);
    if (origin == StepOrigin::Menu) {
        // The menu's step scrolls through the pending anchor, which puts the target at the top.
        m_menuStepScrollPending = true;
        setPendingAnchor(m_find.currentMatchTargetID());
    }
    // A bar step, or a menu step whose hit has no anchor to hand over: the hit itself.
    if (origin == StepOrigin::FindBar || m_menuStepScrollPending) {
        m_menuStepScrollPending = false;
        scrollToMatch(origin);
    }
}

void ContentView::scrollToCurrentMatch()
{
    scrollToMatch(StepOrigin::FindBar);
}

std::optional<QRectF> ContentView::currentMatchRect()
{
    const std::optional<MatchLocation> match = m_find.currentMatch();
    if (!match)
        return std::nullopt;
    return matchRectInColumn(m_column, m_card, *match, m_find.findQuery());
}

void ContentView::scrollToMatch(StepOrigin origin)
{
    const std::optional<MatchLocation> location = m_find.currentMatch();
    if (!location)
        return;
    const QString query = m_find.findQuery();
    // Found again as the layout settles, for as long as this hit is the current one.
    m_column->scrollToTarget([this, location, query, origin]() -> std::optional<ScrollRequest> {
        if (m_find.findQuery() != query || m_find.currentMatch() != location)
            return std::nullopt;
        const std::optional<QRectF> hit = currentMatchRect();
        const std::optional<QString> id = m_find.currentMatchTargetID();
        const QRectF target = id ? m_column->scrollTargetRect(*id) : QRectF();
        // The menu keeps the section's top (or the card) at the top, as long as the hit shows.
        if (origin == StepOrigin::Menu && !target.isNull())
            return ScrollRequest { target, ScrollAlignment::Top, hit };
        if (hit)
            return ScrollRequest { *hit, ScrollAlignment::Center, std::nullopt };
        if (!target.isNull())
            return ScrollRequest { target, ScrollAlignment::Center, std::nullopt };
        return std::nullopt;
    });
}

FindBar *ContentView::findBarOverlay() const
{
    return m_findBar;
}

void ContentView::findBarVisibilityDidChange()
{
    if (m_isFindBarVisible) {
        if (!m_findBar) {
            // A bar made afresh, field unfocused until it is on screen.
            m_findBar = new FindBar;
            m_findBar->setOnNext([this] { goToNextMatch(); });
            m_findBar->setOnPrevious([this] { goToPreviousMatch(); });
            m_findBar->setOnClose([this] { closeFindBar(); });
            connect(m_findBar, &FindBar::queryEdited, this, &ContentView::setFindQuery);
            m_findBar->opacityEffect()->setOpacity(0);
            connect(m_findBar->opacityEffect(), &QGraphicsOpacityEffect::opacityChanged, this,
                &ContentView::placeTopOverlay);
            setTopOverlay(m_findBar);
        }
        m_findBar->setQuery(m_find.findQuery());
        m_findBar->setMatches(m_find.matchLocations().size(), m_find.currentMatchIndex());
        m_findBar->setInteractive(true);
        animateFindBar(1);
        m_findBar->focusField();
        // What scrolls into view goes below the bar, not under it.
        m_column->setObscuredTop(
            FindBar::outerTopPadding + m_findBar->sizeHint().height() + findBarClearance);
    } else if (m_findBar) {
        // On its way out the bar takes no input; the keyboard goes back to the document.
        const QWidget *focus = QApplication::focusWidget();
        const bool hadFocus = focus && m_findBar->isAncestorOf(focus);
        m_findBar->setInteractive(false);
        if (hadFocus)
            m_column->setFocus(Qt::OtherFocusReason);
        animateFindBar(0);
        m_column->setObscuredTop(0);
    }
}

void ContentView::animateFindBar(qreal opacity)
{
    QGraphicsOpacityEffect *effect = m_findBar->opacityEffect();
    m_findBarAnimation->stop();
    m_findBarAnimation->setTargetObject(effect);
    m_findBarAnimation->setStartValue(effect->opacity());
    m_findBarAnimation->setEndValue(opacity);
    m_findBarAnimation->start();
}

void ContentView::findBarAnimationFinished()
{
    if (!m_findBar || m_isFindBarVisible)
        return;
    setTopOverlay(nullptr);
    m_findBar = nullptr;
}

FindFocusedActions ContentView::findFocusedActions() const
{
    // The actions reach the live window; a record that outlives it does nothing.
    const QPointer<ContentView> self(const_cast<ContentView *>(this));
    FindFocusedActions actions;
    actions.openFindBar = [self] {
        if (self)
            self->showFindBar();
    };
    actions.findNext = [self] {
        if (self)
            self->goToNextMatchFromMenu();
    };
    actions.findPrevious = [self] {
        if (self)
            self->goToPreviousMatchFromMenu();
    };
    actions.hasMatches = !m_find.matchLocations().isEmpty();
    return actions;
}

// Frontmatter card -----------------------------------------------------------------------------

void ContentView::updateFrontmatterCard()
{
    if (m_content.frontmatterEntries().isEmpty()) {
        if (m_card) {
            m_card = nullptr;
            m_column->setFrontmatterCard(nullptr);
        }
        return;
    }
    const bool created = !m_card;
    if (created)
        m_card = new FrontmatterCard;
    m_card->setContent(m_content.frontmatterEntries(), m_find.findQuery(), [this](qint64 entry) {
        return m_find.currentOccurrenceIn(MatchLocation::Scope::frontmatter(entry));
    });
    for (int row = 0; row < m_content.frontmatterEntries().size(); ++row)
        m_selection->registerView(m_card->valueView(row), SelectionUnit::frontmatterValue(row));
    if (created)
        m_column->setFrontmatterCard(m_card);
}

// Sections -------------------------------------------------------------------------------------

QWidget *ContentView::createSectionContent(
    const MarkdownSection &section, const LayoutMetrics &metrics, QWidget *parent)
{
    if (!m_find.findQuery().isEmpty())
        return chunkedSectionContent(section, metrics, parent);
    auto *view = new StructuredTextView(section.markdown.toString(), m_content.parses(), parent);
    view->hide();
    view->setEnvironment(sectionEnvironment(metrics, zoomScale()));
    view->setMathNumbering(m_content.mathNumberingOf(section.id));
    view->setOpenUrlHandler([this](const QUrl &url) { return handleOpenURL(url); });
    m_selection->registerView(view, SelectionUnit::section(int(section.id)));
    return view;
}

void ContentView::updateSectionContent(
    QWidget *content, const MarkdownSection &section, const LayoutMetrics &metrics)
{
    if (auto *stack = qobject_cast<ChunkedSectionView *>(content)) {
        updateChunkedSectionContent(stack, section, metrics);
        return;
    }
    auto *view = qobject_cast<StructuredTextView *>(content);
    if (!view)
        return;
    view->setParser(m_content.parses());
    view->setEnvironment(sectionEnvironment(metrics, zoomScale()));
    view->setMathNumbering(m_content.mathNumberingOf(section.id));
    view->setMarkdown(section.markdown.toString());
}

ChunkedSectionView *ContentView::chunkedSectionContent(
    const MarkdownSection &section, const LayoutMetrics &metrics, QWidget *parent)
{
    auto *stack = new ChunkedSectionView(parent);
    stack->hide();
    updateChunkedSectionContent(stack, section, metrics);
    return stack;
}

void ContentView::updateChunkedSectionContent(
    ChunkedSectionView *stack, const MarkdownSection &section, const LayoutMetrics &metrics)
{
    const QVector<MarkdownChunk> chunks = m_content.chunksOfSection(section.id);
    const ChunkedSectionView::StyleKey style { metrics.tableRelativeWidth, zoomScale() };
    const bool restyle = stack->styleKey() != style;
    const StyleEnvironment environment = sectionEnvironment(metrics, style.zoomScale);
    for (int position = 0; position < chunks.size(); ++position) {
        const MarkdownChunk &chunk = chunks[position];
        const auto scope = MatchLocation::Scope::sectionChunk(section.id, position);
        // A chunk without hits looks the same for every query: its view stays.
        ChunkedSectionView::ChunkKey key { chunk,
            m_find.hasMatchesIn(scope) ? m_find.findQuery() : QString(),
            m_find.currentOccurrenceIn(scope) };
        if (position < stack->count() && stack->key(position) == key) {
            if (restyle) {
                QWidget *view = stack->chunkView(position);
                if (auto *code = qobject_cast<HighlightedCodeBlock *>(view))
                    code->setEnvironment(environment);
                else if (auto *prose = qobject_cast<StructuredTextView *>(view))
                    prose->setEnvironment(environment);
            }
            continue;
        }
        stack->setChunkView(position, chunkView(position, chunk, section, environment, stack), key);
    }
    stack->truncate(int(chunks.size()));
    stack->setStyleKey(style);
}

QWidget *ContentView::chunkView(int position, const MarkdownChunk &chunk,
    const MarkdownSection &section, const StyleEnvironment &environment, QWidget *parent)
{
    const std::optional<qint64> current
        = m_find.currentOccurrenceIn(MatchLocation::Scope::sectionChunk(section.id, position));
    if (chunk.isCodeBlock()) {
        // Every fenced block alike, "math" included: its source, with the hits marked.
        auto *block = new HighlightedCodeBlock(
            chunk.content.toString(), m_find.findQuery(), current, parent);
        block->setEnvironment(environment);
        m_selection->registerView(block, SelectionUnit::sectionChunk(int(section.id), position));
        return block;
    }
    // The marks go on the chunk's one parse, the one find counted its hits in.
    auto parser = std::make_shared<SearchHighlightingParser>(
        std::shared_ptr<const MarkupParser>(m_content.parses()), m_find.findQuery(), current);
    auto *view = new StructuredTextView(chunk.markdown.toString(), std::move(parser), parent);
    view->setEnvironment(environment);
    view->setOpenUrlHandler([this](const QUrl &url) { return handleOpenURL(url); });
    m_selection->registerView(view, SelectionUnit::sectionChunk(int(section.id), position));
    return view;
}

// Selection ------------------------------------------------------------------------------------

void ContentView::selectAll()
{
    m_selection->selectAll();
}

void ContentView::copy() const
{
    m_selection->copy();
}

bool ContentView::hasSelection() const
{
    return m_selection->hasSelection();
}

QString ContentView::selectedText() const
{
    return m_selection->selectedText();
}

QVector<SelectionUnit> ContentView::selectionUnits() const
{
    QVector<SelectionUnit> units;
    for (int entry = 0; entry < m_content.frontmatterEntries().size(); ++entry)
        units.append(SelectionUnit::frontmatterValue(entry));
    const bool chunked = !m_find.findQuery().isEmpty();
    for (const MarkdownSection &section : m_content.documentSections()) {
        if (!chunked) {
            units.append(SelectionUnit::section(int(section.id)));
            continue;
        }
        const int count = m_content.chunksOfSection(section.id).size();
        for (int chunk = 0; chunk < count; ++chunk)
            units.append(SelectionUnit::sectionChunk(int(section.id), chunk));
    }
    return units;
}

AttributedText ContentView::selectionUnitText(const SelectionUnit &unit) const
{
    switch (unit.kind) {
    case SelectionUnit::Kind::FrontmatterValue:
        if (unit.index >= 0 && unit.index < m_content.frontmatterEntries().size())
            return AttributedText::fromPlainText(m_content.frontmatterEntries()[unit.index].value);
        break;
    case SelectionUnit::Kind::Section:
        return m_content.sectionText(unit.index);
    case SelectionUnit::Kind::SectionChunk:
        return m_content.chunkText(unit.index, unit.chunk);
    }
    return AttributedText();
}

QWidget *ContentView::selectionUnitView(const SelectionUnit &unit)
{
    if (unit.kind == SelectionUnit::Kind::FrontmatterValue)
        return m_card ? m_card->valueView(unit.index) : nullptr;
    for (int i = 0; i < m_content.documentSections().size(); ++i) {
        if (m_content.documentSections()[i].id != unit.index)
            continue;
        QWidget *content = m_column->realizeSectionContent(i);
        if (unit.kind == SelectionUnit::Kind::Section)
            return content;
        auto *stack = qobject_cast<ChunkedSectionView *>(content);
        return stack ? stack->chunkView(unit.chunk) : nullptr;
    }
    return nullptr;
}

qreal ContentView::measureSectionHeight(
    const MarkdownSection &section, const LayoutMetrics &metrics, int width, QWidget *parent)
{
    return m_heights.measure(
        section, metrics, width, parent, zoomScale(), !m_find.findQuery().isEmpty());
}

std::unique_ptr<ReadingColumn::PendingHeights> ContentView::startMeasuringSections(
    const QVector<MarkdownSection> &sections, const LayoutMetrics &metrics, int width,
    QWidget *parent)
{
    // With a query, sections are measured chunk by chunk (measureSectionHeight()).
    if (!m_find.findQuery().isEmpty())
        return nullptr;
    return m_heights.startMeasuring(sections, metrics, width, parent, zoomScale());
}

qreal ContentView::estimatedHeight(const MarkdownSection &section, qreal width) const
{
    // A rough count of wrapped lines; the column measures each section before it is seen.
    return SectionHeights::estimated(section, width,
        QFontInfo(font()).pixelSize() * StyleEnvironment::effectiveFontScale(zoomScale()));
}

// Zoom -----------------------------------------------------------------------------------------

void ContentView::zoomIn()
{
    ZoomSetting::shared().zoomIn();
}

void ContentView::zoomOut()
{
    ZoomSetting::shared().zoomOut();
}

void ContentView::resetZoom()
{
    ZoomSetting::shared().resetZoom();
}

void ContentView::zoomScaleDidChange()
{
    // Every section's fonts follow; the card follows the setting by itself.
    m_column->setSectionContentsStale();
}

// Overlay --------------------------------------------------------------------------------------

void ContentView::setTopOverlay(QWidget *overlay)
{
    if (overlay == m_topOverlay)
        return;
    if (m_topOverlay) {
        m_topOverlay->removeEventFilter(this);
        m_topOverlay->deleteLater();
    }
    m_topOverlay = overlay;
    if (m_topOverlay) {
        m_topOverlay->setParent(this);
        m_topOverlay->installEventFilter(this);
        placeTopOverlay();
        m_topOverlay->show();
    }
}

void ContentView::placeTopOverlay()
{
    if (!m_topOverlay)
        return;
    const QSize hint = m_topOverlay->sizeHint();
    const int width = std::min(std::max(hint.width(), m_topOverlay->minimumWidth()),
        std::min(this->width(), m_topOverlay->maximumWidth()));
    const int height
        = m_topOverlay->hasHeightForWidth() ? m_topOverlay->heightForWidth(width) : hint.height();
    int y = 0;
    if (m_findBar && m_topOverlay == m_findBar) {
        // The bar slides down from above the top edge as it fades in, and back as it fades out.
        const qreal reveal = m_findBar->opacityEffect()->opacity();
        y = qRound(FindBar::outerTopPadding - (1 - reveal) * (FindBar::outerTopPadding + height));
    }
    m_topOverlay->setGeometry((this->width() - width) / 2, y, width, height);
    m_topOverlay->raise();
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The appearance action. The fill runs in small steps from the event loop, after the frame
    // this show brings, and is stored only once whole. The first show waits for the first frame
    // itself: the window system's paint comes after timers that are due at once.
    if (m_column->hasPaintedFirstFrame())
        m_plainTextTimer->start();
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_column->setGeometry(rect());
    placeTopOverlay();
}

bool ContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_topOverlay && event->type() == QEvent::LayoutRequest)
        placeTopOverlay();
    if (watched == m_column && event->type() == QEvent::KeyPress
        && m_selection->handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace Quillmox
