#pragma once

// The reading column's configuration of a section view, as the document window writes it, for
// tests and benchmarks that use the kit without the window: they lay views out and measure the
// look the window draws.

#include "StyleEnvironment.h"
#include "StyleSet.h"

namespace Quillmox::Test {

inline StyleEnvironment readingColumnStyle(qreal tableRelativeWidth, qreal zoom)
{
    TextProperties link;
    link.foreground = StyleColor(ColorRole::Accent);
    link.underline = true;
    StyleEnvironment section;
    section.tableStyle = TableStyle::overflow(tableRelativeWidth);
    section.overflowMode = OverflowMode::Scroll;
    section.inlineStyle = InlineStyle::gitHub().withLink(link);
    StyleEnvironment outer = StyleEnvironment::fromStyleSet(StyleSet::gitHub());
    outer.fontScale = zoom;
    outer.textSelection = true;
    return section.over(outer);
}

} // namespace Quillmox::Test
