/*
 * Builds the style of a reading-column section by layering the section's own settings (overflow
 * tables, sideways scrolling and accent-coloured underlined links) over the GitHub-like document
 * set with zoom and text selection. The link style is built once in a function-local static, and
 * every call reuses it.
 */
#include "SectionStyle.h"
#include "StyleSet.h"

namespace Quillmox {

const InlineStyle &accentLinkStyle()
{
    static const InlineStyle style = [] {
        TextProperties link;
        link.foreground = StyleColor(ColorRole::Accent);
        link.underline = true;
        return InlineStyle::gitHub().withLink(link);
    }();
    return style;
}

StyleEnvironment sectionEnvironment(const LayoutMetrics &metrics, double zoomScale)
{
    StyleEnvironment section;
    section.tableStyle = TableStyle::overflow(metrics.tableRelativeWidth);
    section.overflowMode = OverflowMode::Scroll;
    section.inlineStyle = accentLinkStyle();

    StyleEnvironment document = StyleEnvironment::fromStyleSet(StyleSet::gitHub());
    document.fontScale = zoomScale;
    document.textSelection = true;
    return section.over(document);
}

} // namespace Quillmox
