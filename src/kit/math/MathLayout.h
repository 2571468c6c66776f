#pragma once

#include "MathBox.h"
#include "MathFontSet.h"
#include "MathNode.h"

#include <QRectF>
#include <QString>

#include <vector>

namespace Quillmox {

/// Turns a parsed math list into one box, following the rules of Appendix G of The TeXbook
/// with the constants, variants and assemblies of the primary OpenType MATH font in place of
/// TeX's font parameters. Error nodes become red marks whose places it reports.
class MathLayout {
public:
    struct Error {
        QRectF rect; // pixels, y up from the box baseline (flipped by the caller)
        QString source;
        QString message;
    };

    /// An equation number of a display that is one numbered environment, kept out of the box so
    /// that its place can follow the column: the number's box and where its baseline lies (y up
    /// from the body's baseline).
    struct Tag {
        MathBox box;
        qreal baseline = 0;
    };

    /// A cap on drawn items so hostile input cannot make painting slow.
    static constexpr int maxItems = 200000;

    MathLayout(MathFontSet &fonts, qreal pixelSize, QRgb color, QRgb errorColor);

    /// The list in display style at the given size. When the list is one array-like environment,
    /// its equation numbers go to tags() instead of into the box.
    MathBox layout(const MathList &list);
    const std::vector<Error> &errors() const { return m_errors; }
    const std::vector<Tag> &tags() const { return m_tags; }

private:
    struct State {
        MathStyle style = MathStyle::Display;
        qreal scale = 1; // \Large and friends
        QRgb color = 0;
    };

    struct Piece {
        MathBox box;
        MathAtomClass atomClass = MathAtomClass::Ord;
        MathAtomClass leftClass = MathAtomClass::Ord;
        MathAtomClass rightClass = MathAtomClass::Ord;
        bool isSpace = false;
        bool isFill = false; // \hfill: takes its share of the room a cell has to spare
        bool isMiddle = false;
        char32_t middleChar = 0;
        QRgb middleColor = 0;
    };

    /// Which side of its base a bar or brace goes.
    enum class Side : quint8 { Over, Under };
    /// Whether an accented letter's scripts go on the letter (TeX's rule 12) or on the whole.
    enum class AccentScripts : quint8 { Apart, OnBase };
    /// What scripts attach to: a lone character keeps them at the standard shifts.
    enum class Nucleus : quint8 { Box, LoneChar };
    enum class Stroke : quint8 { Solid, Dashed };

    // Sizes and constants at a state's size, in pixels.
    qreal size(const State &s) const;
    qreal em(const State &s) const { return size(s); }
    qreal constant(MathFont::Constant which, const State &s) const;
    int scriptLevel(const State &s) const;

    // Boxes from glyphs
    MathBox glyphBox(MathFont *font, quint32 glyph, qreal pxSize, QRgb color);
    MathBox charBox(char32_t ch, const State &s);
    MathBox stretch(char32_t ch, qreal target, MathFont::Axis axis, const State &s);
    MathBox delimiter(char32_t ch, qreal target, const State &s);
    MathBox assemble(MathFont *font, const std::vector<MathFont::Part> &parts, qreal target,
        MathFont::Axis axis, qreal pxSize, QRgb color);
    MathBox textRun(const QString &text, int face, const State &s, QRgb color);
    MathBox errorBox(const QString &source, const QString &message, const State &s);

    // Lists
    /// A list set at its natural width, or stretched to `width` by its \hfill spaces.
    MathBox layoutList(const MathList &list, const State &s, qreal width = -1);
    std::vector<Piece> convertList(const MathList &list, const State &s);
    MathBox hpack(std::vector<Piece> &pieces, const State &s, qreal width = -1);
    Piece layoutNode(const MathNode &node, const State &s);
    MathBox layoutNucleus(const MathNode &node, const State &s, bool *isOp);
    /// A node's superscript and subscript laid out in their script styles (empty when absent).
    struct ScriptBoxes {
        State supState;
        State subState;
        MathBox sup;
        MathBox sub;
    };
    ScriptBoxes layoutScripts(const MathNode &node, const State &s);
    MathBox attachScripts(
        const MathNode &node, const MathBox &nucleus, const State &s, Nucleus kind);
    /// Limits over and under a nucleus, centred on `centre` (its middle when negative).
    MathBox attachLimits(const MathNode &node, const MathBox &nucleus, const State &s, qreal delta,
        qreal centre = -1);

    // Constructions
    MathBox fraction(const MathNode &node, const State &s);
    MathBox radical(const MathNode &node, const State &s);
    MathBox accent(
        const MathNode &node, const State &s, AccentScripts scripts = AccentScripts::Apart);
    MathBox bar(const MathNode &node, const State &s, Side side);
    MathBox brace(const MathNode &node, const State &s, Side side);
    MathBox sideSet(const MathNode &node, const State &s);
    MathBox xarrow(const MathNode &node, const State &s);
    MathBox leftRight(const MathNode &node, const State &s);
    MathBox bigDelimiter(const MathNode &node, const State &s);
    MathBox array(const MathArray &array, const State &s, std::vector<Tag> *detachedTags = nullptr);
    MathBox text(const MathNode &node, const State &s);
    MathBox boxed(const MathNode &node, const State &s);
    MathBox negation(const MathNode &node, const State &s);
    MathBox cancel(const MathNode &node, const State &s);
    void addDashedRule(
        MathBox &box, const QRectF &rect, MathFont::Axis axis, qreal dash, QRgb color);

    // Arrays
    struct ArrayGrid;
    void measureArray(ArrayGrid &g, const State &s);
    void fillArrayCells(ArrayGrid &g);
    void addArrayRule(MathBox &box, const QRectF &rect, MathFont::Axis axis, Stroke stroke,
        qreal dash, QRgb color);
    void drawArrayRules(const ArrayGrid &g, MathBox &box, qreal bodyX, QRgb color);
    void placeArrayCells(
        const ArrayGrid &g, MathBox &box, qreal bodyX, std::vector<Tag> *detachedTags);

    MathFontSet &m_fonts;
    MathFont *m_math;
    qreal m_pixelSize;
    QRgb m_color;
    QRgb m_errorColor;
    qreal m_upem;
    int m_depth = 0;
    size_t m_itemBudget = maxItems;
    std::vector<Error> m_errors;
    std::vector<Tag> m_tags;
};

} // namespace Quillmox
