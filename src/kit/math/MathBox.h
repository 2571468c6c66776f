#pragma once

#include <QRgb>

#include <algorithm>
#include <vector>

namespace Quillmox {

class MathFont;

/// One thing a laid-out formula draws: a glyph at its origin, a filled rule, a stroked line, or
/// the frame of an error mark. Coordinates are pixels from the owning box's origin on its
/// baseline, y up.
struct MathBoxItem {
    enum class Type : quint8 { Glyph, Rule, Line, ErrorFrame };
    Type type = Type::Glyph;
    // Glyph: a piece of a stretched glyph along this axis (1 horizontal, 2 vertical; 0 for
    // none), which paints only from..to along it (from its origin, y up): its share of the
    // overlaps with its neighbours.
    quint8 pieceAxis = 0;
    qreal from = 0, to = 0;
    MathFont *font = nullptr;
    quint32 glyph = 0;
    qreal size = 0; // Glyph: pixel size; Line: thickness
    qreal x = 0, y = 0;
    qreal w = 0, h = 0; // Rule and ErrorFrame: extent from (x, y) right and up; Line: to (x+w, y+h)
    QRgb color = 0;
    int error = -1; // ErrorFrame: index into the formula's errors
};

/// TeX's box: width, height above and depth below the baseline, and the items drawn inside.
/// Boxes are flat: nesting one into another copies its items with an offset, so a finished
/// formula is one list. A box made from a single glyph remembers it, for scripts and accents.
struct MathBox {
    qreal width = 0, height = 0, depth = 0;
    qreal italic = 0; // italic correction of a lone glyph, not included in width
    qreal topAccent = 0; // where an accent centres over a lone glyph
    bool hasTopAccent = false;
    MathFont *glyphFont = nullptr; // set when the box is one glyph
    quint32 glyph = 0;
    qreal glyphSize = 0;
    std::vector<MathBoxItem> items;

    bool isGlyph() const { return glyphFont != nullptr; }

    /// Copies another box's items in, its origin at (dx, dy) of this box.
    void add(const MathBox &other, qreal dx, qreal dy)
    {
        const size_t needed = items.size() + other.items.size();
        if (needed > items.capacity())
            items.reserve(std::max(needed, 2 * items.capacity())); // keep growth geometric
        for (MathBoxItem item : other.items) {
            item.x += dx;
            item.y += dy;
            items.push_back(item);
        }
    }

    void addLine(qreal x, qreal y, qreal dx, qreal dy, qreal thickness, QRgb color)
    {
        addShape(MathBoxItem::Type::Line, x, y, dx, dy, thickness, color);
    }

    void addRule(qreal x, qreal y, qreal w, qreal h, QRgb color)
    {
        addShape(MathBoxItem::Type::Rule, x, y, w, h, 0, color);
    }

    /// Forgets that the box is a lone glyph (after something was added to it).
    void clearGlyph()
    {
        glyphFont = nullptr;
        italic = 0;
        hasTopAccent = false;
    }

private:
    // A line (from x, y by w, h) or a rule (at x, y, w wide, h high).
    void addShape(
        MathBoxItem::Type type, qreal x, qreal y, qreal w, qreal h, qreal size, QRgb color)
    {
        MathBoxItem item;
        item.type = type;
        item.x = x;
        item.y = y;
        item.w = w;
        item.h = h;
        item.size = size;
        item.color = color;
        items.push_back(item);
    }
};

} // namespace Quillmox
