/*
 * Layers one run's text properties over outer ones, and compares two property sets, both field by
 * field.
 */
#include "TextProperties.h"

namespace Quillmox {

TextProperties TextProperties::over(const TextProperties &outer) const
{
    TextProperties result = *this;
    // An unset field takes the outer value and a set one stays, so an inner italic of false
    // overrides an outer italic of true.
    const auto fill = [](auto &field, const auto &fallback) {
        if (!field)
            field = fallback;
    };
    fill(result.family, outer.family);
    fill(result.fontScale, outer.fontScale);
    fill(result.weight, outer.weight);
    fill(result.italic, outer.italic);
    fill(result.underline, outer.underline);
    fill(result.strikeOut, outer.strikeOut);
    fill(result.foreground, outer.foreground);
    fill(result.background, outer.background);
    fill(result.baseline, outer.baseline);
    return result;
}

// Two unset fields are equal, and an unset field never equals a set one.
bool operator==(const TextProperties &a, const TextProperties &b)
{
    return a.family == b.family && a.fontScale == b.fontScale && a.weight == b.weight
        && a.italic == b.italic && a.underline == b.underline && a.strikeOut == b.strikeOut
        && a.foreground == b.foreground && a.background == b.background && a.baseline == b.baseline;
}

} // namespace Quillmox
