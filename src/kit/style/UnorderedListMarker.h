#pragma once

#include "Length.h"

#include <array>

namespace Quillmox {

/// The marker of an unordered list item: a painted shape chosen by the nesting depth, in a box
/// aligned to its trailing edge.
struct UnorderedListMarker {
    enum class Shape { FilledCircle, Circle, FilledSquare };

    /// Depth 1 takes the first shape, depth 2 the second ..., starting again after the last.
    std::array<Shape, 3> shapes { Shape::FilledCircle, Shape::Circle, Shape::FilledSquare };
    /// Size of the shape as a factor on the font in effect.
    qreal sizeScale = 0.33;
    Length minimumWidth = Length::em(1.5);

    static UnorderedListMarker gitHub() { return {}; }

    /// The shape at a nesting depth (1 = outermost); depths below 1 count as 1.
    Shape shape(int depth) const { return shapes[std::size_t((qMax(depth, 1) - 1) % 3)]; }
};

} // namespace Quillmox
