#pragma once

// The reading column's configuration of a section view, for tests and benchmarks that use the kit
// without the window: they lay views out and measure the look the window draws.

#include "SectionStyle.h"

namespace Quillmox::Test {

/// The window's section style for a table limit and a zoom factor.
inline StyleEnvironment readingColumnStyle(qreal tableRelativeWidth, qreal zoom)
{
    LayoutMetrics metrics;
    metrics.tableRelativeWidth = tableRelativeWidth;
    return sectionEnvironment(metrics, zoom);
}

} // namespace Quillmox::Test
