// Math mode: alphabets, styles, sizes, atom classes and colours.
#include "MathParser.h"

#include <QColor>

namespace Quillmox {

void MathParser::alphabetCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    const V saved = m_variant;
    // The variant applies only while the argument is parsed.
    m_variant = command.get<MathCommand::Alphabet>().variant;
    MathList arg = parseArgument(t);
    m_variant = saved;
    // A single plain Ord character without scripts is returned unwrapped, so a one-letter
    // \mathbf-style argument stays a Char node rather than a group.
    if (arg.size() == 1 && arg[0]->kind == Kind::Char && !arg[0]->hasSup && !arg[0]->hasSub
        && arg[0]->atomClass == MathAtomClass::Ord) {
        list.push_back(std::move(arg[0]));
    } else {
        list.push_back(makeGroup(std::move(arg), t));
    }
}

void MathParser::alphabetSwitchCommand(MathList &, const MathToken &, const MathCommand &command)
{
    // The switch stays in effect until an enclosing construct restores the m_variant it saved, as
    // \left...\right, environment cells and \substack do.
    m_variant = command.get<MathCommand::Alphabet>().variant;
}

void MathParser::styleCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    auto node = makeNode(Kind::Switch, t);
    node->style = command.get<MathCommand::Style>().style;
    list.push_back(std::move(node));
}

void MathParser::sizeCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    auto node = makeNode(Kind::Switch, t);
    node->sizeScale = command.get<MathCommand::Size>().scale;
    list.push_back(std::move(node));
}

void MathParser::atomClassCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    MathList arg = parseArgument(t);
    // The argument is grouped and given the atom class taken from this command's table entry.
    list.push_back(makeGroup(std::move(arg), t, command.get<MathCommand::AtomClass>().atomClass));
}

std::unique_ptr<MathNode> MathParser::makeColorSwitch(const MathToken &t, QRgb rgb)
{
    auto node = makeNode(Kind::Switch, t);
    node->color = rgb;
    return node;
}

// [model]{spec} of \color and \textcolor.
bool MathParser::readColor(QRgb *out)
{
    const QString model = readOptionalRawText();
    return parseColor(readRawGroupText(), model, out);
}

void MathParser::colorCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // \color takes no argument of its own; it only adds a Switch node to the current list.
    QRgb rgb = 0;
    if (readColor(&rgb))
        list.push_back(makeColorSwitch(t, rgb));
    else
        list.push_back(makeError(t, QStringLiteral("unknown colour"), peek().start));
}

void MathParser::textColorCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    QRgb rgb = 0;
    const bool ok = readColor(&rgb);
    // The error comes before the group, but the argument is still parsed so its braces are
    // consumed.
    if (!ok)
        list.push_back(makeError(t, QStringLiteral("unknown colour"), peek().start));
    MathList arg = parseArgument(t);
    MathAtomClass cls = MathAtomClass::Ord;
    // A single unscripted node lends its atom class to the group, so a lone operator keeps its
    // spacing after colouring.
    if (arg.size() == 1 && !arg[0]->hasSup && !arg[0]->hasSub)
        cls = arg[0]->atomClass;
    MathList body;
    if (ok)
        body.push_back(makeColorSwitch(t, rgb));
    for (auto &n : arg)
        body.push_back(std::move(n));
    list.push_back(makeGroup(std::move(body), t, cls));
}

bool MathParser::parseColor(const QString &spec, const QString &model, QRgb *out)
{
    const QString s = spec.trimmed();
    if (s.isEmpty())
        return false;
    // Without a model, "#..." is parsed by QColor, and anything else must be a name QColor
    // accepts.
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
    // HTML is matched case-insensitively and takes exactly six hex digits without '#', such as
    // "FF8000".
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
    // RGB takes integers from 0 to 255, truncated and then clamped. "300, 20.7, -5" becomes (255,
    // 20, 0).
    if (model == QLatin1String("RGB")) {
        *out
            = qRgb(qBound(0, int(v[0]), 255), qBound(0, int(v[1]), 255), qBound(0, int(v[2]), 255));
        return true;
    }
    // rgb takes fractions from 0 to 1, clamped. Any other model, such as one with one or four
    // parts, fails.
    if (model == QLatin1String("rgb")) {
        *out = QColor::fromRgbF(
            qBound(0.0, v[0], 1.0), qBound(0.0, v[1], 1.0), qBound(0.0, v[2], 1.0))
                   .rgba();
        return true;
    }
    return false;
}

} // namespace Quillmox
