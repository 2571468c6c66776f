#pragma once

#include "Length.h"

#include <optional>

namespace Quillmox {

/// The space a block asks for above and below itself. Between two neighbouring blocks the larger
/// of the upper block's space below and the lower block's space above applies, where either is
/// set; an unset side leaves the decision to the neighbour (or to the default spacing).
struct BlockSpacing {
    std::optional<Length> above;
    std::optional<Length> below;
};

} // namespace Quillmox
