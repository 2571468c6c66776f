// Math mode: symbols, operators, accents and material stacked over or under a base.
#include "MathParser.h"

namespace Quillmox {

namespace {

// True for a list of exactly one node that has neither a superscript nor a subscript: {=}
// qualifies, {=_a} and {ab} do not.
bool isLoneAtom(const MathList &list)
{
    return list.size() == 1 && !list[0]->hasSup && !list[0]->hasSub;
}

} // namespace

// A command that is no table entry: a symbol, an operator name such as \sin, or an accent.
bool MathParser::handleSymbol(MathList &list, const MathToken &t)
{
    // Tries three lookups in turn (symbol, function name, accent) and appends a node for the first
    // that matches. It returns false when none matches and appends nothing.
    const MathSymbols::Symbol symbol = MathSymbols::symbol(t.name);
    if (symbol.found) {
        char32_t ch = symbol.ch;
        // Only code points in these ranges, which the code treats as Greek, and nabla (U+2207) are
        // changed by m_variant; every other symbol keeps its code point.
        const bool greek = (ch >= 0x391 && ch <= 0x3F5) || (ch >= 0x1D6A4 && ch <= 0x1D7CB);
        if (greek || ch == 0x2207)
            ch = MathSymbols::applyVariant(ch, m_variant);
        auto node = makeChar(ch, t);
        node->atomClass = symbol.atomClass;
        // \smallint draws an integral sign at normal size, so it is not a large operator.
        if (t.name == QLatin1String("smallint"))
            node->largeOp = false;
        // \intop takes limits above and below in display style and is not flagged as an integral.
        if (t.name == QLatin1String("intop"))
            node->limitsInDisplay = true, node->integral = false;
        list.push_back(std::move(node));
        return true;
    }
    const MathSymbols::Function function = MathSymbols::function(t.name);
    // A function name becomes an upright Name of class Op. When its entry has no limits, its
    // scripts stay at the side even in display style.
    if (function.text) {
        auto node = makeNode(Kind::Name, t);
        node->text = QString::fromUtf8(function.text);
        node->atomClass = MathAtomClass::Op;
        node->limitsInDisplay = function.limits;
        if (!function.limits)
            node->limits = MathNode::Limits::NoLimits;
        list.push_back(std::move(node));
        return true;
    }
    bool wide = false;
    // The lookup sets wide, which makes the accent stretch over its argument.
    if (const char32_t accent = MathSymbols::accent(t.name, &wide)) {
        auto node = makeNode(Kind::Accent, t);
        node->ch = accent;
        node->stretchy = wide;
        node->lists.push_back(parseArgument(t));
        list.push_back(std::move(node));
        return true;
    }
    return false;
}

// Acts on the node just before it, which must be of class Op, as in \sum\limits; otherwise an
// error node is appended and nothing changes.
void MathParser::limitsCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    MathNode *target = list.empty() ? nullptr : list.back().get();
    if (!target || target->atomClass != MathAtomClass::Op) {
        list.push_back(makeError(t, QStringLiteral("limits must follow an operator")));
        return;
    }
    target->limits = command.get<MathCommand::Limits>().limits;
    // Resetting to Default also switches limitsInDisplay on, even for an operator that had it off,
    // such as an \operatorname without *.
    if (target->limits == MathNode::Limits::Default)
        target->limitsInDisplay = true;
}

void MathParser::wrapCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    const MathCommand::Wrap &wrap = command.get<MathCommand::Wrap>();
    auto node = makeNode(wrap.kind, t);
    node->ch = wrap.ch;
    // Braces become Op atoms with limits, so scripts written after them go above or below, as in
    // \overbrace{x}^{n}.
    if (wrap.kind == Kind::OverBrace || wrap.kind == Kind::UnderBrace) {
        node->atomClass = MathAtomClass::Op;
        node->limits = MathNode::Limits::Limits;
    }
    node->lists.push_back(parseArgument(t));
    list.push_back(std::move(node));
}

void MathParser::extensibleArrowCommand(
    MathList &list, const MathToken &t, const MathCommand &command)
{
    auto node = makeNode(Kind::XArrow, t);
    node->ch = command.get<MathCommand::Wrap>().ch;
    node->atomClass = MathAtomClass::Rel;
    MathList below;
    // The optional [below] comes before the required argument. lists[0] holds the text over the
    // arrow and lists[1] the text under it, which is empty when absent.
    parseOptionalArgument(below);
    node->lists.push_back(parseArgument(t));
    node->lists.push_back(std::move(below));
    list.push_back(std::move(node));
}

void MathParser::annotationCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    // amsmath: \overset{#1}{#2} is \mathop{\kern0pt #2}\limits^{#1} (\underset the same with _),
    // made a relation or a binary operator when #2 is one; \stackrel{#1}{#2} is
    // \mathrel{\mathop{#2}\limits^{#1}}.
    const MathCommand::Annotation &annotation = command.get<MathCommand::Annotation>();
    MathList above = parseArgument(t);
    MathList base = parseArgument(t);
    MathAtomClass cls = annotation.relation ? MathAtomClass::Rel : MathAtomClass::Op;
    // \stackrel always gives a relation. \overset{!}{=} keeps the Rel class of = and
    // \overset{+}{+} the Bin class of +, while any other base, such as {x} or {ab}, gives Op.
    if (!annotation.relation && isLoneAtom(base)
        && (base[0]->atomClass == MathAtomClass::Rel || base[0]->atomClass == MathAtomClass::Bin))
        cls = base[0]->atomClass;
    base.insert(base.begin(), makeNode(Kind::Space, t)); // \kern0pt: no lone symbol
    auto op = makeGroup(std::move(base), t, MathAtomClass::Op);
    op->limits = MathNode::Limits::Limits;
    // The annotation becomes a subscript of the inner operator for Under and a superscript
    // otherwise.
    if (annotation.side == MathCommand::Annotation::Side::Under) {
        op->hasSub = true;
        op->sub = std::move(above);
    } else {
        op->hasSup = true;
        op->sup = std::move(above);
    }
    // Wrapped, so that scripts written after it are scripts of the whole.
    MathList inner;
    inner.push_back(std::move(op));
    auto outer = makeGroup(std::move(inner), t, cls);
    // With NoLimits and limitsInDisplay off, scripts on the outer group sit at its side in every
    // style.
    outer->limits = MathNode::Limits::NoLimits;
    outer->limitsInDisplay = false;
    list.push_back(std::move(outer));
}

void MathParser::sideSetCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // amsmath's \sideset{_a^b}{_c^d}\sum: scripts left and right of a big operator, which
    // keeps its limits.
    auto node = makeNode(Kind::SideSet, t);
    node->atomClass = MathAtomClass::Op;
    node->limitsInDisplay = true;
    // Three arguments in order: left scripts, right scripts, then the operator. They are stored as
    // lists 0, 1 and 2.
    for (int i = 0; i < 3; ++i)
        node->lists.push_back(parseArgument(t));
    list.push_back(std::move(node));
}

void MathParser::notCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    MathList arg = parseArgument(t);
    // For a lone character, U+0338 is appended and the string normalised to NFC. If Unicode
    // composes it into one code point, for example = into U+2260, that character replaces \not{=}
    // and its source start moves back to \not.
    if (isLoneAtom(arg) && arg[0]->kind == Kind::Char) {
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
    // Otherwise a Not node wraps the argument. It takes the class of its only node, or Rel when
    // the argument has zero or several nodes.
    node->atomClass = arg.size() == 1 ? arg[0]->atomClass : MathAtomClass::Rel;
    node->lists.push_back(std::move(arg));
    list.push_back(std::move(node));
}

void MathParser::binaryModuloCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    auto node = makeNode(Kind::Name, t);
    node->text = QStringLiteral("mod");
    node->atomClass = MathAtomClass::Bin;
    list.push_back(std::move(node));
}

void MathParser::moduloCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    const MathCommand::Modulo &modulo = command.get<MathCommand::Modulo>();
    // A space of spaceBefore em comes first. After it, depending on the flags, come (, the word
    // mod with a 6mu space, the argument as one group, and ).
    list.push_back(makeSpace(t, modulo.spaceBefore));
    MathList arg = parseArgument(t);
    if (modulo.parenthesised)
        list.push_back(makeChar('(', t));
    if (modulo.word) {
        auto mod = makeNode(Kind::Name, t);
        mod->text = QStringLiteral("mod");
        list.push_back(std::move(mod));
        // 6.0/18 em is 6mu, since the math unit is 1/18 em.
        list.push_back(makeSpace(t, 6.0 / 18));
    }
    list.push_back(makeGroup(std::move(arg), t));
    if (modulo.parenthesised)
        list.push_back(makeChar(')', t));
}

void MathParser::spacedRelationCommand(
    MathList &list, const MathToken &t, const MathCommand &command)
{
    // 5mu on each side, placed as explicit spaces next to the relation.
    list.push_back(makeSpace(t, 5.0 / 18));
    auto rel = makeChar(command.get<MathCommand::SpacedRelation>().ch, t);
    rel->atomClass = MathAtomClass::Rel;
    list.push_back(std::move(rel));
    list.push_back(makeSpace(t, 5.0 / 18));
}

void MathParser::dotsCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    // Three dots of the punctuation class in an inner atom: a thin space between them, and
    // the spacing of an inner atom around them.
    const MathCommand::Dots &dots = command.get<MathCommand::Dots>();
    // backUp starts with a negative 3mu space, which pulls the dots toward what precedes them.
    if (dots.backUp)
        list.push_back(makeSpace(t, -3.0 / 18));
    MathList three;
    for (int i = 0; i < 3; ++i) {
        auto dot = makeChar(dots.dot, t);
        dot->atomClass = MathAtomClass::Punct;
        three.push_back(std::move(dot));
    }
    list.push_back(makeGroup(std::move(three), t, MathAtomClass::Inner));
}

void MathParser::operatorNameCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // With a star, the name takes limits in display style; without one, it gets NoLimits. The
    // argument is parsed in the roman variant, and the previous variant is restored afterwards.
    const bool limits = readStar();
    const V saved = m_variant;
    m_variant = V::Roman;
    MathList arg = parseArgument(t);
    m_variant = saved;
    QString text;
    // If every node is a character without scripts that fits in 16 bits, the name collapses to one
    // Name node, with U+2212 turned back into - and U+2217 into *, so arg-max reads as "arg-max".
    // Anything else, and an empty argument, stays an Op group.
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
}

} // namespace Quillmox
