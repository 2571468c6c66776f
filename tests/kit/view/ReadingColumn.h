#pragma once

// The reading column's configuration of a section view, as the document window writes it: the
// tests lay views out the way the window does.

#include "StyleEnvironment.h"

#include <QPalette>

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

inline StyleEnvironment sectionEnvironment(qreal tableRelativeWidth, qreal zoom)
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

inline QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(239, 239, 239));
    p.setColor(QPalette::WindowText, QColor(0, 0, 0));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::Text, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, QColor(0, 122, 255));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    return p;
}

inline QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(40, 40, 42));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    return p;
}

} // namespace Quillmox::Test
