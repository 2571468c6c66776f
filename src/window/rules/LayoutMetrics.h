#pragma once

#include "MarkdownSection.h"

#include <QVector>

namespace Quillmox {

/// The reading column's geometry for one width of the window's content: its side and top margins,
/// the widest the column gets, and how far past the column a wide table may grow. Made afresh for
/// every width, never stored.
struct LayoutMetrics {
    qreal horizontalPadding = 0;
    qreal verticalPadding = 0;
    qreal readableWidth = 0;
    /// The widest a table may be, as a multiple of the column's width.
    qreal tableRelativeWidth = 1;
};

/// The column for a content width: the whole usable width up to 820 points, 820 until 0.72 of the
/// usable width passes it, then 0.72 of it up to 1120; margins of 6 % of the width kept within 20
/// and 72 at the sides and 24 (below 700) or 36 above and below. Any width gives finite numbers;
/// a width that is not a number counts as 0.
LayoutMetrics computeLayoutMetrics(qreal width);

/// The width the column's content gets in a view `width` wide: the readable width, or what the
/// margins leave when that is less. Never negative.
qreal columnContentWidth(const LayoutMetrics &metrics, qreal width);

/// The space between a section and the one after it: 52 after a section with text below its
/// heading, 28 after a heading-only one.
qreal spacingAfterSection(const MarkdownSection &previous);

/// The space above the section with this id: none for the first section (or an id that is not
/// there), otherwise spacingAfterSection of the one before it.
qreal sectionTopSpacing(const QVector<MarkdownSection> &sections, qint64 id);

/// The space between the frontmatter card and the first section.
constexpr qreal frontmatterCardGap = 52;

} // namespace Quillmox
