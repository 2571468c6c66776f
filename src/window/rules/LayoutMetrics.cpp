/*
 * Derives the reading column's margins and widths from a content width, and the space between
 * sections from whether the one above has body text.
 */
#include "LayoutMetrics.h"

#include <algorithm>
#include <cmath>

namespace Quillmox {

static qreal clamp(qreal x, qreal low, qreal high)
{
    return std::min(high, std::max(low, x));
}

LayoutMetrics computeLayoutMetrics(qreal width)
{
    // NaN would pass through min and max as NaN; as 0 the width gives padding 20 and the least
    // column.
    if (std::isnan(width))
        width = 0;
    LayoutMetrics metrics;
    metrics.horizontalPadding = clamp(0.06 * width, 20, 72);
    // Usable width never drops below 560, even when the margins take more than the window has.
    const qreal usable = std::max(width - 2 * metrics.horizontalPadding, qreal(560));
    const qreal measure = clamp(0.72 * usable, 560, 1120);
    // Width 1000 gives padding 60, usable 880, measure 633.6, so the column is 820 and tables may
    // reach 880 / 633.6, about 1.39 times it.
    metrics.readableWidth = std::min(usable, std::max(measure, qreal(820)));
    metrics.verticalPadding = width < 700 ? 24 : 36;
    metrics.tableRelativeWidth = clamp(usable / measure, 1.15, 2.4);
    return metrics;
}

qreal columnContentWidth(const LayoutMetrics &metrics, qreal width)
{
    return std::max(
        qreal(0), std::min(metrics.readableWidth, width - 2 * metrics.horizontalPadding));
}

qreal spacingAfterSection(const MarkdownSection &previous)
{
    return previous.hasBodyContent ? 52 : 28;
}

qreal sectionTopSpacing(const QVector<MarkdownSection> &sections, qint64 id)
{
    const auto found = std::find_if(sections.cbegin(), sections.cend(),
        [id](const MarkdownSection &section) { return section.id == id; });
    // The first section, or an id that is not found, gets no space above.
    if (found == sections.cend() || found == sections.cbegin())
        return 0;
    return spacingAfterSection(*std::prev(found));
}

} // namespace Quillmox
