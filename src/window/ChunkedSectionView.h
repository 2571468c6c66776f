#pragma once

#include "MarkdownChunk.h"

#include <QVector>
#include <QWidget>

#include <optional>

namespace Quillmox {

/// The content of one section while find is active: one view per chunk, stacked at the leading
/// edge 16 points apart, as tall as its views together (height for width). The views are made by
/// the owner; the stack keeps with each one what it shows (the chunk and the marks on it), so that
/// the owner replaces only the views whose marks changed and keeps the rest.
class ChunkedSectionView : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 16;

    /// What a chunk view shows: its chunk, the query whose hits it marks (empty when the chunk has
    /// none: it then looks the same for every query) and the current hit among them.
    struct ChunkKey {
        MarkdownChunk chunk;
        QString markedQuery;
        std::optional<qint64> currentOccurrence;

        friend bool operator==(const ChunkKey &a, const ChunkKey &b)
        {
            return a.currentOccurrence == b.currentOccurrence && a.markedQuery == b.markedQuery
                && a.chunk == b.chunk;
        }
        friend bool operator!=(const ChunkKey &a, const ChunkKey &b) { return !(a == b); }
    };

    /// The style the views were last given: the table limit and the zoom factor.
    struct StyleKey {
        qreal tableRelativeWidth = -1;
        double zoomScale = -1;

        friend bool operator==(const StyleKey &a, const StyleKey &b)
        {
            return a.tableRelativeWidth == b.tableRelativeWidth && a.zoomScale == b.zoomScale;
        }
        friend bool operator!=(const StyleKey &a, const StyleKey &b) { return !(a == b); }
    };

    explicit ChunkedSectionView(QWidget *parent = nullptr);
    ~ChunkedSectionView() override;

    int count() const { return int(m_entries.size()); }
    /// The view at a position (0, 1, 2 ...), or null out of range.
    QWidget *chunkView(int position) const;
    /// Where the view at a position lies in the stack at the stack's width (placing the views
    /// first); an empty rectangle out of range.
    QRect chunkRect(int position);
    /// What the view at a position shows; a default key out of range.
    ChunkKey key(int position) const;
    /// Puts `view` (a new widget) at `position`, in place of the view there or after the last
    /// one; the stack takes it and lets the old view go.
    void setChunkView(int position, QWidget *view, const ChunkKey &key);
    /// Lets every view from `count` on go.
    void truncate(int count);

    StyleKey styleKey() const { return m_styleKey; }
    void setStyleKey(const StyleKey &key) { m_styleKey = key; }

    /// The views stacked at a width: each one's height for that width and the spacing between.
    static int stackedHeight(const QVector<int> &heights);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    struct Entry {
        QWidget *view = nullptr;
        ChunkKey key;
    };

    void placeViews();
    static void release(QWidget *view);

    QVector<Entry> m_entries;
    StyleKey m_styleKey;
};

} // namespace Quillmox
