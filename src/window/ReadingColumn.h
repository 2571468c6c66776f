#pragma once

#include "LayoutMetrics.h"
#include "MarkdownSection.h"
#include "ScrollPlacement.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QTimer;

namespace Quillmox {

/// The document's vertical scroll view and the centred reading column inside it: the frontmatter
/// card and its gap, then for every section its space above, one invisible 1 × 1 marker per
/// anchor id and its content, stacked without spacing. Width and margins follow the view's width
/// (computeLayoutMetrics) at every resize.
///
/// The column owns the geometry; the content of each section comes from a ContentProvider. What
/// the first frame needs is laid out first: a section's content widget is made, measured and shown
/// when it comes near the visible area, and the rest is measured in small steps once the first
/// frame is painted, keeping what is on screen in place. Every position is exact before a scroll
/// to a marked view starts, and the target of a scroll stays pinned where it was put while the
/// layout above it settles (images arriving, sections measured), until the reader scrolls. Only
/// the widgets near the visible area, and a bounded number of recently seen ones, are kept; the
/// others are dropped once measured, so a long document holds its heights rather than all its
/// views.
///
/// Keys: Home and Ctrl+Home go to the top, End and Ctrl+End to the bottom, Space and Page Down
/// page down, Shift+Space and Page Up page up, also when they come up from a view inside it.
class ReadingColumn : public QScrollArea {
    Q_OBJECT

public:
    /// Section heights being measured away from the GUI thread.
    class PendingHeights {
    public:
        /// Stops measuring (what is under way finishes on its own).
        virtual ~PendingHeights();
        /// The height of the batch's section `index`: none while it is being measured; -1 when
        /// the section is left to be measured on its own.
        virtual std::optional<qreal> height(int index) = 0;
        /// Whether other threads measure the batch: then the GUI thread can leave it to them.
        virtual bool isMeasuredElsewhere() const = 0;
        /// Measures on the calling thread too, for about `ms` milliseconds.
        virtual void workFor(qint64 ms) = 0;
        /// Measures what is left on the calling thread too, and waits for the rest.
        virtual void finish() = 0;
    };

    /// Makes and updates the sections' content widgets.
    class ContentProvider {
    public:
        virtual ~ContentProvider();
        /// A new widget (child of `parent`) showing the section, sized by height for width.
        virtual QWidget *createSectionContent(
            const MarkdownSection &section, const LayoutMetrics &metrics, QWidget *parent)
            = 0;
        /// Brings a kept widget up to date with the section and the metrics; called before the
        /// widget is measured again after the section, the metrics or the configuration changed.
        virtual void updateSectionContent(
            QWidget *content, const MarkdownSection &section, const LayoutMetrics &metrics)
            = 0;
        /// The height of the section's content at a width, measured without a widget kept for
        /// it; `parent` is a shown widget that a measuring widget may live in, out of sight.
        virtual qreal measureSectionHeight(const MarkdownSection &section,
            const LayoutMetrics &metrics, int width, QWidget *parent)
            = 0;
        /// Starts measuring the heights of several sections at a width away from the GUI
        /// thread, each what the section's own widget or measureSectionHeight() would answer;
        /// null when the provider cannot (the default).
        virtual std::unique_ptr<PendingHeights> startMeasuringSections(
            const QVector<MarkdownSection> &sections, const LayoutMetrics &metrics, int width,
            QWidget *parent);
        /// A guess of the section's height at a content width, used until it is measured.
        virtual qreal estimatedHeight(const MarkdownSection &section, qreal width) const = 0;
    };

    using ScrollAlignment = Quillmox::ScrollAlignment;
    /// Finds where a scroll target is now; none when it is gone.
    using ScrollResolver = std::function<std::optional<ScrollRequest>()>;

    /// The scroll id of the frontmatter card.
    static QString frontmatterScrollID();

    explicit ReadingColumn(ContentProvider *provider, QWidget *parent = nullptr);
    ~ReadingColumn() override;

    /// The card above the sections, with its 52-point gap; null for none. The column takes it.
    void setFrontmatterCard(QWidget *card);
    QWidget *frontmatterCard() const { return m_card; }

    /// The sections, in order. The content widget of a section whose id is still there is kept
    /// (and updated); the others go.
    void setSections(const QVector<MarkdownSection> &sections);
    const QVector<MarkdownSection> &sections() const { return m_sections; }

    /// Something every section's content depends on changed (the zoom factor, a base URL): each
    /// content widget is updated before it is next measured, the visible ones at once.
    void setSectionContentsStale();
    /// Drops every section's content widget; they are made anew as they are needed.
    void resetSectionContents();
    /// Something changed the look of the sections' content but not its size (find marks): each
    /// content widget is updated, the visible ones at once and the others before they are shown
    /// again; the measured heights stay.
    void refreshSectionContents();

    /// The metrics of the current width of the view, and the width of the column's content.
    LayoutMetrics metrics() const { return m_metrics; }
    qreal contentWidth() const { return m_contentWidth; }

    /// Scrolls, animated, so that the first view carrying the id has its top at the top of the
    /// visible area, or its centre at the centre. False (and nothing moves) for an unknown id.
    bool scrollToID(const QString &id, ScrollAlignment alignment);
    /// Scrolls to where `resolve` says (animated unless told otherwise) and pins the target: each
    /// time the layout above or around it changes, it is found again and kept where it was put,
    /// until the reader scrolls, another target is set or the resolver finds nothing. False (and
    /// nothing moves) when the resolver finds nothing now.
    bool scrollToTarget(ScrollResolver resolve, bool animated = true);
    bool hasPinnedTarget() const { return bool(m_pin); }
    void releasePinnedTarget();

    /// How much of the top of the viewport a floating bar covers: targets are placed below it,
    /// and the space above the first child grows to reach below it while it is there.
    void setObscuredTop(qreal height);
    qreal obscuredTop() const { return m_obscuredTop; }

    /// Makes every position down to a section exact and the section's content widget up to date
    /// (made when it has none), and gives that widget, its rectangle in the column's coordinates
    /// in `rect`. Null out of range.
    QWidget *realizeSectionContent(int section, QRectF *rect = nullptr);
    /// The rectangle of the first view carrying the id, in the column's coordinates (exact);
    /// an empty rectangle for an unknown id.
    QRectF scrollTargetRect(const QString &id);

    /// The rectangles of a section's space above (empty when it has none), of each of its
    /// markers and of its content, in the column's coordinates (exact).
    QRectF sectionSpacingRect(int section);
    QVector<QRectF> sectionMarkerRects(int section);
    QRectF sectionContentRect(int section);
    /// The section's content widget; null while it has not been made or after it was dropped.
    QWidget *sectionContent(int section) const;
    /// How many section widgets are kept at most beyond those near the visible area.
    static constexpr int keptContentLimit = 200;
    /// The widget the column's views live in (what the scroll view scrolls).
    QWidget *canvas() const;

    /// Whether every section is measured at the current width and configuration.
    bool isFullyLaidOut() const;
    /// Measures everything now.
    void layoutEverything();
    /// The animation of the last scroll to a marked view (running or not); for tests and benches.
    QPropertyAnimation *scrollAnimation() const { return m_animation; }

    /// Whether the column has painted its first frame (firstFramePainted() has been sent).
    bool hasPaintedFirstFrame() const { return m_painted; }

signals:
    /// After the column's first frame is painted.
    void firstFramePainted();
    /// When the last section is measured.
    void fullyLaidOut();

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Canvas;
    struct Item {
        enum class Kind { Card, Gap, Spacer, Marker, Section };
        Kind kind = Kind::Spacer;
        int section = -1;
        qreal height = 0;
        qreal y = 0;
    };
    struct Slot {
        QWidget *content = nullptr;
        int item = -1;
        qreal height = 0;
        quint64 generation = 0; // the configuration the content was last brought up to
        quint64 lastSeen = 0; // when it was last near the visible area
        bool exact = false;
        bool shown = false;
        bool needsShow = false; // made or updated since it was last shown (views parse on show)
        bool pending = false; // in m_pending
    };

    void rebuildItems();
    void updatePositions();
    void relayout();
    enum class Need { Height, Widget };
    bool measure(int section, Need need);
    void startMeasuringInBackground();
    bool takePendingHeights();
    void dropPendingHeights();
    void measureSideBySide(const QVector<int> &sections);
    void measureThrough(int lastItem);
    void placeWidgets();
    void childSizesChanged();
    void releaseFarContent();
    qreal expectedViewWidth() const;
    void resizeCanvas();
    int itemAt(qreal y) const;
    int itemOfID(const QString &id) const;
    void scheduleBackgroundLayout();
    void backgroundLayoutStep();
    void onFirstPaint();
    qreal totalHeight() const;
    qreal topInset() const;
    void applyPin(bool animated);
    bool pinMoved() const;
    void keepPinInPlace();
    /// The item at the top of the view and how far into it the view begins, taken before heights
    /// change so that what is on screen can stay there.
    struct VisibleItem {
        int scroll = 0;
        int item = -1;
        qreal offset = 0;
    };
    VisibleItem visibleItem() const;
    /// Keeps the pinned target in place, or without one brings the visible item back to where it
    /// was (unless an animated scroll is on its way elsewhere).
    void keepInPlace(const VisibleItem &visible);

    ContentProvider *m_provider;
    Canvas *m_canvas;
    QPointer<QWidget> m_card;
    QVector<MarkdownSection> m_sections;
    QVector<Slot> m_slots;
    QVector<Item> m_items;
    QHash<QString, int> m_idItems; // the first item carrying each scroll id
    QVector<int> m_realized; // sections with a content widget
    LayoutMetrics m_metrics;
    qreal m_viewWidth = -1;
    qreal m_contentWidth = 0;
    qreal m_contentX = 0;
    quint64 m_generation = 1;
    quint64 m_seenClock = 0;
    int m_nextToMeasure = 0;
    bool m_inRelayout = false;
    bool m_relayoutAgain = false;
    bool m_painted = false;
    QTimer *m_backgroundTimer;
    QPropertyAnimation *m_animation;
    /// Sections being measured away from the GUI thread, at the current width and configuration,
    /// and which they are; dropped whenever the measures they would give are stale.
    std::unique_ptr<PendingHeights> m_pending;
    QVector<int> m_pendingSections;

    /// A scroll target kept in place, and what the layout looked like when it was last placed.
    struct Pin {
        ScrollResolver resolve;
        qreal obscuredTop = 0;
        int item = -1; // the item the placed rectangle starts in
        qreal itemY = 0;
        qreal itemHeight = 0;
        qreal total = 0;
        qreal viewHeight = 0;
        int value = 0;
        bool clamped = false;
    };
    std::optional<Pin> m_pin;
    QTimer *m_pinTimer;
    qreal m_obscuredTop = 0;
};

} // namespace Quillmox
