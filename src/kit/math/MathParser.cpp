/*
 * Turns a formula's TeX source into a MathList of nodes. Tokens come from the lexer through a
 * pushback stack and macro expansion in next(), with budgets on expansions, nesting depth and node
 * count. parse() splits the top level into cells and rows and wraps anything beyond one plain cell
 * in an Array node; parseList reads items until a stop token, which it pushes back for its caller
 * to consume. Per-list \over state is saved on entry and resolved by finishInfix on exit. Mistakes
 * become Error nodes in the list, and parsing carries on past them.
 */
#include "MathParser.h"

#include <QChar>

namespace Quillmox {

namespace {

// Scripts that math fonts do not cover are set as text runs so they can be shaped.
bool isTextScript(char32_t ch)
{
    // Everything below U+0370 stays a math character without a script lookup. Latin, Greek,
    // common, inherited and unknown characters stay math, and any other script is set as text: a
    // Cyrillic д (U+0434) returns true.
    if (ch < 0x370)
        return false;
    switch (QChar::script(uint(ch))) {
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Unknown:
        return false;
    default:
        return true;
    }
}

} // namespace

// The lexer keeps a view into m_source, the parser's own copy of the source, so m_source must be
// initialized before m_lexer and outlive every token.
MathParser::MathParser(const QString &source, const MathNumbering &numbering)
    : m_source(source), m_lexer(m_source), m_numbering(numbering)
{
}

// ---------------------------------------------------------------------------------------------
// Tokens

MathToken MathParser::rawNext()
{
    // Pushed-back tokens are served before the lexer and last in, first out, so tokens pushed back
    // as a, b come out as b, a.
    if (!m_pending.empty()) {
        MathToken t = m_pending.back();
        m_pending.pop_back();
        return t;
    }
    return m_lexer.next();
}

// Loops until a token has no macro, the budget is spent, or expand fails; in the last two cases
// the macro token itself is returned.
MathToken MathParser::next()
{
    for (;;) {
        MathToken t = rawNext();
        const Macro *macro = macroFor(t);
        if (!macro)
            return t;
        // An over-budget macro token reaches handleCommand, where macroFor still finds it and the
        // "too many macro expansions" error is made.
        if (m_expansions >= maxExpansions || m_expandedTokens >= maxExpandedTokens)
            return t; // over budget: the parser reports the name as an error
        if (!expand(t, *macro)) // expansion never changes the table
            return t;
    }
}

// Goes through next, so any macros before the token are already expanded; the following next()
// returns the same token from the pushback stack.
MathToken MathParser::peek()
{
    MathToken t = next();
    pushBack(t);
    return t;
}

void MathParser::pushBack(const MathToken &t)
{
    m_pending.push_back(t);
}

// Spaces are consumed; the first other token, End included, is pushed back for the caller.
void MathParser::skipSpaces()
{
    for (;;) {
        MathToken t = next();
        if (t.type != TT::Space) {
            pushBack(t);
            return;
        }
    }
}

// The [ that opens an optional argument, after spaces; nothing read when there is none.
bool MathParser::readOpenBracket()
{
    skipSpaces();
    MathToken t = next();
    if (t.isChar('['))
        return true;
    pushBack(t);
    return false;
}

// An optional * after a command: \tag*, \hspace*, \operatorname* ...
bool MathParser::readStar()
{
    // Spaces are not skipped here, so the star must be the very next token.
    MathToken star = next();
    if (star.isChar('*'))
        return true;
    pushBack(star);
    return false;
}

// Consumes any spaces but leaves the looked-at token unread.
bool MathParser::peekChar(char32_t c)
{
    skipSpaces();
    const MathToken t = peek();
    return t.type == TT::Char && t.ch == c;
}

// Reads with rawNext, so no macros are expanded and the tokens are as written. A braced argument
// yields its contents without the outer braces; inner braces stay as tokens, so {a{b}c} gives a {
// b } c. An unbraced argument is one token. A } is pushed back and nothing is returned, so the
// enclosing group still closes.
std::vector<MathToken> MathParser::readRawArgument()
{
    std::vector<MathToken> out;
    MathToken t = rawNext();
    while (t.type == TT::Space)
        t = rawNext();
    if (t.type == TT::End)
        return out;
    if (t.type != TT::BeginGroup) {
        if (t.type == TT::EndGroup)
            pushBack(t);
        else
            out.push_back(t);
        return out;
    }
    // Depth counts the opening brace already read; the matching } brings it to 0 and ends the
    // argument.
    int depth = 1;
    for (;;) {
        t = rawNext();
        if (t.type == TT::End)
            return out;
        if (t.type == TT::BeginGroup)
            ++depth;
        else if (t.type == TT::EndGroup && --depth == 0)
            return out;
        out.push_back(t);
        // Stops at maxExpandedTokens, leaving the rest of the group unread in the lexer.
        if (int(out.size()) > maxExpandedTokens)
            return out;
    }
}

// Tokens back as source text, spaces as single spaces; braces kept or dropped.
QString MathParser::tokensText(const std::vector<MathToken> &tokens, Braces braces)
{
    // Commands regain their backslash with no trailing space, and the result is trimmed: a{b}\,c
    // with Braces::Dropped becomes "ab\,c".
    QString out;
    for (const MathToken &t : tokens) {
        if (t.type == TT::Command) {
            out += QLatin1Char('\\') + t.name.toString();
        } else if (t.type == TT::Space) {
            out += QLatin1Char(' ');
        } else if (t.type == TT::BeginGroup || t.type == TT::EndGroup) {
            if (braces == Braces::Kept)
                out += QLatin1Char(t.type == TT::BeginGroup ? '{' : '}');
        } else if (t.type != TT::End) {
            out += QString::fromUcs4(&t.ch, 1);
        }
    }
    return out.trimmed();
}

QString MathParser::readRawGroupText(bool *ok)
{
    const std::vector<MathToken> tokens = readRawArgument();
    // An empty argument, {} as well as end of input, reports failure.
    if (ok)
        *ok = !tokens.empty();
    return tokensText(tokens, Braces::Kept);
}

QString MathParser::readOptionalRawText(bool *present)
{
    // present tells a missing [ from an empty [].
    const bool open = readOpenBracket();
    if (present)
        *present = open;
    return open ? tokensText(readBracketTokens(), Braces::Dropped) : QString();
}

// ---------------------------------------------------------------------------------------------
// Nodes

std::unique_ptr<MathNode> MathParser::makeNode(MathNode::Kind kind, const MathToken &at)
{
    auto node = std::make_unique<MathNode>();
    node->kind = kind;
    node->sourceStart = at.start;
    node->sourceEnd = at.end;
    // Every node counts toward maxNodes; past it the node is still returned, and m_overflow makes
    // the next parseList iteration drain the rest of the input.
    if (++m_nodes > maxNodes)
        m_overflow = true;
    return node;
}

std::unique_ptr<MathNode> MathParser::makeErrorText(
    const QString &text, int start, int end, const QString &message)
{
    MathToken at;
    at.start = start;
    at.end = end;
    auto node = makeNode(Kind::Error, at);
    node->text = text;
    node->message = message;
    // Every error node, including those made through makeError, is counted here.
    ++m_errorCount;
    return node;
}

std::unique_ptr<MathNode> MathParser::makeError(
    const MathToken &at, const QString &message, int end)
{
    // A negative end means the token's own end. Start and length are clamped so that mid() stays
    // inside the source.
    const int stop = end >= 0 ? end : at.end;
    const int start = qBound(0, at.start, int(m_source.size()));
    const int len = qBound(0, stop - start, int(m_source.size()) - start);
    QString text = m_source.mid(start, len).simplified();
    // A skipped runaway stretch is shown by its start; the mark needs no more to be found.
    if (text.size() > 40)
        text = text.left(32) + QChar(0x2026);
    // Whitespace-only or empty source text falls back to the command's name or "?", so an error is
    // never blank.
    if (text.isEmpty())
        text
            = at.type == TT::Command ? QLatin1Char('\\') + at.name.toString() : QStringLiteral("?");
    // The node's range is the clamped one, not the stop passed in.
    return makeErrorText(text, start, start + len, message);
}

std::unique_ptr<MathNode> MathParser::makeSpace(const MathToken &at, qreal em)
{
    auto node = makeNode(Kind::Space, at);
    node->width = em;
    return node;
}

std::unique_ptr<MathNode> MathParser::makeChar(char32_t ch, const MathToken &at)
{
    auto node = makeNode(Kind::Char, at);
    node->ch = ch;
    node->atomClass = MathSymbols::classOf(ch);
    // Large operators override the table's class with Op. Integrals keep their scripts at the
    // side, and other large operators take limits in display style.
    if (MathSymbols::isLargeOperator(ch)) {
        node->atomClass = MathAtomClass::Op;
        node->largeOp = true;
        node->integral = MathSymbols::isIntegral(ch);
        node->limitsInDisplay = !node->integral;
    }
    return node;
}

std::unique_ptr<MathNode> MathParser::makeGroup(
    MathList list, const MathToken &at, MathAtomClass cls)
{
    auto node = makeNode(Kind::Group, at);
    node->atomClass = cls;
    node->lists.push_back(std::move(list));
    // An Op group, such as an operator built from a sub-formula, gets limits in display style like
    // a large operator.
    if (cls == MathAtomClass::Op)
        node->limitsInDisplay = true;
    return node;
}

// ---------------------------------------------------------------------------------------------
// Math mode

MathList MathParser::parse()
{
    std::vector<MathArrayRow> rows;
    MathArrayRow row;
    bool hasAlign = false;
    bool hasRows = false;
    // Peeked only for its source position, which marks a wrapping Array node.
    MathToken first = peek();
    for (;;) {
        // With StopAlign and StopRow, parseList returns only at &, at \\, \cr or \newline, or at
        // End, so the next token is one of these.
        MathList cell = parseList(StopAlign | StopRow);
        row.cells.push_back(std::move(cell));
        MathToken t = next();
        if (t.type == TT::Align) {
            hasAlign = true;
            // Once the row has maxColumns cells, each further & adds an error to the last cell.
            if (int(row.cells.size()) >= maxColumns)
                row.cells.back().push_back(makeError(t, QStringLiteral("too many columns")));
            continue;
        }
        if (t.type == TT::Command) { // a row break
            hasRows = true;
            if (t.name == QLatin1String("\\"))
                readRowGap(row);
            finishRow(row, Numbering::None);
            rows.push_back(std::move(row));
            row = MathArrayRow();
            // At maxRows the rest of the input is drained, so nothing after it is parsed, and the
            // error goes into the last cell of the last full row.
            if (int(rows.size()) >= maxRows) {
                while (next().type != TT::End) { }
                rows.back().cells.back().push_back(makeError(t, QStringLiteral("too many rows")));
                break;
            }
            continue;
        }
        break; // End
    }
    finishRow(row, Numbering::None);
    const bool lastEmpty = row.cells.size() == 1 && row.cells[0].empty() && row.tag.empty();
    if (!lastEmpty || rows.empty())
        rows.push_back(std::move(row));
    if (m_overflow) {
        MathToken end;
        // The overflow mark sits at the very end of the source.
        end.start = end.end = int(m_source.size());
        rows.back().cells.back().push_back(makeErrorText(
            QStringLiteral("…"), end.start, end.end, QStringLiteral("formula too large")));
    }
    bool hasTag = false;
    for (const auto &r : rows)
        hasTag = hasTag || !r.tag.empty();
    // A single cell with no tag is returned bare, so "x+y" parses to its own nodes without an
    // Array.
    if (rows.size() == 1 && rows[0].cells.size() == 1 && !hasTag)
        return std::move(rows[0].cells[0]);
    // Lines and columns outside any environment: read as gather (lines) or aligned (columns).
    auto node = makeNode(Kind::Array, first);
    node->array = std::make_unique<MathArray>();
    MathArray &array = *node->array;
    // Any & makes the lines aligned columns, otherwise centred lines. The extra row space is added
    // only when there are several rows, so "a&=b" is an Align with jot 0.
    array.kind = hasAlign ? MathArray::Kind::Align : MathArray::Kind::Gather;
    array.displayCells = true;
    array.spreadPairs = true;
    array.jot = hasRows ? 0.3 : 0;
    array.rows = std::move(rows);
    if (hasAlign)
        addAlignGroups(array, first);
    MathList out;
    out.push_back(std::move(node));
    return out;
}

// Skips tokens up to the first & or stop command at brace depth 0 that the caller's stops name,
// and pushes it back; braces are counted so that stops inside nested groups are passed over. End
// is always pushed back.
void MathParser::skipGroupAfterOverflow(unsigned stops)
{
    int depth = 0;
    for (;;) {
        MathToken t = next();
        switch (t.type) {
        case TT::End:
            pushBack(t);
            return;
        case TT::BeginGroup:
            ++depth;
            break;
        case TT::EndGroup:
            if (depth == 0) {
                if (stops & StopGroup) {
                    pushBack(t);
                    return;
                }
            } else {
                --depth;
            }
            break;
        case TT::Align:
            if (depth == 0 && (stops & StopAlign)) {
                pushBack(t);
                return;
            }
            break;
        case TT::Command:
            if (depth == 0 && stopsAt(t, stops & (StopRow | StopEnd | StopRight))) {
                pushBack(t);
                return;
            }
            break;
        default:
            break;
        }
    }
}

// Looks only at the name; callers pass Command tokens.
bool MathParser::stopsAt(const MathToken &t, unsigned stops) const
{
    const QStringView name = t.name;
    return ((stops & StopRow)
               && (name == QLatin1String("\\") || name == QLatin1String("cr")
                   || name == QLatin1String("newline")))
        || ((stops & StopEnd) && name == QLatin1String("end"))
        || ((stops & StopRight)
            && (name == QLatin1String("right") || name == QLatin1String("middle")))
        || ((stops & StopParen) && name == QLatin1String(")"))
        || ((stops & StopOf) && name == QLatin1String("of"));
}

MathList MathParser::parseList(unsigned stops)
{
    MathList list;
    // Past maxDepth there is no recursion: input up to the caller's stop is skipped, and one error
    // spans from the first skipped token to the start of the stop.
    if (m_depth >= maxDepth) {
        MathToken t = peek();
        skipGroupAfterOverflow(stops);
        MathToken after = peek();
        list.push_back(makeError(t, QStringLiteral("formula nested too deeply"), after.start));
        return list;
    }
    ++m_depth;
    // The enclosing list's \over state is set aside, so an \over read here splits only this list;
    // it is restored on the way out.
    Infix outer = std::exchange(m_infix, Infix());
    for (;;) {
        if (m_overflow) {
            // Drains the input, then pushes back an End token (a default token is End) so every
            // enclosing list also stops at once.
            while (next().type != TT::End) { }
            pushBack(MathToken());
            break;
        }
        MathToken t = next();
        bool stop = false;
        switch (t.type) {
        case TT::End:
            // End is pushed back so every enclosing level sees it too.
            pushBack(t);
            stop = true;
            break;
        case TT::Space:
            break;
        case TT::EndGroup:
            if (stops & StopGroup) {
                pushBack(t);
                stop = true;
            } else {
                list.push_back(makeError(t, QStringLiteral("unbalanced brace: no { for this }")));
            }
            break;
        case TT::BeginGroup: {
            MathList body = parseGroupBody(t);
            list.push_back(makeGroup(std::move(body), t));
            break;
        }
        case TT::Align:
            if (stops & StopAlign) {
                pushBack(t);
                stop = true;
            } else {
                list.push_back(makeError(t, QStringLiteral("& outside a table")));
            }
            break;
        case TT::MathShift:
            if (stops & StopMathShift) {
                pushBack(t);
                stop = true;
            }
            // A stray $ in a display formula is the author's fence: ignore it.
            break;
        case TT::Param:
            list.push_back(makeError(t, QStringLiteral("# outside a macro definition")));
            break;
        case TT::Sup:
        case TT::Sub:
            parseScript(list, t);
            break;
        case TT::Active:
            list.push_back(makeSpace(t, 0.3333));
            break;
        case TT::Char:
            // A ] ends the list only inside an optional argument; elsewhere it is an ordinary
            // character.
            if (t.ch == ']' && (stops & StopBracket)) {
                pushBack(t);
                stop = true;
            } else if (t.ch == '\'' || (t.ch >= 0x2032 && t.ch <= 0x2034)) {
                parsePrimes(list, t);
            } else {
                handleChar(list, t);
            }
            break;
        case TT::Command:
            if (stopsAt(t, stops)) {
                pushBack(t);
                stop = true;
                break;
            }
            handleCommand(list, t);
            break;
        }
        if (stop)
            break;
    }
    --m_depth;
    // Hands this list's own \over state to finishInfix and puts back the enclosing list's.
    return finishInfix(std::move(list), std::exchange(m_infix, std::move(outer)));
}

// The list read after \over and its kin is the denominator, the one before the numerator.
MathList MathParser::finishInfix(MathList list, Infix infix)
{
    // Items before infix.at form the numerator and the rest the denominator: [a, b, c] with at 1
    // gives a over b c. The list becomes the fraction node alone.
    if (!infix.node)
        return list;
    MathList num, den;
    for (int i = 0; i < int(list.size()); ++i)
        (i < infix.at ? num : den).push_back(std::move(list[size_t(i)]));
    infix.node->lists.clear();
    infix.node->lists.push_back(std::move(num));
    infix.node->lists.push_back(std::move(den));
    MathList out;
    out.push_back(std::move(infix.node));
    return out;
}

MathList MathParser::parseGroupBody(const MathToken &open)
{
    // The variant set inside the group ends with it.
    const V saved = m_variant;
    MathList body = parseList(StopGroup);
    m_variant = saved;
    MathToken t = next();
    // A missing } (at End or another stop) is pushed back, and the error marks the opening brace
    // at the front of the body.
    if (t.type != TT::EndGroup) {
        pushBack(t);
        body.insert(
            body.begin(), makeError(open, QStringLiteral("unbalanced brace: no } for this {")));
    }
    return body;
}

// One argument: a braced group, a single character, a command with its own arguments, or ~.
// Anything else is pushed back, and an error marks the owner, so in x^& the & stays for the table.
MathList MathParser::parseArgument(const MathToken &owner, bool *missing)
{
    if (missing)
        *missing = false;
    MathList list;
    skipSpaces();
    MathToken t = next();
    switch (t.type) {
    case TT::BeginGroup:
        return parseGroupBody(t);
    case TT::Char:
        // A ' argument is a prime directly, as in x^'.
        if (t.ch == '\'')
            list.push_back(makeChar(0x2032, t));
        else
            handleChar(list, t);
        return list;
    case TT::Command: {
        // Commands recurse through handleCommand, so they count toward the same depth limit as
        // lists.
        if (m_depth >= maxDepth) {
            list.push_back(makeError(t, QStringLiteral("formula nested too deeply")));
            return list;
        }
        ++m_depth;
        Infix outer = std::exchange(m_infix, Infix());
        handleCommand(list, t);
        --m_depth;
        // An \over inside an unbraced argument has no list to split; the list is left whole and an
        // error is added.
        if (std::exchange(m_infix, std::move(outer)).node)
            list.push_back(makeError(t, QStringLiteral("\\over needs braces here")));
        return list;
    }
    case TT::Active:
        list.push_back(makeSpace(t, 0.3333));
        return list;
    default:
        break;
    }
    pushBack(t);
    if (missing)
        *missing = true;
    list.push_back(makeError(owner, QStringLiteral("missing argument")));
    return list;
}

bool MathParser::parseOptionalArgument(MathList &out)
{
    skipSpaces();
    // Kept only for the position of a "missing ]" error.
    const MathToken t = peek();
    if (!readOpenBracket())
        return false;
    const V saved = m_variant;
    // Stops at ] or at the enclosing }, so [a} gives a "missing ]" error with the } left for the
    // group.
    out = parseList(StopBracket | StopGroup);
    m_variant = saved;
    MathToken close = next();
    if (!close.isChar(']')) {
        pushBack(close);
        out.insert(out.begin(), makeError(t, QStringLiteral("missing ]")));
    }
    return true;
}

// The node a script attaches to: the last of the list, or an empty group when there is none or
// it has that script already.
MathNode *MathParser::scriptTarget(MathList &list, const MathToken &t, bool sup)
{
    MathNode *target = list.empty() ? nullptr : list.back().get();
    // Spaces and style switches take no scripts, so a following script goes on a fresh empty
    // group.
    if (target && (target->kind == Kind::Space || target->kind == Kind::Switch))
        target = nullptr;
    // A second script of the same kind is an error, and the script then goes on a new empty group:
    // x^2^3 gives x^2, an error, {}^3.
    if (target && (sup ? target->hasSup : target->hasSub)) {
        list.push_back(makeError(
            t, sup ? QStringLiteral("double superscript") : QStringLiteral("double subscript")));
        target = nullptr;
    }
    if (!target) {
        list.push_back(makeGroup({}, t));
        target = list.back().get();
    }
    return target;
}

void MathParser::parseScript(MathList &list, const MathToken &t)
{
    const bool sup = t.type == TT::Sup;
    MathNode *target = scriptTarget(list, t, sup);
    MathList arg = parseArgument(t);
    if (sup) {
        target->hasSup = true;
        target->sup = std::move(arg);
    } else {
        target->hasSub = true;
        target->sub = std::move(arg);
    }
}

void MathParser::parsePrimes(MathList &list, const MathToken &t)
{
    MathList primes;
    const auto addPrimes = [&](const MathToken &p) {
        // ″ and ‴ count as two and three primes.
        const int count = p.ch == 0x2034 ? 3 : p.ch == 0x2033 ? 2 : 1;
        for (int i = 0; i < count; ++i)
            primes.push_back(makeChar(0x2032, p));
    };
    addPrimes(t);
    for (;;) {
        MathToken n = next();
        if (n.type == TT::Char && (n.ch == '\'' || (n.ch >= 0x2032 && n.ch <= 0x2034))) {
            addPrimes(n);
            continue;
        }
        pushBack(n);
        break;
    }
    // Primes are a superscript, so x^2' is reported as a double superscript.
    MathNode *target = scriptTarget(list, t, true);
    // x'^2 puts the 2 after the primes, in the same superscript.
    MathToken n = next();
    // f''^2 gives the superscript ′ ′ 2.
    if (n.type == TT::Sup) {
        MathList more = parseArgument(n);
        for (auto &m : more)
            primes.push_back(std::move(m));
    } else {
        pushBack(n);
    }
    target->hasSup = true;
    target->sup = std::move(primes);
}

void MathParser::handleChar(MathList &list, const MathToken &t)
{
    char32_t ch = t.ch;
    if (isTextScript(ch)) {
        // Consecutive characters of another script make one text run, shaped together.
        MathNode *last = list.empty() ? nullptr : list.back().get();
        // Merges only into a text node from this path that has no scripts and one piece; д^2о
        // starts a new node for о.
        if (last && last->kind == Kind::Text && last->textChar && !last->hasSup && !last->hasSub
            && last->pieces.size() == 1) {
            last->pieces[0].text += QString::fromUcs4(&ch, 1);
            last->sourceEnd = t.end;
            return;
        }
        auto node = makeNode(Kind::Text, t);
        node->textChar = true;
        MathTextPiece piece;
        piece.text = QString::fromUcs4(&ch, 1);
        node->pieces.push_back(std::move(piece));
        list.push_back(std::move(node));
        return;
    }
    // Hyphens and dashes become U+2212 and * becomes U+2217, so a-b and a*b are set as operators.
    if (ch == '-' || ch == 0x2013 || ch == 0x2014)
        ch = 0x2212; // a hyphen or dash in math is a minus sign
    else if (ch == '*')
        ch = 0x2217;
    // Letters, digits and U+0391..U+03F5 take the current variant and are always Ord, whatever
    // class the table gives them.
    const bool letterLike
        = isLetter(ch) || (ch >= '0' && ch <= '9') || (ch >= 0x391 && ch <= 0x3F5);
    if (letterLike)
        ch = MathSymbols::applyVariant(ch, m_variant);
    auto node = makeChar(ch, t);
    if (letterLike) {
        node->atomClass = MathAtomClass::Ord;
        // Tested on the source character, not the variant-mapped one.
        node->roundhand = m_variant == V::Roundhand && isLetter(t.ch);
    }
    list.push_back(std::move(node));
}

void MathParser::handleCommand(MathList &list, const MathToken &t)
{
    // An empty name comes from a lone backslash at the end of the source.
    if (t.name.isEmpty()) {
        list.push_back(makeErrorText(
            QStringLiteral("\\"), t.start, t.end, QStringLiteral("backslash at the end")));
        return;
    }
    // A macro name that reaches here is one next() left unexpanded.
    if (macroFor(t)) {
        list.push_back(makeError(t, QStringLiteral("too many macro expansions")));
        return;
    }
    const auto found = commands().constFind(t.name.toString());
    // Command table first, then the symbol table; a name in neither is an error.
    if (found != commands().constEnd())
        (this->*found->handler)(list, t, *found);
    else if (!handleSymbol(list, t))
        list.push_back(makeError(t, QStringLiteral("unknown command")));
}

// The command is already consumed, so it leaves no node and reads nothing more.
void MathParser::ignoredCommand(MathList &, const MathToken &, const MathCommand &) { }

} // namespace Quillmox
