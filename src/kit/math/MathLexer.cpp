/*
 * Splits TeX-style math source into tokens one call at a time, advancing a read position that each
 * call to next moves forward. Comments from % to the end of the line are skipped. A run of blanks
 * becomes one space token. A backslash starts a command named by a run of ASCII letters or by the
 * single character after it. Any other character, joined across a surrogate pair, gets a type from
 * its TeX-like meaning.
 */
#include "MathLexer.h"

namespace Quillmox {

namespace {

bool isAsciiLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

} // namespace

MathLexer::MathLexer(QStringView text) : m_text(text) { }

MathToken MathLexer::next()
{
    MathToken t;
    const int n = int(m_text.size());
    for (;;) {
        if (m_pos >= n) {
            // At the end, the token keeps its default type and has start equal to end at the text
            // length, so calling again keeps returning the same token.
            t.start = t.end = n;
            return t;
        }
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('%')) {
            // The scan stops before the newline, so the newline is then read as a space token.
            while (m_pos < n && m_text.at(m_pos) != QLatin1Char('\n'))
                ++m_pos;
            continue;
        }
        break;
    }
    t.start = m_pos;
    const QChar c = m_text.at(m_pos);
    if (isBlank(c)) {
        while (m_pos < n && isBlank(m_text.at(m_pos)))
            ++m_pos;
        t.type = MathToken::Type::Space;
        t.ch = ' ';
        t.end = m_pos;
        return t;
    }
    if (c == QLatin1Char('\\')) {
        ++m_pos;
        t.type = MathToken::Type::Command;
        if (m_pos >= n) {
            // A lone backslash at the very end names nothing; the parser reports it.
            t.name = m_text.mid(m_pos, 0);
        } else if (isAsciiLetter(m_text.at(m_pos))) {
            const int begin = m_pos;
            while (m_pos < n && isAsciiLetter(m_text.at(m_pos)))
                ++m_pos;
            t.name = m_text.mid(begin, m_pos - begin);
            // The end is set before the trailing blanks are skipped, so the token's span leaves
            // out the blanks that a letter command swallows.
            t.end = m_pos;
            while (m_pos < n && isBlank(m_text.at(m_pos)))
                ++m_pos;
            return t;
        } else {
            // Two units are taken whenever a high surrogate is not the last unit, so a symbol
            // command keeps a whole astral character.
            const int len = m_text.at(m_pos).isHighSurrogate() && m_pos + 1 < n ? 2 : 1;
            t.name = m_text.mid(m_pos, len);
            m_pos += len;
        }
        t.end = m_pos;
        return t;
    }
    char32_t ch = c.unicode();
    int len = 1;
    if (c.isHighSurrogate() && m_pos + 1 < n && m_text.at(m_pos + 1).isLowSurrogate()) {
        ch = QChar::surrogateToUcs4(c, m_text.at(m_pos + 1));
        len = 2;
    } else if (c.isSurrogate()) {
        // An unpaired surrogate uses one unit and becomes the replacement character.
        ch = 0xFFFD;
    }
    m_pos += len;
    t.end = m_pos;
    t.ch = ch;
    switch (ch) {
    case '{':
        t.type = MathToken::Type::BeginGroup;
        break;
    case '}':
        t.type = MathToken::Type::EndGroup;
        break;
    case '$':
        t.type = MathToken::Type::MathShift;
        break;
    case '&':
        t.type = MathToken::Type::Align;
        break;
    case '#':
        t.type = MathToken::Type::Param;
        break;
    case '^':
        t.type = MathToken::Type::Sup;
        break;
    case '_':
        t.type = MathToken::Type::Sub;
        break;
    case '~':
        t.type = MathToken::Type::Active;
        break;
    default:
        t.type = MathToken::Type::Char;
        break;
    }
    // Control characters and the byte-order mark carry nothing a formula could show.
    if (t.type == MathToken::Type::Char && (ch < 0x20 || ch == 0x7F || ch == 0xFEFF))
        t.type = MathToken::Type::Space, t.ch = ' ';
    return t;
}

} // namespace Quillmox
