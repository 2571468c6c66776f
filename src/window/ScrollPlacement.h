#pragma once

#include <QRectF>

#include <optional>

namespace Quillmox {

/// Where a scroll brings its target: its top to the top of the visible area, or its centre to
/// the centre.
enum class ScrollAlignment { Top, Center };

/// A place in the reading column to scroll to, in the column's coordinates.
struct ScrollRequest {
    /// What is placed, aligned as `alignment` says.
    QRectF rect;
    ScrollAlignment alignment = ScrollAlignment::Top;
    /// When set, a rectangle that must be in sight once `rect` is placed (the current hit under
    /// its section's heading); when it would not be, it is centred instead.
    std::optional<QRectF> mustShow;
};

/// The scroll value that places a request in a viewport `viewportHeight` high whose top
/// `obscuredTop` points are covered by a floating bar, within [minimum, maximum].
///
/// The visible area is the part of the viewport below the bar. Top alignment puts the rectangle's
/// top at the top of that area; centre alignment puts its centre at the area's centre, or its top
/// at the area's top when it is taller than the area.
int scrollValueFor(const ScrollRequest &request, qreal viewportHeight, qreal obscuredTop,
    int minimum, int maximum);

/// Whether a rectangle lies wholly in the visible area at a scroll value (a rectangle taller than
/// the area counts when its top is in sight).
bool isInVisibleArea(const QRectF &rect, int scrollValue, qreal viewportHeight, qreal obscuredTop);

} // namespace Quillmox
