#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace Quillmox {

/// A TeX token of a formula's source: a control sequence or a character with its category.
struct MathToken {
    enum class Type : quint8 {
        End, // end of input
        Command, // \name or \x; name() without the backslash
        Char, // letter or other character: ch
        Space, // one or more blanks or a single line break
        BeginGroup, // {
        EndGroup, // }
        MathShift, // $
        Align, // &
        Param, // #
        Sup, // ^
        Sub, // _
        Active, // ~
    };
    Type type = Type::End;
    char32_t ch = 0;
    QStringView name; // Command: a view into the text the token came from
    int start = 0; // source range, for error marks
    int end = 0;

    bool isCommand(QLatin1String n) const { return type == Type::Command && name == n; }
    bool isChar(char32_t c) const { return type == Type::Char && ch == c; }
};

/// Cuts TeX source into tokens with TeX's category rules: `%` comments run to the end of the
/// line, blanks after a control word are skipped, a blank line is a space like any other
/// (a formula has no paragraphs). Tokens refer into the text, which must outlive them.
class MathLexer {
public:
    explicit MathLexer(QStringView text);

    /// The next token; End forever once the text is used up.
    MathToken next();
    /// The text of a token as written (for error marks and raw arguments).
    QStringView text() const { return m_text; }
    int position() const { return m_pos; }

private:
    QStringView m_text;
    int m_pos = 0;
};

} // namespace Quillmox
