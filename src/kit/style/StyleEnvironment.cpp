/*
 * Converts between style sets, layered environments and the resolved style. One visitor pairs each
 * optional environment field with its StyleSet member, so fromStyleSet, over and resolved all
 * touch the same eleven components. The three scalar settings are handled beside the visitor.
 */
#include "StyleEnvironment.h"

#include <cmath>

namespace Quillmox {

namespace {

// Calls `visit(environmentField, setField)` with the member pointers of each of the eleven
// components an environment shares with a style set.
template<typename Visit> void forEachComponent(Visit visit)
{
    visit(&StyleEnvironment::inlineStyle, &StyleSet::inlineStyle);
    visit(&StyleEnvironment::headingStyle, &StyleSet::heading);
    visit(&StyleEnvironment::paragraphStyle, &StyleSet::paragraph);
    visit(&StyleEnvironment::blockQuoteStyle, &StyleSet::blockQuote);
    visit(&StyleEnvironment::codeBlockStyle, &StyleSet::codeBlock);
    visit(&StyleEnvironment::listItemStyle, &StyleSet::listItem);
    visit(&StyleEnvironment::unorderedListMarker, &StyleSet::unorderedListMarker);
    visit(&StyleEnvironment::orderedListMarker, &StyleSet::orderedListMarker);
    visit(&StyleEnvironment::tableStyle, &StyleSet::table);
    visit(&StyleEnvironment::tableCellStyle, &StyleSet::tableCell);
    visit(&StyleEnvironment::thematicBreakStyle, &StyleSet::thematicBreak);
}

// Only an unset field takes the fallback, which may itself be unset; a set field keeps its value
// even when the outer one differs.
template<typename T> void fillUnset(std::optional<T> &field, const std::optional<T> &fallback)
{
    if (!field)
        field = fallback;
}

template<typename T> void takeSet(T &target, const std::optional<T> &value)
{
    if (value)
        target = *value;
}

} // namespace

StyleEnvironment StyleEnvironment::fromStyleSet(const StyleSet &set)
{
    StyleEnvironment env;
    forEachComponent([&](auto field, auto setField) { env.*field = set.*setField; });
    return env;
}

StyleEnvironment StyleEnvironment::over(const StyleEnvironment &outer) const
{
    StyleEnvironment result = *this;
    forEachComponent([&](auto field, auto) { fillUnset(result.*field, outer.*field); });
    fillUnset(result.overflowMode, outer.overflowMode);
    fillUnset(result.fontScale, outer.fontScale);
    fillUnset(result.textSelection, outer.textSelection);
    return result;
}

EffectiveStyle StyleEnvironment::resolved() const
{
    // Starts from the defaults of EffectiveStyle, so a component or setting left unset keeps the
    // GitHub-like value, wrap mode or no selection.
    EffectiveStyle style;
    forEachComponent(
        [&](auto field, auto setField) { takeSet(style.styles.*setField, this->*field); });
    takeSet(style.overflowMode, overflowMode);
    takeSet(style.textSelection, textSelection);
    // The scale is filtered rather than copied, so a NaN, zero or negative written scale never
    // reaches the fonts.
    style.fontScale = effectiveFontScale(fontScale);
    return style;
}

qreal StyleEnvironment::effectiveFontScale(std::optional<qreal> fontScale)
{
    // For example, 0.1 gives 0.25 and 12 gives 8, while NaN, infinity, 0 and -2 all give 1 through
    // the return below.
    if (fontScale && std::isfinite(*fontScale) && *fontScale > 0)
        return qBound<qreal>(0.25, *fontScale, 8);
    return 1;
}

} // namespace Quillmox
