#pragma once

// The reading column's measures at a window width, as the document window works them out, with
// its section style and palettes: the tests lay views out the way the window does.

#include "ReadingColumnStyle.h"
#include "TestPalettes.h"

#include <QtGlobal>

#include <algorithm>

namespace Quillmox::Test {

struct ColumnMetrics {
    qreal horizontalPadding;
    qreal verticalPadding;
    qreal readableWidth;
    qreal tableRelativeWidth;
};

inline ColumnMetrics columnMetrics(qreal w)
{
    const qreal padding = std::clamp(0.06 * w, 20.0, 72.0);
    const qreal usable = std::max(w - 2 * padding, 560.0);
    const qreal m = std::clamp(0.72 * usable, 560.0, 1120.0);
    return { padding, w < 700 ? 24.0 : 36.0, std::min(usable, std::max(m, 820.0)),
        std::clamp(usable / m, 1.15, 2.4) };
}

} // namespace Quillmox::Test
