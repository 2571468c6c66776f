// Math mode: \left ... \middle ... \right and the fixed sizes of \big and its kin.
#include "MathParser.h"

namespace Quillmox {

// Adds the node from parseLeftRight, which reads the delimiter and everything up to the matching
// \right.
void MathParser::leftCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    list.push_back(parseLeftRight(t));
}

void MathParser::unmatchedDelimiterCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // The delimiter is still read, so it is consumed when one follows and the error span reaches
    // its end. When none follows, readDelimiter has pushed the token back and the error covers
    // only \right or \middle.
    bool ok = false;
    readDelimiter(&ok);
    list.push_back(makeError(t,
        t.name == QLatin1String("right") ? QStringLiteral("\\right without \\left")
                                         : QStringLiteral("\\middle without \\left"),
        ok ? m_delimEnd : t.end));
}

void MathParser::bigDelimiterCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    bool ok = false;
    // When no delimiter follows, readDelimiter has pushed the token back, so it is parsed as
    // ordinary math after the error.
    const char32_t d = readDelimiter(&ok);
    if (!ok) {
        list.push_back(makeError(t, QStringLiteral("missing delimiter")));
        return;
    }
    // The size and atom class come from this command's table entry, so each of the \big family
    // shares this one handler.
    const MathCommand::BigDelimiter &big = command.get<MathCommand::BigDelimiter>();
    auto node = makeNode(Kind::BigDelim, t);
    node->ch = d;
    node->size = big.size;
    node->atomClass = big.atomClass;
    list.push_back(std::move(node));
}

char32_t MathParser::delimiterOf(const MathToken &t) const
{
    // Char tokens are looked up by their source text, the half-open range from start to end.
    if (t.type == TT::Char)
        return MathSymbols::delimiterChar(QStringView(m_source).mid(t.start, t.end - t.start));
    if (t.type == TT::Command)
        return MathSymbols::delimiterCommand(t.name);
    // Any other token type gives 0, which every caller reads as "not a delimiter".
    return 0;
}

char32_t MathParser::readDelimiter(bool *ok)
{
    *ok = false;
    skipSpaces();
    MathToken t = next();
    char32_t d = delimiterOf(t);
    // A BeginGroup token itself gives d == 0, so a braced delimiter is replaced only when exactly
    // one Char or Command sits between the braces. Otherwise the two extra tokens are pushed back
    // in reverse of reading order.
    if (t.type == TT::BeginGroup) {
        // \left{(} is how some people brace the delimiter.
        MathToken inner = next();
        MathToken close = next();
        if (close.type == TT::EndGroup && (inner.type == TT::Char || inner.type == TT::Command)) {
            d = delimiterOf(inner);
        } else {
            pushBack(close);
            pushBack(inner);
        }
    }
    // Callers read m_delimEnd after a successful call to end their error spans.
    m_delimEnd = t.end;
    if (!d) {
        // TeX's "Missing delimiter": the token is no delimiter and is read as what it is.
        pushBack(t);
        return 0;
    }
    *ok = true;
    return d;
}

std::unique_ptr<MathNode> MathParser::parseLeftRight(const MathToken &t)
{
    bool ok = false;
    const char32_t left = readDelimiter(&ok);
    const int leftEnd = ok ? m_delimEnd : t.end;
    auto node = makeNode(Kind::LeftRight, t);
    node->atomClass = MathAtomClass::Inner;
    MathList &body = node->list(0);
    if (!ok)
        body.push_back(makeError(t, QStringLiteral("missing delimiter after \\left"), t.end));
    // 0xFFFF is stored on a side with no delimiter read. The right side keeps it unless a \right
    // supplies one.
    node->delims[0] = ok ? left : 0xFFFF;
    node->delims[1] = 0xFFFF;
    // m_variant is restored at the end, so an alphabet switch inside the body does not outlast
    // \right.
    const V saved = m_variant;
    for (;;) {
        // The list stops at \middle and \right, which are both checked below, and also at a group
        // end, &, a row break or the input end.
        MathList part = parseList(StopRight | StopGroup | StopAlign | StopRow | StopEnd);
        for (auto &p : part)
            body.push_back(std::move(p));
        MathToken n = next();
        if (n.isCommand(QLatin1String("middle"))) {
            bool mok = false;
            const char32_t d = readDelimiter(&mok);
            if (mok) {
                auto middle = makeNode(Kind::Middle, n);
                middle->ch = d;
                body.push_back(std::move(middle));
            } else {
                body.push_back(makeError(n, QStringLiteral("missing delimiter after \\middle")));
            }
            continue;
        }
        if (n.isCommand(QLatin1String("right"))) {
            bool rok = false;
            const char32_t d = readDelimiter(&rok);
            if (rok)
                node->delims[1] = d;
            else
                body.push_back(makeError(n, QStringLiteral("missing delimiter after \\right")));
            break;
        }
        // Any other stop token belongs to an enclosing construct, so it is pushed back for that
        // construct. The error goes first in the body and spans \left and its delimiter.
        pushBack(n);
        body.insert(body.begin(), makeError(t, QStringLiteral("\\left without \\right"), leftEnd));
        break;
    }
    m_variant = saved;
    return node;
}

} // namespace Quillmox
