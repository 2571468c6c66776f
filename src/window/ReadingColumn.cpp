#include "ReadingColumn.h"
#include "DocumentKeys.h"
#include "FindSession.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quillmox {

namespace {

/// How long one step of the background layout may take, so that input stays responsive.
constexpr qint64 backgroundStepBudgetMs = 8;
/// How often the column takes the heights that other threads have measured meanwhile.
constexpr int backgroundPollMs = 10;
/// How much Markdown one background batch measures at most: a batch holds the texts it measures
/// and their parses until the column takes their heights, so a long document goes through in
/// batches of about a megabyte rather than held twice over at once.
constexpr qsizetype backgroundBatchCharacters = 1 << 20;
/// The width used for guesses while the view has none yet.
constexpr qreal fallbackContentWidth = 600;

} // namespace

ReadingColumn::ContentProvider::~ContentProvider() = default;

std::unique_ptr<ReadingColumn::PendingHeights>
ReadingColumn::ContentProvider::startMeasuringSections(
    const QVector<MarkdownSection> &, const LayoutMetrics &, int, QWidget *)
{
    return nullptr;
}

ReadingColumn::PendingHeights::~PendingHeights() = default;

/// The scrolled widget: it paints nothing itself (the viewport's text background shows through)
/// and tells the column when it is first painted and when a child's size hint changed.
class ReadingColumn::Canvas : public QWidget {
public:
    explicit Canvas(ReadingColumn *column) : m_column(column) { }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            m_column->childSizesChanged();
            return true;
        case QEvent::Show:
            m_column->relayout();
            break;
        case QEvent::Paint:
            if (!m_painted) {
                m_painted = true;
                // After this paint has gone out, not inside it.
                QTimer::singleShot(0, m_column, [column = m_column] { column->onFirstPaint(); });
            }
            return true;
        default:
            break;
        }
        return QWidget::event(event);
    }

private:
    ReadingColumn *m_column;
    bool m_painted = false;
};

QString ReadingColumn::frontmatterScrollID()
{
    return FindSession::frontmatterScrollID();
}

ReadingColumn::ReadingColumn(ContentProvider *provider, QWidget *parent)
    : QScrollArea(parent), m_provider(provider), m_canvas(new Canvas(this)),
      m_backgroundTimer(new QTimer(this)), m_animation(new QPropertyAnimation(this)),
      m_pinTimer(new QTimer(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setWidget(m_canvas);

    m_backgroundTimer->setSingleShot(true);
    m_backgroundTimer->setInterval(0);
    connect(m_backgroundTimer, &QTimer::timeout, this, &ReadingColumn::backgroundLayoutStep);

    m_animation->setTargetObject(verticalScrollBar());
    m_animation->setPropertyName("value");
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
    // The reader scrolls (wheel, keys, the scroll bar): a pinned target lets go, and a scroll
    // under way stops where it is.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderNoAction)
            return;
        releasePinnedTarget();
        m_animation->stop();
    });

    // A pinned target is found again after the layout changed, outside the layout pass.
    m_pinTimer->setSingleShot(true);
    m_pinTimer->setInterval(0);
    connect(m_pinTimer, &QTimer::timeout, this, [this] { applyPin(false); });
}

ReadingColumn::~ReadingColumn()
{
    // Nothing may lay out while the widgets go: the provider may be on its way out too.
    m_animation->stop();
    m_backgroundTimer->stop();
    m_pinTimer->stop();
    m_pin.reset();
    m_pending.reset();
    disconnect(verticalScrollBar(), nullptr, this, nullptr);
    m_provider = nullptr;
    m_inRelayout = true;
}

QWidget *ReadingColumn::canvas() const
{
    return m_canvas;
}

QWidget *ReadingColumn::sectionContent(int section) const
{
    return section >= 0 && section < m_slots.size() ? m_slots[section].content : nullptr;
}

void ReadingColumn::setFrontmatterCard(QWidget *card)
{
    if (card == m_card)
        return;
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = card;
    if (m_card) {
        m_card->setParent(m_canvas);
        // Shown at the column's width: shown without a size, it would lay itself out at the
        // width of its size hint first.
        m_card->resize(int(m_contentWidth), m_card->height());
        m_card->show();
    }
    rebuildItems();
    relayout();
}

void ReadingColumn::setSections(const QVector<MarkdownSection> &sections)
{
    // A section keeps its view while its id is there: the view then follows its new text. Its
    // last height stands in until it is measured again, so the column hardly moves.
    QHash<qint64, QWidget *> kept;
    QHash<qint64, qreal> keptHeights;
    for (int i = 0; i < m_slots.size(); ++i) {
        if (!keptHeights.contains(qAsConst(m_sections)[i].id))
            keptHeights.insert(qAsConst(m_sections)[i].id, m_slots[i].height);
        if (m_slots[i].content && !kept.contains(qAsConst(m_sections)[i].id)) {
            kept.insert(qAsConst(m_sections)[i].id, m_slots[i].content);
        } else if (m_slots[i].content) {
            m_slots[i].content->hide();
            m_slots[i].content->deleteLater();
        }
    }
    m_pending.reset();
    m_pendingSections.clear();
    m_sections = sections;
    m_slots = QVector<Slot>(sections.size());
    m_realized.clear();
    const qreal width = m_contentWidth > 0 ? m_contentWidth : fallbackContentWidth;
    for (int i = 0; i < sections.size(); ++i) {
        Slot &slot = m_slots[i];
        slot.content = kept.take(sections[i].id);
        if (slot.content) {
            slot.generation = 0; // its text may have changed
            slot.height = keptHeights.value(sections[i].id);
            slot.shown = slot.content->isVisibleTo(m_canvas);
            slot.lastSeen = ++m_seenClock;
            m_realized.append(i);
        } else if (keptHeights.contains(sections[i].id)) {
            slot.height = keptHeights.value(sections[i].id);
        } else {
            slot.height = std::ceil(m_provider->estimatedHeight(sections[i], width));
        }
    }
    for (QWidget *widget : qAsConst(kept)) {
        widget->hide();
        widget->deleteLater();
    }
    m_nextToMeasure = 0;
    rebuildItems();
    relayout();
}

void ReadingColumn::setSectionContentsStale()
{
    ++m_generation;
    dropPendingHeights();
    for (Slot &slot : m_slots)
        slot.exact = false;
    m_nextToMeasure = 0;
    relayout();
}

void ReadingColumn::resetSectionContents()
{
    dropPendingHeights();
    for (Slot &slot : m_slots) {
        if (slot.content) {
            slot.content->hide();
            slot.content->deleteLater();
            slot.content = nullptr;
        }
        slot.exact = false;
        slot.shown = false;
    }
    m_realized.clear();
    m_nextToMeasure = 0;
    relayout();
}

void ReadingColumn::refreshSectionContents()
{
    ++m_generation;
    relayout();
}

void ReadingColumn::rebuildItems()
{
    if (m_pin)
        m_pin->item = -1; // the items are made anew: the target is found again
    // Room for exactly what follows (a long document has many items): the card and its gap, and
    // for each section a spacer, its markers and its content.
    int anchors = 0;
    for (const MarkdownSection &section : qAsConst(m_sections))
        anchors += section.anchorIDs.size();
    m_items = QVector<Item>();
    m_items.reserve(2 + 2 * m_sections.size() + anchors);
    m_idItems.clear();
    m_idItems.reserve(anchors + 1);
    if (m_card) {
        m_idItems.insert(frontmatterScrollID(), m_items.size());
        m_items.append(Item { Item::Kind::Card, -1, 0, 0 });
        m_items.append(Item { Item::Kind::Gap, -1, frontmatterCardGap, 0 });
    }
    for (int i = 0; i < m_sections.size(); ++i) {
        const MarkdownSection &section = qAsConst(m_sections)[i];
        // Ids are the sections' positions; the lookup by id is only needed when they are not.
        const qreal spacing = section.id == i
            ? (i == 0 ? 0 : spacingAfterSection(qAsConst(m_sections)[i - 1]))
            : sectionTopSpacing(m_sections, section.id);
        if (spacing > 0)
            m_items.append(Item { Item::Kind::Spacer, i, spacing, 0 });
        for (const QString &id : section.anchorIDs) {
            if (!m_idItems.contains(id))
                m_idItems.insert(id, m_items.size());
            m_items.append(Item { Item::Kind::Marker, i, 1, 0 });
        }
        m_slots[i].item = m_items.size();
        m_items.append(Item { Item::Kind::Section, i, m_slots[i].height, 0 });
    }
}

void ReadingColumn::updatePositions()
{
    qreal y = m_metrics.verticalPadding + topInset();
    for (Item &item : m_items) {
        if (item.kind == Item::Kind::Section)
            item.height = m_slots[item.section].height;
        else if (item.kind == Item::Kind::Card)
            item.height = m_card ? m_card->heightForWidth(int(m_contentWidth)) : 0;
        item.y = y;
        y += item.height;
    }
}

qreal ReadingColumn::totalHeight() const
{
    const qreal bottom = m_items.isEmpty() ? m_metrics.verticalPadding + topInset()
                                           : m_items.last().y + m_items.last().height;
    return bottom + m_metrics.verticalPadding;
}

int ReadingColumn::itemAt(qreal y) const
{
    // The last item that starts at or above y.
    const auto it = std::upper_bound(m_items.cbegin(), m_items.cend(), y,
        [](qreal value, const Item &item) { return value < item.y; });
    return int(it - m_items.cbegin()) - 1;
}

int ReadingColumn::itemOfID(const QString &id) const
{
    return m_idItems.value(id, -1);
}

bool ReadingColumn::measure(int section, Need need)
{
    Slot &slot = m_slots[section];
    const int width = int(m_contentWidth);
    if (!slot.content && need == Need::Height) {
        // Far from the visible area only the height matters; no widget is kept for it.
        const qreal height = std::max<qreal>(0,
            m_provider->measureSectionHeight(
                qAsConst(m_sections)[section], m_metrics, width, m_canvas));
        const bool changed = height != slot.height;
        slot.height = height;
        slot.exact = true;
        return changed;
    }
    if (!slot.content) {
        slot.content
            = m_provider->createSectionContent(qAsConst(m_sections)[section], m_metrics, m_canvas);
        slot.generation = m_generation;
        slot.needsShow = true;
        m_realized.append(section);
    } else if (slot.generation != m_generation) {
        m_provider->updateSectionContent(slot.content, qAsConst(m_sections)[section], m_metrics);
        slot.generation = m_generation;
        slot.needsShow = true;
    }
    if (slot.needsShow) {
        // Set the width before showing: a view lays itself out for the width it is shown at, and
        // parses its text when it is first shown.
        const QRect geometry(qRound(m_contentX), qRound(m_items[slot.item].y), int(m_contentWidth),
            std::max(1, int(slot.height)));
        if (slot.content->geometry() != geometry)
            slot.content->setGeometry(geometry);
        if (!slot.shown) {
            slot.content->show();
            slot.shown = true;
        }
        slot.needsShow = false;
    }
    const qreal height = slot.content->hasHeightForWidth() ? slot.content->heightForWidth(width)
                                                           : slot.content->sizeHint().height();
    const bool changed = height != slot.height;
    slot.height = std::max<qreal>(0, height);
    slot.exact = true;
    return changed;
}

void ReadingColumn::startMeasuringInBackground()
{
    // Every section from the next to measure on that has no widget in sight, in order.
    QVector<MarkdownSection> batch;
    QVector<int> batched;
    qsizetype characters = 0;
    for (int section = m_nextToMeasure;
         section < m_slots.size() && characters < backgroundBatchCharacters; ++section) {
        const Slot &slot = m_slots[section];
        if (slot.exact || slot.shown || slot.pending)
            continue;
        batch.append(m_sections[section]);
        batched.append(section);
        characters += m_sections[section].markdown.size();
    }
    if (batch.isEmpty())
        return;
    m_pending = m_provider->startMeasuringSections(batch, m_metrics, int(m_contentWidth), m_canvas);
    if (!m_pending)
        return;
    m_pendingSections = batched;
    for (const int section : qAsConst(batched))
        m_slots[section].pending = true;
}

bool ReadingColumn::takePendingHeights()
{
    if (!m_pending)
        return false;
    bool changed = false;
    bool complete = true;
    for (int i = 0; i < m_pendingSections.size(); ++i) {
        const int section = m_pendingSections[i];
        if (section < 0)
            continue; // taken before
        const std::optional<qreal> height = m_pending->height(i);
        if (!height) {
            complete = false;
            continue;
        }
        m_pendingSections[i] = -1;
        Slot &slot = m_slots[section];
        slot.pending = false;
        if (*height < 0) {
            // Left to measure(), in order with the rest.
            m_nextToMeasure = std::min(m_nextToMeasure, section);
            continue;
        }
        // A section measured meanwhile (in sight, say) keeps that measure.
        if (slot.exact || slot.shown)
            continue;
        changed = changed || *height != slot.height;
        slot.height = *height;
        slot.exact = true;
    }
    if (complete) {
        m_pending.reset();
        m_pendingSections.clear();
    }
    return changed;
}

void ReadingColumn::dropPendingHeights()
{
    // The background measures them again, in order with the rest.
    for (const int section : qAsConst(m_pendingSections)) {
        if (section >= 0 && section < m_slots.size()) {
            m_slots[section].pending = false;
            m_nextToMeasure = std::min(m_nextToMeasure, section);
        }
    }
    m_pendingSections.clear();
    m_pending.reset();
}

void ReadingColumn::measureSideBySide(const QVector<int> &sections)
{
    // Only heights: a section in sight needs its widget measured and up to date (measure()).
    QVector<MarkdownSection> batch;
    QVector<int> batched;
    for (const int section : sections) {
        const Slot &slot = m_slots[section];
        if (slot.exact || slot.shown)
            continue;
        batch.append(m_sections[section]);
        batched.append(section);
    }
    if (batch.isEmpty())
        return;
    const std::unique_ptr<PendingHeights> heights
        = m_provider->startMeasuringSections(batch, m_metrics, int(m_contentWidth), m_canvas);
    if (!heights)
        return;
    heights->finish();
    for (int i = 0; i < batched.size(); ++i) {
        const std::optional<qreal> height = heights->height(i);
        if (!height || *height < 0)
            continue; // left to measure()
        Slot &slot = m_slots[batched[i]];
        slot.height = *height;
        slot.exact = true;
    }
}

void ReadingColumn::releaseFarContent()
{
    if (m_realized.size() <= keptContentLimit)
        return;
    QVector<int> far;
    for (const int section : qAsConst(m_realized)) {
        // A view with the keyboard focus keeps its selection: it stays.
        if (!m_slots[section].shown && !m_slots[section].content->hasFocus())
            far.append(section);
    }
    const int excess = std::min(int(far.size()), int(m_realized.size()) - keptContentLimit);
    if (excess <= 0)
        return;
    // The least recently seen go first; their measured heights stay.
    std::nth_element(far.begin(), far.begin() + (excess - 1), far.end(),
        [this](int a, int b) { return m_slots[a].lastSeen < m_slots[b].lastSeen; });
    for (int i = 0; i < excess; ++i) {
        Slot &slot = m_slots[far[i]];
        // Hidden and far from the pointer and the keyboard, nothing is delivering an event to
        // it: it can go at once, which keeps a long measuring pass from piling views up.
        delete slot.content;
        slot.content = nullptr;
    }
    m_realized.erase(std::remove_if(m_realized.begin(), m_realized.end(),
                         [this](int section) { return !m_slots[section].content; }),
        m_realized.end());
}

void ReadingColumn::relayout()
{
    if (m_inRelayout) {
        m_relayoutAgain = true;
        return;
    }
    m_inRelayout = true;
    int rounds = 0;
    do {
        m_relayoutAgain = false;
        const qreal viewWidth = expectedViewWidth();
        if (viewWidth != m_viewWidth) {
            m_viewWidth = viewWidth;
            const LayoutMetrics metrics = computeLayoutMetrics(viewWidth);
            if (metrics.tableRelativeWidth != m_metrics.tableRelativeWidth)
                ++m_generation;
            m_metrics = metrics;
            m_contentWidth = columnContentWidth(metrics, viewWidth);
            m_contentX = (viewWidth - m_contentWidth) / 2;
            dropPendingHeights();
            for (Slot &slot : m_slots)
                slot.exact = false;
            m_nextToMeasure = 0;
        }
        const bool canMeasure = m_canvas->isVisible() && m_contentWidth > 0;
        updatePositions();
        // The estimated height decides whether the scroll bar shows, which changes the width:
        // settle that first, so the sections in sight are not laid out at a width they lose at
        // once.
        resizeCanvas();
        if (expectedViewWidth() != m_viewWidth) {
            m_relayoutAgain = true;
            continue;
        }

        // What is on screen stays on screen while the things above it change their heights.
        const VisibleItem visible = visibleItem();

        if (canMeasure) {
            const qreal viewHeight = viewport()->height();
            const qreal top = visible.scroll - viewHeight / 4;
            const qreal bottom = visible.scroll + viewHeight * 1.25;
            for (bool measured = true; measured;) {
                measured = false;
                for (int i = std::max(0, itemAt(top)); i < m_items.size() && m_items[i].y < bottom;
                     ++i) {
                    const Item &item = m_items[i];
                    if (item.kind != Item::Kind::Section)
                        continue;
                    // Near the visible area a section needs its widget, up to date, not just
                    // its height.
                    const Slot &slot = m_slots[item.section];
                    if (!slot.exact || !slot.content || slot.generation != m_generation) {
                        measure(item.section, Need::Widget);
                        measured = true;
                    }
                }
                updatePositions();
            }
        }
        resizeCanvas();
        keepInPlace(visible); // a scroll comes back here as m_relayoutAgain
        placeWidgets();
    } while (m_relayoutAgain && ++rounds < 8);
    m_inRelayout = false;
    if (m_painted && !isFullyLaidOut())
        scheduleBackgroundLayout();
}

void ReadingColumn::placeWidgets()
{
    const QRect card(qRound(m_contentX), 0, int(m_contentWidth), 0);
    if (m_card && !m_items.isEmpty()) {
        const Item &item = m_items.first();
        const QRect geometry(card.x(), qRound(item.y), card.width(), qRound(item.height));
        if (m_card->geometry() != geometry)
            m_card->setGeometry(geometry);
    }
    const int scroll = verticalScrollBar()->value();
    const qreal viewHeight = viewport()->height();
    const qreal top = scroll - viewHeight / 4;
    const qreal bottom = scroll + viewHeight * 1.25;
    const bool canMeasure = m_canvas->isVisible();
    for (const int section : qAsConst(m_realized)) {
        Slot &slot = m_slots[section];
        const Item &item = m_items[slot.item];
        const bool inWindow
            = canMeasure && slot.exact && item.y < bottom && item.y + item.height > top;
        if (!inWindow) {
            if (slot.shown) {
                slot.content->hide();
                slot.shown = false;
            }
            continue;
        }
        const QRect geometry(
            qRound(m_contentX), qRound(item.y), int(m_contentWidth), qRound(item.height));
        slot.lastSeen = ++m_seenClock;
        if (slot.content->geometry() != geometry)
            slot.content->setGeometry(geometry);
        if (!slot.shown) {
            slot.content->show();
            slot.shown = true;
            // A view hidden while its images arrived may have grown since it was measured.
            const qreal height = slot.content->heightForWidth(int(m_contentWidth));
            if (height != slot.height) {
                slot.height = height;
                m_relayoutAgain = true;
            }
        }
    }
    releaseFarContent();
}

qreal ReadingColumn::expectedViewWidth() const
{
    // While the window is being shown, the scroll area has not placed its scroll bar yet even
    // when the document needs one; the width it is about to take is known.
    qreal width = viewport()->width();
    const QScrollBar *bar = verticalScrollBar();
    if (!bar->isVisibleTo(this) && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
        && bar->maximum() > 0)
        width -= bar->sizeHint().width();
    return width;
}

void ReadingColumn::resizeCanvas()
{
    const QSize size(std::max(0, int(m_viewWidth)), int(std::ceil(totalHeight())));
    if (m_canvas->size() != size)
        m_canvas->resize(size);
}

void ReadingColumn::childSizesChanged()
{
    // A shown view changed its height (an image arrived, its text was parsed): measure again
    // what is on screen; its cached layout makes that cheap.
    for (const int section : qAsConst(m_realized)) {
        if (m_slots[section].shown)
            m_slots[section].exact = false;
    }
    relayout();
}

bool ReadingColumn::isFullyLaidOut() const
{
    return std::all_of(
        m_slots.cbegin(), m_slots.cend(), [](const Slot &slot) { return slot.exact; });
}

void ReadingColumn::scheduleBackgroundLayout()
{
    if (!m_backgroundTimer->isActive())
        m_backgroundTimer->start(0);
}

void ReadingColumn::onFirstPaint()
{
    m_painted = true;
    emit firstFramePainted();
    if (!isFullyLaidOut())
        scheduleBackgroundLayout();
}

void ReadingColumn::backgroundLayoutStep()
{
    if (!m_canvas->isVisible() || m_contentWidth <= 0)
        return;
    updatePositions();
    const VisibleItem visible = visibleItem();

    QElapsedTimer clock;
    clock.start();
    // The sections without a widget in sight are measured on other threads where the provider
    // can; this step takes what they have done. Without other threads it measures them itself.
    if (!m_pending)
        startMeasuringInBackground();
    const qint64 left = backgroundStepBudgetMs - clock.elapsed();
    if (m_pending && !m_pending->isMeasuredElsewhere() && left > 0)
        m_pending->workFor(left);
    bool changed = takePendingHeights();
    // The rest, one after the other, while the step lasts.
    while (m_nextToMeasure < m_slots.size() && clock.elapsed() < backgroundStepBudgetMs) {
        const Slot &slot = m_slots[m_nextToMeasure];
        if (!slot.exact && !slot.pending)
            changed = measure(m_nextToMeasure, Need::Height) || changed;
        ++m_nextToMeasure;
    }
    updatePositions();
    resizeCanvas();
    if (m_pin || changed)
        keepInPlace(visible);
    relayout(); // places the widgets and hides the ones just measured off screen

    if (isFullyLaidOut()) {
        m_backgroundTimer->stop();
        emit fullyLaidOut();
    } else {
        // While other threads measure, the next step comes when they have done some more.
        const bool waiting = m_pending && m_pending->isMeasuredElsewhere();
        m_backgroundTimer->start(waiting ? backgroundPollMs : 0);
    }
}

void ReadingColumn::measureThrough(int lastItem)
{
    if (!m_canvas->isVisible() || m_contentWidth <= 0)
        return;
    // What the background has measured is taken, and the rest of its work put back (it starts
    // again with what is left afterwards), so that the layout threads are free for the sections
    // down to the item: those are measured side by side first. Then walk down in order: each
    // measure only moves what comes after it, so every position up to the item is exact when the
    // walk passes it; then go on for a screenful more, so that a scroll to the item has the
    // scroll range right.
    takePendingHeights();
    dropPendingHeights();
    QVector<int> needed;
    for (int i = 0; i <= lastItem && i < m_items.size(); ++i) {
        if (m_items[i].kind == Item::Kind::Section && !m_slots[m_items[i].section].exact)
            needed.append(m_items[i].section);
    }
    measureSideBySide(needed);
    qreal y = m_metrics.verticalPadding + topInset();
    qreal bottom = std::numeric_limits<qreal>::infinity();
    for (int i = 0; i < m_items.size(); ++i) {
        Item &item = m_items[i];
        if (i > lastItem && y >= bottom)
            break;
        item.y = y;
        if (item.kind == Item::Kind::Section && !m_slots[item.section].exact) {
            measure(item.section, Need::Height);
            item.height = m_slots[item.section].height;
        } else if (item.kind == Item::Kind::Card) {
            item.height = m_card ? m_card->heightForWidth(int(m_contentWidth)) : 0;
        }
        y += item.height;
        if (i == lastItem)
            bottom = y + viewport()->height();
    }
    updatePositions();
    resizeCanvas();
}

void ReadingColumn::layoutEverything()
{
    relayout();
    measureThrough(int(m_items.size()) - 1);
    m_nextToMeasure = int(m_slots.size());
    relayout();
}

QRectF ReadingColumn::scrollTargetRect(const QString &id)
{
    const int index = itemOfID(id);
    if (index < 0)
        return QRectF();
    relayout();
    // Everything down to the target and a screenful below it is exact before anything scrolls.
    measureThrough(index);
    const Item &item = m_items[index];
    const qreal width = item.kind == Item::Kind::Marker ? 1 : m_contentWidth;
    return QRectF(m_contentX, item.y, width, item.height);
}

bool ReadingColumn::scrollToID(const QString &id, ScrollAlignment alignment)
{
    return scrollToTarget([this, id, alignment]() -> std::optional<ScrollRequest> {
        const QRectF target = scrollTargetRect(id);
        if (target.isNull())
            return std::nullopt;
        return ScrollRequest { target, alignment, std::nullopt };
    });
}

bool ReadingColumn::scrollToTarget(ScrollResolver resolve, bool animated)
{
    releasePinnedTarget();
    m_pin = Pin();
    m_pin->resolve = std::move(resolve);
    m_pin->obscuredTop = m_obscuredTop;
    applyPin(animated);
    return bool(m_pin);
}

void ReadingColumn::releasePinnedTarget()
{
    m_pin.reset();
    m_pinTimer->stop();
}

void ReadingColumn::setObscuredTop(qreal height)
{
    height = std::max<qreal>(0, height);
    if (height == m_obscuredTop)
        return;
    // The column's top margin grows to reach below the bar, so that the top of the document can
    // be read with the bar open; what is on screen stays where it is (a target already placed
    // keeps the place it was given).
    m_obscuredTop = height;
    relayout();
}

qreal ReadingColumn::topInset() const
{
    return std::max<qreal>(0, m_obscuredTop - m_metrics.verticalPadding);
}

void ReadingColumn::applyPin(bool animated)
{
    if (!m_pin)
        return;
    // Finding the target may measure and make views, which lays out again.
    const ScrollResolver resolve = m_pin->resolve;
    const std::optional<ScrollRequest> request = resolve();
    if (!m_pin)
        return;
    if (!request) {
        releasePinnedTarget();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    const qreal viewHeight = viewport()->height();
    const int value
        = scrollValueFor(*request, viewHeight, m_pin->obscuredTop, bar->minimum(), bar->maximum());
    const QRectF &tracked = request->mustShow ? *request->mustShow : request->rect;
    m_pin->item = itemAt(tracked.top());
    if (m_pin->item >= 0) {
        m_pin->itemY = m_items[m_pin->item].y;
        m_pin->itemHeight = m_items[m_pin->item].height;
    }
    m_pin->total = totalHeight();
    m_pin->viewHeight = viewHeight;
    m_pin->value = value;
    m_pin->clamped = value >= bar->maximum();

    if (animated && m_canvas->isVisible()) {
        m_animation->stop();
        m_animation->setStartValue(bar->value());
        m_animation->setEndValue(value);
        m_animation->start();
    } else if (m_animation->state() == QAbstractAnimation::Running) {
        m_animation->setEndValue(value);
    } else if (bar->value() != value) {
        bar->setValue(value);
    }
}

bool ReadingColumn::pinMoved() const
{
    if (m_pin->item < 0 || m_pin->item >= m_items.size())
        return true;
    const Item &item = m_items[m_pin->item];
    return item.y != m_pin->itemY || item.height != m_pin->itemHeight
        || viewport()->height() != m_pin->viewHeight
        || (m_pin->clamped && totalHeight() != m_pin->total);
}

ReadingColumn::VisibleItem ReadingColumn::visibleItem() const
{
    VisibleItem visible;
    visible.scroll = verticalScrollBar()->value();
    visible.item = itemAt(visible.scroll);
    if (visible.item >= 0)
        visible.offset = visible.scroll - m_items[visible.item].y;
    return visible;
}

void ReadingColumn::keepInPlace(const VisibleItem &visible)
{
    if (m_pin) {
        keepPinInPlace();
        return;
    }
    if (visible.item < 0 || visible.item >= m_items.size()
        || m_animation->state() == QAbstractAnimation::Running)
        return;
    const int wanted = qRound(m_items[visible.item].y + visible.offset);
    if (wanted != visible.scroll && wanted <= verticalScrollBar()->maximum())
        verticalScrollBar()->setValue(wanted);
}

void ReadingColumn::keepPinInPlace()
{
    if (!pinMoved())
        return;
    // At once: the target moves with what moved above it. Then it is found again exactly.
    if (m_pin->item >= 0 && m_pin->item < m_items.size()) {
        const qreal shift = m_items[m_pin->item].y - m_pin->itemY;
        QScrollBar *bar = verticalScrollBar();
        const int wanted = std::clamp(qRound(m_pin->value + shift), bar->minimum(), bar->maximum());
        if (m_animation->state() == QAbstractAnimation::Running)
            m_animation->setEndValue(wanted);
        else if (wanted != bar->value())
            bar->setValue(wanted); // comes back to the layout as m_relayoutAgain
    }
    if (!m_pinTimer->isActive())
        m_pinTimer->start();
}

QWidget *ReadingColumn::realizeSectionContent(int section, QRectF *rect)
{
    if (section < 0 || section >= m_slots.size())
        return nullptr;
    relayout();
    if (!m_canvas->isVisible() || m_contentWidth <= 0)
        return nullptr;
    measureThrough(m_slots[section].item);
    measure(section, Need::Widget);
    updatePositions();
    resizeCanvas();
    const Slot &slot = m_slots[section];
    const Item &item = m_items[slot.item];
    const QRect geometry(
        qRound(m_contentX), qRound(item.y), int(m_contentWidth), std::max(1, qRound(item.height)));
    // Its inner views follow the width now, shown or not.
    if (slot.content && slot.content->geometry() != geometry)
        slot.content->setGeometry(geometry);
    if (rect)
        *rect = QRectF(m_contentX, item.y, m_contentWidth, item.height);
    return slot.content;
}

void ReadingColumn::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    switch (documentScrollKey(event->key(), event->modifiers())) {
    case DocumentScrollKey::Top:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case DocumentScrollKey::Bottom:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        // The bottom stays the bottom while the sections still being measured change its place.
        scrollToTarget(
            [this]() -> std::optional<ScrollRequest> {
                return ScrollRequest { QRectF(0, totalHeight(), 1, 1), ScrollAlignment::Top,
                    std::nullopt };
            },
            false);
        break;
    case DocumentScrollKey::PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case DocumentScrollKey::PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case DocumentScrollKey::None:
        QScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

QRectF ReadingColumn::sectionSpacingRect(int section)
{
    if (section < 0 || section >= m_slots.size())
        return QRectF();
    layoutEverything();
    int first = m_slots[section].item;
    while (first > 0 && m_items[first - 1].section == section)
        --first;
    const Item &item = m_items[first];
    if (item.kind != Item::Kind::Spacer)
        return QRectF();
    return QRectF(m_contentX, item.y, m_contentWidth, item.height);
}

QVector<QRectF> ReadingColumn::sectionMarkerRects(int section)
{
    QVector<QRectF> rects;
    if (section < 0 || section >= m_slots.size())
        return rects;
    layoutEverything();
    for (int i = m_slots[section].item - 1; i >= 0 && m_items[i].section == section; --i) {
        if (m_items[i].kind == Item::Kind::Marker)
            rects.prepend(QRectF(m_contentX, m_items[i].y, 1, 1));
    }
    return rects;
}

QRectF ReadingColumn::sectionContentRect(int section)
{
    if (section < 0 || section >= m_slots.size())
        return QRectF();
    layoutEverything();
    const Item &item = m_items[m_slots[section].item];
    return QRectF(m_contentX, item.y, m_contentWidth, item.height);
}

bool ReadingColumn::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        const bool result = QScrollArea::viewportEvent(event);
        relayout();
        return result;
    }
    return QScrollArea::viewportEvent(event);
}

} // namespace Quillmox
