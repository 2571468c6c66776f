#pragma once

#include "MathNode.h"
#include "MathSymbols.h"

#include <optional>
#include <variant>

namespace Quillmox {

class MathParser;
struct MathToken;

/// One entry of the parser's command table: the parser's handler for the command, and the values
/// that tell it from the other commands with the same handler (\dfrac from \frac, \Big from
/// \big). The payload's type says what those values mean.
struct MathCommand {
    /// The rule of a fraction: the font's thickness, none (\binom, \atop) or read after the
    /// command (\above).
    enum class Rule : quint8 { Font, None, Given };

    /// \frac, \dfrac, \tfrac, \binom and its kin, and the infix \over family.
    struct Fraction {
        std::optional<MathStyle> style; // \dfrac and \tfrac set their parts in it
        char32_t open = 0, close = 0; // delimiters around it; 0 for none
        Rule rule = Rule::Font;
    };
    /// \sqrt[degree]{radicand} or plain TeX's \root degree \of radicand.
    struct Radical {
        enum class Syntax : quint8 { Bracket, Of } syntax;
    };
    /// \leftroot and \uproot: which way they move the degree.
    struct RootShift {
        enum class Direction : quint8 { Left, Up } direction;
    };
    /// \big, \Bigl, \biggr, \Biggm ...
    struct BigDelimiter {
        quint8 size; // 1 to 4
        MathAtomClass atomClass;
    };
    /// \limits, \nolimits and \displaylimits.
    struct Limits {
        MathNode::Limits limits;
    };
    /// A command that puts its argument in a node of one kind: \overline, \boxed, \cancel ...
    struct Wrap {
        MathNode::Kind kind;
        char32_t ch = 0; // the kind's character: the brace, the arrow, the strike
    };
    /// \overset, \underset and \stackrel.
    struct Annotation {
        enum class Side : quint8 { Over, Under } side;
        bool relation = false; // \stackrel: always a relation
    };
    /// A character set as a relation with thick spaces around it (\implies, \iff).
    struct SpacedRelation {
        char32_t ch;
    };
    /// \pmod, \mod and \pod.
    struct Modulo {
        qreal spaceBefore; // em
        bool parenthesised;
        bool word; // "mod" before the argument
    };
    /// TeX's dots: three of the character in an inner atom.
    struct Dots {
        char32_t dot;
        bool backUp = false; // amsmath's \dotsi backs up a thin space first
    };
    /// \mathbf and the other alphabets, and the old switches \bf, \rm ...
    struct Alphabet {
        MathSymbols::Variant variant;
    };
    /// \text and its kin: face bits, family * 4 + bold + 2 * italic.
    struct TextFace {
        quint8 bits;
    };
    struct Style {
        MathStyle style;
    };
    /// \tiny ... \Huge: the size relative to the formula's.
    struct Size {
        qreal scale;
    };
    /// \mathord ... \mathinner.
    struct AtomClass {
        MathAtomClass atomClass;
    };
    /// A fixed space, in em.
    struct Space {
        qreal em;
    };
    /// \kern and \mkern, or \hskip and \mskip, whose glue may have stretch and shrink.
    struct Kern {
        bool glue;
    };
    /// \phantom, \hphantom and \vphantom: which dimensions count.
    struct Phantom {
        bool width, height;
    };
    /// \llap, \rlap, \clap and their math forms.
    struct Lap {
        char align; // l, c or r
    };
    /// \fbox, \colorbox and \fcolorbox.
    struct TextBox {
        bool frame, fill;
    };
    /// \ref and \eqref.
    struct Reference {
        enum class Form : quint8 { Plain, Parenthesised } form;
    };
    /// \newcommand and its kin, and \def.
    struct Definition {
        enum class Syntax : quint8 { LaTeX, TeX } syntax; // [n][default]{body} or #1#2{body}
        enum class Existing : quint8 { Replace, Keep } existing; // \providecommand keeps
    };

    using Payload = std::variant<std::monostate, Fraction, Radical, RootShift, BigDelimiter, Limits,
        Wrap, Annotation, SpacedRelation, Modulo, Dots, Alphabet, TextFace, Style, Size, AtomClass,
        Space, Kern, Phantom, Lap, TextBox, Reference, Definition>;
    using Handler = void (MathParser::*)(MathList &list, const MathToken &t, const MathCommand &);

    Handler handler = nullptr;
    Payload payload;

    template<class T> const T &get() const { return std::get<T>(payload); }
};

} // namespace Quillmox
