#pragma once

#include <QRectF>
#include <QVector>

namespace Quillmox {

/// Where one laid-out box of a structured-text view sits, in the view's coordinates: the leaf
/// blocks of its text and the containers around them. Handed out for tests and for callers that
/// need to find a block on screen.
struct BlockGeometry {
    enum class Kind {
        Paragraph,
        Heading,
        CodeBlock,
        /// A fenced block in the language "math", drawn as a centred display formula.
        MathBlock,
        TableCell,
        ThematicBreak,
        BlockQuote,
        List,
        ListItem,
        Table,
    };
    enum class Marker {
        None,
        FilledCircle,
        Circle,
        FilledSquare,
        Number,
        Checkbox,
        CheckedCheckbox,
        /// An open disclosure triangle beside the summary of an HTML `<details>` (laid out as
        /// a list of one item).
        Disclosure
    };

    Kind kind = Kind::Paragraph;
    /// The first block of the text inside the box (for a leaf, its own block).
    int block = -1;
    /// The box. For a code block the rounded background, for a table the visible box, for a math
    /// block the formula's box centred in the column (the column's width when it is wider);
    /// content wider than the box scrolls sideways inside it.
    QRectF rect;
    /// The width of the content; larger than the box's width when it scrolls.
    qreal contentWidth = 0;
    /// The horizontal scroll offset of a scrolling box.
    qreal scrollOffset = 0;
    /// Leaves with text: the font size in effect (one em), the number of lines, and the box of
    /// the lines' text as aligned in the block (before any sideways scrolling).
    qreal fontSize = 0;
    int lineCount = 0;
    QRectF textBounds;
    /// List items: the marker's box, and the painted shape (or the number text) in it.
    QRectF markerBox;
    QRectF markerShape;
    Marker marker = Marker::None;
    /// The nesting depth of the box's containers (0 at the top level).
    int depth = 0;
};

} // namespace Quillmox
