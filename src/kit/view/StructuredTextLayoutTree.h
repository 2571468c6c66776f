#pragma once

// The parts of StructuredTextLayout that its source files share: the nodes of its tree, the
// layouts of its blocks, its sideways scrolling boxes, and a few helpers.

#include "MathFormula.h"
#include "StructuredTextLayout.h"

#include <QTextDocument>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

namespace Quillmox {

struct StructuredTextLayout::Node {
    BlockGeometry::Kind kind = BlockGeometry::Kind::Paragraph;
    int parent = -1;
    std::vector<int> children;
    int block = -1; // a leaf's block; a container's first block
    int key = -1; // container id, list id or table index
    int depth = 0;
    bool tight = false; // lists
    std::optional<qreal> above;
    std::optional<qreal> below;
    QRectF rect;
    int scrollBox = -1;
    qreal markerWidth = 0; // lists
    QRectF markerBox; // list items
    QRectF markerShape;
    BlockGeometry::Marker marker = BlockGeometry::Marker::None;
    QString markerText;
};

struct StructuredTextLayout::Leaf {
    int node = -1;
    // Text is laid out by a QTextLayout of its own, or, when it holds images, by a one-block
    // QTextDocument whose inline objects make room for them. `layout` points at either; it is
    // null for thematic breaks.
    std::unique_ptr<QTextLayout> ownLayout;
    std::unique_ptr<QTextDocument> document;
    QTextLayout *layout = nullptr;
    // Whether `ownLayout` holds the glyphs of its last layout (see relayoutLines()).
    bool shaped = false;
    // Laid out as one line from what an earlier layout learnt, not shaped (see staysOnOneLine());
    // checked when it is shaped for painting.
    bool oneLineGuess = false;
    // Spaces of a document's text replaced by line breaks for the current width (see
    // layoutLeafLines()).
    QVector<int> brokenSpaces;
    // Colours and lines (links, struck text, search hits) go on at paint time: they do not
    // change a glyph, and as layout formats they would cut the text into more shaping runs.
    QVector<QTextLayout::FormatRange> overlays;
    QPointF origin; // where the layout's origin sits, before any sideways scrolling
    qreal fontSize = 0;
    qreal lineSpacing = 0;
    int scrollBox = -1;
    // Once measured, a block lets its QTextLayout go (a long document would otherwise hold the
    // line and format data of every block) and keeps what it takes to lay it out again, the
    // same way, when it is painted or hit: it is then "deferred". A code block that does not
    // wrap is as tall as its lines whatever they hold, so it is measured without shaping at all
    // ("estimated") and shaped and coloured only when first painted or hit.
    bool deferred = false;
    int fontKey = 0; // the font, in the layout's table of fonts

    QTextOption option;
    qreal lineWidth = 0;
    qreal firstLineCentre = 0; // from the origin
    qreal firstLineHeight = 0;
    bool estimated = false;
    qreal estimatedHeight = 0;
    bool measureForReal = false; // the estimate was wrong once: shape at layout time

    // Math blocks draw a typeset formula instead of text, scaled down only where it can neither
    // fit nor scroll (the wrap mode).
    MathFormula formula;
    qreal mathScale = 1;
    qreal mathTagShift = 0; // how far the equation numbers move right, in formula pixels
};

struct StructuredTextLayout::ScrollBox {
    int node = -1;
    QRectF viewport;
    qreal contentWidth = 0;
    qreal offset = 0;
};

namespace LayoutHelpers {

// The space left and right of the alt text that stands in for an image.
constexpr qreal PlaceholderPadding = 4;

std::optional<qreal> toPoints(const std::optional<Length> &length, qreal em);
// The alt text of an image that is not there, in lines of at most `width` (words break only
// when a word alone is wider); gives its height.
qreal layoutAltText(QTextLayout &layout, qreal width);
// The width of the widest line, rounded up to whole points.
qreal naturalWidth(const QTextLayout &layout);

} // namespace LayoutHelpers

} // namespace Quillmox
