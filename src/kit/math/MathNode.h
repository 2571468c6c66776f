#pragma once

#include <QRgb>
#include <QString>

#include <memory>
#include <optional>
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
    std::optional<QRgb> color; // none keeps the surrounding colour
    MathList math; // Math: a formula in text style
};

/// How one cell of a row departs from its columns: \multicolumn{span}{spec}{...}.
struct MathArrayCellFormat {
    int span = 1; // columns the cell takes
    char align = 0; // l, c or r; 0 keeps the column's
    int rulesBefore = -1; // rules at the cell's left and right edge; negative keeps the columns'
    int rulesAfter = -1;
};

/// A partial horizontal rule above a row: \cline{first-last}, columns counted from 0.
struct MathArrayCline {
    int first = 0;
    int last = 0;
};

/// One cell row of an array-like environment.
struct MathArrayRow {
    std::vector<MathList> cells;
    std::vector<MathArrayCellFormat> formats; // by cell; empty when no cell spans or realigns
    qreal gapAfter = 0; // extra space below the row, in em (\\[len])
    int hlinesBefore = 0; // \hline count above the row
    quint32 dashedHlinesBefore = 0; // bit i: the i-th of them is dashed (\hdashline)
    std::vector<MathArrayCline> clinesBefore;
    MathList intertext; // \intertext above the row, set at the left edge; empty for none
    bool shortIntertext = false; // \shortintertext: less space around it
    MathList tag; // the equation number or \tag, drawn at the right; empty for none
};

struct MathArrayColumn {
    char align = 'c'; // l, c or r
    int rulesBefore = 0; // | or : before the column
    quint32 dashedBefore = 0; // bit i: the i-th of those rules is dashed (:)
    qreal sepBefore = -1; // @{} override of the space before, em; negative = default
};

/// An array-like environment: matrices, cases, the align and gather families and array.
struct MathArray {
    enum class Kind : quint8 { Matrix, Array, Align, Gather, Multline, Substack };
    Kind kind = Kind::Matrix;
    std::vector<MathArrayColumn> columns; // Array only; the others derive theirs
    int rulesAfterLast = 0;
    quint32 dashedAfterLast = 0;
    std::vector<MathArrayRow> rows;
    int hlinesAfterLast = 0;
    quint32 dashedHlinesAfterLast = 0;
    std::vector<MathArrayCline> clinesAfterLast;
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
        SideSet, // \sideset: lists[2] (an operator) with lists[0] left and lists[1] right of it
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
        Boxed, // lists[0] in a frame (when frame), on a filled background (when it has one)
        Raise, // lists[0] raised by shift em
        Cancel, // lists[0] struck through: ch is '/', '\\' or 'X'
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
    bool roundhand = false; // Char: a script letter in the roundhand shape (\mathscr)
    bool fill = false; // Space: stretches to fill a wider cell (\hfill)
    bool frame = true; // Boxed: draws its frame
    std::optional<QRgb> background; // Boxed: the colour behind the content
    bool noItalicCorrection = false;
    char align = 'c';
    quint8 size = 0; // BigDelim size 1..4; Switch: has size
    char32_t ch = 0;
    char32_t delims[2] = { 0, 0 }; // LeftRight, Fraction: 0 for none ('.')
    // Space, Rule; Raise: shift; Radical: width and height move the degree left and up (mu)
    qreal width = 0, height = 0, depth = 0, shift = 0;
    qreal thickness = -1; // Fraction: rule thickness in em, negative = the font's
    bool mu = false; // Space: width in mu
    bool phantomWidth = true, phantomHeight = true;
    bool smashTop = true, smashBottom = true;
    // Switch: what it changes
    std::optional<MathStyle> style;
    std::optional<QRgb> color; // Switch; Boxed: the frame's colour
    std::optional<qreal> sizeScale;
    bool continued = false; // Fraction: \cfrac keeps both parts in display style
    std::optional<MathStyle> fracStyle; // Fraction: \dfrac/\tfrac force num/den styles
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
