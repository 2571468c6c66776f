#include "MathParser.h"

#include <QChar>
#include <QColor>
#include <QHash>

#include <cmath>

namespace Quillmox {

namespace {

using Kind = MathNode::Kind;
using TT = MathToken::Type;
using V = MathSymbols::Variant;

enum class Cmd : quint8 {
    Frac,
    GenFrac,
    Binom,
    Infix,
    Sqrt,
    Left,
    Right,
    Middle,
    Big,
    Begin,
    End,
    Limits,
    Accent,
    OverLine,
    UnderLine,
    Brace,
    MathVariant,
    VariantSwitch,
    Text,
    OperatorName,
    DeclareOperator,
    Space,
    HSpace,
    Kern,
    Phantom,
    Smash,
    MathStrut,
    Strut,
    Rule,
    Lap,
    Style,
    Size,
    ClassOverride,
    Color,
    TextColor,
    Boxed,
    OverSet,
    UnderSet,
    StackRel,
    Substack,
    XArrow,
    Not,
    BMod,
    PMod,
    Mod,
    Pod,
    Tag,
    NoTag,
    Label,
    NewCommand,
    RenewCommand,
    ProvideCommand,
    Def,
    Let,
    SpacedRel,
    Ignore,
    RowBreak,
    HLine,
    CFrac,
    Function,
    OperatorNameStar,
    Dots,
    Intertext,
    HFill,
    MultiColumn,
    CLine,
    RootShift,
    Root,
    RaiseBox,
    TextBox,
    Cancel,
    SideSet,
    Ref,
};

struct CmdInfo {
    Cmd cmd;
    int a = 0; // variant, style, class, size index ... by command
    qreal x = 0; // width, scale
};

const QHash<QString, CmdInfo> &commands()
{
    static const QHash<QString, CmdInfo> table = [] {
        QHash<QString, CmdInfo> t;
        const auto add = [&t](const char *name, Cmd cmd, int a = 0, qreal x = 0) {
            t.insert(QString::fromLatin1(name), CmdInfo { cmd, a, x });
        };
        // Fractions: a = 0 inherit, 1 display, 2 text; x = delimiters (0 none, 1 parens).
        add("frac", Cmd::Frac, 0);
        add("dfrac", Cmd::Frac, 1);
        add("tfrac", Cmd::Frac, 2);
        add("cfrac", Cmd::CFrac);
        add("genfrac", Cmd::GenFrac);
        add("binom", Cmd::Binom, 0);
        add("dbinom", Cmd::Binom, 1);
        add("tbinom", Cmd::Binom, 2);
        add("over", Cmd::Infix, 0);
        add("atop", Cmd::Infix, 1);
        add("choose", Cmd::Infix, 2);
        add("brace", Cmd::Infix, 3);
        add("brack", Cmd::Infix, 4);
        add("above", Cmd::Infix, 5);
        add("sqrt", Cmd::Sqrt);
        add("left", Cmd::Left);
        add("right", Cmd::Right);
        add("middle", Cmd::Middle);
        // \big family: a = size 1..4, x = class (0 ord, 1 open, 2 close, 3 rel).
        const char *const bigs[] = { "big", "Big", "bigg", "Bigg" };
        for (int size = 0; size < 4; ++size) {
            const QString base = QString::fromLatin1(bigs[size]);
            t.insert(base, { Cmd::Big, size + 1, 0 });
            t.insert(base + QLatin1Char('l'), { Cmd::Big, size + 1, 1 });
            t.insert(base + QLatin1Char('r'), { Cmd::Big, size + 1, 2 });
            t.insert(base + QLatin1Char('m'), { Cmd::Big, size + 1, 3 });
        }
        add("begin", Cmd::Begin);
        add("end", Cmd::End);
        add("limits", Cmd::Limits, 1);
        add("nolimits", Cmd::Limits, 2);
        add("displaylimits", Cmd::Limits, 0);
        add("overline", Cmd::OverLine);
        add("underline", Cmd::UnderLine);
        // Braces over and under: a = character, x = 1 for under.
        add("overbrace", Cmd::Brace, 0x23DE, 0);
        add("underbrace", Cmd::Brace, 0x23DF, 1);
        add("overparen", Cmd::Brace, 0x23DC, 0);
        add("underparen", Cmd::Brace, 0x23DD, 1);
        add("overbracket", Cmd::Brace, 0x23B4, 0);
        add("underbracket", Cmd::Brace, 0x23B5, 1);
        add("overgroup", Cmd::Brace, 0x23E0, 0);
        add("undergroup", Cmd::Brace, 0x23E1, 1);
        add("underrightarrow", Cmd::Brace, 0x2192, 1);
        add("underleftarrow", Cmd::Brace, 0x2190, 1);
        add("underleftrightarrow", Cmd::Brace, 0x2194, 1);
        // Math alphabets.
        add("mathbf", Cmd::MathVariant, int(V::Bold));
        add("mathrm", Cmd::MathVariant, int(V::Roman));
        add("mathup", Cmd::MathVariant, int(V::Roman));
        add("mathit", Cmd::MathVariant, int(V::Italic));
        add("mathnormal", Cmd::MathVariant, int(V::Normal));
        add("mathbb", Cmd::MathVariant, int(V::DoubleStruck));
        add("Bbb", Cmd::MathVariant, int(V::DoubleStruck));
        add("mathcal", Cmd::MathVariant, int(V::Script));
        add("mathscr", Cmd::MathVariant, int(V::Roundhand));
        add("mathfrak", Cmd::MathVariant, int(V::Fraktur));
        add("mathsf", Cmd::MathVariant, int(V::SansSerif));
        add("mathtt", Cmd::MathVariant, int(V::Monospace));
        add("boldsymbol", Cmd::MathVariant, int(V::BoldItalic));
        add("bm", Cmd::MathVariant, int(V::BoldItalic));
        add("pmb", Cmd::MathVariant, int(V::BoldItalic));
        add("mathbfit", Cmd::MathVariant, int(V::BoldItalic));
        add("mathsfit", Cmd::MathVariant, int(V::SansItalic));
        add("mathbfsf", Cmd::MathVariant, int(V::SansBold));
        add("bold", Cmd::MathVariant, int(V::Bold));
        add("rm", Cmd::VariantSwitch, int(V::Roman));
        add("bf", Cmd::VariantSwitch, int(V::Bold));
        add("it", Cmd::VariantSwitch, int(V::Italic));
        add("cal", Cmd::VariantSwitch, int(V::Script));
        add("sf", Cmd::VariantSwitch, int(V::SansSerif));
        add("tt", Cmd::VariantSwitch, int(V::Monospace));
        add("mit", Cmd::VariantSwitch, int(V::Normal));
        add("frak", Cmd::VariantSwitch, int(V::Fraktur));
        // Text: a = face bits (family * 4 + bold + 2 * italic).
        add("text", Cmd::Text, 0);
        add("textrm", Cmd::Text, 0);
        add("textnormal", Cmd::Text, 0);
        add("textup", Cmd::Text, 0);
        add("textmd", Cmd::Text, 0);
        add("mbox", Cmd::Text, 0);
        add("hbox", Cmd::Text, 0);
        add("textbf", Cmd::Text, 1);
        add("textit", Cmd::Text, 2);
        add("emph", Cmd::Text, 2);
        add("textsl", Cmd::Text, 2);
        add("textsf", Cmd::Text, 4);
        add("texttt", Cmd::Text, 8);
        add("textsc", Cmd::Text, 12);
        add("operatorname", Cmd::OperatorName);
        add("DeclareMathOperator", Cmd::DeclareOperator);
        // Spaces in em.
        add(",", Cmd::Space, 0, 3.0 / 18);
        add("thinspace", Cmd::Space, 0, 3.0 / 18);
        add(":", Cmd::Space, 0, 4.0 / 18);
        add(">", Cmd::Space, 0, 4.0 / 18);
        add("medspace", Cmd::Space, 0, 4.0 / 18);
        add(";", Cmd::Space, 0, 5.0 / 18);
        add("thickspace", Cmd::Space, 0, 5.0 / 18);
        add("!", Cmd::Space, 0, -3.0 / 18);
        add("negthinspace", Cmd::Space, 0, -3.0 / 18);
        add("negmedspace", Cmd::Space, 0, -4.0 / 18);
        add("negthickspace", Cmd::Space, 0, -5.0 / 18);
        add("quad", Cmd::Space, 0, 1.0);
        add("qquad", Cmd::Space, 0, 2.0);
        add("enspace", Cmd::Space, 0, 0.5);
        add("enskip", Cmd::Space, 0, 0.5);
        add(" ", Cmd::Space, 0, 0.3333);
        add("\t", Cmd::Space, 0, 0.3333);
        add("\n", Cmd::Space, 0, 0.3333);
        add("\r", Cmd::Space, 0, 0.3333);
        add("space", Cmd::Space, 0, 0.3333);
        add("nobreakspace", Cmd::Space, 0, 0.3333);
        add("hspace", Cmd::HSpace);
        add("kern", Cmd::Kern);
        add("mkern", Cmd::Kern);
        add("mskip", Cmd::Kern, 1);
        add("hskip", Cmd::Kern, 1);
        add("phantom", Cmd::Phantom, 0);
        add("hphantom", Cmd::Phantom, 1);
        add("vphantom", Cmd::Phantom, 2);
        add("smash", Cmd::Smash);
        add("mathstrut", Cmd::MathStrut);
        add("strut", Cmd::Strut);
        add("rule", Cmd::Rule);
        add("llap", Cmd::Lap, 'l');
        add("mathllap", Cmd::Lap, 'l');
        add("rlap", Cmd::Lap, 'r');
        add("mathrlap", Cmd::Lap, 'r');
        add("clap", Cmd::Lap, 'c');
        add("mathclap", Cmd::Lap, 'c');
        add("displaystyle", Cmd::Style, int(MathStyle::Display));
        add("textstyle", Cmd::Style, int(MathStyle::Text));
        add("scriptstyle", Cmd::Style, int(MathStyle::Script));
        add("scriptscriptstyle", Cmd::Style, int(MathStyle::ScriptScript));
        add("tiny", Cmd::Size, 0, 0.5);
        add("scriptsize", Cmd::Size, 0, 0.7);
        add("footnotesize", Cmd::Size, 0, 0.8);
        add("small", Cmd::Size, 0, 0.9);
        add("normalsize", Cmd::Size, 0, 1.0);
        add("large", Cmd::Size, 0, 1.2);
        add("Large", Cmd::Size, 0, 1.44);
        add("LARGE", Cmd::Size, 0, 1.728);
        add("huge", Cmd::Size, 0, 2.074);
        add("Huge", Cmd::Size, 0, 2.488);
        add("mathord", Cmd::ClassOverride, int(MathAtomClass::Ord));
        add("mathop", Cmd::ClassOverride, int(MathAtomClass::Op));
        add("mathbin", Cmd::ClassOverride, int(MathAtomClass::Bin));
        add("mathrel", Cmd::ClassOverride, int(MathAtomClass::Rel));
        add("mathopen", Cmd::ClassOverride, int(MathAtomClass::Open));
        add("mathclose", Cmd::ClassOverride, int(MathAtomClass::Close));
        add("mathpunct", Cmd::ClassOverride, int(MathAtomClass::Punct));
        add("mathinner", Cmd::ClassOverride, int(MathAtomClass::Inner));
        add("color", Cmd::Color);
        add("textcolor", Cmd::TextColor);
        add("boxed", Cmd::Boxed);
        // Boxes around text: a = 1 a frame, 2 a filled background, 3 both.
        add("fbox", Cmd::TextBox, 1);
        add("framebox", Cmd::TextBox, 1);
        add("colorbox", Cmd::TextBox, 2);
        add("fcolorbox", Cmd::TextBox, 3);
        add("raisebox", Cmd::RaiseBox);
        add("cancel", Cmd::Cancel, '/');
        add("bcancel", Cmd::Cancel, '\\');
        add("xcancel", Cmd::Cancel, 'X');
        add("sideset", Cmd::SideSet);
        add("overset", Cmd::OverSet);
        add("underset", Cmd::UnderSet);
        add("stackrel", Cmd::StackRel);
        add("substack", Cmd::Substack);
        add("xrightarrow", Cmd::XArrow, 0x2192);
        add("xleftarrow", Cmd::XArrow, 0x2190);
        add("xRightarrow", Cmd::XArrow, 0x21D2);
        add("xLeftarrow", Cmd::XArrow, 0x21D0);
        add("xleftrightarrow", Cmd::XArrow, 0x2194);
        add("xLeftrightarrow", Cmd::XArrow, 0x21D4);
        add("xmapsto", Cmd::XArrow, 0x21A6);
        add("xhookrightarrow", Cmd::XArrow, 0x21AA);
        add("xhookleftarrow", Cmd::XArrow, 0x21A9);
        add("xtwoheadrightarrow", Cmd::XArrow, 0x21A0);
        add("xtwoheadleftarrow", Cmd::XArrow, 0x219E);
        add("xrightharpoonup", Cmd::XArrow, 0x21C0);
        add("xrightharpoondown", Cmd::XArrow, 0x21C1);
        add("xleftharpoonup", Cmd::XArrow, 0x21BC);
        add("xleftharpoondown", Cmd::XArrow, 0x21BD);
        add("xrightleftharpoons", Cmd::XArrow, 0x21CC);
        add("xleftrightharpoons", Cmd::XArrow, 0x21CB);
        add("not", Cmd::Not);
        add("bmod", Cmd::BMod);
        add("pmod", Cmd::PMod);
        add("mod", Cmd::Mod);
        add("pod", Cmd::Pod);
        add("tag", Cmd::Tag);
        add("notag", Cmd::NoTag);
        add("nonumber", Cmd::NoTag);
        add("label", Cmd::Label);
        add("newcommand", Cmd::NewCommand);
        add("renewcommand", Cmd::RenewCommand);
        add("providecommand", Cmd::ProvideCommand);
        add("def", Cmd::Def);
        add("gdef", Cmd::Def);
        add("edef", Cmd::Def);
        add("xdef", Cmd::Def);
        add("let", Cmd::Let);
        // Relations amsmath pads with thick spaces: a = character.
        add("implies", Cmd::SpacedRel, 0x27F9);
        add("impliedby", Cmd::SpacedRel, 0x27F8);
        add("iff", Cmd::SpacedRel, 0x27FA);
        add("relax", Cmd::Ignore);
        add("nonscript", Cmd::Ignore);
        add("allowbreak", Cmd::Ignore);
        add("nobreak", Cmd::Ignore);
        add("/", Cmd::Ignore);
        add("-", Cmd::Ignore);
        add("displaybreak", Cmd::Ignore);
        add("\\", Cmd::RowBreak);
        add("cr", Cmd::RowBreak);
        add("newline", Cmd::RowBreak);
        add("hline", Cmd::HLine);
        add("hdashline", Cmd::HLine);
        add("cline", Cmd::CLine);
        add("multicolumn", Cmd::MultiColumn);
        add("intertext", Cmd::Intertext, 0);
        add("shortintertext", Cmd::Intertext, 1);
        add("hfill", Cmd::HFill);
        // TeX's dots: \mathinner{\ldotp\ldotp\ldotp} and \mathinner{\cdotp\cdotp\cdotp}; a = the
        // dot, x = 1 for amsmath's \dotsi, which backs up a thin space first.
        for (const char *name : { "ldots", "dots", "dotsc", "dotso", "mathellipsis" })
            add(name, Cmd::Dots, 0x2E);
        for (const char *name : { "cdots", "dotsb", "dotsm" })
            add(name, Cmd::Dots, 0x22C5);
        add("dotsi", Cmd::Dots, 0x22C5, 1);
        add("root", Cmd::Root);
        add("leftroot", Cmd::RootShift, 0);
        add("uproot", Cmd::RootShift, 1);
        add("ref", Cmd::Ref, 0);
        add("eqref", Cmd::Ref, 1);
        return t;
    }();
    return table;
}

bool isLetter(char32_t ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// Scripts that math fonts do not cover are set as text runs so they can be shaped.
bool isTextScript(char32_t ch)
{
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

// TeX dimensions, in em of the current size (TeX's formulas assume 10 pt type).
qreal unitInEm(QStringView unit, bool *ok)
{
    struct U {
        const char *name;
        qreal em;
    };
    static const U units[] = {
        { "em", 1.0 },
        { "ex", 0.431 },
        { "mu", 1.0 / 18 },
        { "pt", 0.1 },
        { "pc", 1.2 },
        { "in", 7.227 },
        { "cm", 2.8453 },
        { "mm", 0.28453 },
        { "bp", 0.100375 },
        { "dd", 0.107 },
        { "cc", 1.284 },
        { "sp", 0.1 / 65536 },
        { "px", 0.100375 },
        { "nd", 0.1067 },
        { "nc", 1.2804 },
    };
    for (const U &u : units) {
        if (unit.compare(QLatin1String(u.name), Qt::CaseInsensitive) == 0) {
            *ok = true;
            return u.em;
        }
    }
    *ok = false;
    return 0;
}

// "13mm", "-1.ex", "0.4pt", "  -.5 em plus 1fil": the first dimension, in em.
qreal parseDimension(QStringView s, bool *ok)
{
    *ok = false;
    int i = 0;
    const int n = int(s.size());
    const auto skip = [&] {
        while (i < n && s.at(i).isSpace())
            ++i;
    };
    skip();
    qreal sign = 1;
    while (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        if (s.at(i) == QLatin1Char('-'))
            sign = -sign;
        ++i;
        skip();
    }
    const int numStart = i;
    while (
        i < n && (s.at(i).isDigit() || s.at(i) == QLatin1Char('.') || s.at(i) == QLatin1Char(',')))
        ++i;
    QString number = s.mid(numStart, i - numStart).toString();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    if (number.isEmpty() || number == QLatin1String("."))
        return 0;
    bool numberOk = false;
    const qreal value = number.toDouble(&numberOk);
    if (!numberOk && !number.endsWith(QLatin1Char('.')))
        return 0;
    const qreal v = numberOk ? value : number.chopped(1).toDouble();
    skip();
    if (i + 2 > n)
        return 0;
    const qreal em = unitInEm(s.mid(i, 2), ok);
    return *ok ? sign * v * em : 0;
}

// Commands that packages define over others, expanded like a formula's own macros: amsmath's
// \varliminf, \varlimsup and \idotsint, and the bra-ket notation of the braket package.
struct BuiltinDefinition {
    const char *name;
    int params;
    const char *body;
};

const BuiltinDefinition builtinDefinitions[] = {
    { "varliminf", 0, "\\mathop{\\underline{\\operatorname{lim}}}" },
    { "varlimsup", 0, "\\mathop{\\overline{\\operatorname{lim}}}" },
    { "idotsint", 0, "\\mathop{\\int\\cdots\\int}\\nolimits" },
    { "bra", 1, "\\mathinner{\\langle{#1}|}" },
    { "ket", 1, "\\mathinner{|{#1}\\rangle}" },
    { "braket", 1, "\\mathinner{\\langle{#1}\\rangle}" },
};

} // namespace

MathParser::MathParser(const QString &source, const MathNumbering &numbering)
    : m_source(source), m_lexer(m_source), m_numbering(numbering)
{
}

const MathParser::Macro *MathParser::builtinMacro(QStringView name)
{
    struct Table {
        QStringList bodies; // the tokens below point into these texts
        std::vector<std::pair<QString, Macro>> macros;
    };
    static const Table table = [] {
        Table t;
        for (const BuiltinDefinition &d : builtinDefinitions)
            t.bodies << QString::fromLatin1(d.body);
        for (size_t i = 0; i < std::size(builtinDefinitions); ++i) {
            Macro macro;
            macro.params = builtinDefinitions[i].params;
            macro.builtin = true;
            MathLexer lexer(t.bodies.at(int(i)));
            for (MathToken token = lexer.next(); token.type != MathToken::Type::End;
                 token = lexer.next())
                macro.body.push_back(token);
            t.macros.emplace_back(QString::fromLatin1(builtinDefinitions[i].name), macro);
        }
        return t;
    }();
    for (const auto &[macroName, macro] : table.macros) {
        if (name == macroName)
            return &macro;
    }
    return nullptr;
}

const MathParser::Macro *MathParser::macroFor(const MathToken &t) const
{
    if (t.type != TT::Command)
        return nullptr;
    if (!m_macros.isEmpty()) {
        const auto it = m_macros.constFind(t.name.toString());
        if (it != m_macros.constEnd())
            return &it.value();
    }
    return builtinMacro(t.name);
}

// ---------------------------------------------------------------------------------------------
// Tokens and macro expansion

MathToken MathParser::rawNext()
{
    if (!m_pending.empty()) {
        MathToken t = m_pending.back();
        m_pending.pop_back();
        return t;
    }
    return m_lexer.next();
}

MathToken MathParser::next()
{
    for (;;) {
        MathToken t = rawNext();
        const Macro *macro = macroFor(t);
        if (!macro)
            return t;
        if (m_expansions >= maxExpansions || m_expandedTokens >= maxExpandedTokens)
            return t; // over budget: the parser reports the name as an error
        if (!expand(t, *macro)) // expansion never changes the table
            return t;
    }
}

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

bool MathParser::peekChar(char32_t c)
{
    skipSpaces();
    const MathToken t = peek();
    return t.type == TT::Char && t.ch == c;
}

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
        if (int(out.size()) > maxExpandedTokens)
            return out;
    }
}

bool MathParser::expand(const MathToken &t, const Macro &macro)
{
    ++m_expansions;
    std::vector<std::vector<MathToken>> args;
    for (int i = 0; i < macro.params; ++i) {
        if (i == 0 && macro.hasDefault) {
            skipSpaces();
            MathToken open = rawNext();
            if (open.isChar('[')) {
                std::vector<MathToken> arg;
                int depth = 0;
                for (;;) {
                    MathToken a = rawNext();
                    if (a.type == TT::End || (depth == 0 && a.isChar(']')))
                        break;
                    if (a.type == TT::BeginGroup)
                        ++depth;
                    else if (a.type == TT::EndGroup)
                        --depth;
                    arg.push_back(a);
                }
                args.push_back(std::move(arg));
            } else {
                pushBack(open);
                args.push_back(macro.defaultArg);
            }
            continue;
        }
        args.push_back(readRawArgument());
    }
    std::vector<MathToken> out;
    out.reserve(macro.body.size());
    for (size_t i = 0; i < macro.body.size(); ++i) {
        const MathToken &b = macro.body[i];
        if (b.type == TT::Param && i + 1 < macro.body.size()) {
            const MathToken &n = macro.body[i + 1];
            if (n.type == TT::Char && n.ch >= '1' && n.ch <= '9') {
                const size_t index = size_t(n.ch - '1');
                if (index < args.size())
                    out.insert(out.end(), args[index].begin(), args[index].end());
                ++i;
                continue;
            }
            if (n.type == TT::Param) {
                out.push_back(n);
                ++i;
                continue;
            }
        }
        // Tokens of a formula's own definitions point into its source, so an error in one shows
        // its own text; those of a package's definition take the place of the call.
        out.push_back(b);
        if (macro.builtin) {
            out.back().start = t.start;
            out.back().end = t.end;
        }
    }
    m_expandedTokens += int(out.size());
    if (m_expandedTokens > maxExpandedTokens)
        return false;
    for (auto it = out.rbegin(); it != out.rend(); ++it)
        m_pending.push_back(*it);
    return true;
}

QString MathParser::readRawGroupText(bool *ok)
{
    const std::vector<MathToken> tokens = readRawArgument();
    if (ok)
        *ok = !tokens.empty();
    QString out;
    for (const MathToken &t : tokens) {
        if (t.type == TT::Command)
            out += QLatin1Char('\\') + t.name.toString();
        else if (t.type == TT::Space)
            out += QLatin1Char(' ');
        else if (t.type == TT::BeginGroup)
            out += QLatin1Char('{');
        else if (t.type == TT::EndGroup)
            out += QLatin1Char('}');
        else if (t.type != TT::End) {
            const char32_t ch = t.ch;
            out += QString::fromUcs4(&ch, 1);
        }
    }
    return out.trimmed();
}

QString MathParser::readOptionalRawText(bool *present)
{
    if (present)
        *present = false;
    skipSpaces();
    MathToken t = next();
    if (!t.isChar('[')) {
        pushBack(t);
        return {};
    }
    if (present)
        *present = true;
    QString out;
    int depth = 0;
    for (;;) {
        t = rawNext();
        if (t.type == TT::End || (depth == 0 && t.isChar(']')))
            break;
        if (t.type == TT::BeginGroup)
            ++depth;
        else if (t.type == TT::EndGroup)
            --depth;
        if (t.type == TT::Command)
            out += QLatin1Char('\\') + t.name.toString();
        else if (t.type == TT::Space)
            out += QLatin1Char(' ');
        else if (t.type != TT::BeginGroup && t.type != TT::EndGroup) {
            const char32_t ch = t.ch;
            out += QString::fromUcs4(&ch, 1);
        }
    }
    return out.trimmed();
}

// ---------------------------------------------------------------------------------------------
// Nodes

std::unique_ptr<MathNode> MathParser::makeNode(MathNode::Kind kind, const MathToken &at)
{
    auto node = std::make_unique<MathNode>();
    node->kind = kind;
    node->sourceStart = at.start;
    node->sourceEnd = at.end;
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
    ++m_errorCount;
    return node;
}

std::unique_ptr<MathNode> MathParser::makeError(
    const MathToken &at, const QString &message, int end)
{
    const int stop = end >= 0 ? end : at.end;
    const int start = qBound(0, at.start, int(m_source.size()));
    const int len = qBound(0, stop - start, int(m_source.size()) - start);
    QString text = m_source.mid(start, len).simplified();
    // A skipped runaway stretch is shown by its start; the mark needs no more to be found.
    if (text.size() > 40)
        text = text.left(32) + QChar(0x2026);
    if (text.isEmpty())
        text
            = at.type == TT::Command ? QLatin1Char('\\') + at.name.toString() : QStringLiteral("?");
    return makeErrorText(text, start, start + len, message);
}

std::unique_ptr<MathNode> MathParser::makeChar(char32_t ch, const MathToken &at)
{
    auto node = makeNode(Kind::Char, at);
    node->ch = ch;
    node->atomClass = MathSymbols::classOf(ch);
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
    if (cls == MathAtomClass::Op)
        node->limitsInDisplay = true;
    return node;
}

MathList MathParser::makeTagList(const QString &text, const MathToken &at)
{
    MathList list;
    auto node = makeNode(Kind::Text, at);
    MathTextPiece piece;
    piece.text = text;
    node->pieces.push_back(std::move(piece));
    list.push_back(std::move(node));
    return list;
}

// ---------------------------------------------------------------------------------------------
// Math mode

MathList MathParser::parse()
{
    std::vector<MathArrayRow> rows;
    MathArrayRow row;
    bool hasAlign = false;
    bool hasRows = false;
    MathToken first = peek();
    for (;;) {
        MathList cell = parseList(StopAlign | StopRow);
        row.cells.push_back(std::move(cell));
        MathToken t = next();
        if (t.type == TT::Align) {
            hasAlign = true;
            if (int(row.cells.size()) >= maxColumns)
                row.cells.back().push_back(makeError(t, QStringLiteral("too many columns")));
            continue;
        }
        if (t.type == TT::Command) { // a row break
            hasRows = true;
            if (t.name == QLatin1String("\\")) {
                bool present = false;
                const QString len = readOptionalRawText(&present);
                bool ok = false;
                if (present)
                    row.gapAfter = qBound(-maxDimension, parseDimension(len, &ok), maxDimension);
            }
            finishRow(row, false);
            rows.push_back(std::move(row));
            row = MathArrayRow();
            if (int(rows.size()) >= maxRows) {
                while (next().type != TT::End) { }
                rows.back().cells.back().push_back(makeError(t, QStringLiteral("too many rows")));
                break;
            }
            continue;
        }
        break; // End
    }
    finishRow(row, false);
    const bool lastEmpty = row.cells.size() == 1 && row.cells[0].empty() && row.tag.empty();
    if (!lastEmpty || rows.empty())
        rows.push_back(std::move(row));
    if (m_overflow) {
        MathToken end;
        end.start = end.end = int(m_source.size());
        rows.back().cells.back().push_back(makeErrorText(
            QStringLiteral("…"), end.start, end.end, QStringLiteral("formula too large")));
    }
    bool hasTag = false;
    for (const auto &r : rows)
        hasTag = hasTag || !r.tag.empty();
    if (rows.size() == 1 && rows[0].cells.size() == 1 && !hasTag)
        return std::move(rows[0].cells[0]);
    // Lines and columns outside any environment: read as gather (lines) or aligned (columns).
    auto node = makeNode(Kind::Array, first);
    node->array = std::make_unique<MathArray>();
    MathArray &array = *node->array;
    array.kind = hasAlign ? MathArray::Kind::Align : MathArray::Kind::Gather;
    array.displayCells = true;
    array.spreadPairs = true;
    array.jot = hasRows ? 0.3 : 0;
    array.rows = std::move(rows);
    if (hasAlign) {
        for (auto &r : array.rows) {
            for (size_t c = 1; c < r.cells.size(); c += 2)
                r.cells[c].insert(r.cells[c].begin(), makeGroup({}, first));
        }
    }
    MathList out;
    out.push_back(std::move(node));
    return out;
}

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
            if (depth == 0
                && (((stops & StopRow)
                        && (t.name == QLatin1String("\\") || t.name == QLatin1String("cr")
                            || t.name == QLatin1String("newline")))
                    || ((stops & StopEnd) && t.name == QLatin1String("end"))
                    || ((stops & StopRight)
                        && (t.name == QLatin1String("right")
                            || t.name == QLatin1String("middle"))))) {
                pushBack(t);
                return;
            }
            break;
        default:
            break;
        }
    }
}

MathList MathParser::parseList(unsigned stops)
{
    MathList list;
    if (m_depth >= maxDepth) {
        MathToken t = peek();
        skipGroupAfterOverflow(stops);
        MathToken after = peek();
        list.push_back(makeError(t, QStringLiteral("formula nested too deeply"), after.start));
        return list;
    }
    ++m_depth;
    int infixAt = -1;
    std::unique_ptr<MathNode> infix;
    for (;;) {
        if (m_overflow) {
            while (next().type != TT::End) { }
            pushBack(MathToken());
            break;
        }
        MathToken t = next();
        bool stop = false;
        switch (t.type) {
        case TT::End:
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
        case TT::Active: {
            auto space = makeNode(Kind::Space, t);
            space->width = 0.3333;
            list.push_back(std::move(space));
            break;
        }
        case TT::Char:
            if (t.ch == ']' && (stops & StopBracket)) {
                pushBack(t);
                stop = true;
            } else if (t.ch == '\'' || (t.ch >= 0x2032 && t.ch <= 0x2034)) {
                parsePrimes(list, t);
            } else {
                handleChar(list, t);
            }
            break;
        case TT::Command: {
            const QStringView name = t.name;
            if (((stops & StopRow)
                    && (name == QLatin1String("\\") || name == QLatin1String("cr")
                        || name == QLatin1String("newline")))
                || ((stops & StopEnd) && name == QLatin1String("end"))
                || ((stops & StopRight)
                    && (name == QLatin1String("right") || name == QLatin1String("middle")))
                || ((stops & StopParen) && name == QLatin1String(")"))
                || ((stops & StopOf) && name == QLatin1String("of"))) {
                pushBack(t);
                stop = true;
                break;
            }
            handleCommand(list, t, infixAt, infix);
            break;
        }
        }
        if (stop)
            break;
    }
    --m_depth;
    if (infix) {
        MathList num, den;
        for (int i = 0; i < int(list.size()); ++i)
            (i < infixAt ? num : den).push_back(std::move(list[size_t(i)]));
        infix->lists.clear();
        infix->lists.push_back(std::move(num));
        infix->lists.push_back(std::move(den));
        MathList out;
        out.push_back(std::move(infix));
        return out;
    }
    return list;
}

MathList MathParser::parseGroupBody(const MathToken &open)
{
    const V saved = m_variant;
    MathList body = parseList(StopGroup);
    m_variant = saved;
    MathToken t = next();
    if (t.type != TT::EndGroup) {
        pushBack(t);
        body.insert(
            body.begin(), makeError(open, QStringLiteral("unbalanced brace: no } for this {")));
    }
    return body;
}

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
        if (t.ch == '\'')
            list.push_back(makeChar(0x2032, t));
        else
            handleChar(list, t);
        return list;
    case TT::Command: {
        int infixAt = -1;
        std::unique_ptr<MathNode> infix;
        if (m_depth >= maxDepth) {
            list.push_back(makeError(t, QStringLiteral("formula nested too deeply")));
            return list;
        }
        ++m_depth;
        handleCommand(list, t, infixAt, infix);
        --m_depth;
        if (infix)
            list.push_back(makeError(t, QStringLiteral("\\over needs braces here")));
        return list;
    }
    case TT::Active: {
        auto space = makeNode(Kind::Space, t);
        space->width = 0.3333;
        list.push_back(std::move(space));
        return list;
    }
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
    MathToken t = next();
    if (!t.isChar('[')) {
        pushBack(t);
        return false;
    }
    const V saved = m_variant;
    out = parseList(StopBracket | StopGroup);
    m_variant = saved;
    MathToken close = next();
    if (!close.isChar(']')) {
        pushBack(close);
        out.insert(out.begin(), makeError(t, QStringLiteral("missing ]")));
    }
    return true;
}

void MathParser::parseScript(MathList &list, const MathToken &t)
{
    const bool sup = t.type == TT::Sup;
    MathNode *target = list.empty() ? nullptr : list.back().get();
    if (target && (target->kind == Kind::Space || target->kind == Kind::Switch))
        target = nullptr;
    if (target && (sup ? target->hasSup : target->hasSub)) {
        list.push_back(makeError(
            t, sup ? QStringLiteral("double superscript") : QStringLiteral("double subscript")));
        target = nullptr;
    }
    if (!target) {
        list.push_back(makeGroup({}, t));
        target = list.back().get();
    }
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
    MathNode *target = list.empty() ? nullptr : list.back().get();
    if (target && (target->kind == Kind::Space || target->kind == Kind::Switch))
        target = nullptr;
    if (target && target->hasSup) {
        list.push_back(makeError(t, QStringLiteral("double superscript")));
        target = nullptr;
    }
    if (!target) {
        list.push_back(makeGroup({}, t));
        target = list.back().get();
    }
    // x'^2 puts the 2 after the primes, in the same superscript.
    MathToken n = next();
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
    if (ch == '-' || ch == 0x2013 || ch == 0x2014)
        ch = 0x2212; // a hyphen or dash in math is a minus sign
    else if (ch == '*')
        ch = 0x2217;
    const bool letterLike
        = isLetter(ch) || (ch >= '0' && ch <= '9') || (ch >= 0x391 && ch <= 0x3F5);
    if (letterLike)
        ch = MathSymbols::applyVariant(ch, m_variant);
    auto node = makeChar(ch, t);
    if (letterLike) {
        node->atomClass = MathAtomClass::Ord;
        node->roundhand = m_variant == V::Roundhand && isLetter(t.ch);
    }
    list.push_back(std::move(node));
}

char32_t MathParser::readDelimiter(bool *ok)
{
    *ok = false;
    skipSpaces();
    MathToken t = next();
    char32_t d = 0;
    if (t.type == TT::Char) {
        d = MathSymbols::delimiter(m_source.mid(t.start, t.end - t.start), false);
    } else if (t.type == TT::Command) {
        d = MathSymbols::delimiter(t.name, true);
    } else if (t.type == TT::BeginGroup) {
        // \left{(} is how some people brace the delimiter.
        MathToken inner = next();
        MathToken close = next();
        if (close.type == TT::EndGroup && (inner.type == TT::Char || inner.type == TT::Command)) {
            d = inner.type == TT::Char
                ? MathSymbols::delimiter(m_source.mid(inner.start, inner.end - inner.start), false)
                : MathSymbols::delimiter(inner.name, true);
        } else {
            pushBack(close);
            pushBack(inner);
        }
    }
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
    node->delims[0] = ok ? left : 0xFFFF;
    node->delims[1] = 0xFFFF;
    const V saved = m_variant;
    for (;;) {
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
        pushBack(n);
        body.insert(body.begin(), makeError(t, QStringLiteral("\\left without \\right"), leftEnd));
        break;
    }
    m_variant = saved;
    return node;
}

std::unique_ptr<MathNode> MathParser::parseRadical(const MathToken &t, bool texRoot)
{
    auto node = makeNode(Kind::Radical, t);
    // amsmath's \leftroot and \uproot move the degree they stand in.
    const RootShift outer = m_rootShift;
    m_rootShift = RootShift();
    m_rootShift.active = true;
    MathList degree;
    bool hasDegree = false;
    std::unique_ptr<MathNode> error;
    if (texRoot) {
        // Plain TeX's \root degree \of radicand.
        const V saved = m_variant;
        degree = parseList(StopOf | StopGroup | StopAlign | StopRow | StopEnd | StopRight);
        m_variant = saved;
        hasDegree = true;
        const MathToken of = next();
        if (!of.isCommand(QLatin1String("of"))) {
            pushBack(of);
            error = makeError(t, QStringLiteral("\\root without \\of"));
        }
    } else {
        hasDegree = parseOptionalArgument(degree);
    }
    node->width = m_rootShift.left;
    node->height = m_rootShift.up;
    m_rootShift = outer;
    if (error) {
        MathList kept;
        kept.push_back(std::move(error));
        for (auto &n : degree)
            kept.push_back(std::move(n));
        return makeGroup(std::move(kept), t);
    }
    node->lists.push_back(parseArgument(t));
    node->lists.push_back(hasDegree ? std::move(degree) : MathList());
    return node;
}

std::unique_ptr<MathNode> MathParser::parseLimitsOver(const MathToken &t, bool under, bool relation)
{
    // amsmath: \overset{#1}{#2} is \mathop{\kern0pt #2}\limits^{#1} (\underset the same with _),
    // made a relation or a binary operator when #2 is one; \stackrel{#1}{#2} is
    // \mathrel{\mathop{#2}\limits^{#1}}.
    MathList annotation = parseArgument(t);
    MathList base = parseArgument(t);
    MathAtomClass cls = relation ? MathAtomClass::Rel : MathAtomClass::Op;
    if (!relation && base.size() == 1 && !base[0]->hasSup && !base[0]->hasSub
        && (base[0]->atomClass == MathAtomClass::Rel || base[0]->atomClass == MathAtomClass::Bin))
        cls = base[0]->atomClass;
    base.insert(base.begin(), makeNode(Kind::Space, t)); // \kern0pt: no lone symbol
    auto op = makeGroup(std::move(base), t, MathAtomClass::Op);
    op->limits = MathNode::Limits::Limits;
    if (under) {
        op->hasSub = true;
        op->sub = std::move(annotation);
    } else {
        op->hasSup = true;
        op->sup = std::move(annotation);
    }
    // Wrapped, so that scripts written after it are scripts of the whole.
    MathList inner;
    inner.push_back(std::move(op));
    auto outer = makeGroup(std::move(inner), t, cls);
    outer->limits = MathNode::Limits::NoLimits;
    outer->limitsInDisplay = false;
    return outer;
}

std::unique_ptr<MathNode> MathParser::parseTextBox(const MathToken &t, int kind)
{
    // LaTeX's boxes around text: \fbox, \framebox[width][position], \colorbox{background} and
    // \fcolorbox{frame}{background}.
    auto node = makeNode(Kind::Boxed, t);
    node->frame = kind & 1;
    std::unique_ptr<MathNode> error;
    if (t.name == QLatin1String("framebox")) {
        readOptionalRawText();
        readOptionalRawText();
    }
    if (kind & 2) {
        const QString model = readOptionalRawText();
        bool ok = true;
        if (kind & 1) {
            ok = parseColor(readRawGroupText(), model, &node->color);
            node->hasColor = ok;
        }
        node->hasFill = parseColor(readRawGroupText(), model, &node->fillColor);
        if (!ok || !node->hasFill)
            error = makeError(t, QStringLiteral("unknown colour"), peek().start);
    }
    node->list(0).push_back(parseTextArgument(t, 0));
    if (!error)
        return node;
    MathList both;
    both.push_back(std::move(error));
    both.push_back(std::move(node));
    return makeGroup(std::move(both), t);
}

QString MathParser::referenceText(const QString &name, bool parenthesised, bool *found)
{
    m_references << name;
    QString text;
    const auto it = m_numbering.labels.constFind(name);
    *found = it != m_numbering.labels.constEnd();
    if (*found) {
        text = it.value();
    } else {
        // A label set earlier in this formula, when the document's labels do not have it.
        for (const Label &label : m_labels) {
            if (label.name == name) {
                *found = true;
                text = label.number > 0 ? QString::number(label.number) : label.tag;
            }
        }
    }
    return parenthesised ? QLatin1Char('(') + text + QLatin1Char(')') : text;
}

std::unique_ptr<MathNode> MathParser::parseReference(const MathToken &t, bool parenthesised)
{
    // \ref{name} shows the number of the line labelled name, \eqref{name} the same in
    // parentheses, both upright.
    const QString name = readRawGroupText();
    bool found = false;
    const QString text = referenceText(name, parenthesised, &found);
    if (!found)
        return makeError(
            t, QStringLiteral("no \\label{%1} in this document").arg(name), peek().start);
    auto node = makeNode(Kind::Text, t);
    MathTextPiece piece;
    piece.text = text;
    node->pieces.push_back(std::move(piece));
    return node;
}

std::unique_ptr<MathNode> MathParser::parseTextArgument(const MathToken &t, quint8 faceBits)
{
    auto node = makeNode(Kind::Text, t);
    skipSpaces();
    MathToken open = next();
    if (open.type == TT::BeginGroup) {
        parseTextInto(node->pieces, faceBits, StopGroup, 0, false);
        MathToken close = next();
        if (close.type != TT::EndGroup) {
            pushBack(close);
            MathTextPiece err;
            err.kind = MathTextPiece::Kind::Error;
            err.text = QStringLiteral("{");
            err.message = QStringLiteral("unbalanced brace: no } for this {");
            node->pieces.insert(node->pieces.begin(), std::move(err));
            ++m_errorCount;
        }
    } else if (open.type == TT::Char) {
        MathTextPiece piece;
        piece.face = textFaceIndex(faceBits);
        const char32_t ch = open.ch;
        piece.text = QString::fromUcs4(&ch, 1);
        node->pieces.push_back(std::move(piece));
    } else {
        pushBack(open);
        return makeError(t, QStringLiteral("missing argument"));
    }
    node->sourceEnd = peek().start;
    return node;
}

void MathParser::parseTextInto(
    std::vector<MathTextPiece> &pieces, quint8 faceBits, unsigned stops, QRgb color, bool hasColor)
{
    if (m_depth >= maxDepth) {
        skipGroupAfterOverflow(stops);
        MathTextPiece err;
        err.kind = MathTextPiece::Kind::Error;
        err.text = QStringLiteral("…");
        err.message = QStringLiteral("formula nested too deeply");
        pieces.push_back(std::move(err));
        ++m_errorCount;
        return;
    }
    ++m_depth;
    const auto appendText = [&](const QString &s) {
        const quint8 face = textFaceIndex(faceBits);
        if (!pieces.empty() && pieces.back().kind == MathTextPiece::Kind::Text
            && pieces.back().face == face && pieces.back().hasColor == hasColor
            && pieces.back().color == color) {
            pieces.back().text += s;
            return;
        }
        MathTextPiece p;
        p.face = face;
        p.text = s;
        p.color = color;
        p.hasColor = hasColor;
        pieces.push_back(std::move(p));
    };
    const auto appendSpace = [&](qreal em) {
        MathTextPiece p;
        p.kind = MathTextPiece::Kind::Space;
        p.space = em;
        pieces.push_back(std::move(p));
    };
    const auto appendError = [&](const MathToken &t, const QString &message) {
        MathTextPiece p;
        p.kind = MathTextPiece::Kind::Error;
        p.message = message;
        p.text = m_source.mid(t.start, t.end - t.start);
        if (p.text.isEmpty())
            p.text = QLatin1Char('\\') + t.name.toString();
        pieces.push_back(std::move(p));
        ++m_errorCount;
    };
    const auto readFaceArgument = [&](int bits) {
        skipSpaces();
        MathToken open = next();
        if (open.type == TT::BeginGroup) {
            parseTextInto(pieces, quint8(bits), StopGroup, color, hasColor);
            MathToken close = next();
            if (close.type != TT::EndGroup)
                pushBack(close);
        } else if (open.type == TT::Char) {
            const quint8 savedBits = faceBits;
            faceBits = quint8(bits);
            const char32_t ch = open.ch;
            appendText(QString::fromUcs4(&ch, 1));
            faceBits = savedBits;
        } else {
            pushBack(open);
        }
    };
    for (;;) {
        if (m_overflow)
            break;
        MathToken t = next();
        if (t.type == TT::End) {
            pushBack(t);
            break;
        }
        if (t.type == TT::EndGroup) {
            if (stops & StopGroup) {
                pushBack(t);
                break;
            }
            appendError(t, QStringLiteral("unbalanced brace: no { for this }"));
            continue;
        }
        switch (t.type) {
        case TT::Space:
            if (pieces.empty() || pieces.back().kind != MathTextPiece::Kind::Text
                || !pieces.back().text.endsWith(QLatin1Char(' ')))
                appendText(QStringLiteral(" "));
            break;
        case TT::Active:
            appendText(QString(QChar(0xA0)));
            break;
        case TT::BeginGroup: {
            parseTextInto(pieces, faceBits, StopGroup, color, hasColor);
            MathToken close = next();
            if (close.type != TT::EndGroup) {
                pushBack(close);
                appendError(t, QStringLiteral("unbalanced brace: no } for this {"));
            }
            break;
        }
        case TT::MathShift: {
            if (stops & StopMathShift) {
                pushBack(t);
                --m_depth;
                return;
            }
            MathTextPiece p;
            p.kind = MathTextPiece::Kind::Math;
            const V saved = m_variant;
            m_variant = V::Normal;
            p.math = parseList(StopMathShift | StopGroup);
            m_variant = saved;
            MathToken close = next();
            if (close.type != TT::MathShift) {
                pushBack(close);
                appendError(t, QStringLiteral("$ without a closing $"));
            }
            pieces.push_back(std::move(p));
            break;
        }
        case TT::Char: {
            QString s = QString::fromUcs4(&t.ch, 1);
            // The ligatures TeX's text fonts provide: dashes and curly quotes.
            if (t.ch == '-' || t.ch == '`' || t.ch == '\'') {
                MathToken n = next();
                if (t.ch == '-' && n.isChar('-')) {
                    MathToken n2 = next();
                    if (n2.isChar('-')) {
                        s = QString(QChar(0x2014));
                    } else {
                        pushBack(n2);
                        s = QString(QChar(0x2013));
                    }
                } else if (t.ch == '`' && n.isChar('`')) {
                    s = QString(QChar(0x201C));
                } else if (t.ch == '\'' && n.isChar('\'')) {
                    s = QString(QChar(0x201D));
                } else {
                    pushBack(n);
                    if (t.ch == '`')
                        s = QString(QChar(0x2018));
                    else if (t.ch == '\'')
                        s = QString(QChar(0x2019));
                }
            }
            appendText(s);
            break;
        }
        case TT::Sup:
        case TT::Sub:
        case TT::Align:
        case TT::Param:
            // Text mode takes these literally, as MathJax and KaTeX do (\text{ignore_index}).
            appendText(QString::fromUcs4(&t.ch, 1));
            break;
        case TT::Command: {
            const QString name = t.name.toString();
            if (name.size() == 1 && QStringLiteral("$%&#_{}").contains(name)) {
                appendText(name);
                break;
            }
            static const QHash<QString, int> faceCommands = {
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
            static const QHash<QString, int> faceSwitches = {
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
            static const QHash<QString, QString> textSymbols = {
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
            static const QHash<QString, char16_t> textAccents = {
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
            if (faceCommands.contains(name)) {
                const int bits = faceCommands.value(name);
                readFaceArgument(bits < 0 ? faceBits : bits == 0 ? 0 : (faceBits & ~12) | bits);
                break;
            }
            if (faceSwitches.contains(name)) {
                const int bits = faceSwitches.value(name);
                faceBits = quint8(bits == 0 ? 0 : bits >= 4 ? bits : (faceBits | bits));
                break;
            }
            const auto sym = textSymbols.constFind(name);
            if (sym != textSymbols.constEnd()) {
                appendText(sym.value());
                break;
            }
            const auto acc = textAccents.constFind(name);
            if (acc != textAccents.constEnd()) {
                skipSpaces();
                MathToken base = next();
                if (base.type == TT::BeginGroup) {
                    MathToken inner = next();
                    MathToken close = next();
                    if (close.type != TT::EndGroup)
                        pushBack(close);
                    base = inner;
                }
                QString s = base.type == TT::Char        ? QString::fromUcs4(&base.ch, 1)
                    : base.isCommand(QLatin1String("i")) ? QString(QChar(0x131))
                    : base.isCommand(QLatin1String("j")) ? QString(QChar(0x237))
                                                         : QString(QChar(0xA0));
                if (base.type != TT::Char && base.type != TT::Command)
                    pushBack(base);
                s += QChar(acc.value());
                appendText(s.normalized(QString::NormalizationForm_C));
                break;
            }
            const auto cmd = commands().constFind(name);
            if (cmd != commands().constEnd() && cmd->cmd == Cmd::Space) {
                appendSpace(cmd->x);
                break;
            }
            if (cmd != commands().constEnd()
                && (cmd->cmd == Cmd::HSpace || cmd->cmd == Cmd::Kern)) {
                bool ok = false;
                qreal em = 0;
                if (cmd->cmd == Cmd::HSpace) {
                    MathToken star = next();
                    if (!star.isChar('*'))
                        pushBack(star);
                    em = parseDimension(readRawGroupText(), &ok);
                } else {
                    bool mu = false;
                    em = readDimensionTokens(&ok, &mu);
                }
                if (ok)
                    appendSpace(qBound(-maxDimension, em, maxDimension));
                else
                    appendError(t, QStringLiteral("bad dimension"));
                break;
            }
            if (name == QLatin1String("(")) {
                MathTextPiece p;
                p.kind = MathTextPiece::Kind::Math;
                const V saved = m_variant;
                m_variant = V::Normal;
                p.math = parseList(StopGroup | StopParen);
                m_variant = saved;
                MathToken close = next();
                if (!close.isCommand(QLatin1String(")"))) {
                    pushBack(close);
                    appendError(t, QStringLiteral("\\( without \\)"));
                }
                pieces.push_back(std::move(p));
                break;
            }
            if (name == QLatin1String("color") || name == QLatin1String("textcolor")) {
                const QString model = readOptionalRawText();
                QRgb rgb = 0;
                const bool ok = parseColor(readRawGroupText(), model, &rgb);
                if (!ok)
                    appendError(t, QStringLiteral("unknown colour"));
                if (name == QLatin1String("color")) {
                    if (ok) {
                        color = rgb;
                        hasColor = true;
                    }
                } else {
                    skipSpaces();
                    MathToken open = next();
                    if (open.type == TT::BeginGroup) {
                        parseTextInto(
                            pieces, faceBits, StopGroup, ok ? rgb : color, ok || hasColor);
                        MathToken close = next();
                        if (close.type != TT::EndGroup)
                            pushBack(close);
                    } else {
                        pushBack(open);
                    }
                }
                break;
            }
            if (name == QLatin1String("label")) {
                const QString label = readRawGroupText();
                if (!label.isEmpty())
                    m_row.labels << label;
                break;
            }
            if (name == QLatin1String("ref") || name == QLatin1String("eqref")) {
                bool found = false;
                const QString text
                    = referenceText(readRawGroupText(), name == QLatin1String("eqref"), &found);
                if (found)
                    appendText(text);
                else
                    appendError(t, QStringLiteral("no such \\label in this document"));
                break;
            }
            if (name == QLatin1String("relax") || name == QLatin1String("/")
                || name == QLatin1String("-") || name == QLatin1String("nobreak"))
                break;
            // A math symbol in text: show its character rather than nothing.
            const MathSymbols::Symbol symbol = MathSymbols::symbol(t.name);
            if (symbol.found) {
                appendText(QString::fromUcs4(&symbol.ch, 1));
                break;
            }
            appendError(t, QStringLiteral("unknown command"));
            break;
        }
        default:
            break;
        }
    }
    --m_depth;
}

qreal MathParser::readDimensionTokens(bool *ok, bool *isMu)
{
    *ok = false;
    *isMu = false;
    QString text;
    std::vector<MathToken> used;
    skipSpaces();
    for (;;) {
        MathToken t = next();
        if (t.type == TT::Char
            && ((t.ch >= '0' && t.ch <= '9') || t.ch == '.' || t.ch == ',' || t.ch == '-'
                || t.ch == '+')) {
            text += QChar(char16_t(t.ch));
            used.push_back(t);
            continue;
        }
        if (t.type == TT::Space && !text.isEmpty()) {
            used.push_back(t);
            continue;
        }
        if (t.type == TT::BeginGroup && text.isEmpty()) {
            // \kern{3pt}: not TeX, but written often enough.
            pushBack(t);
            const qreal em = parseDimension(readRawGroupText(), ok);
            return *ok ? qBound(-maxDimension, em, maxDimension) : 0;
        }
        pushBack(t);
        break;
    }
    for (int i = 0; i < 2; ++i) {
        MathToken t = next();
        if (t.type == TT::Char && isLetter(t.ch)) {
            text += QChar(char16_t(t.ch));
            used.push_back(t);
        } else {
            pushBack(t);
            break;
        }
    }
    const qreal em = parseDimension(text, ok);
    if (!*ok) {
        for (auto it = used.rbegin(); it != used.rend(); ++it)
            pushBack(*it);
        return 0;
    }
    *isMu = text.endsWith(QLatin1String("mu"), Qt::CaseInsensitive);
    return qBound(-maxDimension, em, maxDimension);
}

bool MathParser::parseColor(const QString &spec, const QString &model, QRgb *out)
{
    const QString s = spec.trimmed();
    if (s.isEmpty())
        return false;
    if (model.isEmpty()) {
        if (s.startsWith(QLatin1Char('#'))) {
            const QColor c(s);
            if (!c.isValid())
                return false;
            *out = c.rgba();
            return true;
        }
        if (!QColor::isValidColor(s))
            return false;
        *out = QColor(s).rgba();
        return true;
    }
    const QStringList parts = s.split(QLatin1Char(','));
    if (model.compare(QLatin1String("HTML"), Qt::CaseInsensitive) == 0) {
        const QColor c(QLatin1Char('#') + s);
        if (!c.isValid() || s.size() != 6)
            return false;
        *out = c.rgba();
        return true;
    }
    if (parts.size() != 3)
        return false;
    qreal v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return false;
    }
    if (model == QLatin1String("RGB")) {
        *out
            = qRgb(qBound(0, int(v[0]), 255), qBound(0, int(v[1]), 255), qBound(0, int(v[2]), 255));
        return true;
    }
    if (model == QLatin1String("rgb")) {
        *out = QColor::fromRgbF(
            qBound(0.0, v[0], 1.0), qBound(0.0, v[1], 1.0), qBound(0.0, v[2], 1.0))
                   .rgba();
        return true;
    }
    return false;
}

void MathParser::finishRow(MathArrayRow &row, bool numbered)
{
    int number = 0;
    if (m_row.hasTag) {
        row.tag = std::move(m_row.tag);
    } else if (numbered && !m_row.noNumber) {
        number = m_numbering.first + m_equationNumber++;
        MathToken at;
        row.tag = makeTagList(QStringLiteral("(%1)").arg(number), at);
    }
    // A label names the line's number or tag; on a line with neither it names nothing.
    if (m_row.hasTag || number > 0) {
        for (const QString &name : qAsConst(m_row.labels))
            m_labels.push_back({ name, number, m_row.hasTag ? m_row.tagText : QString() });
    }
    m_row = RowState();
}

bool MathParser::defineMacro(bool isDef, bool onlyIfNew)
{
    skipSpaces();
    MathToken nameTok = rawNext();
    while (nameTok.type == TT::Space)
        nameTok = rawNext();
    if (!isDef && nameTok.type == TT::BeginGroup) {
        MathToken inner = rawNext();
        while (inner.type == TT::Space)
            inner = rawNext();
        MathToken close = rawNext();
        while (close.type == TT::Space)
            close = rawNext();
        if (close.type != TT::EndGroup)
            pushBack(close);
        nameTok = inner;
    }
    if (nameTok.type != TT::Command || nameTok.name.isEmpty()) {
        pushBack(nameTok);
        return false;
    }
    Macro macro;
    if (isDef) {
        // \def\name#1#2{body}: undelimited parameters only.
        for (;;) {
            MathToken p = rawNext();
            if (p.type == TT::Param) {
                MathToken n = rawNext();
                if (n.type == TT::Char && n.ch >= '1' && n.ch <= '9')
                    macro.params = int(n.ch - '0');
                continue;
            }
            pushBack(p);
            break;
        }
    } else {
        skipSpaces();
        MathToken open = rawNext();
        if (open.isChar('[')) {
            QString count;
            for (;;) {
                MathToken c = rawNext();
                if (c.type == TT::End || c.isChar(']'))
                    break;
                if (c.type == TT::Char)
                    count += QChar(char16_t(c.ch));
            }
            macro.params = qBound(0, count.trimmed().toInt(), 9);
            skipSpaces();
            MathToken open2 = rawNext();
            if (open2.isChar('[')) {
                macro.hasDefault = true;
                int depth = 0;
                for (;;) {
                    MathToken c = rawNext();
                    if (c.type == TT::End || (depth == 0 && c.isChar(']')))
                        break;
                    if (c.type == TT::BeginGroup)
                        ++depth;
                    else if (c.type == TT::EndGroup)
                        --depth;
                    macro.defaultArg.push_back(c);
                }
            } else {
                pushBack(open2);
            }
        } else {
            pushBack(open);
        }
    }
    macro.body = readRawArgument();
    const QString name = nameTok.name.toString();
    if (onlyIfNew
        && (m_macros.contains(name) || builtinMacro(name) || commands().contains(name)
            || MathSymbols::symbol(name).found))
        return true;
    m_macros.insert(name, macro);
    return true;
}

bool MathParser::consumeKeyword(QLatin1String word)
{
    skipSpaces();
    std::vector<MathToken> used;
    for (int i = 0; i < word.size(); ++i) {
        MathToken t = next();
        used.push_back(t);
        if (!(t.type == TT::Char && t.ch == char32_t(word.at(i).unicode()))) {
            for (auto it = used.rbegin(); it != used.rend(); ++it)
                pushBack(*it);
            return false;
        }
    }
    return true;
}

void MathParser::handleCommand(
    MathList &list, const MathToken &t, int &infixAt, std::unique_ptr<MathNode> &infix)
{
    const QString name = t.name.toString();
    if (name.isEmpty()) {
        list.push_back(makeErrorText(
            QStringLiteral("\\"), t.start, t.end, QStringLiteral("backslash at the end")));
        return;
    }
    if (m_macros.contains(name) || builtinMacro(t.name)) {
        list.push_back(makeError(t, QStringLiteral("too many macro expansions")));
        return;
    }
    const auto found = commands().constFind(name);
    if (found == commands().constEnd()) {
        const MathSymbols::Symbol symbol = MathSymbols::symbol(t.name);
        if (symbol.found) {
            char32_t ch = symbol.ch;
            const bool greek = (ch >= 0x391 && ch <= 0x3F5) || (ch >= 0x1D6A4 && ch <= 0x1D7CB);
            if (greek || ch == 0x2207)
                ch = MathSymbols::applyVariant(ch, m_variant);
            auto node = makeChar(ch, t);
            node->atomClass = symbol.atomClass;
            if (name == QLatin1String("smallint"))
                node->largeOp = false;
            if (name == QLatin1String("intop"))
                node->limitsInDisplay = true, node->integral = false;
            list.push_back(std::move(node));
            return;
        }
        const MathSymbols::Function function = MathSymbols::function(t.name);
        if (function.text) {
            auto node = makeNode(Kind::Name, t);
            node->text = QString::fromUtf8(function.text);
            node->atomClass = MathAtomClass::Op;
            node->limitsInDisplay = function.limits;
            if (!function.limits)
                node->limits = MathNode::Limits::NoLimits;
            list.push_back(std::move(node));
            return;
        }
        bool wide = false;
        if (const char32_t accent = MathSymbols::accent(t.name, &wide)) {
            auto node = makeNode(Kind::Accent, t);
            node->ch = accent;
            node->stretchy = wide;
            node->lists.push_back(parseArgument(t));
            list.push_back(std::move(node));
            return;
        }
        list.push_back(makeError(t, QStringLiteral("unknown command")));
        return;
    }
    const CmdInfo info = found.value();
    switch (info.cmd) {
    case Cmd::Frac:
    case Cmd::CFrac:
    case Cmd::Binom: {
        auto node = makeNode(Kind::Fraction, t);
        if (info.cmd == Cmd::CFrac) {
            bool present = false;
            const QString align = readOptionalRawText(&present);
            node->align = align == QLatin1String("l") ? 'l'
                : align == QLatin1String("r")         ? 'r'
                                                      : 'c';
            node->continued = true;
            node->hasFracStyle = true;
            node->fracStyle = MathStyle::Display;
        }
        node->lists.push_back(parseArgument(t));
        node->lists.push_back(parseArgument(t));
        if (info.a == 1 || info.a == 2) {
            node->hasFracStyle = true;
            node->fracStyle = info.a == 1 ? MathStyle::Display : MathStyle::Text;
        }
        if (info.cmd == Cmd::Binom) {
            node->thickness = 0;
            node->delims[0] = '(';
            node->delims[1] = ')';
        }
        list.push_back(std::move(node));
        return;
    }
    case Cmd::GenFrac: {
        auto node = makeNode(Kind::Fraction, t);
        const QString left = readRawGroupText();
        const QString right = readRawGroupText();
        const auto delim = [](const QString &s) -> char32_t {
            if (s.isEmpty())
                return 0;
            const bool command = s.startsWith(QLatin1Char('\\'));
            const char32_t d
                = MathSymbols::delimiter(command ? QStringView(s).mid(1) : QStringView(s), command);
            return d == 0xFFFF ? 0 : d;
        };
        node->delims[0] = delim(left);
        node->delims[1] = delim(right);
        bool ok = false;
        const QString thickness = readRawGroupText();
        const qreal em = parseDimension(thickness, &ok);
        if (ok)
            node->thickness = qBound(0.0, em, 1.0);
        const QString style = readRawGroupText();
        if (!style.isEmpty()) {
            const int s = style.toInt(&ok);
            if (ok && s >= 0 && s <= 3) {
                node->hasFracStyle = true;
                node->fracStyle = MathStyle(s * 2);
            }
        }
        node->lists.push_back(parseArgument(t));
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Infix: {
        if (infix) {
            list.push_back(makeError(t, QStringLiteral("two fractions in one group need braces")));
            return;
        }
        infix = makeNode(Kind::Fraction, t);
        infix->atomClass = MathAtomClass::Inner;
        static const char32_t delims[][2]
            = { { 0, 0 }, { 0, 0 }, { '(', ')' }, { '{', '}' }, { '[', ']' }, { 0, 0 } };
        infix->delims[0] = delims[info.a][0];
        infix->delims[1] = delims[info.a][1];
        if (info.a >= 1 && info.a <= 4)
            infix->thickness = 0;
        if (info.a == 5) {
            bool ok = false, mu = false;
            const qreal em = readDimensionTokens(&ok, &mu);
            if (ok)
                infix->thickness = qBound(0.0, em, 1.0);
        }
        infixAt = int(list.size());
        return;
    }
    case Cmd::Sqrt:
    case Cmd::Root:
        list.push_back(parseRadical(t, info.cmd == Cmd::Root));
        return;
    case Cmd::Left:
        list.push_back(parseLeftRight(t));
        return;
    case Cmd::Right:
    case Cmd::Middle: {
        bool ok = false;
        readDelimiter(&ok);
        list.push_back(makeError(t,
            info.cmd == Cmd::Right ? QStringLiteral("\\right without \\left")
                                   : QStringLiteral("\\middle without \\left"),
            ok ? m_delimEnd : t.end));
        return;
    }
    case Cmd::Big: {
        bool ok = false;
        const char32_t d = readDelimiter(&ok);
        if (!ok) {
            list.push_back(makeError(t, QStringLiteral("missing delimiter")));
            return;
        }
        auto node = makeNode(Kind::BigDelim, t);
        node->ch = d;
        node->size = quint8(info.a);
        static const MathAtomClass classes[]
            = { MathAtomClass::Ord, MathAtomClass::Open, MathAtomClass::Close, MathAtomClass::Rel };
        node->atomClass = classes[int(info.x)];
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Begin:
        list.push_back(parseEnvironment(t));
        return;
    case Cmd::End: {
        readRawGroupText();
        list.push_back(makeError(t, QStringLiteral("\\end without \\begin"), peek().start));
        return;
    }
    case Cmd::Limits: {
        MathNode *target = list.empty() ? nullptr : list.back().get();
        if (!target || target->atomClass != MathAtomClass::Op) {
            list.push_back(makeError(t, QStringLiteral("limits must follow an operator")));
            return;
        }
        target->limits = info.a == 1 ? MathNode::Limits::Limits
            : info.a == 2            ? MathNode::Limits::NoLimits
                                     : MathNode::Limits::Default;
        if (info.a == 0)
            target->limitsInDisplay = true;
        return;
    }
    case Cmd::OverLine:
    case Cmd::UnderLine: {
        auto node = makeNode(info.cmd == Cmd::OverLine ? Kind::OverBar : Kind::UnderBar, t);
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Brace: {
        auto node = makeNode(info.x > 0 ? Kind::UnderBrace : Kind::OverBrace, t);
        node->ch = char32_t(info.a);
        node->atomClass = MathAtomClass::Op;
        node->limits = MathNode::Limits::Limits;
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::MathVariant: {
        const V saved = m_variant;
        m_variant = V(info.a);
        MathList arg = parseArgument(t);
        m_variant = saved;
        if (arg.size() == 1 && arg[0]->kind == Kind::Char && !arg[0]->hasSup && !arg[0]->hasSub
            && arg[0]->atomClass == MathAtomClass::Ord) {
            list.push_back(std::move(arg[0]));
        } else {
            list.push_back(makeGroup(std::move(arg), t));
        }
        return;
    }
    case Cmd::VariantSwitch:
        m_variant = V(info.a);
        return;
    case Cmd::Text:
        list.push_back(parseTextArgument(t, quint8(info.a)));
        return;
    case Cmd::OperatorName: {
        MathToken star = next();
        const bool limits = star.isChar('*');
        if (!limits)
            pushBack(star);
        const V saved = m_variant;
        m_variant = V::Roman;
        MathList arg = parseArgument(t);
        m_variant = saved;
        QString text;
        bool plain = !arg.empty();
        for (const auto &n : arg) {
            if (n->kind != Kind::Char || n->hasSup || n->hasSub || n->ch > 0xFFFF) {
                plain = false;
                break;
            }
            text += n->ch == 0x2212 ? QChar(u'-')
                : n->ch == 0x2217   ? QChar(u'*')
                                    : QChar(char16_t(n->ch));
        }
        std::unique_ptr<MathNode> node;
        if (plain) {
            node = makeNode(Kind::Name, t);
            node->text = text;
            node->atomClass = MathAtomClass::Op;
        } else {
            node = makeGroup(std::move(arg), t, MathAtomClass::Op);
        }
        node->limitsInDisplay = limits;
        if (!limits)
            node->limits = MathNode::Limits::NoLimits;
        list.push_back(std::move(node));
        return;
    }
    case Cmd::DeclareOperator: {
        static const QString operatorName = QStringLiteral("operatorname");
        MathToken star = next();
        const bool limits = star.isChar('*');
        if (!limits)
            pushBack(star);
        std::vector<MathToken> nameTokens = readRawArgument();
        std::vector<MathToken> body = readRawArgument();
        if (nameTokens.size() != 1 || nameTokens[0].type != TT::Command) {
            list.push_back(makeError(t, QStringLiteral("bad operator definition"), peek().start));
            return;
        }
        Macro macro;
        MathToken op = t;
        op.type = TT::Command;
        op.name = QStringView(operatorName);
        macro.body.push_back(op);
        if (limits) {
            MathToken s = t;
            s.type = TT::Char;
            s.ch = '*';
            macro.body.push_back(s);
        }
        MathToken open = t, close = t;
        open.type = TT::BeginGroup;
        open.ch = '{';
        close.type = TT::EndGroup;
        close.ch = '}';
        macro.body.push_back(open);
        macro.body.insert(macro.body.end(), body.begin(), body.end());
        macro.body.push_back(close);
        m_macros.insert(nameTokens[0].name.toString(), macro);
        return;
    }
    case Cmd::Space: {
        auto node = makeNode(Kind::Space, t);
        node->width = info.x;
        list.push_back(std::move(node));
        return;
    }
    case Cmd::HSpace: {
        MathToken star = next();
        if (!star.isChar('*'))
            pushBack(star);
        bool ok = false;
        const QString text = readRawGroupText();
        const qreal em = parseDimension(text, &ok);
        if (!ok) {
            list.push_back(makeError(t, QStringLiteral("bad dimension"), peek().start));
            return;
        }
        auto node = makeNode(Kind::Space, t);
        node->width = qBound(-maxDimension, em, maxDimension);
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Kern: {
        bool ok = false, mu = false;
        const qreal em = readDimensionTokens(&ok, &mu);
        if (!ok) {
            list.push_back(makeError(t, QStringLiteral("bad dimension")));
            return;
        }
        if (info.a == 1) {
            // Glue: the stretch and shrink parts mean nothing without line breaking.
            bool ok2 = false, mu2 = false;
            if (consumeKeyword(QLatin1String("plus")))
                readDimensionTokens(&ok2, &mu2);
            if (consumeKeyword(QLatin1String("minus")))
                readDimensionTokens(&ok2, &mu2);
        }
        auto node = makeNode(Kind::Space, t);
        node->width = em;
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Phantom: {
        auto node = makeNode(Kind::Phantom, t);
        node->phantomWidth = info.a != 2;
        node->phantomHeight = info.a != 1;
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Smash: {
        auto node = makeNode(Kind::Smash, t);
        bool present = false;
        const QString which = readOptionalRawText(&present);
        if (present && which == QLatin1String("t"))
            node->smashBottom = false;
        else if (present && which == QLatin1String("b"))
            node->smashTop = false;
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::MathStrut: {
        auto node = makeNode(Kind::Phantom, t);
        node->phantomWidth = false;
        MathList paren;
        paren.push_back(makeChar('(', t));
        node->lists.push_back(std::move(paren));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Strut: {
        auto node = makeNode(Kind::Rule, t);
        node->width = 0;
        node->height = 1.2;
        node->shift = -0.36;
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Rule: {
        bool present = false, ok = false;
        const QString raise = readOptionalRawText(&present);
        auto node = makeNode(Kind::Rule, t);
        if (present)
            node->shift = qBound(-maxDimension, parseDimension(raise, &ok), maxDimension);
        const qreal w = parseDimension(readRawGroupText(), &ok);
        bool ok2 = false;
        const qreal h = parseDimension(readRawGroupText(), &ok2);
        if (!ok || !ok2) {
            list.push_back(makeError(t, QStringLiteral("bad dimension"), peek().start));
            return;
        }
        node->width = qBound(0.0, w, maxDimension);
        node->height = qBound(0.0, h, maxDimension);
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Lap: {
        auto node = makeNode(Kind::Lap, t);
        node->align = char(info.a);
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Style: {
        auto node = makeNode(Kind::Switch, t);
        node->hasStyle = true;
        node->style = MathStyle(info.a);
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Size: {
        auto node = makeNode(Kind::Switch, t);
        node->hasSizeScale = true;
        node->sizeScale = info.x;
        list.push_back(std::move(node));
        return;
    }
    case Cmd::ClassOverride: {
        MathList arg = parseArgument(t);
        list.push_back(makeGroup(std::move(arg), t, MathAtomClass(info.a)));
        return;
    }
    case Cmd::Color:
    case Cmd::TextColor: {
        const QString model = readOptionalRawText();
        QRgb rgb = 0;
        const QString spec = readRawGroupText();
        const bool ok = parseColor(spec, model, &rgb);
        if (!ok)
            list.push_back(makeError(t, QStringLiteral("unknown colour"), peek().start));
        if (info.cmd == Cmd::Color) {
            if (ok) {
                auto node = makeNode(Kind::Switch, t);
                node->hasColor = true;
                node->color = rgb;
                list.push_back(std::move(node));
            }
            return;
        }
        MathList arg = parseArgument(t);
        MathAtomClass cls = MathAtomClass::Ord;
        if (arg.size() == 1 && !arg[0]->hasSup && !arg[0]->hasSub)
            cls = arg[0]->atomClass;
        MathList body;
        if (ok) {
            auto node = makeNode(Kind::Switch, t);
            node->hasColor = true;
            node->color = rgb;
            body.push_back(std::move(node));
        }
        for (auto &n : arg)
            body.push_back(std::move(n));
        list.push_back(makeGroup(std::move(body), t, cls));
        return;
    }
    case Cmd::Boxed: {
        auto node = makeNode(Kind::Boxed, t);
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::OverSet:
    case Cmd::UnderSet:
    case Cmd::StackRel:
        list.push_back(parseLimitsOver(t, info.cmd == Cmd::UnderSet, info.cmd == Cmd::StackRel));
        return;
    case Cmd::Substack: {
        auto node = makeNode(Kind::Array, t);
        node->array = std::make_unique<MathArray>();
        node->array->kind = MathArray::Kind::Substack;
        skipSpaces();
        MathToken open = next();
        if (open.type != TT::BeginGroup) {
            pushBack(open);
            list.push_back(makeError(t, QStringLiteral("missing argument")));
            return;
        }
        const V saved = m_variant;
        for (;;) {
            MathArrayRow row;
            row.cells.push_back(parseList(StopGroup | StopRow));
            node->array->rows.push_back(std::move(row));
            MathToken n = next();
            if (n.type == TT::Command && int(node->array->rows.size()) < maxRows)
                continue;
            if (n.type != TT::EndGroup) {
                pushBack(n);
                if (n.type == TT::End)
                    node->array->rows.back().cells.back().push_back(
                        makeError(open, QStringLiteral("unbalanced brace: no } for this {")));
            }
            break;
        }
        m_variant = saved;
        auto &rows = node->array->rows;
        if (rows.size() > 1 && rows.back().cells[0].empty())
            rows.pop_back();
        list.push_back(std::move(node));
        return;
    }
    case Cmd::XArrow: {
        auto node = makeNode(Kind::XArrow, t);
        node->ch = char32_t(info.a);
        node->atomClass = MathAtomClass::Rel;
        MathList below;
        parseOptionalArgument(below);
        node->lists.push_back(parseArgument(t));
        node->lists.push_back(std::move(below));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::Not: {
        MathList arg = parseArgument(t);
        if (arg.size() == 1 && arg[0]->kind == Kind::Char && !arg[0]->hasSup && !arg[0]->hasSub) {
            // Unicode has precomposed negations for most relations: ≠ ∉ ≢ ⊄ ...
            QString composed = QString::fromUcs4(&arg[0]->ch, 1) + QChar(0x338);
            composed = composed.normalized(QString::NormalizationForm_C);
            const QVector<uint> ucs = composed.toUcs4();
            if (ucs.size() == 1) {
                arg[0]->ch = ucs[0];
                arg[0]->sourceStart = t.start;
                list.push_back(std::move(arg[0]));
                return;
            }
        }
        auto node = makeNode(Kind::Not, t);
        node->atomClass = arg.size() == 1 ? arg[0]->atomClass : MathAtomClass::Rel;
        node->lists.push_back(std::move(arg));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::BMod: {
        auto node = makeNode(Kind::Name, t);
        node->text = QStringLiteral("mod");
        node->atomClass = MathAtomClass::Bin;
        list.push_back(std::move(node));
        return;
    }
    case Cmd::PMod:
    case Cmd::Mod:
    case Cmd::Pod: {
        auto space = makeNode(Kind::Space, t);
        space->width = info.cmd == Cmd::Mod ? 12.0 / 18 : 1.0;
        list.push_back(std::move(space));
        MathList arg = parseArgument(t);
        if (info.cmd != Cmd::Mod)
            list.push_back(makeChar('(', t));
        if (info.cmd != Cmd::Pod) {
            auto mod = makeNode(Kind::Name, t);
            mod->text = QStringLiteral("mod");
            list.push_back(std::move(mod));
            auto gap = makeNode(Kind::Space, t);
            gap->width = 6.0 / 18;
            list.push_back(std::move(gap));
        }
        list.push_back(makeGroup(std::move(arg), t));
        if (info.cmd != Cmd::Mod)
            list.push_back(makeChar(')', t));
        return;
    }
    case Cmd::Tag: {
        MathToken star = next();
        const bool starred = star.isChar('*');
        if (!starred)
            pushBack(star);
        auto node = parseTextArgument(t, 0);
        if (node->kind == Kind::Text && !starred) {
            MathTextPiece open, close;
            open.text = QStringLiteral("(");
            close.text = QStringLiteral(")");
            node->pieces.insert(node->pieces.begin(), std::move(open));
            node->pieces.push_back(std::move(close));
        }
        if (m_row.hasTag) {
            list.push_back(makeError(t, QStringLiteral("two tags on one line"), peek().start));
            return;
        }
        m_row.hasTag = true;
        m_row.tagText.clear();
        for (const MathTextPiece &piece : node->pieces) {
            if (piece.kind == MathTextPiece::Kind::Text)
                m_row.tagText += piece.text;
        }
        if (!starred && m_row.tagText.size() >= 2)
            m_row.tagText = m_row.tagText.mid(1, m_row.tagText.size() - 2); // the parentheses
        m_row.tag.clear();
        m_row.tag.push_back(std::move(node));
        return;
    }
    case Cmd::NoTag:
        m_row.noNumber = true;
        return;
    case Cmd::Label: {
        const QString label = readRawGroupText();
        if (!label.isEmpty())
            m_row.labels << label;
        return;
    }
    case Cmd::Ref:
        list.push_back(parseReference(t, info.a == 1));
        return;
    case Cmd::Dots: {
        // Three dots of the punctuation class in an inner atom: a thin space between them, and
        // the spacing of an inner atom around them.
        if (info.x > 0) {
            auto back = makeNode(Kind::Space, t);
            back->width = -3.0 / 18;
            list.push_back(std::move(back));
        }
        MathList dots;
        for (int i = 0; i < 3; ++i) {
            auto dot = makeChar(char32_t(info.a), t);
            dot->atomClass = MathAtomClass::Punct;
            dots.push_back(std::move(dot));
        }
        list.push_back(makeGroup(std::move(dots), t, MathAtomClass::Inner));
        return;
    }
    case Cmd::HFill: {
        auto fill = makeNode(Kind::Space, t);
        fill->fill = true;
        list.push_back(std::move(fill));
        return;
    }
    case Cmd::Intertext:
        parseTextArgument(t, 0);
        list.push_back(makeError(t,
            QStringLiteral("\\intertext only at the start of a line in align or gather"),
            peek().start));
        return;
    case Cmd::MultiColumn:
        readRawGroupText();
        readRawGroupText();
        parseArgument(t);
        list.push_back(makeError(
            t, QStringLiteral("\\multicolumn only at the start of a cell"), peek().start));
        return;
    case Cmd::CLine:
        readRawGroupText();
        list.push_back(
            makeError(t, QStringLiteral("\\cline only at the start of a line"), peek().start));
        return;
    case Cmd::RootShift: {
        bool ok = false;
        const int units = readRawGroupText().toInt(&ok);
        if (!ok || !m_rootShift.active) {
            list.push_back(makeError(t,
                ok ? QStringLiteral("only in the degree of a root") : QStringLiteral("bad number"),
                peek().start));
            return;
        }
        (info.a == 0 ? m_rootShift.left : m_rootShift.up) = qBound(-100, units, 100);
        return;
    }
    case Cmd::RaiseBox: {
        bool ok = false;
        const qreal raise = parseDimension(readRawGroupText(), &ok);
        if (!ok) {
            list.push_back(makeError(t, QStringLiteral("bad dimension"), peek().start));
            return;
        }
        auto node = makeNode(Kind::Raise, t);
        node->shift = qBound(-maxDimension, raise, maxDimension);
        node->height = node->depth = -1;
        bool present = false, sizeOk = false;
        const QString height = readOptionalRawText(&present);
        if (present) {
            const qreal h = parseDimension(height, &sizeOk);
            node->height = sizeOk ? qBound(0.0, h, maxDimension) : -1;
            const QString depth = readOptionalRawText(&present);
            const qreal d = present ? parseDimension(depth, &sizeOk) : 0;
            node->depth = present && sizeOk ? qBound(0.0, d, maxDimension) : -1;
        }
        node->list(0).push_back(parseTextArgument(t, 0));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::TextBox:
        list.push_back(parseTextBox(t, info.a));
        return;
    case Cmd::Cancel: {
        auto node = makeNode(Kind::Cancel, t);
        node->ch = char32_t(info.a);
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::SideSet: {
        // amsmath's \sideset{_a^b}{_c^d}\sum: scripts left and right of a big operator, which
        // keeps its limits.
        auto node = makeNode(Kind::SideSet, t);
        node->atomClass = MathAtomClass::Op;
        node->limitsInDisplay = true;
        node->lists.push_back(parseArgument(t));
        node->lists.push_back(parseArgument(t));
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return;
    }
    case Cmd::NewCommand:
    case Cmd::RenewCommand:
    case Cmd::ProvideCommand:
    case Cmd::Def:
        if (!defineMacro(info.cmd == Cmd::Def, info.cmd == Cmd::ProvideCommand))
            list.push_back(makeError(t, QStringLiteral("bad macro definition"), peek().start));
        return;
    case Cmd::Let: {
        MathToken nameTok = rawNext();
        while (nameTok.type == TT::Space)
            nameTok = rawNext();
        MathToken target = rawNext();
        while (target.type == TT::Space)
            target = rawNext();
        if (target.isChar('=')) {
            target = rawNext();
            while (target.type == TT::Space)
                target = rawNext();
        }
        if (nameTok.type != TT::Command || target.type == TT::End) {
            pushBack(target);
            list.push_back(makeError(t, QStringLiteral("bad \\let"), peek().start));
            return;
        }
        Macro macro;
        macro.body.push_back(target);
        m_macros.insert(nameTok.name.toString(), macro);
        return;
    }
    case Cmd::SpacedRel: {
        auto before = makeNode(Kind::Space, t);
        before->width = 5.0 / 18;
        list.push_back(std::move(before));
        auto rel = makeChar(char32_t(info.a), t);
        rel->atomClass = MathAtomClass::Rel;
        list.push_back(std::move(rel));
        auto after = makeNode(Kind::Space, t);
        after->width = 5.0 / 18;
        list.push_back(std::move(after));
        return;
    }
    case Cmd::Ignore:
    case Cmd::HLine:
        return;
    case Cmd::RowBreak: {
        if (name == QLatin1String("\\"))
            readOptionalRawText();
        list.push_back(makeError(t, QStringLiteral("line break inside a group"), peek().start));
        return;
    }
    case Cmd::Function:
    case Cmd::Accent:
    case Cmd::OperatorNameStar:
        break;
    }
    list.push_back(makeError(t, QStringLiteral("unknown command")));
}

namespace {

enum class EnvSpecial : quint8 {
    None,
    ColumnSpec,
    Count,
    MatrixAlign,
    Cases,
    Equation,
    Eqnarray,
    Multline
};

struct EnvInfo {
    const char *name;
    MathArray::Kind kind;
    char32_t left, right;
    bool numbered;
    bool takesTags;
    bool display;
    EnvSpecial special;
    bool small;
};

const EnvInfo environments[] = {
    { "matrix", MathArray::Kind::Matrix, 0, 0, false, false, false, EnvSpecial::None, false },
    { "pmatrix", MathArray::Kind::Matrix, '(', ')', false, false, false, EnvSpecial::None, false },
    { "bmatrix", MathArray::Kind::Matrix, '[', ']', false, false, false, EnvSpecial::None, false },
    { "Bmatrix", MathArray::Kind::Matrix, '{', '}', false, false, false, EnvSpecial::None, false },
    { "vmatrix", MathArray::Kind::Matrix, '|', '|', false, false, false, EnvSpecial::None, false },
    { "Vmatrix", MathArray::Kind::Matrix, 0x2016, 0x2016, false, false, false, EnvSpecial::None,
        false },
    { "matrix*", MathArray::Kind::Matrix, 0, 0, false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "pmatrix*", MathArray::Kind::Matrix, '(', ')', false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "bmatrix*", MathArray::Kind::Matrix, '[', ']', false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "Bmatrix*", MathArray::Kind::Matrix, '{', '}', false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "vmatrix*", MathArray::Kind::Matrix, '|', '|', false, false, false, EnvSpecial::MatrixAlign,
        false },
    { "Vmatrix*", MathArray::Kind::Matrix, 0x2016, 0x2016, false, false, false,
        EnvSpecial::MatrixAlign, false },
    { "smallmatrix", MathArray::Kind::Matrix, 0, 0, false, false, false, EnvSpecial::None, true },
    { "psmallmatrix", MathArray::Kind::Matrix, '(', ')', false, false, false, EnvSpecial::None,
        true },
    { "bsmallmatrix", MathArray::Kind::Matrix, '[', ']', false, false, false, EnvSpecial::None,
        true },
    { "vsmallmatrix", MathArray::Kind::Matrix, '|', '|', false, false, false, EnvSpecial::None,
        true },
    { "cases", MathArray::Kind::Matrix, '{', 0, false, false, false, EnvSpecial::Cases, false },
    { "dcases", MathArray::Kind::Matrix, '{', 0, false, false, true, EnvSpecial::Cases, false },
    { "rcases", MathArray::Kind::Matrix, 0, '}', false, false, false, EnvSpecial::Cases, false },
    { "drcases", MathArray::Kind::Matrix, 0, '}', false, false, true, EnvSpecial::Cases, false },
    { "array", MathArray::Kind::Array, 0, 0, false, false, false, EnvSpecial::ColumnSpec, false },
    { "darray", MathArray::Kind::Array, 0, 0, false, false, true, EnvSpecial::ColumnSpec, false },
    { "subarray", MathArray::Kind::Array, 0, 0, false, false, false, EnvSpecial::ColumnSpec, true },
    { "aligned", MathArray::Kind::Align, 0, 0, false, false, true, EnvSpecial::None, false },
    { "alignedat", MathArray::Kind::Align, 0, 0, false, false, true, EnvSpecial::Count, false },
    { "split", MathArray::Kind::Align, 0, 0, false, false, true, EnvSpecial::None, false },
    { "gathered", MathArray::Kind::Gather, 0, 0, false, false, true, EnvSpecial::None, false },
    { "align", MathArray::Kind::Align, 0, 0, true, true, true, EnvSpecial::None, false },
    { "align*", MathArray::Kind::Align, 0, 0, false, true, true, EnvSpecial::None, false },
    { "flalign", MathArray::Kind::Align, 0, 0, true, true, true, EnvSpecial::None, false },
    { "flalign*", MathArray::Kind::Align, 0, 0, false, true, true, EnvSpecial::None, false },
    { "alignat", MathArray::Kind::Align, 0, 0, true, true, true, EnvSpecial::Count, false },
    { "alignat*", MathArray::Kind::Align, 0, 0, false, true, true, EnvSpecial::Count, false },
    { "gather", MathArray::Kind::Gather, 0, 0, true, true, true, EnvSpecial::None, false },
    { "gather*", MathArray::Kind::Gather, 0, 0, false, true, true, EnvSpecial::None, false },
    { "equation", MathArray::Kind::Gather, 0, 0, true, true, true, EnvSpecial::Equation, false },
    { "equation*", MathArray::Kind::Gather, 0, 0, false, true, true, EnvSpecial::Equation, false },
    { "displaymath", MathArray::Kind::Gather, 0, 0, false, true, true, EnvSpecial::Equation,
        false },
    { "math", MathArray::Kind::Gather, 0, 0, false, true, true, EnvSpecial::Equation, false },
    { "multline", MathArray::Kind::Multline, 0, 0, true, true, true, EnvSpecial::Multline, false },
    { "multline*", MathArray::Kind::Multline, 0, 0, false, true, true, EnvSpecial::Multline,
        false },
    { "eqnarray", MathArray::Kind::Array, 0, 0, true, true, true, EnvSpecial::Eqnarray, false },
    { "eqnarray*", MathArray::Kind::Array, 0, 0, false, true, true, EnvSpecial::Eqnarray, false },
};

const EnvInfo *findEnvironment(const QString &name)
{
    for (const EnvInfo &e : environments) {
        if (name == QLatin1String(e.name))
            return &e;
    }
    return nullptr;
}

void parseColumnSpec(const QString &spec, MathArray &array, int budget = 2)
{
    int rules = 0;
    quint32 dashed = 0;
    qreal sep = -1;
    for (int i = 0; i < spec.size(); ++i) {
        const QChar c = spec.at(i);
        const auto groupAt = [&](int at, int *end) -> QString {
            if (at >= spec.size() || spec.at(at) != QLatin1Char('{')) {
                *end = at - 1;
                return {};
            }
            int depth = 0;
            for (int j = at; j < spec.size(); ++j) {
                if (spec.at(j) == QLatin1Char('{'))
                    ++depth;
                else if (spec.at(j) == QLatin1Char('}') && --depth == 0) {
                    *end = j;
                    return spec.mid(at + 1, j - at - 1);
                }
            }
            *end = int(spec.size()) - 1;
            return spec.mid(at + 1);
        };
        if (c == QLatin1Char('l') || c == QLatin1Char('c') || c == QLatin1Char('r')
            || c == QLatin1Char('p') || c == QLatin1Char('m') || c == QLatin1Char('b')) {
            MathArrayColumn col;
            col.align = c == QLatin1Char('c') ? 'c' : c == QLatin1Char('r') ? 'r' : 'l';
            col.rulesBefore = rules;
            col.dashedBefore = dashed;
            col.sepBefore = sep;
            rules = 0;
            dashed = 0;
            sep = -1;
            if (c == QLatin1Char('p') || c == QLatin1Char('m') || c == QLatin1Char('b'))
                groupAt(i + 1, &i);
            if (int(array.columns.size()) < MathParser::maxColumns)
                array.columns.push_back(col);
        } else if (c == QLatin1Char('|') || c == QLatin1Char(':')) {
            if (rules >= 8)
                continue; // more rules in one place draw nothing new
            if (c == QLatin1Char(':'))
                dashed |= 1u << rules;
            ++rules;
        } else if (c == QLatin1Char('@') || c == QLatin1Char('!')) {
            const QString content = groupAt(i + 1, &i);
            sep = content.trimmed().isEmpty() ? 0 : -1;
        } else if (c == QLatin1Char('*') && budget > 0) {
            int end = i;
            const QString count = groupAt(i + 1, &end);
            const QString inner = groupAt(end + 1, &end);
            i = end;
            const int n = qBound(0, count.trimmed().toInt(), MathParser::maxColumns);
            for (int k = 0; k < n && int(array.columns.size()) < MathParser::maxColumns; ++k)
                parseColumnSpec(inner, array, budget - 1);
        }
    }
    array.rulesAfterLast = rules;
    array.dashedAfterLast = dashed;
}

// "2-3" of \cline: columns 2 to 3, counted from 1.
bool parseClineRange(const QString &range, MathArrayCline *out)
{
    const QStringList parts = range.split(QLatin1Char('-'));
    bool ok1 = false, ok2 = false;
    const int first = parts.value(0).trimmed().toInt(&ok1);
    const int last = parts.size() == 2 ? parts[1].trimmed().toInt(&ok2) : 0;
    if (!ok1 || !ok2 || first < 1 || last < first || last > MathParser::maxColumns)
        return false;
    *out = MathArrayCline { first - 1, last - 1 };
    return true;
}

} // namespace

void MathParser::parseRowStart(MathArrayRow &row, bool textLines, MathList &errors)
{
    for (;;) {
        skipSpaces();
        MathToken h = next();
        if (h.isCommand(QLatin1String("hline")) || h.isCommand(QLatin1String("hdashline"))) {
            if (row.hlinesBefore < 8) {
                if (h.name == QLatin1String("hdashline"))
                    row.dashedHlinesBefore |= 1u << row.hlinesBefore;
                ++row.hlinesBefore;
            }
            continue;
        }
        if (h.isCommand(QLatin1String("cline"))) {
            MathArrayCline cline;
            if (!parseClineRange(readRawGroupText(), &cline))
                errors.push_back(makeError(h, QStringLiteral("bad column range"), peek().start));
            else if (row.clinesBefore.size() < size_t(maxColumns))
                row.clinesBefore.push_back(cline);
            continue;
        }
        if (textLines && row.intertext.empty()
            && (h.isCommand(QLatin1String("intertext"))
                || h.isCommand(QLatin1String("shortintertext")))) {
            row.shortIntertext = h.name == QLatin1String("shortintertext");
            row.intertext.push_back(parseTextArgument(h, 0));
            continue;
        }
        pushBack(h);
        return;
    }
}

bool MathParser::parseMultiColumn(MathArrayRow &row, MathList &cell)
{
    skipSpaces();
    const MathToken t = next();
    if (!t.isCommand(QLatin1String("multicolumn"))) {
        pushBack(t);
        return false;
    }
    bool ok = false;
    const int span = readRawGroupText().toInt(&ok);
    MathArray spec;
    parseColumnSpec(readRawGroupText(), spec, 0);
    MathArrayCellFormat format;
    format.span = ok ? qBound(1, span, maxColumns) : 1;
    if (!spec.columns.empty()) {
        format.align = spec.columns[0].align;
        format.rulesBefore = spec.columns[0].rulesBefore;
    }
    format.rulesAfter = spec.rulesAfterLast;
    row.formats.resize(row.cells.size());
    row.formats.push_back(format);
    cell = parseArgument(t);
    if (!ok || span < 1)
        cell.insert(cell.begin(), makeError(t, QStringLiteral("bad column count")));
    return true;
}

std::unique_ptr<MathNode> MathParser::parseEnvironment(const MathToken &t)
{
    bool ok = false;
    const QString name = readRawGroupText(&ok);
    const int nameEnd = peek().start;
    const EnvInfo *env = findEnvironment(name);
    auto node = makeNode(Kind::Array, t);
    node->array = std::make_unique<MathArray>();
    MathArray &array = *node->array;
    std::unique_ptr<MathNode> error;
    if (!env)
        error = makeError(t, QStringLiteral("unknown environment"), nameEnd);
    const EnvSpecial special = env ? env->special : EnvSpecial::None;
    array.kind = env ? env->kind : MathArray::Kind::Matrix;
    array.displayCells = env && env->display;
    array.smallCells = env && env->small;
    switch (array.kind) {
    case MathArray::Kind::Matrix:
        array.columnSep = array.smallCells ? 0.5 : 1.0;
        break;
    case MathArray::Kind::Array:
        array.columnSep = array.smallCells ? 0.5 : 1.0;
        array.outerPadding = !array.smallCells;
        break;
    case MathArray::Kind::Align:
        array.jot = 0.3;
        array.spreadPairs = special != EnvSpecial::Count;
        break;
    case MathArray::Kind::Gather:
    case MathArray::Kind::Multline:
        array.jot = 0.3;
        break;
    case MathArray::Kind::Substack:
        break;
    }
    if (special == EnvSpecial::ColumnSpec)
        parseColumnSpec(readRawGroupText(), array);
    else if (special == EnvSpecial::Count)
        readRawGroupText();
    else if (special == EnvSpecial::Cases) {
        // amsmath sets cases with \arraystretch 1.2.
        array.leftAlignAll = true;
        array.rowStretch = 1.2;
    } else if (special == EnvSpecial::Eqnarray) {
        parseColumnSpec(QStringLiteral("rcl"), array);
        array.outerPadding = false;
        array.jot = 0.3;
    } else if (special == EnvSpecial::MatrixAlign) {
        const QString align = readOptionalRawText();
        if (align == QLatin1String("l") || align == QLatin1String("r"))
            parseColumnSpec(QString(maxColumns, align.at(0)), array);
    }
    const bool numbered = env && env->numbered;
    const bool takesTags = env && env->takesTags;
    const bool singleNumber = special == EnvSpecial::Equation || special == EnvSpecial::Multline;
    // \intertext belongs to the align and gather families of whole displays.
    const bool textLines = takesTags && !singleNumber && special != EnvSpecial::Eqnarray
        && (array.kind == MathArray::Kind::Align || array.kind == MathArray::Kind::Gather);
    std::unique_ptr<MathNode> unclosed;
    RowState savedRow;
    if (takesTags) {
        savedRow = std::move(m_row);
        m_row = RowState();
    }
    const V savedVariant = m_variant;
    MathArrayRow row;
    for (;;) {
        MathList cell;
        if (row.cells.empty())
            parseRowStart(row, textLines, cell);
        m_variant = savedVariant;
        parseMultiColumn(row, cell);
        MathList rest = parseList(StopAlign | StopRow | StopEnd | StopGroup);
        for (auto &n : rest)
            cell.push_back(std::move(n));
        row.cells.push_back(std::move(cell));
        MathToken n = next();
        if (n.type == TT::Align) {
            if (int(row.cells.size()) >= maxColumns) {
                row.cells.back().push_back(makeError(n, QStringLiteral("too many columns")));
                row.cells.pop_back();
            }
            continue;
        }
        if (n.type == TT::Command && n.name != QLatin1String("end")) {
            if (n.name == QLatin1String("\\")) {
                MathToken star = next();
                if (!star.isChar('*'))
                    pushBack(star);
                bool present = false;
                const QString len = readOptionalRawText(&present);
                if (present) {
                    bool dimOk = false;
                    row.gapAfter = qBound(-maxDimension, parseDimension(len, &dimOk), maxDimension);
                }
            }
            if (!singleNumber)
                finishRow(row, numbered);
            array.rows.push_back(std::move(row));
            row = MathArrayRow();
            if (int(array.rows.size()) >= maxRows) {
                skipGroupAfterOverflow(StopEnd | StopGroup);
                array.rows.back().cells.back().push_back(
                    makeError(n, QStringLiteral("too many rows")));
            }
            continue;
        }
        if (n.isCommand(QLatin1String("end"))) {
            const QString endName = readRawGroupText();
            if (endName != name)
                row.cells.back().push_back(
                    makeError(n, QStringLiteral("\\end does not match \\begin"), peek().start));
        } else {
            // Marked after the environment, which is drawn with what it holds.
            pushBack(n);
            unclosed = makeError(t, QStringLiteral("\\begin without \\end"), nameEnd);
        }
        break;
    }
    const bool trailingEmpty = !array.rows.empty() && row.cells.size() == 1 && row.cells[0].empty()
        && !m_row.hasTag && row.intertext.empty() && row.formats.empty();
    if (trailingEmpty) {
        array.hlinesAfterLast = row.hlinesBefore;
        array.dashedHlinesAfterLast = row.dashedHlinesBefore;
        array.clinesAfterLast = std::move(row.clinesBefore);
        if (singleNumber)
            finishRow(array.rows.back(), numbered);
    } else {
        finishRow(row, numbered);
        array.rows.push_back(std::move(row));
    }
    m_variant = savedVariant;
    if (takesTags)
        m_row = std::move(savedRow);
    if (array.kind == MathArray::Kind::Align) {
        // amsmath starts every right-hand column with an empty group, so "&= x" spaces the
        // relation as in "{}= x".
        for (auto &r : array.rows) {
            for (size_t c = 1; c < r.cells.size(); c += 2)
                r.cells[c].insert(r.cells[c].begin(), makeGroup({}, t));
        }
    }
    std::unique_ptr<MathNode> result = std::move(node);
    if (env && (env->left || env->right)) {
        auto delimited = makeNode(Kind::LeftRight, t);
        delimited->atomClass = MathAtomClass::Inner;
        delimited->delims[0] = env->left ? env->left : 0xFFFF;
        delimited->delims[1] = env->right ? env->right : 0xFFFF;
        delimited->list(0).push_back(std::move(result));
        result = std::move(delimited);
    }
    if (error || unclosed) {
        MathList both;
        if (error)
            both.push_back(std::move(error));
        both.push_back(std::move(result));
        if (unclosed)
            both.push_back(std::move(unclosed));
        result = makeGroup(std::move(both), t);
    }
    return result;
}

} // namespace Quillmox
