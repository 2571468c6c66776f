/*
 * Turns a scroll request into a scroll value: placed() gives the unclamped value for the
 * rectangle's alignment below the covered top, clamped() rounds it into range, and
 * scrollValueFor() centres on mustShow instead when the first placement leaves it out of sight.
 */
#include "ScrollPlacement.h"

#include <algorithm>
#include <cmath>

namespace Quillmox {

namespace {

qreal placed(const QRectF &rect, ScrollAlignment alignment, qreal viewportHeight, qreal obscuredTop)
{
    const qreal visibleHeight = std::max<qreal>(1, viewportHeight - obscuredTop);
    if (alignment == ScrollAlignment::Top || rect.height() >= visibleHeight)
        return rect.top() - obscuredTop;
    // Viewport 600 with 100 covered leaves 500; a rectangle centred at 1050 gives 1050 - (100 +
    // 250) = 700.
    return rect.center().y() - (obscuredTop + visibleHeight / 2);
}

int clamped(qreal value, int minimum, int maximum)
{
    // A NaN or infinite placement yields the minimum instead of reaching qRound.
    if (!std::isfinite(value))
        return minimum;
    return std::clamp(qRound(std::clamp<qreal>(value, minimum, maximum)), minimum, maximum);
}

} // namespace

bool isInVisibleArea(const QRectF &rect, int scrollValue, qreal viewportHeight, qreal obscuredTop)
{
    const qreal top = scrollValue + obscuredTop;
    const qreal bottom = scrollValue + viewportHeight;
    if (rect.height() >= bottom - top)
        return rect.top() >= top - 0.5 && rect.top() < bottom;
    return rect.top() >= top - 0.5 && rect.bottom() <= bottom + 0.5;
}

int scrollValueFor(
    const ScrollRequest &request, qreal viewportHeight, qreal obscuredTop, int minimum, int maximum)
{
    const int value = clamped(
        placed(request.rect, request.alignment, viewportHeight, obscuredTop), minimum, maximum);
    if (!request.mustShow || isInVisibleArea(*request.mustShow, value, viewportHeight, obscuredTop))
        return value;
    return clamped(placed(*request.mustShow, ScrollAlignment::Center, viewportHeight, obscuredTop),
        minimum, maximum);
}

} // namespace Quillmox
