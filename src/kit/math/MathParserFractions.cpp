// Math mode: fractions, binomials, the infix \over family and roots.
#include "MathParser.h"

namespace Quillmox {

void MathParser::fractionCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    const MathCommand::Fraction &fraction = command.get<MathCommand::Fraction>();
    auto node = makeNode(Kind::Fraction, t);
    // lists[0] comes from the first argument and lists[1] from the second.
    node->lists.push_back(parseArgument(t));
    node->lists.push_back(parseArgument(t));
    node->fracStyle = fraction.style;
    node->delims[0] = fraction.open;
    node->delims[1] = fraction.close;
    // A command with no rule, as for binomials, gets thickness 0. Otherwise makeNode's default
    // thickness is kept.
    if (fraction.rule == MathCommand::Rule::None)
        node->thickness = 0;
    list.push_back(std::move(node));
}

void MathParser::continuedFractionCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    auto node = makeNode(Kind::Fraction, t);
    const QString align = readOptionalRawText();
    // Only [l] and [r] are recognised. Any other value, or none, centres the node.
    node->align = align == QLatin1String("l") ? 'l' : align == QLatin1String("r") ? 'r' : 'c';
    node->continued = true;
    node->fracStyle = MathStyle::Display;
    node->lists.push_back(parseArgument(t));
    node->lists.push_back(parseArgument(t));
    list.push_back(std::move(node));
}

void MathParser::generalFractionCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    auto node = makeNode(Kind::Fraction, t);
    const auto delim = [](const QString &s) -> char32_t {
        if (s.isEmpty())
            return 0;
        const bool command = s.startsWith(QLatin1Char('\\'));
        const char32_t d = command ? MathSymbols::delimiterCommand(QStringView(s).mid(1))
                                   : MathSymbols::delimiterChar(s);
        // An empty group and a lookup result of 0xFFFF both become 0, which here means no
        // delimiter.
        return d == 0xFFFF ? 0 : d;
    };
    node->delims[0] = delim(readRawGroupText());
    node->delims[1] = delim(readRawGroupText());
    bool ok = false;
    const qreal em = parseDimension(readRawGroupText(), &ok);
    // An empty or unparsable thickness keeps the default. A valid one is clamped to [0, 1].
    if (ok)
        node->thickness = qBound(0.0, em, 1.0);
    const QString style = readRawGroupText();
    if (!style.isEmpty()) {
        const int s = style.toInt(&ok);
        if (ok && s >= 0 && s <= 3) {
            // Style digits 0 to 3 are doubled before the cast, so 3 gives MathStyle(6). Any other
            // value leaves the default style.
            node->fracStyle = MathStyle(s * 2);
        }
    }
    node->lists.push_back(parseArgument(t));
    node->lists.push_back(parseArgument(t));
    list.push_back(std::move(node));
}

void MathParser::infixFractionCommand(
    MathList &list, const MathToken &t, const MathCommand &command)
{
    // m_infix holds at most one pending fraction per group. A second infix command in the same
    // group is reported and otherwise ignored.
    if (m_infix.node) {
        list.push_back(makeError(t, QStringLiteral("two fractions in one group need braces")));
        return;
    }
    const MathCommand::Fraction &fraction = command.get<MathCommand::Fraction>();
    auto node = makeNode(Kind::Fraction, t);
    node->atomClass = MathAtomClass::Inner;
    node->delims[0] = fraction.open;
    node->delims[1] = fraction.close;
    if (fraction.rule == MathCommand::Rule::None)
        node->thickness = 0;
    if (fraction.rule == MathCommand::Rule::Given) {
        bool ok = false, mu = false;
        // The rule thickness follows as dimension tokens. The mu flag is not used, and a bad
        // dimension keeps the default.
        const qreal em = readDimensionTokens(&ok, &mu);
        if (ok)
            node->thickness = qBound(0.0, em, 1.0);
    }
    m_infix.node = std::move(node);
    // The node is not added to the list here. m_infix keeps it together with the number of nodes
    // already in the list.
    m_infix.at = int(list.size());
}

void MathParser::radicalCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    list.push_back(parseRadical(t, command.get<MathCommand::Radical>().syntax));
}

std::unique_ptr<MathNode> MathParser::parseRadical(
    const MathToken &t, MathCommand::Radical::Syntax syntax)
{
    auto node = makeNode(Kind::Radical, t);
    // amsmath's \leftroot and \uproot move the degree they stand in.
    const RootShift outer = m_rootShift;
    m_rootShift = RootShift();
    m_rootShift.active = true;
    MathList degree;
    bool hasDegree = false;
    std::unique_ptr<MathNode> error;
    if (syntax == MathCommand::Radical::Syntax::Of) {
        // Plain TeX's \root degree \of radicand.
        const V saved = m_variant;
        // In the \root...\of form, the degree runs until \of or a stop token of an enclosing
        // construct.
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
    // The shifts are stored in width and height of the radical node.
    node->width = m_rootShift.left;
    node->height = m_rootShift.up;
    m_rootShift = outer;
    // Without \of, no radicand is read. The error and the degree's nodes are returned as a group.
    if (error) {
        MathList kept;
        kept.push_back(std::move(error));
        for (auto &n : degree)
            kept.push_back(std::move(n));
        return makeGroup(std::move(kept), t);
    }
    node->lists.push_back(parseArgument(t));
    // lists[0] is the radicand and lists[1] the degree, which is empty when no degree was given.
    node->lists.push_back(hasDegree ? std::move(degree) : MathList());
    return node;
}

void MathParser::rootShiftCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    bool ok = false;
    const int units = readRawGroupText().toInt(&ok);
    // A shift outside a root's degree, including in a radicand, is an error, as is a non-numeric
    // group.
    if (!ok || !m_rootShift.active) {
        list.push_back(makeError(t,
            ok ? QStringLiteral("only in the degree of a root") : QStringLiteral("bad number"),
            peek().start));
        return;
    }
    // Only the direction's value is set, clamped to [-100, 100]; a later shift in the same
    // direction overwrites it.
    const bool left = command.get<MathCommand::RootShift>().direction
        == MathCommand::RootShift::Direction::Left;
    (left ? m_rootShift.left : m_rootShift.up) = qBound(-100, units, 100);
}

} // namespace Quillmox
