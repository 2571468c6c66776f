#pragma once

#include <QtGlobal>

namespace Quillmox {

/// A distance of the document look: fixed points, or a multiple of the size of the font in effect
/// where it is used (em), so that em lengths follow the font scale and point lengths do not.
struct Length {
    enum class Unit { Points, Em };

    qreal value = 0;
    Unit unit = Unit::Points;

    static constexpr Length points(qreal value) { return { value, Unit::Points }; }
    static constexpr Length em(qreal value) { return { value, Unit::Em }; }

    /// The length in points where the font in effect is emSize points large.
    constexpr qreal toPoints(qreal emSize) const
    {
        return unit == Unit::Em ? value * emSize : value;
    }

    friend constexpr bool operator==(const Length &a, const Length &b)
    {
        return a.value == b.value && a.unit == b.unit;
    }
    friend constexpr bool operator!=(const Length &a, const Length &b) { return !(a == b); }
};

} // namespace Quillmox
