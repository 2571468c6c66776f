#pragma once

#include "MathNode.h"

#include <QStringView>

namespace Quillmox {

/// The typesetter's character tables: the symbol commands (\alpha, \le, \sum ...), the class of
/// a character typed directly, the big operators, delimiters, accents and function names, and
/// the mapping of letters to the math alphabets (\mathbf, \mathbb ...). Pure data, no state.
class MathSymbols {
public:
    enum class Variant : quint8 {
        Normal, // italic letters, upright digits and capital Greek: TeX's default
        Roman,
        Bold,
        Italic,
        BoldItalic, // \boldsymbol
        DoubleStruck,
        Script, // the letters of the Unicode script alphabet in the primary font (\mathcal)
        Roundhand, // the same letters, drawn from a font whose script is roundhand (\mathscr)
        Fraktur,
        SansSerif,
        SansBold,
        SansItalic,
        Monospace,
    };

    struct Symbol {
        char32_t ch = 0;
        MathAtomClass atomClass = MathAtomClass::Ord;
        bool found = false;
    };

    struct Function {
        const char *text = nullptr; // what is drawn (lim sup has a thin space)
        bool limits = false; // limits in display style
    };

    /// The character and class of a symbol command, without its backslash; not found otherwise.
    static Symbol symbol(QStringView name);
    /// The class TeX gives a character typed directly (ASCII or Unicode); Ord by default.
    static MathAtomClass classOf(char32_t ch);
    /// Whether the character is a big operator (∑, ∫ ...), and whether it is an integral.
    static bool isLargeOperator(char32_t ch);
    static bool isIntegral(char32_t ch);
    /// The function name (\sin, \lim ...) for a command name; text null when none.
    static Function function(QStringView name);
    /// The combining character of an accent command (\hat, \vec ...), 0 when none; wide is set
    /// for the wide and stretchy forms.
    static char32_t accent(QStringView name, bool *wide);
    /// The delimiter a \left, \right or \big argument names as a single character; 0 when it
    /// is no delimiter; '.' gives the null delimiter 0xFFFF.
    static char32_t delimiterChar(QStringView text);
    /// The delimiter a command (named without backslash) names; 0 when it is no delimiter.
    static char32_t delimiterCommand(QStringView name);
    /// The character in a math alphabet; unchanged when the alphabet has no such letter.
    static char32_t applyVariant(char32_t ch, Variant variant);
    /// The dotless form of an italic i or j (for accents), else the character itself.
    static char32_t dotless(char32_t ch);
};

} // namespace Quillmox
