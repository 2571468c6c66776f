#pragma once

#include <QRgb>
#include <QString>

#include <memory>
#include <vector>

namespace Quillmox {

/// TeX's atom classes; the order is the row and column order of the inter-atom spacing table.
enum class MathAtomClass : quint8 { Ord, Op, Bin, Rel, Open, Close, Punct, Inner };

/// TeX's eight styles: display, text, script, scriptscript, each plain or cramped.
enum class MathStyle : quint8 {
    Display,
    DisplayCramped,
    Text,
    TextCramped,
    Script,
    ScriptCramped,
    ScriptScript,
    ScriptScriptCramped
};

struct MathNode;
using MathList = std::vector<std::unique_ptr<MathNode>>;

/// A run of text-mode material inside \text and friends.
struct MathTextPiece {
    enum class Kind : quint8 { Text, Space, Math, Error };
    Kind kind = Kind::Text;
    quint8 face = 0; // MathFontSet::TextFace
    QString text; // Text: the characters; Error: the offending source
    QString message; // Error: why
    qreal space = 0; // Space: width in em
    QRgb color = 0; // 0 keeps the surrounding colour
    bool hasColor = false;
    MathList math; // Math: a formula in text style
};

/// One cell row of an array-like environment.
struct MathArrayRow {
    std::vector<MathList> cells;
    qreal gapAfter = 0; // extra space below the row, in em (\\[len])
    int hlinesBefore = 0; // \hline count above the row
    MathList tag; // the equation number or \tag, drawn at the right; empty for none
};

struct MathArrayColumn {
    char align = 'c'; // l, c or r
    int rulesBefore = 0; // | before the column
    qreal sepBefore = -1; // @{} override of the space before, em; negative = default
};

/// An array-like environment: matrices, cases, the align and gather families and array.
struct MathArray {
    enum class Kind : quint8 { Matrix, Array, Align, Gather, Multline, Substack };
    Kind kind = Kind::Matrix;
    std::vector<MathArrayColumn> columns; // Array only; the others derive theirs
    int rulesAfterLast = 0;
    std::vector<MathArrayRow> rows;
    int hlinesAfterLast = 0;
    bool displayCells = false; // cells in display style (align, gather) rather than text
    bool leftAlignAll = false; // cases: every column left-aligned
    qreal columnSep = 1.0; // em between columns (matrix: 2 \arraycolsep)
    qreal rowStretch = 1.0;
    qreal jot = 0; // extra space between rows, em
    bool smallCells = false; // smallmatrix, substack: script style
    bool spreadPairs = false; // align: equation pairs spread with 2 em between them
    bool outerPadding = false; // array: half a column space outside the first and last column
    char rowAlign = 'c'; // multline: first row l, last r (set per row at layout)
};

/// A node of the parsed math list: TeX's noads, plus the few extra kinds the layout needs.
/// Every node can carry scripts; the meaning of the list fields depends on the kind.
struct MathNode {
    enum class Kind : quint8 {
        Char, // ch: one character in math mode
        Group, // lists[0]: a sub-formula
        Text, // text: a text-mode run
        Name, // name: an operator name such as sin, drawn upright
        Fraction, // lists[0] over lists[1]
        Radical, // lists[0] under the root, lists[1] its degree
        Accent, // ch over (or under) lists[0]
        OverBar, // \overline lists[0]
        UnderBar, // \underline lists[0]
        OverBrace, // ch stretched over lists[0] (braces, arrows); scripts become limits
        UnderBrace, // ch stretched under lists[0]
        Stack, // lists[1] over lists[0] over... \overset/\underset: lists[0] base, [1] over, [2]
               // under
        XArrow, // ch stretched, lists[0] above, lists[1] below
        LeftRight, // lists[0] between delim[0] and delim[1]; Middle nodes inside
        Middle, // ch: a \middle delimiter
        BigDelim, // ch at a \big size (size 1 to 4)
        Array, // array
        Space, // width in em (or mu when mu is set)
        Switch, // style/size/colour change for the rest of the list
        Rule, // width x height, raised by shift
        Phantom, // lists[0] measured, not drawn; flags say which dimensions count
        Smash, // lists[0] drawn, height/depth dropped
        Lap, // lists[0] drawn with zero width; align l, c or r
        Boxed, // lists[0] in a frame
        Not, // a slash over the next relation
        Error, // text: source shown in red; message says why
    };

    enum class Limits : quint8 { Default, Limits, NoLimits };

    Kind kind = Kind::Char;
    MathAtomClass atomClass = MathAtomClass::Ord;
    Limits limits = Limits::Default;
    bool hasSup = false;
    bool hasSub = false;
    bool largeOp = false; // a big operator char (takes the display variant)
    bool limitsInDisplay = false; // default limits: above/below in display style only
    bool integral = false; // nolimits by default
    bool stretchy = true; // accents: wide form
    bool textChar = false; // Char: from the text face (no italic correction)
    bool noItalicCorrection = false;
    char align = 'c';
    quint8 size = 0; // BigDelim size 1..4; Switch: has size
    char32_t ch = 0;
    char32_t delims[2] = { 0, 0 }; // LeftRight, Fraction: 0 for none ('.')
    qreal width = 0, height = 0, depth = 0, shift = 0; // Space, Rule
    qreal thickness = -1; // Fraction: rule thickness in em, negative = the font's
    bool mu = false; // Space: width in mu
    bool phantomWidth = true, phantomHeight = true;
    bool smashTop = true, smashBottom = true;
    // Switch
    bool hasStyle = false, hasColor = false, hasSizeScale = false;
    MathStyle style = MathStyle::Text;
    bool continued = false; // Fraction: \cfrac keeps both parts in display style
    bool hasFracStyle = false; // Fraction: \dfrac/\tfrac force num/den styles
    MathStyle fracStyle = MathStyle::Text;
    QRgb color = 0;
    qreal sizeScale = 1;
    QString text; // Text: plain fallback; Name; Error source
    QString message; // Error: why
    std::vector<MathTextPiece> pieces; // Text
    std::unique_ptr<MathArray> array; // Array
    std::vector<MathList> lists;
    MathList sup, sub;
    int sourceStart = 0, sourceEnd = 0;

    MathList &list(size_t i)
    {
        if (lists.size() <= i)
            lists.resize(i + 1);
        return lists[i];
    }
};

} // namespace Quillmox
