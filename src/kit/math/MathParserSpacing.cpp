// Math mode: spaces, struts, rules, phantoms, laps and boxes; TeX's dimensions.
#include "MathParser.h"

namespace Quillmox {

namespace {

// TeX dimensions, in em of the current size (TeX's formulas assume 10 pt type).
qreal unitInEm(QStringView unit, bool *ok)
{
    struct U {
        const char *name;
        qreal em;
    };
    // Based on 1 em = 10 pt: 1 pt = 0.1 em, 1 pc = 12 pt, 1 in = 72.27 pt, 1 cm = 28.453 pt, 1 bp
    // = 1/72 in, 1 sp = 1/65536 pt, and px is taken as bp. Matching ignores case, so PT works too.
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
    // A unit that matches no entry sets *ok to false and gives 0.
    for (const U &u : units) {
        if (unit.compare(QLatin1String(u.name), Qt::CaseInsensitive) == 0) {
            *ok = true;
            return u.em;
        }
    }
    *ok = false;
    return 0;
}

} // namespace

// Parses signs, a number and a unit. Signs may repeat, with spaces between them, and each - flips
// the result; a comma counts as a decimal point; the unit is exactly the next two characters, and
// anything after it is ignored. Trace " - -1,5 pt": two minuses make +1, "1,5" becomes 1.5, and pt
// gives 0.15 em. On failure it returns 0 with *ok false.
qreal MathParser::parseDimension(QStringView s, bool *ok)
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
    // A lone point, or no digits at all, is not a number.
    if (number.isEmpty() || number == QLatin1String("."))
        return 0;
    bool numberOk = false;
    const qreal value = number.toDouble(&numberOk);
    if (!numberOk && !number.endsWith(QLatin1Char('.')))
        return 0;
    const qreal v = numberOk ? value : number.chopped(1).toDouble();
    skip();
    // Fewer than two characters left means there is no unit, so "5" alone fails.
    if (i + 2 > n)
        return 0;
    const qreal em = unitInEm(s.mid(i, 2), ok);
    return *ok ? sign * v * em : 0;
}

void MathParser::spaceCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    list.push_back(makeSpace(t, command.get<MathCommand::Space>().em));
}

// \hspace{len} and \hspace*{len}.
qreal MathParser::readHSpace(bool *ok)
{
    // The star is read and ignored; \hspace* gives the same space as \hspace.
    readStar();
    return parseDimension(readRawGroupText(), ok);
}

void MathParser::hspaceCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    bool ok = false;
    const qreal em = readHSpace(&ok);
    // The length is clamped to ±maxDimension; a length that does not parse adds an error node
    // instead of a space.
    if (ok)
        list.push_back(makeSpace(t, qBound(-maxDimension, em, maxDimension)));
    else
        list.push_back(makeError(t, QStringLiteral("bad dimension"), peek().start));
}

// \kern reads its dimension from tokens, as in \kern3pt or \kern-2mu; mu is 1/18 em through the
// unit table. A dimension that does not parse leaves its tokens in the input and appends an error
// node.
void MathParser::kernCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    bool ok = false, mu = false;
    const qreal em = readDimensionTokens(&ok, &mu);
    if (!ok) {
        list.push_back(makeError(t, QStringLiteral("bad dimension")));
        return;
    }
    if (command.get<MathCommand::Kern>().glue) {
        // Glue: the stretch and shrink parts mean nothing without line breaking.
        bool ok2 = false, mu2 = false;
        // The plus and minus parts are each optional, but minus is checked only after any plus.
        if (consumeKeyword(QLatin1String("plus")))
            readDimensionTokens(&ok2, &mu2);
        if (consumeKeyword(QLatin1String("minus")))
            readDimensionTokens(&ok2, &mu2);
    }
    list.push_back(makeSpace(t, em));
}

void MathParser::hfillCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // A zero-width space flagged fill.
    auto fill = makeSpace(t, 0);
    fill->fill = true;
    list.push_back(std::move(fill));
}

void MathParser::phantomCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    const MathCommand::Phantom &phantom = command.get<MathCommand::Phantom>();
    auto node = makeNode(Kind::Phantom, t);
    node->phantomWidth = phantom.width;
    node->phantomHeight = phantom.height;
    node->lists.push_back(parseArgument(t));
    list.push_back(std::move(node));
}

void MathParser::smashCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    auto node = makeNode(Kind::Smash, t);
    bool present = false;
    const QString which = readOptionalRawText(&present);
    // \smash[t] clears smashBottom and \smash[b] clears smashTop; with no option, or any other
    // option text, both keep the node's defaults.
    if (present && which == QLatin1String("t"))
        node->smashBottom = false;
    else if (present && which == QLatin1String("b"))
        node->smashTop = false;
    node->lists.push_back(parseArgument(t));
    list.push_back(std::move(node));
}

void MathParser::mathStrutCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // A phantom of "(" with phantomWidth off.
    auto node = makeNode(Kind::Phantom, t);
    node->phantomWidth = false;
    node->list(0).push_back(makeChar('(', t));
    list.push_back(std::move(node));
}

void MathParser::strutCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    // A zero-width rule 1.2 em tall, offset by -0.36 em; at 10 pt type that is 12 pt, of which the
    // offset is 3.6 pt.
    auto node = makeNode(Kind::Rule, t);
    node->width = 0;
    node->height = 1.2;
    node->shift = -0.36;
    list.push_back(std::move(node));
}

void MathParser::ruleCommand(MathList &list, const MathToken &t, const MathCommand &)
{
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
}

void MathParser::lapCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    auto node = makeNode(Kind::Lap, t);
    node->align = command.get<MathCommand::Lap>().align;
    node->lists.push_back(parseArgument(t));
    list.push_back(std::move(node));
}

void MathParser::textBoxCommand(MathList &list, const MathToken &t, const MathCommand &command)
{
    // LaTeX's boxes around text: \fbox, \framebox[width][position], \colorbox{background} and
    // \fcolorbox{frame}{background}.
    const MathCommand::TextBox &box = command.get<MathCommand::TextBox>();
    auto node = makeNode(Kind::Boxed, t);
    node->frame = box.frame;
    std::unique_ptr<MathNode> error;
    // \framebox's [width] and [position] are read and ignored.
    if (t.name == QLatin1String("framebox")) {
        readOptionalRawText();
        readOptionalRawText();
    }
    if (box.fill) {
        // The optional [model] applies to both colours. For a framed box the frame colour is read
        // first, then the background. A colour that fails to parse keeps the box but puts an error
        // node before it.
        const QString model = readOptionalRawText();
        bool ok = true;
        QRgb rgb = 0;
        if (box.frame) {
            ok = parseColor(readRawGroupText(), model, &rgb);
            if (ok)
                node->color = rgb;
        }
        if (parseColor(readRawGroupText(), model, &rgb))
            node->background = rgb;
        if (!ok || !node->background)
            error = makeError(t, QStringLiteral("unknown colour"), peek().start);
    }
    // The box contents are parsed as text.
    node->list(0).push_back(parseTextArgument(t, 0));
    if (!error) {
        list.push_back(std::move(node));
        return;
    }
    MathList both;
    both.push_back(std::move(error));
    both.push_back(std::move(node));
    // The error and the box are grouped so that they stay one item in list.
    list.push_back(makeGroup(std::move(both), t));
}

void MathParser::raiseBoxCommand(MathList &list, const MathToken &t, const MathCommand &)
{
    bool ok = false;
    const qreal raise = parseDimension(readRawGroupText(), &ok);
    if (!ok) {
        list.push_back(makeError(t, QStringLiteral("bad dimension"), peek().start));
        return;
    }
    auto node = makeNode(Kind::Raise, t);
    node->shift = qBound(-maxDimension, raise, maxDimension);
    // -1 marks a height or depth that was not given. A given size is clamped to 0..maxDimension,
    // and one that does not parse also gives -1. A depth is read only after a height.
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
}

// Collects digits, points, commas and signs through next(). Spaces are kept only once some of
// those have been read, and after them come up to two letters as the unit. Trace "-3.5 pt": the
// text "-3.5pt" gives -0.35 em. On failure, every token read goes back in reverse, so they come
// out in their old order, and the result is 0.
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
    // The unit is at most two letter tokens, so the s of "3pts" stays in the input.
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

// Matches word against the next character tokens exactly, with case. On a mismatch, every token
// taken, the mismatching one included, is put back, so only the spaces skipped first are consumed.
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

} // namespace Quillmox
