// The parser's command table: every command name the math mode knows, its handler and payload.
#include "MathParser.h"

namespace Quillmox {

// Builds the map from each command name, stored without its backslash, to the parser handler and
// payload that MathParser::commands() serves. It is a friend of MathParser, so it can take the
// addresses of the private handler methods.
class MathCommandTable {
    using P = MathParser;
    using C = MathCommand;
    using V = MathSymbols::Variant;
    using Kind = MathNode::Kind;
    using Side = C::Annotation::Side;

public:
    // Keyed by name through QHash::insert, so a later registration of the same name replaces the
    // earlier one. The order of the add* calls in commands() therefore decides any clash.
    QHash<QString, MathCommand> entries;

    // Converts the name from Latin-1 and moves the payload into the stored command. A call that
    // omits the payload stores a default-constructed Payload.
    void add(const char *name, C::Handler handler, C::Payload payload = {})
    {
        entries.insert(QString::fromLatin1(name), MathCommand { handler, std::move(payload) });
    }
    // Registers every name in the list with the same handler. Each entry receives its own copy of
    // the one payload, so aliases cannot diverge later.
    void addAll(std::initializer_list<const char *> names, C::Handler handler,
        const C::Payload &payload = {})
    {
        for (const char *name : names)
            add(name, handler, payload);
    }

    // All fraction-like commands share fractionCommand except \cfrac, \genfrac and the infix
    // forms. Those need their own readers: \cfrac and \genfrac read extra arguments, and the infix
    // forms act on material already read.
    void addFractions()
    {
        // Only the style is set here, so \dfrac and \tfrac differ from \frac only in that forced
        // style. \frac passes an empty Fraction, which leaves the style unset.
        const auto styled = [](MathStyle style) { return C::Fraction { style }; };
        add("frac", &P::fractionCommand, C::Fraction {});
        add("dfrac", &P::fractionCommand, styled(MathStyle::Display));
        add("tfrac", &P::fractionCommand, styled(MathStyle::Text));
        // Binomials are fractions with parenthesis delimiters and Rule::None. \binom leaves the
        // optional style empty, while \dbinom and \tbinom force Display and Text.
        const auto binom = [](std::optional<MathStyle> style) {
            return C::Fraction { style, '(', ')', C::Rule::None };
        };
        add("binom", &P::fractionCommand, binom(std::nullopt));
        add("dbinom", &P::fractionCommand, binom(MathStyle::Display));
        add("tbinom", &P::fractionCommand, binom(MathStyle::Text));
        add("cfrac", &P::continuedFractionCommand);
        add("genfrac", &P::generalFractionCommand);
        // The infix commands \over, \atop and their kin differ only in delimiters and rule kind. A
        // zero delimiter is used where the form has none, and infixFractionCommand splits the
        // current list at the command.
        const auto infix = [](char32_t open, char32_t close, C::Rule rule) {
            return C::Fraction { std::nullopt, open, close, rule };
        };
        add("over", &P::infixFractionCommand, infix(0, 0, C::Rule::Font));
        add("atop", &P::infixFractionCommand, infix(0, 0, C::Rule::None));
        add("choose", &P::infixFractionCommand, infix('(', ')', C::Rule::None));
        add("brace", &P::infixFractionCommand, infix('{', '}', C::Rule::None));
        add("brack", &P::infixFractionCommand, infix('[', ']', C::Rule::None));
        add("above", &P::infixFractionCommand, infix(0, 0, C::Rule::Given));
        // \sqrt takes its degree in an optional [ ] argument. \root ends its degree with \of,
        // which is why the parser has the StopOf stop.
        add("sqrt", &P::radicalCommand, C::Radical { C::Radical::Syntax::Bracket });
        add("root", &P::radicalCommand, C::Radical { C::Radical::Syntax::Of });
        add("leftroot", &P::rootShiftCommand, C::RootShift { C::RootShift::Direction::Left });
        add("uproot", &P::rootShiftCommand, C::RootShift { C::RootShift::Direction::Up });
    }

    void addDelimiters()
    {
        // \left starts a delimited group. A \right or \middle that reaches this table instead of
        // ending a \left body through the StopRight stop goes to unmatchedDelimiterCommand.
        add("left", &P::leftCommand);
        add("right", &P::unmatchedDelimiterCommand);
        add("middle", &P::unmatchedDelimiterCommand);
        const char *const bigs[] = { "big", "Big", "bigg", "Bigg" };
        const std::pair<const char *, MathAtomClass> forms[]
            = { { "", MathAtomClass::Ord }, { "l", MathAtomClass::Open },
                  { "r", MathAtomClass::Close }, { "m", MathAtomClass::Rel } };
        // Builds 16 entries, 4 sizes times 4 suffixes. The stored size is the index plus one: for
        // example "Bigl" is index 1, so size 2, with class Open. The bare form gets Ord and the m
        // suffix gets Rel.
        for (int size = 0; size < 4; ++size) {
            for (const auto &[suffix, atomClass] : forms) {
                entries.insert(QString::fromLatin1(bigs[size]) + QLatin1String(suffix),
                    { &P::bigDelimiterCommand, C::BigDelimiter { quint8(size + 1), atomClass } });
            }
        }
    }

    void addOperators()
    {
        add("limits", &P::limitsCommand, C::Limits { MathNode::Limits::Limits });
        add("nolimits", &P::limitsCommand, C::Limits { MathNode::Limits::NoLimits });
        add("displaylimits", &P::limitsCommand, C::Limits { MathNode::Limits::Default });
        add("overline", &P::wrapCommand, C::Wrap { Kind::OverBar });
        add("underline", &P::wrapCommand, C::Wrap { Kind::UnderBar });
        add("boxed", &P::wrapCommand, C::Wrap { Kind::Boxed });
        add("cancel", &P::wrapCommand, C::Wrap { Kind::Cancel, '/' });
        add("bcancel", &P::wrapCommand, C::Wrap { Kind::Cancel, '\\' });
        add("xcancel", &P::wrapCommand, C::Wrap { Kind::Cancel, 'X' });
        const std::pair<const char *, C::Wrap> braces[] = {
            { "overbrace", { Kind::OverBrace, 0x23DE } },
            { "underbrace", { Kind::UnderBrace, 0x23DF } },
            { "overparen", { Kind::OverBrace, 0x23DC } },
            { "underparen", { Kind::UnderBrace, 0x23DD } },
            { "overbracket", { Kind::OverBrace, 0x23B4 } },
            { "underbracket", { Kind::UnderBrace, 0x23B5 } },
            { "overgroup", { Kind::OverBrace, 0x23E0 } },
            { "undergroup", { Kind::UnderBrace, 0x23E1 } },
            { "underrightarrow", { Kind::UnderBrace, 0x2192 } },
            { "underleftarrow", { Kind::UnderBrace, 0x2190 } },
            { "underleftrightarrow", { Kind::UnderBrace, 0x2194 } },
        };
        for (const auto &[name, wrap] : braces)
            add(name, &P::wrapCommand, wrap);
        // Each extensible arrow becomes a Wrap of Kind::XArrow carrying its arrow character.
        // extensibleArrowCommand handles all of them alike, and only the character differs.
        const std::pair<const char *, char32_t> arrows[] = {
            { "xrightarrow", 0x2192 },
            { "xleftarrow", 0x2190 },
            { "xRightarrow", 0x21D2 },
            { "xLeftarrow", 0x21D0 },
            { "xleftrightarrow", 0x2194 },
            { "xLeftrightarrow", 0x21D4 },
            { "xmapsto", 0x21A6 },
            { "xhookrightarrow", 0x21AA },
            { "xhookleftarrow", 0x21A9 },
            { "xtwoheadrightarrow", 0x21A0 },
            { "xtwoheadleftarrow", 0x219E },
            { "xrightharpoonup", 0x21C0 },
            { "xrightharpoondown", 0x21C1 },
            { "xleftharpoonup", 0x21BC },
            { "xleftharpoondown", 0x21BD },
            { "xrightleftharpoons", 0x21CC },
            { "xleftrightharpoons", 0x21CB },
        };
        for (const auto &[name, arrow] : arrows)
            add(name, &P::extensibleArrowCommand, C::Wrap { Kind::XArrow, arrow });
        add("overset", &P::annotationCommand, C::Annotation { Side::Over });
        add("underset", &P::annotationCommand, C::Annotation { Side::Under });
        add("stackrel", &P::annotationCommand, C::Annotation { Side::Over, true });
        add("sideset", &P::sideSetCommand);
        add("not", &P::notCommand);
        add("bmod", &P::binaryModuloCommand);
        // The three modulo forms differ only in the Modulo fields. \pmod and \pod share the first
        // value 1.0 and the second flag. \mod has 12.0/18 and a false second flag, while \pod has
        // a false third flag.
        add("pmod", &P::moduloCommand, C::Modulo { 1.0, true, true });
        add("mod", &P::moduloCommand, C::Modulo { 12.0 / 18, false, true });
        add("pod", &P::moduloCommand, C::Modulo { 1.0, true, false });
        // Relations amsmath pads with thick spaces.
        add("implies", &P::spacedRelationCommand, C::SpacedRelation { 0x27F9 });
        add("impliedby", &P::spacedRelationCommand, C::SpacedRelation { 0x27F8 });
        add("iff", &P::spacedRelationCommand, C::SpacedRelation { 0x27FA });
        // TeX's dots: \mathinner{\ldotp\ldotp\ldotp} and \mathinner{\cdotp\cdotp\cdotp}.
        addAll({ "ldots", "dots", "dotsc", "dotso", "mathellipsis" }, &P::dotsCommand,
            C::Dots { 0x2E });
        addAll({ "cdots", "dotsb", "dotsm" }, &P::dotsCommand, C::Dots { 0x22C5 });
        // \dotsi uses the same character as \cdots but sets the extra Dots flag, the only dots
        // entry that does.
        add("dotsi", &P::dotsCommand, C::Dots { 0x22C5, true });
        add("operatorname", &P::operatorNameCommand);
    }

    void addFonts()
    {
        // Several names alias one variant: \boldsymbol, \bm, \pmb and \mathbfit all give
        // BoldItalic. \mathcal and \mathscr stay distinct as Script and Roundhand.
        const std::pair<const char *, V> alphabets[] = {
            { "mathbf", V::Bold },
            { "mathrm", V::Roman },
            { "mathup", V::Roman },
            { "mathit", V::Italic },
            { "mathnormal", V::Normal },
            { "mathbb", V::DoubleStruck },
            { "Bbb", V::DoubleStruck },
            { "mathcal", V::Script },
            { "mathscr", V::Roundhand },
            { "mathfrak", V::Fraktur },
            { "mathsf", V::SansSerif },
            { "mathtt", V::Monospace },
            { "boldsymbol", V::BoldItalic },
            { "bm", V::BoldItalic },
            { "pmb", V::BoldItalic },
            { "mathbfit", V::BoldItalic },
            { "mathsfit", V::SansItalic },
            { "mathbfsf", V::SansBold },
            { "bold", V::Bold },
        };
        for (const auto &[name, variant] : alphabets)
            add(name, &P::alphabetCommand, C::Alphabet { variant });
        // The two-letter and old-style font names go to alphabetSwitchCommand rather than
        // alphabetCommand. They use the same Alphabet payload as the argument-taking commands
        // above.
        const std::pair<const char *, V> switches[] = {
            { "rm", V::Roman },
            { "bf", V::Bold },
            { "it", V::Italic },
            { "cal", V::Script },
            { "sf", V::SansSerif },
            { "tt", V::Monospace },
            { "mit", V::Normal },
            { "frak", V::Fraktur },
        };
        for (const auto &[name, variant] : switches)
            add(name, &P::alphabetSwitchCommand, C::Alphabet { variant });
        // The TextFace value becomes the quint8 face that text parsing receives. All plain-text
        // spellings, including \mbox and \hbox, share face 0.
        addAll({ "text", "textrm", "textnormal", "textup", "textmd", "mbox", "hbox" },
            &P::textCommand, C::TextFace { 0 });
        add("textbf", &P::textCommand, C::TextFace { 1 });
        addAll({ "textit", "emph", "textsl" }, &P::textCommand, C::TextFace { 2 });
        add("textsf", &P::textCommand, C::TextFace { 4 });
        add("texttt", &P::textCommand, C::TextFace { 8 });
        add("textsc", &P::textCommand, C::TextFace { 12 });
        add("displaystyle", &P::styleCommand, C::Style { MathStyle::Display });
        add("textstyle", &P::styleCommand, C::Style { MathStyle::Text });
        add("scriptstyle", &P::styleCommand, C::Style { MathStyle::Script });
        add("scriptscriptstyle", &P::styleCommand, C::Style { MathStyle::ScriptScript });
        // Scales relative to \normalsize. From \large up, each step multiplies by 1.2: for example
        // 1.2³ = 1.728 for \LARGE, and 1.2⁵ ≈ 2.488 for \Huge.
        const std::pair<const char *, qreal> sizes[] = {
            { "tiny", 0.5 },
            { "scriptsize", 0.7 },
            { "footnotesize", 0.8 },
            { "small", 0.9 },
            { "normalsize", 1.0 },
            { "large", 1.2 },
            { "Large", 1.44 },
            { "LARGE", 1.728 },
            { "huge", 2.074 },
            { "Huge", 2.488 },
        };
        for (const auto &[name, scale] : sizes)
            add(name, &P::sizeCommand, C::Size { scale });
        const std::pair<const char *, MathAtomClass> classes[] = {
            { "mathord", MathAtomClass::Ord },
            { "mathop", MathAtomClass::Op },
            { "mathbin", MathAtomClass::Bin },
            { "mathrel", MathAtomClass::Rel },
            { "mathopen", MathAtomClass::Open },
            { "mathclose", MathAtomClass::Close },
            { "mathpunct", MathAtomClass::Punct },
            { "mathinner", MathAtomClass::Inner },
        };
        // Each \math... class command maps to the matching MathAtomClass, which is passed to
        // atomClassCommand to set the class of its argument.
        for (const auto &[name, atomClass] : classes)
            add(name, &P::atomClassCommand, C::AtomClass { atomClass });
        add("color", &P::colorCommand);
        add("textcolor", &P::textColorCommand);
    }

    void addSpacing()
    {
        // Captures this so the lambda can call addAll. Each spacing group then takes one line with
        // its width in em.
        const auto space = [this](std::initializer_list<const char *> names, qreal em) {
            addAll(names, &P::spaceCommand, C::Space { em });
        };
        // Widths follow TeX's math unit of 1/18 em: 3.0/18 em is 3mu, about 0.167 em, and the
        // negative forms subtract the same amounts.
        space({ ",", "thinspace" }, 3.0 / 18);
        space({ ":", ">", "medspace" }, 4.0 / 18);
        space({ ";", "thickspace" }, 5.0 / 18);
        space({ "!", "negthinspace" }, -3.0 / 18);
        space({ "negmedspace" }, -4.0 / 18);
        space({ "negthickspace" }, -5.0 / 18);
        space({ "quad" }, 1.0);
        space({ "qquad" }, 2.0);
        space({ "enspace", "enskip" }, 0.5);
        // A backslash followed by a space, tab or newline counts as a control space, giving about
        // a third of an em like \space.
        space({ " ", "\t", "\n", "\r", "space", "nobreakspace" }, 0.3333);
        add("hspace", &P::hspaceCommand);
        // \kern and \mkern share one Kern payload, and \mskip and \hskip share the other. The flag
        // is the only thing kernCommand can use to tell the two pairs apart.
        addAll({ "kern", "mkern" }, &P::kernCommand, C::Kern { false });
        addAll({ "mskip", "hskip" }, &P::kernCommand, C::Kern { true });
        add("hfill", &P::hfillCommand);
        // The first Phantom flag is set for \phantom and \hphantom, and the second for \phantom
        // and \vphantom.
        add("phantom", &P::phantomCommand, C::Phantom { true, true });
        add("hphantom", &P::phantomCommand, C::Phantom { true, false });
        add("vphantom", &P::phantomCommand, C::Phantom { false, true });
        add("smash", &P::smashCommand);
        add("mathstrut", &P::mathStrutCommand);
        add("strut", &P::strutCommand);
        add("rule", &P::ruleCommand);
        addAll({ "llap", "mathllap" }, &P::lapCommand, C::Lap { 'l' });
        addAll({ "rlap", "mathrlap" }, &P::lapCommand, C::Lap { 'r' });
        addAll({ "clap", "mathclap" }, &P::lapCommand, C::Lap { 'c' });
        // The two TextBox flags split the boxes three ways. \fbox and \framebox set only the
        // first, \colorbox only the second, and \fcolorbox both.
        addAll({ "fbox", "framebox" }, &P::textBoxCommand, C::TextBox { true, false });
        add("colorbox", &P::textBoxCommand, C::TextBox { false, true });
        add("fcolorbox", &P::textBoxCommand, C::TextBox { true, true });
        add("raisebox", &P::raiseBoxCommand);
        // These commands are accepted but handed to ignoredCommand, so they do not become Error
        // nodes. This includes the rule commands \hline and \hdashline.
        addAll({ "relax", "nonscript", "allowbreak", "nobreak", "/", "-", "displaybreak", "hline",
                   "hdashline" },
            &P::ignoredCommand);
    }

    void addMacrosAndTags()
    {
        using D = C::Definition;
        // \newcommand and \renewcommand both replace an existing definition. Only \providecommand
        // keeps it.
        add("newcommand", &P::definitionCommand, D { D::Syntax::LaTeX, D::Existing::Replace });
        add("renewcommand", &P::definitionCommand, D { D::Syntax::LaTeX, D::Existing::Replace });
        add("providecommand", &P::definitionCommand, D { D::Syntax::LaTeX, D::Existing::Keep });
        // \edef and \xdef get the same payload as \def. The table gives them no separate
        // expansion-time behaviour.
        addAll({ "def", "gdef", "edef", "xdef" }, &P::definitionCommand,
            D { D::Syntax::TeX, D::Existing::Replace });
        add("let", &P::letCommand);
        add("DeclareMathOperator", &P::declareOperatorCommand);
        add("tag", &P::tagCommand);
        // \notag and \nonumber are exact aliases with one handler and no payload.
        addAll({ "notag", "nonumber" }, &P::noTagCommand);
        add("label", &P::labelCommand);
        // \ref and \eqref share referenceCommand and differ only in the Form payload, plain or
        // parenthesised.
        add("ref", &P::referenceCommand, C::Reference { C::Reference::Form::Plain });
        add("eqref", &P::referenceCommand, C::Reference { C::Reference::Form::Parenthesised });
    }

    void addEnvironments()
    {
        add("begin", &P::beginCommand);
        add("end", &P::endCommand);
        add("substack", &P::substackCommand);
        // All three row-break spellings share rowBreakCommand and match the StopRow stop of
        // parseList.
        addAll({ "\\", "cr", "newline" }, &P::rowBreakCommand);
        add("cline", &P::clineCommand);
        add("multicolumn", &P::multiColumnCommand);
        addAll({ "intertext", "shortintertext" }, &P::intertextCommand);
    }
};

// The table is built once, on the first call, as a function-local static. Every parser then shares
// that one read-only hash.
const QHash<QString, MathCommand> &MathParser::commands()
{
    static const QHash<QString, MathCommand> table = [] {
        MathCommandTable t;
        t.addFractions();
        t.addDelimiters();
        t.addOperators();
        t.addFonts();
        t.addSpacing();
        t.addMacrosAndTags();
        t.addEnvironments();
        return t.entries;
    }();
    return table;
}

} // namespace Quillmox
