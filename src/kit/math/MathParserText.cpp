// Text mode: \text and its kin, with their faces, symbols, accents, spaces, colours and math.
#include "MathParser.h"

namespace Quillmox {

namespace {

// Maps face bits to a slot of the text face list. The family is bits / 4, bold is bit 0 and italic
// is bit 1. Families 3 and 2 give fixed slots 8 and 7 whatever bold or italic say. Family 1 gives
// 4, or 5 for bold, or 6 for italic, with bold winning when both are set. Family 0 gives 0 to 3.
// Examples: \textsf under \bfseries is bits 5, which is family 1 with bold, so slot 5; \texttt is
// bits 8, slot 7; bold italic roman is bits 3, slot 3.
quint8 textFaceIndex(int bits)
{
    // bits: family * 4 + bold + 2 * italic -> MathFontSet::TextFace order
    const int family = bits / 4;
    const bool bold = bits & 1;
    const bool italic = bits & 2;
    if (family == 3)
        return 8; // small capitals
    if (family == 2)
        return 7;
    if (family == 1)
        return bold ? 5 : italic ? 6 : 4;
    return quint8((bold ? 1 : 0) + (italic ? 2 : 0));
}

// Commands that set their argument in a face: bits as for \text, -1 keeps the face.
const QHash<QString, int> &faceCommands()
{
    // -1 means the argument keeps the face of the surrounding run. 0 resets to the plain roman
    // face. Any other value replaces the family and adds bold or italic, as parseTextFace computes
    // it. \textsl shares italic's bits, and the 12 of \textsc is family 3.
    static const QHash<QString, int> table = {
        { QStringLiteral("text"), -1 },
        { QStringLiteral("mbox"), -1 },
        { QStringLiteral("hbox"), -1 },
        { QStringLiteral("textrm"), 0 },
        { QStringLiteral("textnormal"), 0 },
        { QStringLiteral("textup"), 0 },
        { QStringLiteral("textmd"), 0 },
        { QStringLiteral("textbf"), 1 },
        { QStringLiteral("textit"), 2 },
        { QStringLiteral("emph"), 2 },
        { QStringLiteral("textsl"), 2 },
        { QStringLiteral("textsf"), 4 },
        { QStringLiteral("texttt"), 8 },
        { QStringLiteral("textsc"), 12 },
    };
    return table;
}

// Declarations that change the face for the rest of the group.
const QHash<QString, int> &faceSwitches()
{
    // Unlike faceCommands, these change the run's own bits rather than a copy's. 0 clears every
    // bit, values of 4 and up replace the whole face, and 1 or 2 add bold or italic to what is
    // already set.
    static const QHash<QString, int> table = {
        { QStringLiteral("bf"), 1 },
        { QStringLiteral("bfseries"), 1 },
        { QStringLiteral("it"), 2 },
        { QStringLiteral("itshape"), 2 },
        { QStringLiteral("sl"), 2 },
        { QStringLiteral("rm"), 0 },
        { QStringLiteral("rmfamily"), 0 },
        { QStringLiteral("normalfont"), 0 },
        { QStringLiteral("upshape"), 0 },
        { QStringLiteral("mdseries"), 0 },
        { QStringLiteral("sf"), 4 },
        { QStringLiteral("sffamily"), 4 },
        { QStringLiteral("tt"), 8 },
        { QStringLiteral("ttfamily"), 8 },
    };
    return table;
}

const QHash<QString, QString> &textSymbols()
{
    // A name found here wins over the math symbol table, because parseTextCommand tries
    // parseTextSymbol before its MathSymbols fallback. \i and \j give the dotless letters that the
    // accent code also uses as bases.
    static const QHash<QString, QString> table = {
        { QStringLiteral("textbackslash"), QStringLiteral("\\") },
        { QStringLiteral("textbraceleft"), QStringLiteral("{") },
        { QStringLiteral("textbraceright"), QStringLiteral("}") },
        { QStringLiteral("textasciitilde"), QStringLiteral("~") },
        { QStringLiteral("textasciicircum"), QStringLiteral("^") },
        { QStringLiteral("textunderscore"), QStringLiteral("_") },
        { QStringLiteral("textbar"), QStringLiteral("|") },
        { QStringLiteral("textless"), QStringLiteral("<") },
        { QStringLiteral("textgreater"), QStringLiteral(">") },
        { QStringLiteral("textendash"), QString(QChar(0x2013)) },
        { QStringLiteral("textemdash"), QString(QChar(0x2014)) },
        { QStringLiteral("textquoteleft"), QString(QChar(0x2018)) },
        { QStringLiteral("textquoteright"), QString(QChar(0x2019)) },
        { QStringLiteral("textquotedblleft"), QString(QChar(0x201C)) },
        { QStringLiteral("textquotedblright"), QString(QChar(0x201D)) },
        { QStringLiteral("ldots"), QString(QChar(0x2026)) },
        { QStringLiteral("dots"), QString(QChar(0x2026)) },
        { QStringLiteral("textellipsis"), QString(QChar(0x2026)) },
        { QStringLiteral("textdegree"), QString(QChar(0xB0)) },
        { QStringLiteral("textbullet"), QString(QChar(0x2022)) },
        { QStringLiteral("textperiodcentered"), QString(QChar(0xB7)) },
        { QStringLiteral("S"), QString(QChar(0xA7)) },
        { QStringLiteral("P"), QString(QChar(0xB6)) },
        { QStringLiteral("copyright"), QString(QChar(0xA9)) },
        { QStringLiteral("pounds"), QString(QChar(0xA3)) },
        { QStringLiteral("dag"), QString(QChar(0x2020)) },
        { QStringLiteral("ddag"), QString(QChar(0x2021)) },
        { QStringLiteral("ss"), QString(QChar(0xDF)) },
        { QStringLiteral("ae"), QString(QChar(0xE6)) },
        { QStringLiteral("AE"), QString(QChar(0xC6)) },
        { QStringLiteral("oe"), QString(QChar(0x153)) },
        { QStringLiteral("OE"), QString(QChar(0x152)) },
        { QStringLiteral("o"), QString(QChar(0xF8)) },
        { QStringLiteral("O"), QString(QChar(0xD8)) },
        { QStringLiteral("aa"), QString(QChar(0xE5)) },
        { QStringLiteral("AA"), QString(QChar(0xC5)) },
        { QStringLiteral("l"), QString(QChar(0x142)) },
        { QStringLiteral("L"), QString(QChar(0x141)) },
        { QStringLiteral("i"), QString(QChar(0x131)) },
        { QStringLiteral("j"), QString(QChar(0x237)) },
    };
    return table;
}

// Accents of text mode, as combining characters.
const QHash<QString, char16_t> &textAccents()
{
    // Each value is a combining mark that goes after the base character. parseTextSymbol then
    // composes the pair with NFC where Unicode has a precomposed letter.
    static const QHash<QString, char16_t> table = {
        { QStringLiteral("'"), 0x301 },
        { QStringLiteral("`"), 0x300 },
        { QStringLiteral("^"), 0x302 },
        { QStringLiteral("\""), 0x308 },
        { QStringLiteral("~"), 0x303 },
        { QStringLiteral("="), 0x304 },
        { QStringLiteral("."), 0x307 },
        { QStringLiteral("u"), 0x306 },
        { QStringLiteral("v"), 0x30C },
        { QStringLiteral("H"), 0x30B },
        { QStringLiteral("c"), 0x327 },
        { QStringLiteral("r"), 0x30A },
        { QStringLiteral("k"), 0x328 },
    };
    return table;
}

// The piece carries the offending source text, shown in place of the failed material, with the
// message beside it. Callers increment m_errorCount themselves.
MathTextPiece errorPiece(const QString &text, const QString &message)
{
    MathTextPiece p;
    p.kind = MathTextPiece::Kind::Error;
    p.text = text;
    p.message = message;
    return p;
}

} // namespace

/// Where text-mode material goes, and the face and colour it is set in.
struct MathParser::TextRun {
    // This is a reference, so copying a TextRun, as groups and \textcolor do, gives a new face and
    // colour scope that still writes to the same piece list. Changes to the copy's faceBits or
    // color are dropped when the copy goes out of scope.
    std::vector<MathTextPiece> &pieces;
    quint8 faceBits = 0;
    // Empty means no \color or \textcolor is in force.
    std::optional<QRgb> color {};

    // Extends the last piece when it is text in the same face and colour, so characters read as
    // separate tokens end up in one piece. A change of face or colour, or an intervening space,
    // math or error piece, starts a new piece.
    void appendText(const QString &s)
    {
        const quint8 face = textFaceIndex(faceBits);
        if (!pieces.empty() && pieces.back().kind == MathTextPiece::Kind::Text
            && pieces.back().face == face && pieces.back().color == color) {
            pieces.back().text += s;
            return;
        }
        MathTextPiece p;
        p.face = face;
        p.text = s;
        p.color = color;
        pieces.push_back(std::move(p));
    }

    // A space is its own piece with a width in em and carries no face or colour. It also stops
    // appendText from merging across it.
    void appendSpace(qreal em)
    {
        MathTextPiece p;
        p.kind = MathTextPiece::Kind::Space;
        p.space = em;
        pieces.push_back(std::move(p));
    }
};

// The math-mode entry for \text and its kin. The command's TextFace payload supplies the starting
// face bits, and the whole argument becomes one Text node in the math list.
void MathParser::textCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    list.push_back(parseTextArgument(t, command.get<MathCommand::TextFace>().bits));
}

void MathParser::appendTextError(TextRun &run, const MathToken &t, const QString &message)
{
    // The error shows the token's own source span. A token whose span is empty falls back to a
    // backslash plus its name, for example "\foo".
    QString text = m_source.mid(t.start, t.end - t.start);
    if (text.isEmpty())
        text = QLatin1Char('\\') + t.name.toString();
    run.pieces.push_back(errorPiece(text, message));
    ++m_errorCount;
}

// Reads the argument of a text command into a new Text node. A braced group is parsed in text
// mode, and a single character token is taken as it is. Anything else is pushed back and turned
// into a "missing argument" error node.
std::unique_ptr<MathNode> MathParser::parseTextArgument(const MathToken &t, quint8 faceBits)
{
    auto node = makeNode(Kind::Text, t);
    skipSpaces();
    MathToken open = next();
    // The run starts with the command's face bits and no colour, and writes straight into the
    // node's pieces.
    TextRun run { node->pieces, faceBits };
    if (open.type == TT::BeginGroup) {
        parseTextInto(run, StopGroup);
        MathToken close = next();
        if (close.type != TT::EndGroup) {
            pushBack(close);
            // An unclosed group keeps what was parsed but puts the error piece first, at the
            // opening brace. The token found in place of } is pushed back for the enclosing
            // parser.
            node->pieces.insert(node->pieces.begin(),
                errorPiece(
                    QStringLiteral("{"), QStringLiteral("unbalanced brace: no } for this {")));
            ++m_errorCount;
        }
    } else if (open.type == TT::Char) {
        MathTextPiece piece;
        piece.face = textFaceIndex(faceBits);
        // A single-character argument skips parseTextInto, so it never becomes part of a dash or
        // quote ligature.
        piece.text = QString::fromUcs4(&open.ch, 1);
        node->pieces.push_back(std::move(piece));
    } else {
        pushBack(open);
        return makeError(t, QStringLiteral("missing argument"));
    }
    // The node's source span ends where the next unread token starts, so it includes the closing
    // brace.
    node->sourceEnd = peek().start;
    return node;
}

void MathParser::parseTextInto(TextRun &run, unsigned stops)
{
    // Past maxDepth the nested material is skipped instead of parsed and leaves one "…" error
    // piece, which keeps deeply nested {{{...}}} from recursing without bound.
    if (m_depth >= maxDepth) {
        skipGroupAfterOverflow(stops);
        run.pieces.push_back(
            errorPiece(QStringLiteral("…"), QStringLiteral("formula nested too deeply")));
        ++m_errorCount;
        return;
    }
    ++m_depth;
    // Reads tokens until parseTextToken reports a stop or the parser flags overflow. m_depth is
    // restored on either exit.
    while (!m_overflow && parseTextToken(run, next(), stops)) { }
    --m_depth;
}

// One token of text mode; false when the run ends before it.
bool MathParser::parseTextToken(TextRun &run, const MathToken &t, unsigned stops)
{
    switch (t.type) {
    case TT::End:
        // End of input is pushed back so that every caller, parseTextArgument included, sees it
        // and reports its own unclosed group.
        pushBack(t);
        return false;
    case TT::EndGroup:
        // A } ends the current group only when the caller asked for StopGroup. Otherwise it has no
        // matching { and becomes an error piece, and parsing goes on.
        if (stops & StopGroup) {
            pushBack(t);
            return false;
        }
        appendTextError(run, t, QStringLiteral("unbalanced brace: no { for this }"));
        break;
    case TT::Space:
        // Runs of spaces collapse to one, because a space is added only when the last piece is not
        // text ending in a space. "a   b" gives "a b".
        if (run.pieces.empty() || run.pieces.back().kind != MathTextPiece::Kind::Text
            || !run.pieces.back().text.endsWith(QLatin1Char(' ')))
            run.appendText(QStringLiteral(" "));
        break;
    case TT::Active:
        // ~ gives a no-break space, U+00A0.
        run.appendText(QString(QChar(0xA0)));
        break;
    case TT::BeginGroup: {
        // The braced group works on a copy of the run, so face switches and \color inside it end
        // at its }, while its text still lands in the same piece list.
        TextRun inner = run;
        parseTextInto(inner, StopGroup);
        MathToken close = next();
        // When the group is not closed, the token found instead is pushed back and the error is
        // tied to the opening brace t.
        if (close.type != TT::EndGroup) {
            pushBack(close);
            appendTextError(run, t, QStringLiteral("unbalanced brace: no } for this {"));
        }
        break;
    }
    case TT::MathShift:
        // Inside $...$ the closing $ is a stop. Anywhere else a $ opens inline math.
        if (stops & StopMathShift) {
            pushBack(t);
            return false;
        }
        parseTextMath(run, t, StopMathShift);
        break;
    case TT::Char:
        // A character token may combine with the tokens after it into a dash or a curly quote.
        run.appendText(readTextLigature(t));
        break;
    case TT::Sup:
    case TT::Sub:
    case TT::Align:
    case TT::Param:
        // Text mode takes these literally, as MathJax and KaTeX do (\text{ignore_index}).
        run.appendText(QString::fromUcs4(&t.ch, 1));
        break;
    case TT::Command:
        parseTextCommand(run, t);
        break;
    // Other token types are dropped without an error piece.
    default:
        break;
    }
    return true;
}

// The ligatures TeX's text fonts provide: dashes and curly quotes.
QString MathParser::readTextLigature(const MathToken &t)
{
    // Only -, ` and ' can start a ligature. Any other character is returned without reading ahead.
    if (t.ch != '-' && t.ch != '`' && t.ch != '\'')
        return QString::fromUcs4(&t.ch, 1);
    // One token of lookahead is read and is pushed back unless it completes the ligature. Traces:
    // "---" gives an em dash; "--" followed by anything else gives an en dash and pushes that
    // token back; "``" and "''" give double curly quotes; a lone ` or ' gives a single curly
    // quote; a lone - stays a hyphen.
    MathToken n = next();
    if (t.ch == '-' && n.isChar('-')) {
        MathToken n2 = next();
        if (n2.isChar('-'))
            return QString(QChar(0x2014));
        pushBack(n2);
        return QString(QChar(0x2013));
    }
    if (t.ch == '`' && n.isChar('`'))
        return QString(QChar(0x201C));
    if (t.ch == '\'' && n.isChar('\''))
        return QString(QChar(0x201D));
    pushBack(n);
    if (t.ch == '`')
        return QString(QChar(0x2018));
    if (t.ch == '\'')
        return QString(QChar(0x2019));
    return QString::fromUcs4(&t.ch, 1);
}

// Math inside text: $...$ (stops StopMathShift) or \(...\) (stops StopParen).
void MathParser::parseTextMath(TextRun &run, const MathToken &t, unsigned stops)
{
    // stops tells the two forms apart: exactly StopMathShift means $...$, and anything else means
    // \(...\).
    const bool dollar = stops == StopMathShift;
    MathTextPiece p;
    p.kind = MathTextPiece::Kind::Math;
    // The math variant is saved and reset to Normal, so a \mathbf or similar in force outside the
    // \text does not reach the inner math. It is restored before the closing token is checked.
    const V saved = m_variant;
    m_variant = V::Normal;
    // StopGroup is added so that an enclosing } also ends the math instead of being consumed by
    // it.
    p.math = parseList(stops | StopGroup);
    m_variant = saved;
    MathToken close = next();
    // When the expected closer is missing, the token found is pushed back and the error piece is
    // added before the math piece, which is still kept.
    if (dollar ? close.type != TT::MathShift : !close.isCommand(QLatin1String(")"))) {
        pushBack(close);
        appendTextError(run, t,
            dollar ? QStringLiteral("$ without a closing $") : QStringLiteral("\\( without \\)"));
    }
    run.pieces.push_back(std::move(p));
}

void MathParser::parseTextCommand(TextRun &run, const MathToken &t)
{
    const QString name = t.name.toString();
    // The one-character escapes \$ \% \& \# \_ \{ \} print their own character.
    if (name.size() == 1 && QStringLiteral("$%&#_{}").contains(name)) {
        run.appendText(name);
        return;
    }
    // The lookup order decides which meaning a name gets: text faces, then text symbols and
    // accents, then spacing commands, then \(, then colours and references, and last the math
    // symbol table. For example, \S is found in textSymbols before the symbol table is consulted.
    if (parseTextFace(run, name) || parseTextSymbol(run, name) || parseTextSpacing(run, t, name))
        return;
    if (name == QLatin1String("(")) {
        parseTextMath(run, t, StopParen);
        return;
    }
    if (parseTextColor(run, t, name) || parseTextReference(run, t, name))
        return;
    // These commands have no visible effect in text and are consumed silently.
    if (name == QLatin1String("relax") || name == QLatin1String("/") || name == QLatin1String("-")
        || name == QLatin1String("nobreak"))
        return;
    // A math symbol in text: show its character rather than nothing.
    const MathSymbols::Symbol symbol = MathSymbols::symbol(t.name);
    // For example, \alpha in text appends the symbol table's character in the run's current face.
    // A name found nowhere becomes an "unknown command" error piece.
    if (symbol.found)
        run.appendText(QString::fromUcs4(&symbol.ch, 1));
    else
        appendTextError(run, t, QStringLiteral("unknown command"));
}

// A {group} of text into the run; false, with nothing read, when no group follows.
bool MathParser::parseTextGroup(TextRun &run)
{
    // Spaces before the group are skipped, so \textbf {x} works. When no { follows, that token is
    // pushed back, but the skipped spaces stay consumed.
    skipSpaces();
    MathToken open = next();
    if (open.type != TT::BeginGroup) {
        pushBack(open);
        return false;
    }
    parseTextInto(run, StopGroup);
    MathToken close = next();
    // A missing } is pushed back for the caller and no error piece is added here, unlike in
    // parseTextArgument and in the group case of parseTextToken.
    if (close.type != TT::EndGroup)
        pushBack(close);
    return true;
}

// \textbf{...} and its kin, and the switches \bfseries, \itshape ...
bool MathParser::parseTextFace(TextRun &run, const QString &name)
{
    const auto command = faceCommands().constFind(name);
    if (command != faceCommands().constEnd()) {
        const int bits = command.value();
        TextRun inner = run;
        // The new bits for the argument: -1 keeps the run's bits, 0 resets to roman, and any other
        // value clears the family bits (mask 12) and ORs in the command's bits. Example: under
        // \bfseries (1), \textsf (4) gives (1 & ~12) | 4 = 5, bold sans. \textbf (1) under
        // \ttfamily (8) gives 1, because the family is cleared.
        inner.faceBits = quint8(bits < 0 ? run.faceBits
                : bits == 0              ? 0
                                         : (run.faceBits & ~12) | bits);
        // The argument is a braced group or, failing that, one character token, and it is set in
        // the new face. When neither follows, the next token is pushed back and the command prints
        // nothing.
        if (parseTextGroup(inner))
            return true;
        const MathToken single = next();
        if (single.type == TT::Char)
            inner.appendText(QString::fromUcs4(&single.ch, 1));
        else
            pushBack(single);
        return true;
    }
    const auto declaration = faceSwitches().constFind(name);
    if (declaration == faceSwitches().constEnd())
        return false;
    const int bits = declaration.value();
    // Example: with \sffamily in force (4), \bfseries gives 4 | 1 = 5; a later \ttfamily gives 8
    // and drops the bold; \rm gives 0. The change lasts until the end of the group that owns run.
    run.faceBits = quint8(bits == 0 ? 0 : bits >= 4 ? bits : (run.faceBits | bits));
    return true;
}

// \textbackslash and the other named characters, and the accents \' \" \c ...
bool MathParser::parseTextSymbol(TextRun &run, const QString &name)
{
    const auto sym = textSymbols().constFind(name);
    if (sym != textSymbols().constEnd()) {
        run.appendText(sym.value());
        return true;
    }
    const auto acc = textAccents().constFind(name);
    if (acc == textAccents().constEnd())
        return false;
    // The accent's base is the next token, or the first token inside a braced group.
    skipSpaces();
    MathToken base = next();
    if (base.type == TT::BeginGroup) {
        MathToken inner = next();
        MathToken close = next();
        if (close.type != TT::EndGroup)
            pushBack(close);
        base = inner;
    }
    // A character is used as it is, \i and \j become dotless letters, and anything else gets a
    // no-break space to carry the mark.
    QString s = base.type == TT::Char        ? QString::fromUcs4(&base.ch, 1)
        : base.isCommand(QLatin1String("i")) ? QString(QChar(0x131))
        : base.isCommand(QLatin1String("j")) ? QString(QChar(0x237))
                                             : QString(QChar(0xA0));
    // A base that is neither a character nor a command, such as the end of input, is pushed back
    // so it is not lost. Any command other than \i or \j stays consumed.
    if (base.type != TT::Char && base.type != TT::Command)
        pushBack(base);
    s += QChar(acc.value());
    // NFC composes the base and the mark where Unicode has a single letter for them: \'e gives e
    // plus U+0301, which becomes U+00E9. A pair with no precomposed form stays as two characters.
    run.appendText(s.normalized(QString::NormalizationForm_C));
    return true;
}

// The math mode's spaces, \hspace and \kern, in text.
bool MathParser::parseTextSpacing(TextRun &run, const MathToken &t, const QString &name)
{
    // Spacing reuses the math command table. A command with a Space payload, like \quad, appends
    // its em width directly.
    const auto cmd = commands().constFind(name);
    if (cmd == commands().constEnd())
        return false;
    if (const auto *space = std::get_if<MathCommand::Space>(&cmd->payload)) {
        run.appendSpace(space->em);
        return true;
    }
    // Of the commands with handlers, only \hspace and \kern are taken here; handlers are compared
    // as member-function pointers. For any other command the method returns false, so the later
    // lookups in parseTextCommand can still try the name.
    const bool hspace = cmd->handler == &MathParser::hspaceCommand;
    if (!hspace && cmd->handler != &MathParser::kernCommand)
        return false;
    bool ok = false, mu = false;
    const qreal em = hspace ? readHSpace(&ok) : readDimensionTokens(&ok, &mu);
    // The width is clamped to ±maxDimension. An unreadable dimension still returns true, so the
    // name is not reported a second time as an unknown command.
    if (ok)
        run.appendSpace(qBound(-maxDimension, em, maxDimension));
    else
        appendTextError(run, t, QStringLiteral("bad dimension"));
    return true;
}

// \color{spec} for the rest of the group, \textcolor{spec}{text}.
bool MathParser::parseTextColor(TextRun &run, const MathToken &t, const QString &name)
{
    const bool declaration = name == QLatin1String("color");
    if (!declaration && name != QLatin1String("textcolor"))
        return false;
    QRgb rgb = 0;
    // A bad colour spec records an error. For \textcolor the argument is still parsed, in the
    // outer colour.
    const bool ok = readColor(&rgb);
    if (!ok)
        appendTextError(run, t, QStringLiteral("unknown colour"));
    TextRun inner = run;
    // \color changes the caller's run, so it lasts to the end of the current group. \textcolor
    // changes only the copy used for its argument.
    if (ok)
        (declaration ? run : inner).color = rgb;
    if (!declaration)
        parseTextGroup(inner);
    return true;
}

// \label, \ref and \eqref inside text.
bool MathParser::parseTextReference(TextRun &run, const MathToken &t, const QString &name)
{
    if (name == QLatin1String("label")) {
        // The label is read as raw text, not parsed, and an empty label is not recorded. Labels go
        // to the current row, m_row, and not to the text pieces, so \label prints nothing.
        const QString label = readRawGroupText();
        if (!label.isEmpty())
            m_row.labels << label;
        return true;
    }
    const bool eqref = name == QLatin1String("eqref");
    if (!eqref && name != QLatin1String("ref"))
        return false;
    bool found = false;
    // referenceText resolves the label, and \eqref asks for the parenthesised form. An unknown
    // label becomes an error piece that shows the \ref source.
    const QString text = referenceText(readRawGroupText(),
        eqref ? MathCommand::Reference::Form::Parenthesised : MathCommand::Reference::Form::Plain,
        &found);
    if (found)
        run.appendText(text);
    else
        appendTextError(run, t, QStringLiteral("no such \\label in this document"));
    return true;
}

} // namespace Quillmox
