/*
 * Stacks chunk views top to bottom in a widget whose height depends on its width. Views arrive by
 * position through setChunkView, which reparents them and releases any view they replace; truncate
 * releases the trailing ones. placeViews gives each view the full width and its heightForWidth at
 * that width, 16 points below the previous one. It runs on resize, on show and on a layout request
 * from a child. Positions left empty when a later one was set are skipped both in placement and in
 * the reported height.
 */
#include "ChunkedSectionView.h"

#include <QEvent>

namespace Quillmox {

ChunkedSectionView::ChunkedSectionView(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets an enclosing layout ask heightForWidth instead of trusting a fixed sizeHint height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ChunkedSectionView::~ChunkedSectionView() = default;

QWidget *ChunkedSectionView::chunkView(int position) const
{
    return position >= 0 && position < m_entries.size() ? m_entries[position].view : nullptr;
}

QRect ChunkedSectionView::chunkRect(int position)
{
    QWidget *view = chunkView(position);
    if (!view)
        return {};
    // Placing first makes the returned geometry match the current width even before any resize or
    // layout event has run.
    placeViews();
    return view->geometry();
}

ChunkedSectionView::ChunkKey ChunkedSectionView::key(int position) const
{
    return position >= 0 && position < m_entries.size() ? m_entries[position].key : ChunkKey();
}

void ChunkedSectionView::release(QWidget *view)
{
    // It may be on its way through an event (a click): it goes once that is done.
    view->hide();
    view->deleteLater();
}

void ChunkedSectionView::setChunkView(int position, QWidget *view, const ChunkKey &key)
{
    if (position < 0 || !view)
        return;
    if (position >= m_entries.size())
        m_entries.resize(position + 1);
    Entry &entry = m_entries[position];
    // Passing the same view again keeps it; only a different one is released.
    if (entry.view && entry.view != view)
        release(entry.view);
    entry.view = view;
    entry.key = key;
    if (view->parentWidget() != this)
        view->setParent(this);
    // Placed before it is shown: a view lays itself out for the width it is shown at.
    view->setGeometry(0, 0, width(), 1);
    view->show();
    placeViews();
    updateGeometry();
}

void ChunkedSectionView::truncate(int count)
{
    // A count at or past the end drops nothing, so it does not place the views or update the
    // geometry.
    if (count < 0 || count >= m_entries.size())
        return;
    for (int i = count; i < m_entries.size(); ++i) {
        if (m_entries[i].view)
            release(m_entries[i].view);
    }
    m_entries.resize(count);
    placeViews();
    updateGeometry();
}

int ChunkedSectionView::stackedHeight(const QVector<int> &heights)
{
    int total = 0;
    for (const int height : heights)
        total += height;
    // Heights {100, 50, 30} give 180 + 16 × 2 = 212; an empty list gives 0, not -16.
    return heights.isEmpty() ? 0 : total + spacing * (int(heights.size()) - 1);
}

bool ChunkedSectionView::hasHeightForWidth() const
{
    return true;
}

int ChunkedSectionView::heightForWidth(int width) const
{
    QVector<int> heights;
    heights.reserve(m_entries.size());
    for (const Entry &entry : m_entries) {
        if (entry.view)
            heights.append(entry.view->heightForWidth(width));
    }
    return stackedHeight(heights);
}

QSize ChunkedSectionView::sizeHint() const
{
    // Before the widget has a width, 400 stands in, so the hint still has a height.
    const int w = width() > 0 ? width() : 400;
    return QSize(w, heightForWidth(w));
}

QSize ChunkedSectionView::minimumSizeHint() const
{
    return QSize(0, 0);
}

void ChunkedSectionView::placeViews()
{
    const int w = width();
    int y = 0;
    for (const Entry &entry : qAsConst(m_entries)) {
        if (!entry.view)
            continue;
        const int h = entry.view->heightForWidth(w);
        const QRect geometry(0, y, w, h);
        // Setting only changed geometry avoids resize events on views that did not move.
        if (entry.view->geometry() != geometry)
            entry.view->setGeometry(geometry);
        y += h + spacing;
    }
}

bool ChunkedSectionView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show: // the views have just been shown, and parsed
        placeViews();
        break;
    case QEvent::LayoutRequest:
        // A view changed its height (parsed, an image arrived): restack, and tell the column.
        placeViews();
        updateGeometry();
        // Returning true consumes the request here after the stack is restacked and the change is
        // passed up.
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace Quillmox
