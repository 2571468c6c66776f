/*
 * Turns a parsed math list into a MathBox tree of glyphs, rules and lines, following TeX's math
 * layout rules with the primary font's MATH constants. layout() starts in display style.
 * convertList() turns nodes into Pieces, applying style, colour and size switches along the way,
 * and hpack() settles atom classes, adds inter-atom spacing and places the pieces on one baseline.
 * layoutNode() lays out each nucleus and attaches scripts or limits, while the construction
 * methods (fractions, radicals, accents, delimiters, arrays and others) recurse through
 * layoutList(). Shared state: m_depth counts nesting, m_itemBudget limits drawn items, and
 * errorBox() appends to m_errors, which ErrorFrame items index.
 */
#include "MathLayout.h"

#include "MathSymbols.h"

#include <algorithm>
#include <cmath>

namespace Quillmox {

namespace {

using Kind = MathNode::Kind;
using Constant = MathFont::Constant;
using C = MathAtomClass;

// A safety net under the parser's own nesting budget.
constexpr int maxLayoutDepth = 200;
// The parser's limit on columns, which spanning cells must not get around.
constexpr size_t maxColumns = 100;

// The first argument of a node, or a shared empty list when the node has none, so a missing
// argument lays out as nothing.
const MathList &firstList(const MathNode &node)
{
    static const MathList empty;
    return node.lists.empty() ? empty : node.lists[0];
}

// Styles encode the level as value / 2 and cramping in the low bit. Levels 0 to 3 are display,
// text, script and scriptscript. These helpers only do arithmetic on that encoding.
bool isDisplay(MathStyle s)
{
    return int(s) <= 1;
}
bool isCramped(MathStyle s)
{
    return int(s) & 1;
}
bool isScript(MathStyle s)
{
    return int(s) >= 4;
}
MathStyle cramped(MathStyle s)
{
    return MathStyle(int(s) | 1);
}
// Display and text go to script, and script and scriptscript go to scriptscript, keeping the
// cramped bit. Example: cramped text (3) gives 4 | 1 = 5, cramped script.
MathStyle supStyle(MathStyle s)
{
    return MathStyle((int(s) <= 3 ? 4 : 6) | (int(s) & 1));
}
// Subscripts are cramped in every style.
MathStyle subStyle(MathStyle s)
{
    return cramped(supStyle(s));
}
// One level smaller, stopping at scriptscript: display (0) gives 2, text (2) gives 4, script (4)
// gives 6, and scriptscript (6) stays at 6.
MathStyle numStyle(MathStyle s)
{
    return MathStyle((int(s) <= 1 ? 2 : int(s) <= 3 ? 4 : 6) | (int(s) & 1));
}
// Denominators are always cramped.
MathStyle denStyle(MathStyle s)
{
    return cramped(numStyle(s));
}

// TeX's inter-atom spacing: 0 none, 1 thin, 2 medium, 3 thick; negative values only outside
// script styles. Rows: left atom; columns: right atom (Ord Op Bin Rel Open Close Punct Inner).
const int spacingTable[8][8] = {
    { 0, 1, -2, -3, 0, 0, 0, -1 },
    { 1, 1, 0, -3, 0, 0, 0, -1 },
    { -2, -2, 0, 0, -2, 0, 0, -2 },
    { -3, -3, 0, 0, -3, 0, 0, -3 },
    { 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 1, -2, -3, 0, 0, 0, -1 },
    { -1, -1, 0, -1, -1, -1, -1, -1 },
    { -1, 1, -2, -3, -1, 0, -1, -1 },
};

} // namespace

// Without a primary font, units per em falls back to 1000, so m_upem is never zero.
MathLayout::MathLayout(MathFontSet &fonts, qreal pixelSize, QRgb color, QRgb errorColor)
    : m_fonts(fonts), m_math(fonts.primary()), m_pixelSize(pixelSize), m_color(color),
      m_errorColor(errorColor), m_upem(fonts.primary() ? fonts.primary()->unitsPerEm() : 1000)
{
}

MathBox MathLayout::layout(const MathList &list)
{
    State s;
    s.style = MathStyle::Display;
    s.color = m_color;
    // Each call clears the detached equation numbers, so m_tags only holds those of the latest
    // layout.
    m_tags.clear();
    // A display that is one environment keeps its equation numbers apart: they go to the right
    // edge of the column, not beside the formula.
    if (list.size() == 1 && list[0]->kind == Kind::Array && list[0]->array && !list[0]->hasSup
        && !list[0]->hasSub)
        return array(*list[0]->array, s, &m_tags);
    return layoutList(list, s);
}

// ---------------------------------------------------------------------------------------------
// Sizes

qreal MathLayout::size(const State &s) const
{
    // Example: at pixelSize 20, scale 1 and a ScriptPercentScaleDown of 70, script style gives 14
    // px. Display and text use the base size.
    const qreal base = m_pixelSize * s.scale;
    const int level = int(s.style) / 2;
    if (level == 2)
        return base * m_math->constant(Constant::ScriptPercentScaleDown) / 100;
    if (level == 3)
        return base * m_math->constant(Constant::ScriptScriptPercentScaleDown) / 100;
    return base;
}

qreal MathLayout::constant(MathFont::Constant which, const State &s) const
{
    // MATH constants are in font units and are converted at the style's pixel size. Example: 250
    // units in a 1000-unit font at 20 px gives 5 px.
    return m_math->constant(which) * size(s) / m_upem;
}

// The alternate level passed to mathGlyph(): 0 for display and text, 1 for script, 2 for
// scriptscript.
int MathLayout::scriptLevel(const State &s) const
{
    const int level = int(s.style) / 2;
    return level <= 1 ? 0 : level - 1;
}

// ---------------------------------------------------------------------------------------------
// Glyphs

MathBox MathLayout::glyphBox(MathFont *font, quint32 glyph, qreal pxSize, QRgb color)
{
    MathBox box;
    const MathFont::GlyphMetrics &m = font->metrics(glyph);
    const qreal k = pxSize / font->unitsPerEm();
    box.width = m.advance * k;
    // Height and depth come from the glyph's ink bounds, clamped at 0, so a glyph wholly above the
    // baseline has no depth. The box also records its glyph, so later code can treat a one-glyph
    // box as that glyph.
    box.height = std::max<qreal>(0, m.yMax * k);
    box.depth = std::max<qreal>(0, -m.yMin * k);
    box.italic = m.italic * k;
    box.topAccent = m.topAccent * k;
    box.hasTopAccent = m.hasTopAccent;
    box.glyphFont = font;
    box.glyph = glyph;
    box.glyphSize = pxSize;
    // Once the item budget runs out, boxes keep their metrics but draw nothing. A huge formula
    // still lays out, but its output stays bounded.
    if (m_itemBudget > 0) {
        --m_itemBudget;
        MathBoxItem item;
        item.type = MathBoxItem::Type::Glyph;
        item.font = font;
        item.glyph = glyph;
        item.size = pxSize;
        item.color = color;
        box.items.push_back(item);
    }
    return box;
}

MathBox MathLayout::charBox(char32_t ch, const State &s)
{
    // In script styles the script level selects the font's smaller alternate.
    const MathFontSet::GlyphRef ref = m_fonts.mathGlyph(ch, scriptLevel(s));
    if (ref)
        return glyphBox(ref.font, ref.glyph, size(s), s.color);
    // No installed font has it: the primary font's missing-glyph box keeps its place visible.
    return glyphBox(m_math, 0, size(s), s.color);
}

MathBox MathLayout::assemble(MathFont *font, const std::vector<MathFont::Part> &parts, qreal target,
    MathFont::Axis axis, qreal pxSize, QRgb color)
{
    const bool vertical = axis == MathFont::Axis::Vertical;
    const qreal k = pxSize / font->unitsPerEm();
    // Joints overlap by the font's minimum connector overlap, and by two pixels where the
    // connectors are that long: painted, each piece moves to whole device pixels (less than
    // half a pixel) and paints only its half of each overlap, cut on a pixel edge, so the
    // stroke neither breaks nor darkens where pieces meet.
    qreal connectors = 1e9;
    // The extra overlap is two pixels, or the shortest connector at any interior joint if that is
    // less, and never below the font's own minimum.
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            connectors = std::min(connectors, parts[i].startConnector * k);
        if (i + 1 < parts.size())
            connectors = std::min(connectors, parts[i].endConnector * k);
    }
    const qreal minOverlap
        = std::max(font->minConnectorOverlap(axis) * k, std::min<qreal>(2, connectors));
    // Repeat the extenders until the parts, overlapping as little as allowed, reach the target.
    qreal fixed = 0, extenders = 0;
    int fixedCount = 0, extenderCount = 0;
    for (const auto &p : parts) {
        if (p.extender) {
            extenders += p.fullAdvance * k;
            ++extenderCount;
        } else {
            fixed += p.fullAdvance * k;
            ++fixedCount;
        }
    }
    int repeats = 0;
    if (extenderCount > 0) {
        // Each repeat adds one copy of every extender, less one minimum overlap per copy; base is
        // the fixed parts joined at minimum overlap. Example: fixed parts 10 and 10 px, one 8 px
        // extender, overlap 2: base 18, perRepeat 6, and a target of 40 needs ceil(22 / 6) = 4
        // repeats.
        const qreal perRepeat = extenders - minOverlap * extenderCount;
        const qreal base = fixed - minOverlap * std::max(0, fixedCount - 1);
        if (perRepeat > 0 && target > base)
            repeats = int(std::ceil((target - base) / perRepeat));
        // The clamp keeps an enormous target from building an unbounded sequence.
        repeats = std::clamp(repeats, 0, 1000);
    }
    std::vector<const MathFont::Part *> seq;
    for (const auto &p : parts) {
        if (p.extender) {
            for (int i = 0; i < repeats; ++i)
                seq.push_back(&p);
        } else {
            seq.push_back(&p);
        }
    }
    // Nothing is built when there are no fixed parts and no extender repeats, and an empty box is
    // returned.
    if (seq.empty())
        return {};
    qreal total = 0;
    for (const auto *p : seq)
        total += p->fullAdvance * k;
    const int joints = int(seq.size()) - 1;
    // Spread the excess over the joints, never overlapping more than the connectors allow.
    qreal overlap = minOverlap;
    if (joints > 0) {
        qreal maxOverlap = 1e9;
        for (int i = 0; i < joints; ++i)
            maxOverlap = std::min(maxOverlap,
                std::min(seq[size_t(i)]->endConnector, seq[size_t(i) + 1]->startConnector) * k);
        // The overlap absorbs the overshoot evenly, within the connectors. Continuing the example:
        // six parts totalling 52 px over five joints give (52 - 40) / 5 = 2.4 px per joint. If the
        // connectors cap it lower, the assembly ends longer than the target.
        overlap
            = std::clamp((total - target) / joints, minOverlap, std::max(minOverlap, maxOverlap));
    }
    // Starts are computed before placement because each piece's paint range reaches to the middle
    // of the following joint.
    std::vector<qreal> starts(seq.size());
    qreal pos = 0;
    for (size_t i = 0; i < seq.size(); ++i) {
        starts[i] = pos;
        pos += seq[i]->fullAdvance * k - overlap;
    }
    MathBox box;
    pos = 0;
    for (size_t i = 0; i < seq.size(); ++i) {
        MathBox part = glyphBox(font, seq[i]->glyph, pxSize, color);
        const MathFont::GlyphMetrics &m = font->metrics(seq[i]->glyph);
        // Each piece paints up to the middle of its overlaps with its neighbours.
        const qreal origin = vertical ? starts[i] - m.yMin * k : starts[i];
        const qreal unbounded = 1e6;
        const qreal from = i == 0 ? -unbounded : starts[i] + overlap / 2 - origin;
        const qreal to = i + 1 == seq.size() ? unbounded : starts[i + 1] + overlap / 2 - origin;
        for (MathBoxItem &item : part.items) {
            item.pieceAxis = vertical ? 2 : 1;
            item.from = from;
            item.to = to;
        }
        if (vertical) {
            // Parts stack bottom to top; each part's ink bottom sits on the running edge.
            box.add(part, 0, pos - m.yMin * k);
            box.width = std::max(box.width, part.width);
        } else {
            box.add(part, pos, 0);
            box.height = std::max(box.height, part.height);
            box.depth = std::max(box.depth, part.depth);
        }
        pos += seq[i]->fullAdvance * k;
        if (i + 1 < seq.size())
            pos -= overlap;
    }
    // A vertical assembly stands on the baseline with all its length as height; delimiter() then
    // recentres it on the axis.
    if (vertical) {
        box.height = pos;
        box.depth = 0;
    } else {
        box.width = pos;
    }
    return box;
}

MathBox MathLayout::stretch(char32_t ch, qreal target, MathFont::Axis axis, const State &s)
{
    // Variants are tried in the font's order, and the first whose advance reaches the target wins.
    // If none reaches it, the assembly is built; failing that, the last variant is used. Lookup
    // uses level 0, so stretching always starts from the full-size glyph.
    const qreal px = size(s);
    const MathFontSet::GlyphRef ref = m_fonts.mathGlyph(ch, 0);
    // A character that no MATH font has falls back to charBox() and its missing-glyph box.
    if (!ref)
        return charBox(ch, s);
    MathFont *font = ref.font;
    const qreal k = px / font->unitsPerEm();
    const auto variants = font->variants(ref.glyph, axis);
    quint32 best = ref.glyph;
    for (const auto &v : variants) {
        best = v.glyph;
        if (v.advance * k >= target)
            return glyphBox(font, v.glyph, px, s.color);
    }
    const auto parts = font->assembly(ref.glyph, axis);
    if (!parts.empty())
        return assemble(font, parts, target, axis, px, s.color);
    return glyphBox(font, best, px, s.color);
}

MathBox MathLayout::delimiter(char32_t ch, qreal target, const State &s)
{
    if (ch == 0 || ch == 0xFFFF) {
        // The null delimiter still takes \nulldelimiterspace.
        MathBox box;
        box.width = 0.12 * em(s);
        return box;
    }
    MathBox glyph = stretch(ch, target, MathFont::Axis::Vertical, s);
    // Delimiters centre on the math axis.
    const qreal axis = constant(Constant::AxisHeight, s);
    const qreal total = glyph.height + glyph.depth;
    const qreal shift = (glyph.height - glyph.depth) / 2 - axis;
    MathBox box;
    box.width = glyph.width;
    box.height = total / 2 + axis;
    box.depth = total / 2 - axis;
    box.add(glyph, 0, -shift);
    return box;
}

MathBox MathLayout::textRun(const QString &text, int face, const State &s, QRgb color)
{
    MathBox box;
    if (text.isEmpty())
        return box;
    const qreal px = size(s);
    MathFont *preferred = m_fonts.textFace(MathFontSet::TextFace(face));
    if (!preferred)
        preferred = m_fonts.textFace(MathFontSet::TextFace::Roman);
    if (!preferred)
        preferred = m_math;
    // Cut the text into runs by the first font that has each character (marks stay with their
    // base), then shape each run with HarfBuzz in its font.
    const QVector<uint> ucs = text.toUcs4();
    std::vector<std::pair<MathFont *, QString>> runs;
    MathFont *current = nullptr;
    for (uint ch : ucs) {
        const QChar::Category cat = QChar::category(ch);
        const bool mark = cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining
            || cat == QChar::Mark_Enclosing;
        MathFont *font = preferred;
        if (mark && current) {
            font = current;
        } else if (!preferred->glyphForChar(ch) && ch != 0xA0 && ch != ' ') {
            if (m_math->glyphForChar(ch))
                font = m_math;
            else if (const MathFontSet::GlyphRef ref = m_fonts.mathGlyph(ch, 0))
                font = ref.font;
        }
        // No-break spaces are shaped as plain spaces, so they take the face's space width.
        const char32_t c = ch == 0xA0 ? ' ' : ch;
        // A new run starts whenever the font changes. A mark at the very start, with no run before
        // it, uses the preferred face.
        if (font != current || runs.empty())
            runs.emplace_back(font, QString());
        runs.back().second += QString::fromUcs4(&c, 1);
        current = font;
    }
    qreal x = 0;
    for (const auto &[font, run] : runs) {
        const qreal k = px / font->unitsPerEm();
        for (const MathFont::ShapedGlyph &g : font->shapeText(run)) {
            MathBox glyph = glyphBox(font, g.glyph, px, color);
            // Shaping offsets move each glyph, and the height and depth grow with the moved glyph.
            // The run's width is the sum of the advances, not its ink.
            box.add(glyph, x + g.xOffset * k, g.yOffset * k);
            box.height = std::max(box.height, glyph.height + g.yOffset * k);
            box.depth = std::max(box.depth, glyph.depth - g.yOffset * k);
            x += g.xAdvance * k;
        }
    }
    box.width = x;
    return box;
}

MathBox MathLayout::errorBox(const QString &source, const QString &message, const State &s)
{
    State red = s;
    red.color = m_errorColor;
    // Error text never shrinks below script size, so it stays readable in nested scripts.
    if (int(red.style) >= 6)
        red.style = MathStyle::Script;
    MathBox text = textRun(source, int(MathFontSet::TextFace::Roman), red, m_errorColor);
    // Padding and frame thickness scale with the error text's em, and the frame is never thinner
    // than half a pixel.
    const qreal pad = 0.08 * em(red);
    const qreal line = std::max<qreal>(0.04 * em(red), 0.5);
    MathBox box;
    box.width = text.width + 2 * pad;
    box.height = std::max(text.height, 0.7 * em(red)) + pad;
    box.depth = std::max(text.depth, 0.2 * em(red)) + pad;
    box.add(text, pad, 0);
    const qreal top = box.height, bottom = -box.depth;
    // Four rules frame the mark. The ErrorFrame item records the same rectangle and the index of
    // the error appended below, whose own rect is left empty here.
    box.addRule(0, bottom, box.width, line, m_errorColor);
    box.addRule(0, top - line, box.width, line, m_errorColor);
    box.addRule(0, bottom, line, top - bottom, m_errorColor);
    box.addRule(box.width - line, bottom, line, top - bottom, m_errorColor);
    MathBoxItem frame;
    frame.type = MathBoxItem::Type::ErrorFrame;
    frame.x = 0;
    frame.y = bottom;
    frame.w = box.width;
    frame.h = top - bottom;
    frame.error = int(m_errors.size());
    box.items.push_back(frame);
    m_errors.push_back({ QRectF(), source, message });
    return box;
}

// ---------------------------------------------------------------------------------------------
// Lists

MathBox MathLayout::layoutList(const MathList &list, const State &s, qreal width)
{
    std::vector<Piece> pieces = convertList(list, s);
    return hpack(pieces, s, width);
}

std::vector<MathLayout::Piece> MathLayout::convertList(const MathList &list, const State &s)
{
    std::vector<Piece> pieces;
    // m_depth counts nesting across every path that reaches convertList(). Past the limit the
    // whole list becomes one error mark, and the counter is undone before returning so sibling
    // lists are not affected.
    if (++m_depth > maxLayoutDepth) {
        --m_depth;
        Piece p;
        p.box = errorBox(QStringLiteral("…"), QStringLiteral("formula nested too deeply"), s);
        pieces.push_back(std::move(p));
        return pieces;
    }
    State st = s;
    pieces.reserve(list.size());
    for (const auto &node : list) {
        // Switches change the style, colour or scale for the rest of this list only, since st is a
        // local copy. They produce no piece.
        if (node->kind == Kind::Switch) {
            st.style = node->style.value_or(st.style);
            st.color = node->color.value_or(st.color);
            st.scale = node->sizeScale.value_or(st.scale);
            continue;
        }
        // A bare space becomes a Piece that hpack() adds without inter-atom spacing. A space with
        // scripts is laid out as a node so the scripts can attach to it.
        if (node->kind == Kind::Space && !node->hasSup && !node->hasSub) {
            Piece p;
            p.isSpace = true;
            p.isFill = node->fill;
            p.box.width = node->fill ? 0 : node->width * em(st);
            pieces.push_back(std::move(p));
            continue;
        }
        // A \middle delimiter waits for leftRight(), which knows the height to stretch it to.
        // Until then it spaces like a closing atom on its left and an opening atom on its right.
        if (node->kind == Kind::Middle) {
            Piece p;
            p.isMiddle = true;
            p.middleChar = node->ch;
            p.middleColor = st.color;
            p.atomClass = C::Ord;
            p.leftClass = C::Close;
            p.rightClass = C::Open;
            pieces.push_back(std::move(p));
            continue;
        }
        pieces.push_back(layoutNode(*node, st));
    }
    --m_depth;
    return pieces;
}

MathBox MathLayout::hpack(std::vector<Piece> &pieces, const State &s, qreal width)
{
    // TeX's rules 5 and 6: a binary operator with nothing to combine becomes ordinary.
    Piece *prev = nullptr;
    for (Piece &p : pieces) {
        if (p.isSpace)
            continue;
        if (p.leftClass == C::Bin) {
            if (!prev || prev->rightClass == C::Bin || prev->rightClass == C::Op
                || prev->rightClass == C::Rel || prev->rightClass == C::Open
                || prev->rightClass == C::Punct)
                p.atomClass = p.leftClass = p.rightClass = C::Ord;
        }
        // A relation, closing atom or punctuation after a binary operator makes that operator
        // ordinary, and so does a binary operator ending the list. Example: in -x the leading
        // minus has no atom before it, so it becomes Ord and gets no medium space. Spaces are
        // skipped, so prev is never a space.
        if ((p.leftClass == C::Rel || p.leftClass == C::Close || p.leftClass == C::Punct) && prev
            && prev->rightClass == C::Bin)
            prev->atomClass = prev->leftClass = prev->rightClass = C::Ord;
        prev = &p;
    }
    if (prev && prev->rightClass == C::Bin)
        prev->atomClass = prev->leftClass = prev->rightClass = C::Ord;

    const qreal mu = em(s) / 18;
    // The space between two atoms, from TeX's table: 3, 4 or 5 mu.
    const auto spaceBetween = [&](const Piece *left, const Piece &right) -> qreal {
        if (!left)
            return 0;
        // abs(code) + 2 turns 1, 2 and 3 into 3, 4 and 5 mu, and negative codes give nothing in
        // script styles. Example: Ord followed by Rel is -3, which gives 5 mu in text style and 0
        // in script style.
        const int code = spacingTable[int(left->rightClass)][int(right.leftClass)];
        return code > 0 || (code < 0 && !isScript(s.style)) ? (std::abs(code) + 2) * mu : 0;
    };
    // \hfill spaces share what a wider cell has to spare.
    int fills = 0;
    for (const Piece &p : pieces)
        fills += p.isFill ? 1 : 0;
    // Example: width 100, natural width 70 and two \hfill spaces: each gets 15. When the natural
    // width already reaches the given width, the fills stay at 0.
    if (fills > 0 && width > 0) {
        qreal natural = 0;
        const Piece *last = nullptr;
        for (const Piece &p : pieces) {
            if (!p.isSpace) {
                natural += spaceBetween(last, p);
                last = &p;
            }
            natural += p.box.width;
        }
        if (width > natural) {
            for (Piece &p : pieces) {
                if (p.isFill)
                    p.box.width = (width - natural) / fills;
            }
        }
    }
    MathBox box;
    qreal x = 0;
    prev = nullptr;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece &p = pieces[i];
        if (p.isSpace) {
            x += p.box.width;
            continue;
        }
        x += spaceBetween(prev, p);
        box.add(p.box, x, 0);
        box.height = std::max(box.height, p.box.height);
        box.depth = std::max(box.depth, p.box.depth);
        x += p.box.width;
        prev = &p;
    }
    box.width = x;
    // A list of one glyph behaves like that glyph for scripts and accents.
    if (pieces.size() == 1 && pieces[0].box.isGlyph() && !pieces[0].isSpace) {
        const MathBox &g = pieces[0].box;
        box.glyphFont = g.glyphFont;
        box.glyph = g.glyph;
        box.glyphSize = g.glyphSize;
        box.italic = g.italic;
        box.topAccent = g.topAccent;
        box.hasTopAccent = g.hasTopAccent;
    }
    return box;
}

MathLayout::Piece MathLayout::layoutNode(const MathNode &node, const State &s)
{
    Piece piece;
    piece.atomClass = piece.leftClass = piece.rightClass = node.atomClass;
    if (node.kind == Kind::SideSet) {
        piece.box = sideSet(node, s);
        return piece;
    }
    // An accent with scripts over one plain character goes through accent() with the scripts on
    // the letter (rule 12). Other accented bases get their scripts outside the accent.
    if (node.kind == Kind::Accent && (node.hasSup || node.hasSub) && !node.lists.empty()
        && node.lists[0].size() == 1 && node.lists[0][0]->kind == Kind::Char
        && !node.lists[0][0]->hasSup && !node.lists[0][0]->hasSub && !node.lists[0][0]->largeOp) {
        piece.box = accent(node, s, AccentScripts::OnBase);
        return piece;
    }
    bool isOp = false;
    MathBox nucleus = layoutNucleus(node, s, &isOp);
    // Only a plain character, not a large operator, counts as a lone character. Its scripts stay
    // at the standard shifts instead of being pushed out by its height and depth.
    const Nucleus kind
        = node.kind == Kind::Char && !node.largeOp ? Nucleus::LoneChar : Nucleus::Box;
    if (isOp) {
        // Limits go above and below when forced, or by default in display style for operators
        // marked to take them there. The italic correction becomes delta, which offsets the limits
        // of a slanted operator.
        const bool limits = node.limits == MathNode::Limits::Limits
            || (node.limits == MathNode::Limits::Default && node.limitsInDisplay
                && isDisplay(s.style));
        if (limits && (node.hasSup || node.hasSub)) {
            const qreal delta = nucleus.italic;
            piece.box = attachLimits(node, nucleus, s, delta);
            return piece;
        }
    }
    if (node.hasSup || node.hasSub) {
        piece.box = attachScripts(node, nucleus, s, kind);
    } else {
        // TeX adds the italic correction after a lone character with no subscript.
        if (nucleus.isGlyph() && !node.textChar && node.kind != Kind::Text)
            nucleus.width += nucleus.italic;
        piece.box = std::move(nucleus);
    }
    return piece;
}

MathBox MathLayout::layoutNucleus(const MathNode &node, const State &s, bool *isOp)
{
    *isOp = node.atomClass == C::Op;
    switch (node.kind) {
    case Kind::Char: {
        if (node.largeOp) {
            MathBox op;
            // In display style a large operator stretches to at least DisplayOperatorMinHeight,
            // taking the first variant that is tall enough. In other styles it is the plain glyph.
            if (isDisplay(s.style)) {
                const qreal minHeight = constant(Constant::DisplayOperatorMinHeight, s);
                op = stretch(node.ch, minHeight, MathFont::Axis::Vertical, s);
                // Integral variants slant: the larger glyph's own italic correction applies.
            } else {
                op = charBox(node.ch, s);
            }
            const qreal italic = op.italic;
            const qreal axis = constant(Constant::AxisHeight, s);
            // The operator is then centred on the math axis, keeping its italic correction for
            // scripts and limits.
            const qreal shift = (op.height - op.depth) / 2 - axis;
            MathBox box;
            box.width = op.width;
            box.height = op.height - shift;
            box.depth = op.depth + shift;
            box.italic = italic;
            box.add(op, 0, -shift);
            return box;
        }
        // \mathscr letters try a roundhand glyph first and otherwise fall through to the ordinary
        // math glyph.
        if (node.roundhand) {
            if (const MathFontSet::GlyphRef ref = m_fonts.roundhandGlyph(node.ch, scriptLevel(s)))
                return glyphBox(ref.font, ref.glyph, size(s), s.color);
        }
        return charBox(node.ch, s);
    }
    case Kind::Group: {
        MathBox box = layoutList(firstList(node), s);
        // A group used as an operator no longer counts as a glyph, so its scripts follow box rules
        // instead of glyph kerning.
        if (node.atomClass == C::Op)
            box.clearGlyph();
        return box;
    }
    case Kind::Name:
        return textRun(node.text, int(MathFontSet::TextFace::Roman), s, s.color);
    case Kind::Text:
        return text(node, s);
    case Kind::Fraction:
        return fraction(node, s);
    case Kind::Radical:
        return radical(node, s);
    case Kind::Accent:
        return accent(node, s);
    case Kind::OverBar:
        return bar(node, s, Side::Over);
    case Kind::UnderBar:
        return bar(node, s, Side::Under);
    case Kind::OverBrace:
        return brace(node, s, Side::Over);
    case Kind::UnderBrace:
        return brace(node, s, Side::Under);
    case Kind::XArrow:
        return xarrow(node, s);
    case Kind::LeftRight:
        return leftRight(node, s);
    case Kind::BigDelim:
        return bigDelimiter(node, s);
    case Kind::Array:
        return node.array ? array(*node.array, s) : MathBox();
    case Kind::Space: {
        MathBox box;
        box.width = node.width * em(s);
        return box;
    }
    case Kind::Rule: {
        MathBox box;
        const qreal e = em(s);
        box.width = node.width * e;
        // The shift raises the rule's bottom edge. Example: shift -0.2 and height 1 give depth 0.2
        // em and height 0.8 em. A rule wholly above the baseline has no depth.
        const qreal bottom = node.shift * e;
        const qreal top = bottom + node.height * e;
        box.height = std::max<qreal>(0, top);
        box.depth = std::max<qreal>(0, -bottom);
        if (box.width > 0 && top > bottom)
            box.addRule(0, bottom, box.width, top - bottom, s.color);
        return box;
    }
    case Kind::Phantom: {
        MathBox inner = layoutList(firstList(node), s);
        MathBox box;
        // inner is measured but never added, so the phantom keeps the chosen extents of its
        // content and draws nothing.
        box.width = node.phantomWidth ? inner.width : 0;
        box.height = node.phantomHeight ? inner.height : 0;
        box.depth = node.phantomHeight ? inner.depth : 0;
        return box;
    }
    case Kind::Smash: {
        MathBox box = layoutList(firstList(node), s);
        box.clearGlyph();
        if (node.smashTop)
            box.height = 0;
        if (node.smashBottom)
            box.depth = 0;
        return box;
    }
    case Kind::Lap: {
        MathBox inner = layoutList(firstList(node), s);
        MathBox box;
        box.height = inner.height;
        box.depth = inner.depth;
        // 'l' moves the content its full width to the left of the zero-width box and 'c' half of
        // it. Any other alignment lets it hang to the right.
        const qreal dx = node.align == 'l' ? -inner.width
            : node.align == 'c'            ? -inner.width / 2
                                           : 0;
        box.add(inner, dx, 0);
        return box;
    }
    case Kind::Boxed:
        return boxed(node, s);
    case Kind::Raise: {
        // \raisebox: raised text, with the height and depth it was given, if any.
        const MathBox inner = layoutList(firstList(node), s);
        const qreal e = em(s);
        const qreal dy = node.shift * e;
        MathBox box;
        box.width = inner.width;
        // A negative height or depth means none was given. The raised content's own extents then
        // count, clamped at 0.
        box.height = node.height >= 0 ? node.height * e : std::max<qreal>(0, inner.height + dy);
        box.depth = node.depth >= 0 ? node.depth * e : std::max<qreal>(0, inner.depth - dy);
        box.add(inner, 0, dy);
        return box;
    }
    case Kind::Cancel:
        return cancel(node, s);
    case Kind::SideSet:
        return sideSet(node, s);
    case Kind::Not:
        return negation(node, s);
    case Kind::Error:
        return errorBox(node.text, node.message, s);
    case Kind::Middle:
    case Kind::Switch:
        break;
    }
    return MathBox();
}

MathLayout::ScriptBoxes MathLayout::layoutScripts(const MathNode &node, const State &s)
{
    // Each script gets its own style from the base style, keeping the colour and scale.
    ScriptBoxes scripts { s, s, MathBox(), MathBox() };
    scripts.supState.style = supStyle(s.style);
    scripts.subState.style = subStyle(s.style);
    if (node.hasSup)
        scripts.sup = layoutList(node.sup, scripts.supState);
    if (node.hasSub)
        scripts.sub = layoutList(node.sub, scripts.subState);
    return scripts;
}

MathBox MathLayout::attachScripts(
    const MathNode &node, const MathBox &nucleus, const State &s, Nucleus kind)
{
    const bool isChar = kind == Nucleus::LoneChar;
    const ScriptBoxes scripts = layoutScripts(node, s);
    const State &supState = scripts.supState;
    const State &subState = scripts.subState;
    const MathBox &sup = scripts.sup;
    const MathBox &sub = scripts.sub;

    // Rule 18a: a lone character keeps its scripts at the standard shifts; anything taller
    // pushes them out by its own height and depth.
    qreal u = 0, v = 0;
    if (!isChar) {
        u = nucleus.height - constant(Constant::SuperscriptBaselineDropMax, supState);
        v = nucleus.depth + constant(Constant::SubscriptBaselineDropMin, subState);
    }
    if (node.hasSup) {
        const qreal shiftUp = isCramped(s.style) ? constant(Constant::SuperscriptShiftUpCramped, s)
                                                 : constant(Constant::SuperscriptShiftUp, s);
        // The superscript shift is the largest of three values: the shift derived from the
        // nucleus, the style's standard shift (lower in cramped styles), and enough to lift the
        // superscript's bottom to SuperscriptBottomMin.
        u = std::max({ u, shiftUp, sup.depth + constant(Constant::SuperscriptBottomMin, s) });
    }
    if (node.hasSub && !node.hasSup) {
        v = std::max({ v, constant(Constant::SubscriptShiftDown, s),
            sub.height - constant(Constant::SubscriptTopMax, s) });
    } else if (node.hasSub) {
        v = std::max(v, constant(Constant::SubscriptShiftDown, s));
        const qreal gapMin = constant(Constant::SubSuperscriptGapMin, s);
        // gap is the space between the superscript's bottom and the subscript's top. If it is too
        // small, the subscript drops. If the superscript's bottom then sits below
        // SuperscriptBottomMaxWithSubscript, both scripts move up by the shortfall, keeping the
        // gap.
        const qreal gap = (u - sup.depth) - (sub.height - v);
        if (gap < gapMin) {
            v += gapMin - gap;
            const qreal psi
                = constant(Constant::SuperscriptBottomMaxWithSubscript, s) - (u - sup.depth);
            if (psi > 0) {
                u += psi;
                v -= psi;
            }
        }
    }
    // Superscripts sit after the italic correction, subscripts tuck under it; a lone glyph's
    // MATH kerning refines both.
    qreal supX = nucleus.width + nucleus.italic;
    qreal subX = nucleus.width;
    if (nucleus.isGlyph() && isChar) {
        MathFont *f = nucleus.glyphFont;
        const qreal k = nucleus.glyphSize / f->unitsPerEm();
        // The kerning is looked up at the height where each script meets the glyph, converted into
        // font units and back to pixels.
        if (node.hasSup)
            supX += f->kerning(nucleus.glyph, 0, (u - sup.depth) / k) * k;
        if (node.hasSub)
            subX += f->kerning(nucleus.glyph, 2, (sub.height - v) / k) * k;
    }
    if (node.kind == Kind::Char && node.largeOp) {
        // A big operator's subscript moves left by the italic correction instead.
        supX = nucleus.width;
        subX = nucleus.width - nucleus.italic;
    }
    const qreal after = constant(Constant::SpaceAfterScript, s);
    MathBox box;
    box.height = nucleus.height;
    box.depth = nucleus.depth;
    qreal right = nucleus.width;
    box.add(nucleus, 0, 0);
    if (node.hasSup) {
        box.add(sup, supX, u);
        box.height = std::max(box.height, u + sup.height);
        box.depth = std::max(box.depth, sup.depth - u);
        right = std::max(right, supX + sup.width);
    }
    if (node.hasSub) {
        box.add(sub, subX, -v);
        box.depth = std::max(box.depth, v + sub.depth);
        box.height = std::max(box.height, sub.height - v);
        right = std::max(right, subX + sub.width);
    }
    // SpaceAfterScript follows whichever of the nucleus and the scripts reaches furthest right.
    box.width = right + after;
    return box;
}

MathBox MathLayout::attachLimits(
    const MathNode &node, const MathBox &nucleus, const State &s, qreal delta, qreal centre)
{
    const ScriptBoxes scripts = layoutScripts(node, s);
    const MathBox &sup = scripts.sup;
    const MathBox &sub = scripts.sub;
    // A centre that is not negative sets where the limits centre; sideSet() passes the operator's
    // middle. Otherwise the limits centre on the nucleus.
    const qreal c = centre < 0 ? nucleus.width / 2 : centre;
    const qreal supHalf = node.hasSup ? sup.width / 2 : 0;
    const qreal subHalf = node.hasSub ? sub.width / 2 : 0;
    // The nucleus moves right when a limit reaches further left than it.
    const qreal x = std::max({ 0.0, supHalf - c, subHalf - c });
    MathBox box;
    box.width = std::max({ x + nucleus.width, x + c + supHalf, x + c + subHalf });
    box.height = nucleus.height;
    box.depth = nucleus.depth;
    box.add(nucleus, x, 0);
    if (node.hasSup) {
        // The limit rises at least UpperLimitBaselineRiseMin, and more when its depth would close
        // the UpperLimitGapMin gap.
        const qreal rise = std::max(constant(Constant::UpperLimitBaselineRiseMin, s),
            constant(Constant::UpperLimitGapMin, s) + sup.depth);
        const qreal baseline = nucleus.height + rise;
        // Half the italic correction moves the upper limit right and the lower limit left,
        // following the operator's slant.
        box.add(sup, x + c - supHalf + delta / 2, baseline);
        box.height = baseline + sup.height;
    }
    if (node.hasSub) {
        const qreal drop = std::max(constant(Constant::LowerLimitBaselineDropMin, s),
            constant(Constant::LowerLimitGapMin, s) + sub.height);
        const qreal baseline = -(nucleus.depth + drop);
        box.add(sub, x + c - subHalf - delta / 2, baseline);
        box.depth = -baseline + sub.depth;
    }
    return box;
}

// ---------------------------------------------------------------------------------------------
// Constructions

MathBox MathLayout::fraction(const MathNode &node, const State &outer)
{
    State s = outer;
    // A forced fraction style replaces the outer one. Continued fractions put both parts in
    // display style, the denominator cramped.
    s.style = node.fracStyle.value_or(s.style);
    State numState = s, denState = s;
    numState.style = node.continued ? MathStyle::Display : numStyle(s.style);
    denState.style = node.continued ? MathStyle::DisplayCramped : denStyle(s.style);
    static const MathList empty;
    const MathBox num = layoutList(node.lists.size() > 0 ? node.lists[0] : empty, numState);
    const MathBox den = layoutList(node.lists.size() > 1 ? node.lists[1] : empty, denState);
    const bool display = isDisplay(s.style);
    const qreal axis = constant(Constant::AxisHeight, s);
    const qreal thickness = node.thickness < 0 ? constant(Constant::FractionRuleThickness, s)
                                               : node.thickness * em(s);
    qreal up = 0, down = 0;
    // With a bar, each part moves away from it far enough to keep the minimum gap, e.g. up =
    // max(up, axis + thickness / 2 + numGap + num.depth). Without a bar, the stack constants apply
    // instead.
    if (thickness > 0) {
        up = constant(display ? Constant::FractionNumeratorDisplayStyleShiftUp
                              : Constant::FractionNumeratorShiftUp,
            s);
        down = constant(display ? Constant::FractionDenominatorDisplayStyleShiftDown
                                : Constant::FractionDenominatorShiftDown,
            s);
        const qreal numGap = constant(
            display ? Constant::FractionNumDisplayStyleGapMin : Constant::FractionNumeratorGapMin,
            s);
        const qreal denGap = constant(display ? Constant::FractionDenomDisplayStyleGapMin
                                              : Constant::FractionDenominatorGapMin,
            s);
        up = std::max(up, axis + thickness / 2 + numGap + num.depth);
        down = std::max(down, den.height + denGap + thickness / 2 - axis);
    } else {
        up = constant(
            display ? Constant::StackTopDisplayStyleShiftUp : Constant::StackTopShiftUp, s);
        down = constant(
            display ? Constant::StackBottomDisplayStyleShiftDown : Constant::StackBottomShiftDown,
            s);
        const qreal gapMin
            = constant(display ? Constant::StackDisplayStyleGapMin : Constant::StackGapMin, s);
        const qreal gap = (up - num.depth) - (den.height - down);
        // A shortfall is shared: a gap 2 px short of gapMin moves each part 1 px further out.
        if (gap < gapMin) {
            up += (gapMin - gap) / 2;
            down += (gapMin - gap) / 2;
        }
    }
    const qreal width = std::max(num.width, den.width);
    const auto xFor = [&](const MathBox &b) {
        if (node.align == 'l')
            return 0.0;
        if (node.align == 'r')
            return width - b.width;
        return (width - b.width) / 2;
    };
    MathBox frac;
    frac.width = width;
    frac.add(num, xFor(num), up);
    frac.add(den, xFor(den), -down);
    // Height and depth always cover the bar, even when a part is empty.
    frac.height = std::max(up + num.height, axis + thickness / 2);
    frac.depth = std::max(down + den.depth, thickness / 2 - axis);
    if (thickness > 0)
        frac.addRule(0, axis - thickness / 2, width, thickness, s.color);

    // TeX's delim1 and delim2: the delimiters of \binom and \genfrac.
    const qreal delimSize = (display ? 2.39 : 1.01) * em(s);
    // A null delimiter still adds its small fixed width on that side.
    MathBox left = delimiter(node.delims[0], delimSize, s);
    MathBox right = delimiter(node.delims[1], delimSize, s);
    MathBox box;
    box.add(left, 0, 0);
    box.add(frac, left.width, 0);
    box.add(right, left.width + width, 0);
    box.width = left.width + width + right.width;
    box.height = std::max({ frac.height, left.height, right.height });
    box.depth = std::max({ frac.depth, left.depth, right.depth });
    return box;
}

MathBox MathLayout::radical(const MathNode &node, const State &s)
{
    State inner = s;
    inner.style = cramped(s.style);
    static const MathList empty;
    const MathBox body = layoutList(node.lists.size() > 0 ? node.lists[0] : empty, inner);
    const qreal thickness = constant(Constant::RadicalRuleThickness, s);
    qreal gap = constant(isDisplay(s.style) ? Constant::RadicalDisplayStyleVerticalGap
                                            : Constant::RadicalVerticalGap,
        s);
    const qreal extra = constant(Constant::RadicalExtraAscender, s);
    // The sign must reach from the bottom of the body to the top of the bar: the body's total
    // height plus the gap and the bar thickness.
    const qreal target = body.height + body.depth + gap + thickness;
    const MathBox sign = stretch(0x221A, target, MathFont::Axis::Vertical, s);
    const qreal signTotal = sign.height + sign.depth;
    // A sign taller than needed centres the body in the room left under the bar.
    if (signTotal > target)
        gap += (signTotal - target) / 2;
    const qreal top = body.height + gap + thickness; // top of the bar
    const qreal signShift = top - sign.height; // sign baseline raised so its top meets it

    MathBox degree;
    qreal signX = 0;
    const bool hasDegree = node.lists.size() > 1 && !node.lists[1].empty();
    if (hasDegree) {
        State degreeState = s;
        degreeState.style = MathStyle::ScriptScript;
        degree = layoutList(node.lists[1], degreeState);
        const qreal before = constant(Constant::RadicalKernBeforeDegree, s);
        const qreal after = constant(Constant::RadicalKernAfterDegree, s);
        // The degree and its kerns push the sign right; a negative sum is clamped to 0.
        signX = std::max<qreal>(0, before + degree.width + after);
    }
    // amsmath's \leftroot and \uproot move the degree left and up, in mu.
    const qreal mu = em(s) / 18;
    // node.width moves the degree left in mu. If that takes it past 0, dx moves the whole radical
    // right so the degree still starts at 0.
    const qreal degreeX = hasDegree
        ? std::max<qreal>(0, constant(Constant::RadicalKernBeforeDegree, s)) - node.width * mu
        : 0;
    const qreal dx = std::max<qreal>(0, -degreeX);
    MathBox box;
    box.add(sign, dx + signX, signShift);
    const qreal barX = dx + signX + sign.width;
    box.addRule(barX, top - thickness, body.width, thickness, s.color);
    box.add(body, barX, 0);
    box.width = barX + body.width;
    box.height = top + extra;
    box.depth = std::max(body.depth, sign.depth - signShift);
    if (hasDegree) {
        // The degree's baseline sits RadicalDegreeBottomRaisePercent of the sign's total height
        // above the sign's bottom, plus node.height mu.
        const qreal raise
            = m_math->constant(Constant::RadicalDegreeBottomRaisePercent) / 100 * signTotal;
        const qreal baseline = signShift - sign.depth + raise + node.height * mu;
        box.add(degree, dx + degreeX, baseline);
        box.height = std::max(box.height, baseline + degree.height);
    }
    return box;
}

MathBox MathLayout::accent(const MathNode &node, const State &s, AccentScripts scripts)
{
    const bool withScripts = scripts == AccentScripts::OnBase;
    State inner = s;
    // The base is cramped, except when the scripts go on the letter itself.
    if (!withScripts)
        inner.style = cramped(s.style);
    static const MathList empty;
    const MathList &list = node.lists.empty() ? empty : node.lists[0];
    MathBox base;
    // An accent over i or j drops the dot.
    if (list.size() == 1 && list[0]->kind == Kind::Char && !list[0]->hasSup && !list[0]->hasSub) {
        MathNode copy;
        copy.kind = Kind::Char;
        copy.ch = MathSymbols::dotless(list[0]->ch);
        copy.atomClass = list[0]->atomClass;
        bool isOp = false;
        base = layoutNucleus(copy, inner, &isOp);
        Q_UNUSED(isOp);
    } else {
        base = layoutList(list, inner);
    }
    MathBox mark;
    if (node.stretchy) {
        mark = stretch(node.ch, base.width, MathFont::Axis::Horizontal, s);
    } else {
        mark = charBox(node.ch, s);
    }
    // The mark centres by its top-accent point, else by the middle of its ink, else by half its
    // width when it is not a single glyph. The base uses its own accent point or half its width.
    qreal markCentre = mark.topAccent;
    if (mark.isGlyph() && !mark.hasTopAccent) {
        const MathFont::GlyphMetrics &m = mark.glyphFont->metrics(mark.glyph);
        const qreal k = mark.glyphSize / mark.glyphFont->unitsPerEm();
        markCentre = (m.xMin + m.xMax) / 2 * k;
    } else if (!mark.isGlyph()) {
        markCentre = mark.width / 2;
    }
    const qreal baseCentre = base.isGlyph() && base.hasTopAccent ? base.topAccent : base.width / 2;
    const qreal accentBase = constant(Constant::AccentBaseHeight, s);
    // The mark rises only by how far the base is taller than AccentBaseHeight. Bases up to that
    // height leave it where the font drew it.
    const qreal lift = std::max<qreal>(0, base.height - accentBase);
    const qreal markTop = lift + mark.height;
    const qreal italic = base.italic;
    // TeX's rule 12: scripts on an accented letter go on the letter, as if the accent were not
    // there; the accent then sits over the letter alone.
    if (withScripts)
        base = attachScripts(node, base, s, Nucleus::LoneChar);
    MathBox box;
    box.width = base.width;
    box.depth = base.depth;
    box.add(base, 0, 0);
    box.add(mark, baseCentre - markCentre, lift);
    box.height = std::max(base.height, markTop);
    // Only an accent without scripts passes on the base's italic correction; after scripts it is
    // 0.
    box.italic = withScripts ? 0 : italic;
    return box;
}

MathBox MathLayout::bar(const MathNode &node, const State &s, Side side)
{
    const bool over = side == Side::Over;
    State inner = s;
    // The content under an overbar is cramped, as in TeX. An underbar keeps the outer style.
    if (over)
        inner.style = cramped(s.style);
    static const MathList empty;
    const MathBox body = layoutList(node.lists.empty() ? empty : node.lists[0], inner);
    MathBox box;
    box.width = body.width;
    box.height = body.height;
    box.depth = body.depth;
    box.add(body, 0, 0);
    if (over) {
        const qreal gap = constant(Constant::OverbarVerticalGap, s);
        const qreal t = constant(Constant::OverbarRuleThickness, s);
        const qreal extra = constant(Constant::OverbarExtraAscender, s);
        // The bar sits one gap above the content, and the extra ascender adds clearance above the
        // bar.
        box.addRule(0, body.height + gap, body.width, t, s.color);
        box.height = body.height + gap + t + extra;
    } else {
        const qreal gap = constant(Constant::UnderbarVerticalGap, s);
        const qreal t = constant(Constant::UnderbarRuleThickness, s);
        const qreal extra = constant(Constant::UnderbarExtraDescender, s);
        box.addRule(0, -(body.depth + gap + t), body.width, t, s.color);
        box.depth = body.depth + gap + t + extra;
    }
    return box;
}

MathBox MathLayout::brace(const MathNode &node, const State &s, Side side)
{
    const bool over = side == Side::Over;
    static const MathList empty;
    const MathBox body = layoutList(node.lists.empty() ? empty : node.lists[0], s);
    // The brace stretches to the content's width. If even the smallest form is wider, the box
    // widens and the content is centred in it.
    const MathBox mark = stretch(node.ch, body.width, MathFont::Axis::Horizontal, s);
    MathBox box;
    box.width = std::max(body.width, mark.width);
    box.add(body, (box.width - body.width) / 2, 0);
    if (over) {
        const qreal gap = constant(Constant::StretchStackGapBelowMin, s);
        // The brace's baseline clears the content by the minimum gap plus the brace's own depth.
        const qreal baseline = body.height + gap + mark.depth;
        box.add(mark, (box.width - mark.width) / 2, baseline);
        box.height = baseline + mark.height;
        box.depth = body.depth;
    } else {
        const qreal gap = constant(Constant::StretchStackGapAboveMin, s);
        const qreal baseline = -(body.depth + gap + mark.height);
        box.add(mark, (box.width - mark.width) / 2, baseline);
        box.height = body.height;
        box.depth = -baseline + mark.depth;
    }
    return box;
}

MathBox MathLayout::xarrow(const MathNode &node, const State &s)
{
    State overState = s, underState = s;
    overState.style = supStyle(s.style);
    underState.style = subStyle(s.style);
    const bool hasOver = !node.lists.empty() && !node.lists[0].empty();
    const bool hasUnder = node.lists.size() > 1 && !node.lists[1].empty();
    const MathBox over = hasOver ? layoutList(node.lists[0], overState) : MathBox();
    const MathBox under = hasUnder ? layoutList(node.lists[1], underState) : MathBox();
    const qreal e = em(s);
    // The arrow reaches 0.8 em beyond the wider label and is at least 1.3 em long. Example: a 2 em
    // label gives a 2.8 em target.
    const qreal target = std::max({ over.width, under.width, 0.5 * e }) + 0.8 * e;
    MathBox arrow = stretch(node.ch, target, MathFont::Axis::Horizontal, s);
    MathBox box;
    box.width = std::max({ arrow.width, over.width, under.width });
    box.height = arrow.height;
    box.depth = arrow.depth;
    box.add(arrow, (box.width - arrow.width) / 2, 0);
    const qreal gap = 0.15 * e;
    if (hasOver) {
        const qreal baseline = arrow.height + gap + over.depth;
        box.add(over, (box.width - over.width) / 2, baseline);
        box.height = baseline + over.height;
    }
    if (hasUnder) {
        const qreal baseline = -(arrow.depth + gap + under.height);
        box.add(under, (box.width - under.width) / 2, baseline);
        box.depth = -baseline + under.depth;
    }
    return box;
}

MathBox MathLayout::leftRight(const MathNode &node, const State &s)
{
    static const MathList empty;
    std::vector<Piece> inner = convertList(node.lists.empty() ? empty : node.lists[0], s);
    qreal h = 0, d = 0;
    // Height and depth come from the inner pieces alone, skipping spaces and the not yet sized
    // \middle delimiters.
    for (const Piece &p : inner) {
        if (p.isSpace || p.isMiddle)
            continue;
        h = std::max(h, p.box.height);
        d = std::max(d, p.box.depth);
    }
    // Rule 19: cover at least 90.1 % of the content, and fall short by at most 5 pt.
    const qreal axis = constant(Constant::AxisHeight, s);
    const qreal reach = std::max(h - axis, d + axis);
    // Example: content reaching 10 px from the axis at a 20 px em: max(2 × 10 × 0.901, 20 - 10) =
    // 18.02 px.
    const qreal target = std::max(2 * reach * 0.901, 2 * reach - 0.5 * em(s));
    std::vector<Piece> pieces;
    pieces.reserve(inner.size() + 2);
    Piece left;
    left.atomClass = left.leftClass = left.rightClass = C::Open;
    left.box = delimiter(node.delims[0], target, s);
    pieces.push_back(std::move(left));
    for (Piece &p : inner) {
        // Each \middle stretches to the same target, in the colour current where it stood, and
        // from then on is an ordinary piece.
        if (p.isMiddle) {
            State ms = s;
            ms.color = p.middleColor;
            p.box = delimiter(p.middleChar, target, ms);
            p.isMiddle = false;
        }
        pieces.push_back(std::move(p));
    }
    Piece right;
    right.atomClass = right.leftClass = right.rightClass = C::Close;
    right.box = delimiter(node.delims[1], target, s);
    pieces.push_back(std::move(right));
    MathBox box = hpack(pieces, s);
    // The result never counts as a glyph, so scripts on it follow box rules.
    box.clearGlyph();
    return box;
}

MathBox MathLayout::bigDelimiter(const MathNode &node, const State &s)
{
    // \big, \Big, \bigg and \Bigg: 1.2, 1.8, 2.4 and 3 em tall, as in TeX's size fonts.
    static const qreal sizes[] = { 1.15, 1.75, 2.35, 2.95 };
    // Any size value is clamped into 1 to 4, which picks one of the four heights.
    const qreal target = sizes[std::clamp(int(node.size), 1, 4) - 1] * em(s);
    return delimiter(node.ch, target, s);
}

MathBox MathLayout::text(const MathNode &node, const State &s)
{
    MathBox box;
    qreal x = 0;
    for (const MathTextPiece &piece : node.pieces) {
        MathBox part;
        switch (piece.kind) {
        case MathTextPiece::Kind::Text:
            part = textRun(piece.text, piece.face, s, piece.color.value_or(s.color));
            break;
        case MathTextPiece::Kind::Space:
            part.width = piece.space * em(s);
            break;
        case MathTextPiece::Kind::Math: {
            State inner = s;
            // Math inside text goes in text style, but keeps a script or scriptscript style.
            inner.style = isScript(s.style) ? s.style : MathStyle::Text;
            part = layoutList(piece.math, inner);
            break;
        }
        case MathTextPiece::Kind::Error:
            part = errorBox(piece.text, piece.message, s);
            break;
        }
        box.add(part, x, 0);
        box.height = std::max(box.height, part.height);
        box.depth = std::max(box.depth, part.depth);
        x += part.width;
    }
    box.width = x;
    return box;
}

MathBox MathLayout::boxed(const MathNode &node, const State &s)
{
    State inner = s;
    // The content is laid out in display style whatever the outer style.
    inner.style = MathStyle::Display;
    static const MathList empty;
    const MathBox body = layoutList(node.lists.empty() ? empty : node.lists[0], inner);
    // LaTeX's \fboxsep (3 pt) around the content and \fboxrule (0.4 pt) for the frame.
    const qreal e = em(s);
    const qreal pad = 0.3 * e;
    // Without a frame the padding remains and the line width is 0.
    const qreal line = node.frame ? std::max<qreal>(0.04 * e, 0.5) : 0;
    MathBox box;
    box.width = body.width + 2 * (pad + line);
    box.height = body.height + pad + line;
    box.depth = body.depth + pad + line;
    // The background first, so that everything else is painted over it.
    if (node.background)
        box.addRule(0, -box.depth, box.width, box.height + box.depth, *node.background);
    box.add(body, pad + line, 0);
    if (node.frame) {
        const QRgb color = node.color.value_or(s.color);
        box.addRule(0, -box.depth, box.width, line, color);
        box.addRule(0, box.height - line, box.width, line, color);
        box.addRule(0, -box.depth, line, box.height + box.depth, color);
        box.addRule(box.width - line, -box.depth, line, box.height + box.depth, color);
    }
    return box;
}

MathBox MathLayout::cancel(const MathNode &node, const State &s)
{
    // The cancel package's strokes through the content, corner to corner: / for \cancel, \ for
    // \bcancel, both for \xcancel; as thick as a fraction bar, reaching a little past the
    // content's height and depth. The content keeps its size.
    MathBox box = layoutList(firstList(node), s);
    box.clearGlyph();
    const qreal t = constant(Constant::FractionRuleThickness, s);
    const qreal reach = 0.1 * em(s);
    // The strokes start reach below the depth and rise by the full height plus twice reach, so
    // they overshoot both ends equally.
    const qreal bottom = -box.depth - reach;
    const qreal rise = box.height + box.depth + 2 * reach;
    if (node.ch == '/' || node.ch == 'X')
        box.addLine(0, bottom, box.width, rise, t, s.color);
    if (node.ch == '\\' || node.ch == 'X')
        box.addLine(0, bottom + rise, box.width, -rise, t, s.color);
    return box;
}

MathBox MathLayout::sideSet(const MathNode &node, const State &s)
{
    static const MathList empty;
    const auto listAt = [&](size_t i) -> const MathList & {
        return i < node.lists.size() ? node.lists[i] : empty;
    };
    const MathBox op = layoutList(listAt(2), s);
    // amsmath's way: the scripts of the first argument go on an empty box as tall and deep as
    // the operator, those of the second on the operator itself.
    const auto withScripts = [&](const MathList &list, const MathBox &nucleus) {
        std::vector<Piece> pieces = convertList(list, s);
        // If the argument starts with an empty group carrying scripts, those scripts attach to the
        // given nucleus in place of the group. Otherwise the nucleus goes in front with no
        // scripts.
        if (!pieces.empty() && list[0]->kind == Kind::Group && firstList(*list[0]).empty()
            && (list[0]->hasSup || list[0]->hasSub)) {
            pieces[0].box = attachScripts(*list[0], nucleus, s, Nucleus::Box);
        } else {
            Piece p;
            p.box = nucleus;
            pieces.insert(pieces.begin(), std::move(p));
        }
        MathBox box = hpack(pieces, s);
        box.clearGlyph();
        return box;
    };
    MathBox phantom;
    phantom.height = op.height;
    phantom.depth = op.depth;
    const MathBox left = withScripts(listAt(0), phantom);
    const MathBox right = withScripts(listAt(1), op);
    MathBox box;
    box.add(left, 0, 0);
    box.add(right, left.width, 0);
    box.width = left.width + right.width;
    box.height = std::max(left.height, right.height);
    box.depth = std::max(left.depth, right.depth);
    // Scripts of the whole construction attach to the combined box. In the limits case they centre
    // on the operator part only.
    if (!node.hasSup && !node.hasSub)
        return box;
    // The operator's own limits centre on it, not on the whole.
    const bool limits = node.limits == MathNode::Limits::Limits
        || (node.limits == MathNode::Limits::Default && isDisplay(s.style));
    if (limits)
        return attachLimits(node, box, s, 0, left.width + op.width / 2);
    return attachScripts(node, box, s, Nucleus::Box);
}

MathBox MathLayout::negation(const MathNode &node, const State &s)
{
    static const MathList empty;
    const MathBox body = layoutList(node.lists.empty() ? empty : node.lists[0], s);
    MathBox slash = charBox(0x2215, s);
    // If the first slash comes back as no glyph, or as glyph 0 (the missing-glyph box charBox()
    // falls back to), the ASCII slash is used.
    if (!slash.isGlyph() || slash.glyph == 0)
        slash = charBox('/', s);
    MathBox box;
    box.width = body.width;
    box.height = std::max(body.height, slash.height);
    box.depth = std::max(body.depth, slash.depth);
    box.add(body, 0, 0);
    // The slash is centred over the content, and the content keeps its width.
    box.add(slash, (body.width - slash.width) / 2, 0);
    return box;
}

void MathLayout::addDashedRule(
    MathBox &box, const QRectF &rect, MathFont::Axis axis, qreal dash, QRgb color)
{
    const bool horizontal = axis == MathFont::Axis::Horizontal;
    // Dashes of arydshln's 4 pt, a dash at either end, the gaps between spread evenly and kept
    // between half and one and a half dashes long where the length allows.
    const qreal length = horizontal ? rect.width() : rect.height();
    // Example: length 20 with 4-unit dashes gives round(24 / 8) = 3 dashes with a step of 8,
    // leaving 4-unit gaps. The check below drops one dash when the gaps would fall under half a
    // dash.
    int dashes = length > 2 * dash
        ? std::max(2, int(std::lround(std::min<qreal>((length + dash) / (2 * dash), 1e6))))
        : 1;
    if (dashes > 2 && (length - dash) / (dashes - 1) - dash < dash / 2)
        --dashes;
    // A length of no more than two dashes, or too little item budget left, gives one solid rule.
    if (dashes < 2 || m_itemBudget < size_t(dashes)) {
        box.addRule(rect.x(), rect.y(), rect.width(), rect.height(), color);
        return;
    }
    m_itemBudget -= size_t(dashes);
    const qreal step = (length - dash) / (dashes - 1);
    for (int i = 0; i < dashes; ++i) {
        if (horizontal)
            box.addRule(rect.x() + i * step, rect.y(), dash, rect.height(), color);
        else
            box.addRule(rect.x(), rect.y() + i * step, rect.width(), dash, color);
    }
}

/// An array being laid out: its cells measured, then its columns and rows placed.
struct MathLayout::ArrayGrid {
    // y is measured down from the array's top; x0 and x1 are measured from the left edge of its
    // body.
    struct HRule {
        qreal y; // top edge, from the array's top
        qreal x0, x1;
        Stroke stroke;
    };

    // e is the em of the outer style and ce that of the cells. Struts apply to every kind except
    // the substack.
    ArrayGrid(const MathArray &array, const State &s, qreal e, qreal ce)
        : a(array), cellState(s), e(e), ce(ce), struts(a.kind != MathArray::Kind::Substack),
          rowCount(a.rows.size())
    {
        // LaTeX's array strut: 0.7 and 0.3 of a 1.2 em baseline skip, times \arraystretch.
        strutHeight = struts ? 0.84 * a.rowStretch * ce : 0;
        strutDepth = struts ? 0.36 * a.rowStretch * ce : 0;
        rowGap = a.kind == MathArray::Kind::Substack ? 0.1 * ce : a.jot * e;
        ruleWidth = std::max<qreal>(0.04 * e, 0.5);
        doubleRuleSep = 0.2 * e;
        dash = 0.4 * e;
        // Spans are resolved on construction, so cols is known before anything is measured.
        spanColumns();
    }

    const MathArray &a;
    State cellState;
    qreal e, ce;
    bool struts;
    qreal strutHeight, strutDepth, rowGap;
    qreal ruleWidth, doubleRuleSep, dash;
    size_t rowCount;
    size_t cols = 0;
    // The column each cell starts at and how many it spans (\multicolumn).
    std::vector<std::vector<size_t>> startColumn, spanOf;
    std::vector<std::vector<MathBox>> cells;
    std::vector<std::vector<bool>> filled; // laid out to the width of their columns (\hfill)
    std::vector<qreal> heights, depths, widths;
    std::vector<MathBox> tags, texts;
    qreal tagWidth = 0, textWidth = 0;
    bool hasTags = false;
    // Column positions, and the rules at each boundary b (before column b; b == cols: after the
    // last). A boundary's middle is where a partial rule (\cline) starts or ends.
    std::vector<qreal> colX, boundaryMid;
    std::vector<std::vector<qreal>> rulesAt;
    std::vector<quint32> dashedAt;
    qreal bodyWidth = 0;
    std::vector<HRule> hrules;
    std::vector<qreal> baselines, rowTop, rowBottom, textTop;
    qreal total = 0;

    // Cells beyond the row's format list have no format.
    const MathArrayCellFormat *formatOf(size_t r, size_t i) const
    {
        const auto &formats = a.rows[r].formats;
        return i < formats.size() ? &formats[i] : nullptr;
    }

    // Each cell starts where the one before it ended. Spans are at least 1 and are cut to fit
    // within maxColumns, and cells past that limit are dropped. Example: spans 1, 3 and 1 start at
    // 0, 1 and 4 and make 5 columns. cols ends as the widest row, and never below an array's
    // column spec.
    void spanColumns()
    {
        startColumn.resize(rowCount);
        spanOf.resize(rowCount);
        cols = a.kind == MathArray::Kind::Array ? a.columns.size() : 0;
        for (size_t r = 0; r < rowCount; ++r) {
            size_t c = 0;
            for (size_t i = 0; i < a.rows[r].cells.size() && c < maxColumns; ++i) {
                const MathArrayCellFormat *f = formatOf(r, i);
                const size_t span
                    = std::clamp<size_t>(f ? size_t(std::max(1, f->span)) : 1, 1, maxColumns - c);
                startColumn[r].push_back(c);
                spanOf[r].push_back(span);
                c += span;
            }
            cols = std::max(cols, c);
        }
    }

    char alignOf(size_t c, size_t r) const
    {
        switch (a.kind) {
        case MathArray::Kind::Align:
            return c % 2 == 0 ? 'r' : 'l';
        case MathArray::Kind::Gather:
        case MathArray::Kind::Substack:
            return 'c';
        case MathArray::Kind::Multline:
            if (rowCount > 1 && r == 0)
                return 'l';
            if (rowCount > 1 && r + 1 == rowCount)
                return 'r';
            return 'c';
        case MathArray::Kind::Matrix:
        case MathArray::Kind::Array:
            if (c < a.columns.size())
                return a.columns[c].align;
            return a.leftAlignAll ? 'l' : 'c';
        }
        return 'c';
    }

    // The rules at a boundary from x on; x ends past them.
    void placeRules(size_t b, qreal &x, int rules, quint32 dashed)
    {
        // boundaryMid is the boundary's x before its rules, where \cline ends are taken from.
        // Rules after the first are \doublerulesep apart, and bit i of dashed marks rule i as
        // dashed.
        boundaryMid[b] = x;
        rulesAt[b].clear();
        for (int i = 0; i < rules; ++i) {
            rulesAt[b].push_back(x);
            x += ruleWidth + (i + 1 < rules ? doubleRuleSep : 0);
        }
        dashedAt[b] = dashed;
    }

    // In align, pairs are 2 em apart when spreadPairs is set. In array and matrix, a column's own
    // sepBefore, when not negative, replaces the column separation. Otherwise the first column
    // gets half a separation with outer padding and none without.
    qreal gapBefore(size_t c) const
    {
        if (a.kind == MathArray::Kind::Align)
            return c > 0 && c % 2 == 0 && a.spreadPairs ? 2 * e : 0;
        if (a.kind != MathArray::Kind::Matrix && a.kind != MathArray::Kind::Array)
            return 0;
        const qreal sep = a.columnSep * e;
        const qreal override = c < a.columns.size() ? a.columns[c].sepBefore : -1;
        if (override >= 0)
            return override * e;
        return c == 0 ? (a.outerPadding ? sep / 2 : 0) : sep;
    }

    void placeColumns()
    {
        colX.assign(cols, 0);
        boundaryMid.resize(cols + 1);
        rulesAt.resize(cols + 1);
        dashedAt.resize(cols + 1);
        qreal x = 0;
        for (size_t c = 0; c < cols; ++c) {
            const qreal gap = gapBefore(c);
            // Half the gap comes before the boundary's rules and half after, so the rules sit in
            // the middle of the gap. The first column's gap all goes after. Example: a 10-unit gap
            // gives 5, the rules, then 5.
            const qreal firstHalf = c == 0 ? 0 : gap / 2;
            x += firstHalf;
            const bool described = c < a.columns.size();
            placeRules(c, x, described ? a.columns[c].rulesBefore : 0,
                described ? a.columns[c].dashedBefore : 0);
            x += gap - firstHalf;
            colX[c] = x;
            x += widths[c];
        }
        if (a.kind == MathArray::Kind::Array && a.outerPadding && cols > 0)
            x += a.columnSep * e / 2;
        placeRules(cols, x, a.rulesAfterLast, a.dashedAfterLast);
        bodyWidth = x;
    }

    // Runs from the start of the first spanned column to the end of the last, including the gaps
    // and rules between them.
    qreal spanWidth(size_t r, size_t i) const
    {
        const size_t last = startColumn[r][i] + spanOf[r][i] - 1;
        return colX[last] + widths[last] - colX[startColumn[r][i]];
    }

    // A cell over several columns that needs more room widens the last of them, as in LaTeX.
    void widenSpannedColumns()
    {
        // Each widening runs placeColumns() again, so spanWidth() of later cells sees the new
        // positions.
        for (size_t r = 0; r < rowCount; ++r) {
            for (size_t i = 0; i < cells[r].size(); ++i) {
                if (spanOf[r][i] < 2)
                    continue;
                const qreal missing = cells[r][i].width - spanWidth(r, i);
                if (missing > 1e-9) {
                    widths[startColumn[r][i] + spanOf[r][i] - 1] += missing;
                    placeColumns();
                }
            }
        }
    }

    // A cell reaches the middles of the boundaries on either side, and the outer cells reach the
    // body's edges.
    qreal cellLeft(size_t c) const { return c == 0 ? 0.0 : boundaryMid[c]; }
    qreal cellRight(size_t c) const { return c + 1 >= cols ? bodyWidth : boundaryMid[c + 1]; }

    void addRulesAbove(
        qreal &y, int count, quint32 dashed, const std::vector<MathArrayCline> &clines)
    {
        // A \cline starting past the last column is dropped, and its end is clamped to the last
        // column. It takes no height.
        for (const MathArrayCline &cline : clines) {
            if (size_t(cline.first) < cols)
                hrules.push_back({ y, cellLeft(size_t(cline.first)),
                    cellRight(std::min(size_t(cline.last), cols - 1)), Stroke::Solid });
        }
        // Full rules advance y; bit i of dashed makes rule i dashed.
        for (int i = 0; i < count; ++i) {
            hrules.push_back(
                { y, 0, bodyWidth, ((dashed >> i) & 1) != 0 ? Stroke::Dashed : Stroke::Solid });
            y += ruleWidth + (i + 1 < count ? doubleRuleSep : 0);
        }
    }

    // Rows from the top down; rules between rows take their own height (\hline\hline is two
    // rules \doublerulesep apart), a \cline none.
    void placeRows()
    {
        baselines.resize(rowCount);
        rowTop.resize(rowCount);
        rowBottom.resize(rowCount);
        textTop.resize(rowCount);
        qreal y = 0;
        for (size_t r = 0; r < rowCount; ++r) {
            const MathArrayRow &row = a.rows[r];
            // A row with intertext has the text above it, between skips. The first row gets no
            // skip above its text.
            if (!row.intertext.empty()) {
                // amsmath's \intertext: a line of text between the skips around a display.
                const qreal skip = (row.shortIntertext ? 0.5 : 1.0) * e;
                if (r > 0)
                    y += skip;
                textTop[r] = y;
                y += texts[r].height + texts[r].depth + skip;
            }
            addRulesAbove(y, row.hlinesBefore, row.dashedHlinesBefore, row.clinesBefore);
            rowTop[r] = y;
            baselines[r] = y + heights[r];
            y = baselines[r] + depths[r];
            if (r + 1 < rowCount) {
                qreal gap = rowGap + row.gapAfter * e;
                // Like TeX's \lineskip: rows taller than their struts never touch.
                if (struts && row.gapAfter >= 0
                    && (depths[r] > strutDepth + 1e-6 || heights[r + 1] > strutHeight + 1e-6))
                    gap = std::max(gap, 0.1 * ce);
                // A negative gap may pull the next row up, but never above the top of the row just
                // placed.
                y += std::max<qreal>(-(heights[r] + depths[r]), gap);
            } else if (row.gapAfter > 0) {
                y += row.gapAfter * e;
            }
            rowBottom[r] = y;
        }
        addRulesAbove(y, a.hlinesAfterLast, a.dashedHlinesAfterLast, a.clinesAfterLast);
        // total, the array's height, is never negative.
        total = std::max<qreal>(y, 0);
    }

    // Whether the k-th rule at boundary b runs through row r: a cell over several columns hides
    // the rules inside it and sets those at its edges.
    bool ruleShown(size_t r, size_t b, size_t k) const
    {
        // A row without cell formats shows every rule. Example: a cell spanning columns 1 to 3
        // hides rules at boundaries 2 and 3. With rulesAfter 1 it shows only the first rule at
        // boundary 4.
        if (a.rows[r].formats.empty())
            return true;
        for (size_t i = 0; i < startColumn[r].size(); ++i) {
            const MathArrayCellFormat *f = formatOf(r, i);
            if (!f)
                continue;
            const size_t first = startColumn[r][i];
            const size_t last = first + spanOf[r][i] - 1;
            if (b > first && b <= last)
                return false;
            if (b == last + 1 && f->rulesAfter >= 0)
                return k < size_t(f->rulesAfter);
            if (b == first && first == 0 && f->rulesBefore >= 0)
                return k < size_t(f->rulesBefore);
        }
        return true;
    }
};

// The cells, numbers and lines of text of an array at their natural sizes.
void MathLayout::measureArray(ArrayGrid &g, const State &s)
{
    const MathArray &a = g.a;
    g.cells.resize(g.rowCount);
    g.heights.resize(g.rowCount);
    g.depths.resize(g.rowCount);
    g.widths.assign(g.cols, 0);
    g.tags.resize(g.rowCount);
    g.texts.resize(g.rowCount);
    State textState = s;
    textState.style = MathStyle::Text;
    for (size_t r = 0; r < g.rowCount; ++r) {
        const MathArrayRow &row = a.rows[r];
        const size_t count = g.startColumn[r].size();
        // A row that is only intertext gets no strut, so it adds no height of its own.
        const bool onlyText = !row.intertext.empty() && count == 1 && row.cells[0].empty();
        g.heights[r] = onlyText ? 0 : g.strutHeight;
        g.depths[r] = onlyText ? 0 : g.strutDepth;
        g.cells[r].reserve(count);
        for (size_t i = 0; i < count; ++i) {
            MathBox box = layoutList(row.cells[i], g.cellState);
            g.heights[r] = std::max(g.heights[r], box.height);
            g.depths[r] = std::max(g.depths[r], box.depth);
            const size_t c = g.startColumn[r][i];
            // Only single-column cells set column widths; widenSpannedColumns() handles spanning
            // cells later.
            if (g.spanOf[r][i] == 1)
                g.widths[c] = std::max(g.widths[c], box.width);
            g.cells[r].push_back(std::move(box));
        }
        if (!row.tag.empty()) {
            // Equation numbers and intertext are set in text style from the outer state, not in
            // the cells' style.
            g.tags[r] = layoutList(row.tag, textState);
            g.tagWidth = std::max(g.tagWidth, g.tags[r].width);
            g.heights[r] = std::max(g.heights[r], g.tags[r].height);
            g.depths[r] = std::max(g.depths[r], g.tags[r].depth);
            g.hasTags = true;
        }
        if (!row.intertext.empty()) {
            g.texts[r] = layoutList(row.intertext, textState);
            g.textWidth = std::max(g.textWidth, g.texts[r].width);
        }
    }
}

// A cell with \hfill fills what its columns give it.
void MathLayout::fillArrayCells(ArrayGrid &g)
{
    // Cells containing \hfill are laid out again at their span width, so this must run after
    // widenSpannedColumns(). Multline cells are left out because they are placed across the whole
    // body.
    g.filled.resize(g.rowCount);
    for (size_t r = 0; r < g.rowCount; ++r) {
        g.filled[r].assign(g.cells[r].size(), false);
        for (size_t i = 0; i < g.cells[r].size(); ++i) {
            const MathList &cell = g.a.rows[r].cells[i];
            const bool fills = std::any_of(cell.begin(), cell.end(),
                [](const auto &n) { return n->kind == Kind::Space && n->fill; });
            if (fills && g.a.kind != MathArray::Kind::Multline) {
                g.cells[r][i] = layoutList(cell, g.cellState, g.spanWidth(r, i));
                g.filled[r][i] = true;
            }
        }
    }
}

void MathLayout::addArrayRule(
    MathBox &box, const QRectF &rect, MathFont::Axis axis, Stroke stroke, qreal dash, QRgb color)
{
    if (stroke == Stroke::Dashed)
        addDashedRule(box, rect, axis, dash, color);
    else
        box.addRule(rect.x(), rect.y(), rect.width(), rect.height(), color);
}

// The rules of an array: vertical ones merged over rows that meet, then the horizontal ones.
void MathLayout::drawArrayRules(const ArrayGrid &g, MathBox &box, qreal bodyX, QRgb color)
{
    // Box coordinates have y up, so an array y measured down from the top becomes top - y.
    const qreal top = box.height;
    for (size_t b = 0; b <= g.cols; ++b) {
        for (size_t k = 0; k < g.rulesAt[b].size(); ++k) {
            const Stroke stroke = ((g.dashedAt[b] >> k) & 1) != 0 ? Stroke::Dashed : Stroke::Solid;
            qreal runTop = -1, runBottom = -1;
            const auto flush = [&] {
                if (runTop >= 0 && runBottom > runTop) {
                    const QRectF rect(
                        bodyX + g.rulesAt[b][k], top - runBottom, g.ruleWidth, runBottom - runTop);
                    addArrayRule(box, rect, MathFont::Axis::Vertical, stroke, g.dash, color);
                }
                runTop = runBottom = -1;
            };
            // Rows whose top meets the bottom of the run so far extend one rule. A row hiding the
            // rule, or any intertext or horizontal rule between rows, ends the run.
            for (size_t r = 0; r < g.rowCount; ++r) {
                if (!g.ruleShown(r, b, k)) {
                    flush();
                    continue;
                }
                if (runTop >= 0 && std::abs(g.rowTop[r] - runBottom) < 1e-6) {
                    runBottom = g.rowBottom[r];
                } else {
                    flush();
                    runTop = g.rowTop[r];
                    runBottom = g.rowBottom[r];
                }
            }
            flush();
        }
    }
    for (const ArrayGrid::HRule &h : g.hrules) {
        // h.y is the rule's top edge measured downward, so in box coordinates the rectangle starts
        // one rule width below top - h.y.
        const QRectF rect(bodyX + h.x0, top - h.y - g.ruleWidth, h.x1 - h.x0, g.ruleWidth);
        addArrayRule(box, rect, MathFont::Axis::Horizontal, h.stroke, g.dash, color);
    }
}

// The cells, lines of text and numbers of an array in their places.
void MathLayout::placeArrayCells(
    const ArrayGrid &g, MathBox &box, qreal bodyX, std::vector<Tag> *detachedTags)
{
    const MathArray &a = g.a;
    const qreal top = box.height;
    for (size_t r = 0; r < g.rowCount; ++r) {
        const qreal baseline = top - g.baselines[r];
        for (size_t i = 0; i < g.cells[r].size(); ++i) {
            const MathBox &cell = g.cells[r][i];
            const size_t c = g.startColumn[r][i];
            const MathArrayCellFormat *f = g.formatOf(r, i);
            // A cell's own format alignment overrides its column's.
            const char align = f && f->align ? f->align : g.alignOf(c, r);
            const qreal room = g.spanWidth(r, i);
            qreal cx = g.colX[c];
            // Multline places each row's cell against the whole body width, not its column.
            if (a.kind == MathArray::Kind::Multline) {
                cx = align == 'l'  ? 0
                    : align == 'r' ? g.bodyWidth - cell.width
                                   : (g.bodyWidth - cell.width) / 2;
            } else if (g.filled[r][i]) {
                // as wide as its columns already
            } else if (align == 'r') {
                cx += room - cell.width;
            } else if (align == 'c') {
                cx += (room - cell.width) / 2;
            }
            box.add(cell, bodyX + cx, baseline);
        }
        if (!a.rows[r].intertext.empty())
            box.add(g.texts[r], 0, top - g.textTop[r] - g.texts[r].height);
        if (a.rows[r].tag.empty())
            continue;
        // Detached numbers go back with their baselines for the caller to place. Otherwise they
        // sit flush with the box's right edge.
        if (detachedTags)
            detachedTags->push_back({ g.tags[r], baseline });
        else
            box.add(g.tags[r], box.width - g.tags[r].width, baseline);
    }
}

MathBox MathLayout::array(const MathArray &a, const State &s, std::vector<Tag> *detachedTags)
{
    State cellState = s;
    // Cells are in display, script or text style by environment; a substack keeps the outer style.
    if (a.kind != MathArray::Kind::Substack)
        cellState.style = a.displayCells ? MathStyle::Display
            : a.smallCells               ? MathStyle::Script
                                         : MathStyle::Text;
    ArrayGrid g(a, cellState, em(s), em(cellState));
    // Order matters: natural sizes, then column positions, then widening for spanning cells, then
    // \hfill cells at their final widths, then rows.
    measureArray(g, s);
    g.placeColumns();
    g.widenSpannedColumns();
    fillArrayCells(g);
    if (a.kind == MathArray::Kind::Multline && g.rowCount > 1)
        g.bodyWidth += g.e;
    g.placeRows();
    const qreal axis = constant(Constant::AxisHeight, s);

    // Numbers inside the box sit at its right edge with the body centred; a box wider for a
    // line of text centres the body too.
    const qreal tagColumn = g.hasTags && !detachedTags ? g.tagWidth + g.e : 0;
    // Example: body 100, numbers 20 wide, em 10: the tag column is 30, framed width 160, the body
    // starts at 30, and each number ends at 160.
    const qreal framed = g.bodyWidth + 2 * tagColumn;
    MathBox box;
    box.width = std::max(framed, g.textWidth);
    // The whole array is centred on the math axis.
    box.height = g.total / 2 + axis;
    box.depth = g.total / 2 - axis;
    const qreal bodyX = tagColumn + (box.width - framed) / 2;
    drawArrayRules(g, box, bodyX, s.color);
    placeArrayCells(g, box, bodyX, detachedTags);
    return box;
}

} // namespace Quillmox
