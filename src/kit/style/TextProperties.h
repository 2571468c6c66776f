#pragma once

#include "StyleColor.h"

#include <QFont>

#include <optional>

namespace Quillmox {

/// The per-run text properties an inline role applies on top of the text around it. Every field
/// is optional: an unset one leaves that property as the surrounding block made it.
struct TextProperties {
    enum class Family { Proportional, Monospaced };
    /// Where the text sits: on the line's baseline, or raised or lowered (and smaller).
    enum class Baseline { Normal, Superscript, Subscript };

    std::optional<Family> family;
    /// A factor on the size of the font in effect (0.85 makes code a little smaller than prose).
    std::optional<qreal> fontScale;
    std::optional<QFont::Weight> weight;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> strikeOut;
    std::optional<StyleColor> foreground;
    std::optional<StyleColor> background;
    std::optional<Baseline> baseline;

    /// These properties, then `over` applied where this leaves a field unset.
    TextProperties over(const TextProperties &outer) const;

    friend bool operator==(const TextProperties &a, const TextProperties &b);
    friend bool operator!=(const TextProperties &a, const TextProperties &b) { return !(a == b); }
};

} // namespace Quillmox
