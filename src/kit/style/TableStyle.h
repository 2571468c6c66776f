#pragma once

#include "BlockSpacing.h"
#include "StyleColor.h"

namespace Quillmox {

/// The look of a table: natural width up to `relativeWidth` times the column, 1-point lines
/// between neighbouring cells only (no outer border, no stripes), and a little padding around.
struct TableStyle {
    /// The largest width as a multiple of the column's width; a table wider than the column
    /// scrolls sideways in the scroll overflow mode. 1 keeps every table inside the column.
    qreal relativeWidth = 1;
    qreal gridLineWidth = 1;
    StyleColor gridColor = ColorRole::TableGrid;
    qreal padding = 1;
    BlockSpacing spacing { Length::em(1.6), Length::em(1.6) };

    static TableStyle gitHub() { return {}; }

    /// The overflow table style: the same look, allowed to grow to `relativeWidth` times the
    /// column. Ratios below 1 count as 1.
    static TableStyle overflow(qreal relativeWidth)
    {
        TableStyle style;
        style.relativeWidth = qMax<qreal>(1, relativeWidth);
        return style;
    }
};

} // namespace Quillmox
