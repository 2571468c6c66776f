#include "StyleEnvironment.h"

#include <cmath>

namespace Quillmox {

StyleEnvironment StyleEnvironment::fromStyleSet(const StyleSet &set)
{
    StyleEnvironment env;
    env.inlineStyle = set.inlineStyle;
    env.headingStyle = set.heading;
    env.paragraphStyle = set.paragraph;
    env.blockQuoteStyle = set.blockQuote;
    env.codeBlockStyle = set.codeBlock;
    env.listItemStyle = set.listItem;
    env.unorderedListMarker = set.unorderedListMarker;
    env.orderedListMarker = set.orderedListMarker;
    env.tableStyle = set.table;
    env.tableCellStyle = set.tableCell;
    env.thematicBreakStyle = set.thematicBreak;
    return env;
}

StyleEnvironment StyleEnvironment::over(const StyleEnvironment &outer) const
{
    StyleEnvironment result = *this;
    const auto fill = [](auto &field, const auto &fallback) {
        if (!field)
            field = fallback;
    };
    fill(result.inlineStyle, outer.inlineStyle);
    fill(result.headingStyle, outer.headingStyle);
    fill(result.paragraphStyle, outer.paragraphStyle);
    fill(result.blockQuoteStyle, outer.blockQuoteStyle);
    fill(result.codeBlockStyle, outer.codeBlockStyle);
    fill(result.listItemStyle, outer.listItemStyle);
    fill(result.unorderedListMarker, outer.unorderedListMarker);
    fill(result.orderedListMarker, outer.orderedListMarker);
    fill(result.tableStyle, outer.tableStyle);
    fill(result.tableCellStyle, outer.tableCellStyle);
    fill(result.thematicBreakStyle, outer.thematicBreakStyle);
    fill(result.overflowMode, outer.overflowMode);
    fill(result.fontScale, outer.fontScale);
    fill(result.textSelection, outer.textSelection);
    return result;
}

EffectiveStyle StyleEnvironment::resolved() const
{
    EffectiveStyle style;
    StyleSet &set = style.styles;
    const auto take = [](auto &target, const auto &value) {
        if (value)
            target = *value;
    };
    take(set.inlineStyle, inlineStyle);
    take(set.heading, headingStyle);
    take(set.paragraph, paragraphStyle);
    take(set.blockQuote, blockQuoteStyle);
    take(set.codeBlock, codeBlockStyle);
    take(set.listItem, listItemStyle);
    take(set.unorderedListMarker, unorderedListMarker);
    take(set.orderedListMarker, orderedListMarker);
    take(set.table, tableStyle);
    take(set.tableCell, tableCellStyle);
    take(set.thematicBreak, thematicBreakStyle);
    take(style.overflowMode, overflowMode);
    take(style.textSelection, textSelection);
    style.fontScale = effectiveFontScale(fontScale);
    return style;
}

qreal StyleEnvironment::effectiveFontScale(std::optional<qreal> fontScale)
{
    if (fontScale && std::isfinite(*fontScale) && *fontScale > 0)
        return qBound<qreal>(0.25, *fontScale, 8);
    return 1;
}

} // namespace Quillmox
