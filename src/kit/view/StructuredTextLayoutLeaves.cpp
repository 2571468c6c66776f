#include "CodeHighlighter.h"
#include "CodePalette.h"
#include "DocumentColors.h"
#include "ImageObjectHandler.h"
#include "ImageStore.h"
#include "KitLogging.h"
#include "MathBlocks.h"
#include "StructuredTextLayout.h"
#include "StructuredTextLayoutTree.h"
#include "ThinScrollBar.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Quillmox {

using Kind = BlockGeometry::Kind;
using Block = AttributedText::Block;
using LayoutHelpers::layoutAltText;
using LayoutHelpers::naturalWidth;
using LayoutHelpers::PlaceholderPadding;
using LayoutHelpers::toPoints;

namespace {

// How many blocks keep their QTextLayout between paints: a few screens' worth.
constexpr std::size_t MaximumRealized = 1024;

bool changesShaping(const QTextCharFormat &format)
{
    static const int properties[] = {
        QTextFormat::FontFamily,
        QTextFormat::FontPointSize,
        QTextFormat::FontPixelSize,
        QTextFormat::FontWeight,
        QTextFormat::FontItalic,
        QTextFormat::FontFixedPitch,
        QTextFormat::FontStyleHint,
        QTextFormat::FontLetterSpacing,
        QTextFormat::FontWordSpacing,
        QTextFormat::FontCapitalization,
        QTextFormat::FontKerning,
        QTextFormat::FontSizeAdjustment,
        QTextFormat::TextVerticalAlignment,
    };
    for (int property : properties) {
        if (format.hasProperty(property))
            return true;
    }
    return false;
}

// Fills a layout with lines from `line` on, one below the other with `spacing` between
// neighbours, and ends the layout; gives the height.
qreal fillLines(QTextLayout &layout, QTextLine line, qreal lineWidth, qreal spacing)
{
    qreal y = 0;
    for (bool first = true; line.isValid(); line = layout.createLine(), first = false) {
        line.setLineWidth(std::max<qreal>(lineWidth, 1));
        if (!first)
            y += spacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// Lays lines out one below the other with `spacing` between neighbours; gives the height.
qreal layoutLines(QTextLayout &layout, qreal lineWidth, qreal spacing)
{
    layout.beginLayout();
    return fillLines(layout, layout.createLine(), lineWidth, spacing);
}

// Lays the lines of a laid-out layout out again (another width, another wrap mode) over the
// glyphs of its last layout. beginLayout() throws the glyphs away and shapes the text again, which
// is most of what a layout costs; a layout that kept its glyphs (setCacheEnabled) and whose text,
// font and formats have not changed since can break its lines anew without. A build of Qt that
// checks the order of calls gives no line here: then the text is shaped again.
qreal relayoutLines(QTextLayout &layout, qreal lineWidth, qreal spacing)
{
    layout.clearLayout();
    const QTextLine first = layout.createLine();
    if (!first.isValid())
        return layoutLines(layout, lineWidth, spacing);
    return fillLines(layout, first, lineWidth, spacing);
}

// A float at least as large as `value`: widths kept as floats must never claim more room than
// there was.
float roundedUp(qreal value)
{
    const float f = float(value);
    return qreal(f) < value ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

} // namespace

std::optional<qreal> LayoutHelpers::toPoints(const std::optional<Length> &length, qreal em)
{
    if (!length)
        return std::nullopt;
    return length->toPoints(em);
}

qreal LayoutHelpers::layoutAltText(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    return layoutLines(layout, std::max<qreal>(width, 1), 0);
}

qreal LayoutHelpers::naturalWidth(const QTextLayout &layout)
{
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return std::ceil(width);
}

QSizeF StructuredTextLayout::imageDisplaySize(int index, qreal maxWidth, const QFont &font) const
{
    const auto &images = m_text.images();
    if (index < 0 || index >= images.size())
        return QSizeF(1, 1);
    const AttributedText::Image &image = images[index];
    // The picture's size once loaded; before, the size its file's header states (local files).
    const QSizeF known = m_images ? m_images->expectedSize(index) : QSizeF();
    const bool hasKnown = known.isValid() && !known.isEmpty();
    QSizeF size;
    // A declared size (HTML width and height) wins; one declared side keeps the aspect ratio.
    if (image.width > 0 && image.height > 0)
        size = QSizeF(image.width, image.height);
    else if (image.width > 0 && hasKnown)
        size = QSizeF(image.width, image.width * known.height() / known.width());
    else if (image.height > 0 && hasKnown)
        size = QSizeF(image.height * known.width() / known.height(), image.height);
    else if (hasKnown)
        size = known;
    if (!size.isValid() || size.isEmpty()) {
        // No size yet (a remote image loading, one that failed): the alt text stands in at the
        // text's size, wrapping within the column, or a small box for the broken-image symbol.
        const QFontMetricsF metrics(font);
        const qreal line = std::ceil(metrics.height());
        if (image.alt.isEmpty()) {
            const qreal side = line + 2;
            size = QSizeF(std::max<qreal>(side, image.width), side);
        } else {
            QTextLayout oneLine(image.alt, font);
            layoutAltText(oneLine, 1e6);
            qreal width = naturalWidth(oneLine) + 1 + 2 * PlaceholderPadding;
            if (image.width > 0)
                width = image.width;
            if (maxWidth > 0)
                width = std::min(width, maxWidth);
            QTextLayout text(image.alt, font);
            const qreal height = layoutAltText(text, width - 2 * PlaceholderPadding);
            size = QSizeF(width, std::ceil(height) + 2 * PlaceholderPadding);
        }
        return QSizeF(std::max<qreal>(size.width(), 1), std::max<qreal>(size.height(), 1));
    }
    if (maxWidth > 0 && size.width() > maxWidth)
        size = QSizeF(maxWidth, size.height() * maxWidth / size.width());
    return QSizeF(std::max<qreal>(size.width(), 1), std::max<qreal>(size.height(), 1));
}

QColor StructuredTextLayout::leafTextColor(int index) const
{
    for (int n = m_nodes[std::size_t(index)].parent; n > 0; n = m_nodes[std::size_t(n)].parent) {
        if (m_nodes[std::size_t(n)].kind == Kind::BlockQuote)
            return m_style.styles.blockQuote.textColor.resolve(m_palette);
    }
    return DocumentColors::color(ColorRole::Text, m_palette);
}

QTextCharFormat StructuredTextLayout::formatFor(
    const AttributedText::Run &run, const QFont &font, int fontKey) const
{
    using Role = AttributedText::InlineRole;
    // Few distinct formats recur thousands of times in a long text: build each once per layout.
    const bool coloured = run.foreground.isValid() || run.background.isValid();
    const quint32 key = (quint32(fontKey) << 10) | (run.isLink() ? 0x200u : 0u)
        | (quint32(int(run.roles)) & 0x1FFu);
    if (!coloured) {
        const auto cached = m_formats.constFind(key);
        if (cached != m_formats.constEnd())
            return *cached;
    }
    const InlineStyle &style = m_style.styles.inlineStyle;
    TextProperties props;
    // Nearer roles first: a link's colour wins over code's, emphasis and strong combine.
    static const std::pair<Role, TextProperties InlineStyle::*> roleStyles[] = {
        { Role::Highlight, &InlineStyle::highlight },
        { Role::Underline, &InlineStyle::underline },
        { Role::Strikethrough, &InlineStyle::strikethrough },
        { Role::Strong, &InlineStyle::strong },
        { Role::Emphasized, &InlineStyle::emphasis },
        { Role::Code, &InlineStyle::code },
        { Role::Superscript, &InlineStyle::superscript },
        { Role::Subscript, &InlineStyle::subscript },
        { Role::Small, &InlineStyle::small },
    };
    if (run.isLink())
        props = props.over(style.link);
    for (const auto &[role, properties] : roleStyles) {
        if (run.roles & role)
            props = props.over(style.*properties);
    }

    // Only the properties the roles change: a lean format keeps merging and font matching cheap
    // for the many runs of a long text; the rest resolves against the block's font.
    QTextCharFormat format;
    const QFont applied = m_fonts->applied(font, props);
    if (props.family == TextProperties::Family::Monospaced) {
        format.setFontFamily(applied.family());
        format.setFontStyleHint(QFont::Monospace);
        format.setFontFixedPitch(true);
    }
    if (props.fontScale && applied.pointSizeF() > 0)
        format.setFontPointSize(applied.pointSizeF());
    if (props.weight)
        format.setFontWeight(*props.weight);
    if (props.italic)
        format.setFontItalic(*props.italic);
    if (props.underline)
        format.setFontUnderline(*props.underline);
    if (props.strikeOut)
        format.setFontStrikeOut(*props.strikeOut);
    if (props.baseline == TextProperties::Baseline::Superscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (props.baseline == TextProperties::Baseline::Subscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (props.foreground) {
        const QColor color = props.foreground->resolve(m_palette);
        if (color.isValid())
            format.setForeground(color);
    }
    if (props.background) {
        const QColor color = props.background->resolve(m_palette);
        if (color.isValid())
            format.setBackground(color);
    }
    if (!coloured) {
        m_formats.insert(key, format);
        return format;
    }
    if (run.foreground.isValid())
        format.setForeground(run.foreground);
    if (run.background.isValid())
        format.setBackground(run.background);
    return format;
}

QVector<QTextLayout::FormatRange> StructuredTextLayout::codeColouring(const Block &block) const
{
    QVector<QTextLayout::FormatRange> formats;
    const CodeHighlighter highlighter(block.language);
    if (!highlighter.isValid())
        return formats;
    const Appearance appearance = DocumentColors::colorScheme(m_palette) == ColorScheme::Dark
        ? Appearance::Dark
        : Appearance::Light;
    const QVector<CodeSpan> spans
        = highlighter.highlight(QStringView(m_text.text()).mid(block.start, block.length));
    formats.reserve(spans.size());
    for (const CodeSpan &span : spans) {
        const TokenStyle style = tokenStyle(span.kind, appearance);
        QTextCharFormat format;
        format.setForeground(style.color);
        if (style.weight != QFont::Normal)
            format.setFontWeight(style.weight);
        formats.append({ span.start, span.length, format });
    }
    return formats;
}

// The block's text and its formats, built once: the formats that change glyphs (fonts, inline
// objects) go to the layout in one list, so the text is shaped once whatever the number of its
// runs; colours and lines (links, struck text, search hits) are painted over it (overlays).
void StructuredTextLayout::prepareLeafText(Leaf &leaf, int blockIndex, const QFont &font,
    int fontKey, const QTextOption &option, qreal lineSpacing,
    const QVector<QTextLayout::FormatRange> &underlay) const
{
    leaf.deferred = false;
    leaf.overlays.clear();
    const Block &block = m_text.blocks()[blockIndex];
    QString text = m_text.text().mid(block.start, block.length);
    // Hard breaks are "\n" in the text; QTextLayout breaks lines only at LINE SEPARATOR, which
    // has the same length, so positions stay those of the text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    leaf.fontSize = m_fonts->sizeOf(font);
    leaf.lineSpacing = lineSpacing;
    leaf.document.reset();
    leaf.ownLayout.reset();
    leaf.shaped = false;
    leaf.oneLineGuess = false;
    leaf.brokenSpaces.clear();

    // Later ranges win where they overlap: colours set on the text (search hits) over the code
    // colouring beneath them.
    QVector<QTextLayout::FormatRange> formats = underlay;
    bool hasImages = false;
    const QVector<AttributedText::Run> runs = m_text.isPlain(block.start, block.length)
        ? QVector<AttributedText::Run>()
        : m_text.runs(block.start, block.length);
    for (const AttributedText::Run &run : runs) {
        const int start = run.start - block.start;
        if (run.isImage()) {
            // Links over a picture show no line under it.
            hasImages = true;
            QTextCharFormat format;
            format.setObjectType(ImageObjectHandler::ObjectType);
            format.setProperty(ImageObjectHandler::IndexProperty, run.image);
            // A stand-in (alt text) sits on the line like text, at the text's size; a picture
            // stands on the baseline.
            format.setFont(font);
            if (!m_images || m_images->state(run.image) != ImageStore::State::Loaded)
                format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            formats.append({ start, 1, format });
            continue;
        }
        if (!run.roles && !run.isLink() && !run.background.isValid() && !run.foreground.isValid())
            continue;
        QTextLayout::FormatRange range { start, run.length, formatFor(run, font, fontKey) };
        if (!changesShaping(range.format)) {
            leaf.overlays.append(range);
            continue;
        }
        appendShapingRange(formats, range, text, font);
    }

    if (!hasImages) {
        leaf.ownLayout = std::make_unique<QTextLayout>(text, font);
        leaf.ownLayout->setTextOption(option);
        leaf.ownLayout->setFormats(formats);
        leaf.layout = leaf.ownLayout.get();
        return;
    }
    // Images: a one-block QTextDocument, whose inline objects make room for them. The text goes
    // in with one insertion and the formats onto its block's layout, as for text alone. Characters
    // that would start a new block are kept as line breaks (or replaced): one block it stays.
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QLatin1Char('\r'))
            c = QChar::LineSeparator;
        else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = QChar::ReplacementCharacter;
    }
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    document->setDefaultTextOption(option);
    document->documentLayout()->registerHandler(
        ImageObjectHandler::ObjectType, m_imageHandler.get());
    QTextCursor cursor(document.get());
    QTextBlockFormat blockFormat;
    blockFormat.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    blockFormat.setAlignment(option.alignment());
    cursor.setBlockFormat(blockFormat);
    cursor.insertText(text);
    leaf.document = std::move(document);
    leaf.layout = leaf.document->firstBlock().layout();
    leaf.layout->setFormats(formats);
}

// A range that changes glyphs, cut where it is italic and the italic face lacks a character that
// the upright one has (Arabic, say, in a family whose oblique face is Latin only): those parts
// are drawn upright instead of as empty boxes.
void StructuredTextLayout::appendShapingRange(QVector<QTextLayout::FormatRange> &formats,
    const QTextLayout::FormatRange &range, const QString &text, const QFont &font) const
{
    if (!range.format.hasProperty(QTextFormat::FontItalic) || !range.format.fontItalic()) {
        formats.append(range);
        return;
    }
    const QStringView part = QStringView(text).mid(range.start, range.length);
    bool plain = true;
    for (QChar c : part) {
        if (c.unicode() >= 0x0590) {
            plain = false;
            break;
        }
    }
    if (plain) {
        formats.append(range);
        return;
    }
    QFont italic = range.format.font().resolve(font);
    italic.setItalic(true);
    const QFontMetricsF italicMetrics(italic);
    QFont upright = italic;
    upright.setItalic(false);
    const QFontMetricsF uprightMetrics(upright);
    QTextCharFormat uprightFormat = range.format;
    uprightFormat.setFontItalic(false);
    QHash<uint, bool> &coverage = m_italicCoverage[italic.key()];
    int from = 0;
    bool fromUpright = false;
    const auto flush = [&](int to) {
        if (to > from)
            formats.append(
                { range.start + from, to - from, fromUpright ? uprightFormat : range.format });
        from = to;
    };
    for (int i = 0; i < part.size();) {
        const char32_t cp = QChar::isHighSurrogate(part[i].unicode()) && i + 1 < part.size()
            ? QChar::surrogateToUcs4(part[i], part[i + 1])
            : part[i].unicode();
        const int width = cp > 0xFFFF ? 2 : 1;
        if (cp >= 0x0590) {
            auto known = coverage.constFind(uint(cp));
            if (known == coverage.cend())
                known = coverage.insert(uint(cp),
                    italicMetrics.inFontUcs4(uint(cp)) || !uprightMetrics.inFontUcs4(uint(cp)));
            const bool upright = !*known;
            if (upright != fromUpright) {
                flush(i);
                fromUpright = upright;
            }
        } else if (fromUpright && !QChar::isSpace(cp) && QChar::script(cp) != QChar::Script_Common
            && QChar::script(cp) != QChar::Script_Inherited) {
            flush(i);
            fromUpright = false;
        }
        i += width;
    }
    flush(part.size());
}

qreal StructuredTextLayout::layoutLeafLines(
    Leaf &leaf, const QTextOption &option, qreal width) const
{
    if (!leaf.document) {
        QTextLayout &layout = *leaf.ownLayout;
        layout.setTextOption(option);
        const bool reuse = leaf.shaped;
        // The glyphs stay after this pass when the layout keeps them.
        leaf.shaped = layout.cacheEnabled();
        return reuse ? relayoutLines(layout, width, leaf.lineSpacing)
                     : layoutLines(layout, width, leaf.lineSpacing);
    }
    QTextDocument &document = *leaf.document;
    // Qt makes a line as tall as an inline image that it tried at the line's end and moved on
    // to the next line. Where such an image follows a space, a line break in the space's place
    // (one character for one, so positions stay) ends the line before the image is tried. The
    // breaks depend on the width: the spaces come back before each layout.
    const auto replace = [&document](int position, QChar c) {
        QTextCursor cursor(&document);
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.insertText(QString(c));
    };
    for (int position : qAsConst(leaf.brokenSpaces))
        replace(position, QLatin1Char(' '));
    leaf.brokenSpaces.clear();
    document.setDefaultTextOption(option);
    document.setTextWidth(
        option.wrapMode() == QTextOption::NoWrap ? -1 : std::max<qreal>(width, 1));
    for (int round = 0; round < 4; ++round) {
        document.documentLayout()->documentSize(); // lays the block out now
        leaf.layout = document.firstBlock().layout();
        const QString text = document.firstBlock().text();
        QVector<int> spaces;
        for (int i = 1; i < leaf.layout->lineCount(); ++i) {
            const int start = leaf.layout->lineAt(i).textStart();
            const QTextLine above = leaf.layout->lineAt(i - 1);
            if (start > 0 && start < text.size()
                && text.at(start) == QChar::ObjectReplacementCharacter
                && text.at(start - 1) == QLatin1Char(' ')
                && !QStringView(text)
                        .mid(above.textStart(), above.textLength())
                        .contains(QChar::ObjectReplacementCharacter))
                spaces.append(start - 1);
        }
        if (spaces.isEmpty())
            break;
        for (int position : qAsConst(spaces))
            replace(position, QChar::LineSeparator);
        leaf.brokenSpaces += spaces;
    }
    leaf.layout = document.firstBlock().layout();
    const int count = leaf.layout->lineCount();
    if (count == 0)
        return 0;
    const QTextLine last = leaf.layout->lineAt(count - 1);
    return last.y() + last.height();
}

bool StructuredTextLayout::staysOnOneLine(int block, qreal width, qreal em) const
{
    if (block < 0 || block >= m_oneLine.size())
        return false;
    const OneLineBlock &known = m_oneLine[block];
    if (known.height <= 0)
        return false;
    // Lines break where the text with its last glyph's overhang no longer fits: a text that fit
    // on a line fits on any line as wide, and one with an em to spare over its own width fits
    // whatever the overhang of its last glyph.
    return width >= known.fitsFrom
        || (known.naturalWidth >= 0 && width >= known.naturalWidth + std::max(em, m_em));
}

void StructuredTextLayout::noteLines(const Leaf &leaf, int block, qreal width, bool wraps)
{
    if (block < 0 || block >= m_oneLine.size() || leaf.document || !leaf.layout)
        return;
    OneLineBlock &known = m_oneLine[block];
    if (leaf.layout->lineCount() != 1)
        return;
    const QTextLine line = leaf.layout->lineAt(0);
    known.height = float(line.height());
    known.naturalWidth = roundedUp(line.naturalTextWidth());
    if (wraps)
        known.fitsFrom = std::min(known.fitsFrom, roundedUp(width));
}

qreal StructuredTextLayout::layOutOnOneLine(
    Leaf &leaf, int block, int fontKey, const QTextOption &option, qreal lineSpacing, qreal width)
{
    const qreal height = m_oneLine[block].height;
    takeMeasure(leaf, fontKey, option, lineSpacing, width, height / 2, height);
    leaf.oneLineGuess = true;
    return height;
}

void StructuredTextLayout::takeMeasure(Leaf &leaf, int fontKey, const QTextOption &option,
    qreal lineSpacing, qreal width, qreal firstLineCentre, qreal firstLineHeight)
{
    // What release() keeps of a layout, without shaping: the block is shaped when it is painted.
    leaf.ownLayout.reset();
    leaf.document.reset();
    leaf.layout = nullptr;
    leaf.shaped = false;
    leaf.overlays.clear();
    leaf.brokenSpaces.clear();
    leaf.fontSize = m_fonts->sizeOf(m_keyFonts[std::size_t(fontKey)]);
    leaf.lineSpacing = lineSpacing;
    leaf.fontKey = fontKey;
    leaf.option = option;
    leaf.lineWidth = width;
    leaf.estimated = false;
    leaf.deferred = true;
    leaf.oneLineGuess = false;
    leaf.firstLineHeight = firstLineHeight;
    leaf.firstLineCentre = firstLineCentre;
}

qreal StructuredTextLayout::layoutTextLeaf(
    Leaf &leaf, int block, int fontKey, const QTextOption &option, qreal lineSpacing, qreal width)
{
    if (staysOnOneLine(block, width, m_fonts->sizeOf(m_keyFonts[std::size_t(fontKey)])))
        return layOutOnOneLine(leaf, block, fontKey, option, lineSpacing, width);
    if (std::size_t(block) < m_premeasured.size()
        && m_premeasured[std::size_t(block)].width == width) {
        const Premeasure &measured = m_premeasured[std::size_t(block)];
        takeMeasure(leaf, fontKey, option, lineSpacing, width, measured.firstLineCentre,
            measured.firstLineHeight);
        if (measured.oneLine) {
            OneLineBlock &known = m_oneLine[block];
            known.height = float(measured.firstLineHeight);
            known.naturalWidth = roundedUp(measured.naturalWidth);
            known.fitsFrom = std::min(known.fitsFrom, roundedUp(width));
        }
        return measured.height;
    }
    prepareLeafText(leaf, block, m_keyFonts[std::size_t(fontKey)], fontKey, option, lineSpacing);
    const qreal height = layoutLeafLines(leaf, option, width);
    noteLines(leaf, block, width, true);
    release(leaf, fontKey, option, width);
    return height;
}

qreal StructuredTextLayout::layoutLeaf(int index, qreal x, qreal y, qreal width)
{
    Node &node = m_nodes[std::size_t(index)];
    Leaf &leaf = m_leaves[std::size_t(node.block)];
    const Block &block = m_text.blocks()[node.block];
    const StyleSet &set = m_style.styles;
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal height = 0;

    switch (node.kind) {
    case Kind::Paragraph: {
        option.setAlignment(leafAlignment(block, AttributedText::Alignment::None));
        height = layoutTextLeaf(
            leaf, node.block, 0, option, set.paragraph.lineSpacing.toPoints(m_em), width);
        leaf.origin = QPointF(x, y);
        break;
    }
    case Kind::Heading: {
        option.setAlignment(leafAlignment(block, AttributedText::Alignment::None));
        const int fontKey = std::clamp(block.headingLevel, 1, 6);
        const qreal em = m_fonts->sizeOf(m_keyFonts[std::size_t(fontKey)]);
        height = layoutTextLeaf(
            leaf, node.block, fontKey, option, set.heading.lineSpacing.toPoints(em), width);
        if (set.heading.hasRule(block.headingLevel))
            height += set.heading.ruleGap.toPoints(em) + set.heading.ruleThickness;
        leaf.origin = QPointF(x, y);
        break;
    }
    case Kind::CodeBlock: {
        if (m_metrics.codeSpace < 0) {
            const QFontMetricsF metrics(m_keyFonts[7]);
            m_metrics.codeSpace = metrics.horizontalAdvance(QLatin1Char(' '));
            m_metrics.codeLineHeight = std::ceil(metrics.ascent() + metrics.descent());
        }
        const CodeBlockStyle &code = set.codeBlock;
        const bool wrap = m_style.overflowMode == OverflowMode::Wrap;
        option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        const QFont &font = m_keyFonts[7];
        option.setTabStopDistance(4 * m_metrics.codeSpace);
        const qreal spacing = code.lineSpacing.toPoints(m_fonts->sizeOf(font));
        const qreal inner = std::max<qreal>(width - 2 * code.padding, 1);
        leaf.origin = QPointF(x + code.padding, y + code.padding);
        leaf.scrollBox = -1;
        qreal textHeight = 0;
        qreal content = 0;
        if (wrap || leaf.measureForReal) {
            prepareLeafText(leaf, node.block, font, 7, option, spacing, codeColouring(block));
            textHeight = layoutLeafLines(leaf, option, inner);
            content = wrap ? width : naturalWidth(*leaf.layout) + 2 * code.padding;
            release(leaf, 7, option, inner);
        } else {
            // Lines never wrap: the height is the line count times the font's line height (as
            // QTextLine rounds it), the width the longest line in columns of the monospaced face.
            leaf.ownLayout.reset();
            leaf.document.reset();
            leaf.layout = nullptr;
            leaf.overlays.clear();
            leaf.deferred = true;
            leaf.estimated = true;
            leaf.fontKey = 7;
            leaf.option = option;
            leaf.lineSpacing = spacing;
            leaf.lineWidth = inner;
            leaf.fontSize = m_fonts->sizeOf(font);
            const QStringView text = QStringView(m_text.text()).mid(block.start, block.length);
            int lines = 1;
            int columns = 0;
            int longest = 0;
            for (QChar c : text) {
                if (c == QLatin1Char('\n')) {
                    ++lines;
                    columns = 0;
                    continue;
                }
                columns = c == QLatin1Char('\t') ? (columns / 4 + 1) * 4 : columns + 1;
                longest = std::max(longest, columns);
            }
            const qreal lineHeight = m_metrics.codeLineHeight;
            textHeight = lines * lineHeight + (lines - 1) * spacing;
            leaf.estimatedHeight = textHeight;
            leaf.firstLineCentre = lineHeight / 2;
            leaf.firstLineHeight = lineHeight;
            content = longest * m_metrics.codeSpace + 2 * code.padding;
        }
        height = textHeight + 2 * code.padding;
        if (!wrap && content > width) {
            node.scrollBox = scrollBoxFor(index, QRectF(x, y, width, height), content);
            leaf.scrollBox = node.scrollBox;
        }
        break;
    }
    case Kind::MathBlock:
        return layoutMath(index, x, y, width);
    case Kind::ThematicBreak:
        leaf.layout = nullptr;
        leaf.ownLayout.reset();
        leaf.document.reset();
        leaf.fontSize = m_em;
        leaf.origin = QPointF(x, y);
        height = set.thematicBreak.thickness.toPoints(m_em);
        break;
    case Kind::TableCell:
    case Kind::BlockQuote:
    case Kind::List:
    case Kind::ListItem:
    case Kind::Table:
        break;
    }
    node.rect = QRectF(x, y, width, height);
    return height;
}

MathNumbering StructuredTextLayout::mathNumberingOf(int block) const
{
    // The math blocks of the text number on from one another, in order.
    if (m_mathFirst.empty()) {
        const auto &blocks = m_text.blocks();
        m_mathFirst.assign(std::size_t(blocks.size()), 0);
        MathNumbering running = m_mathNumbering;
        for (int i = 0; i < blocks.size(); ++i) {
            if (!MathBlocks::isMathBlock(blocks[i]))
                continue;
            m_mathFirst[std::size_t(i)] = running.first;
            running = running.after(MathBlocks::source(m_text, blocks[i]));
        }
    }
    MathNumbering numbering = m_mathNumbering;
    if (block >= 0 && std::size_t(block) < m_mathFirst.size())
        numbering.first = m_mathFirst[std::size_t(block)];
    return numbering;
}

qreal StructuredTextLayout::layoutMath(int index, qreal x, qreal y, qreal width)
{
    Node &node = m_nodes[std::size_t(index)];
    Leaf &leaf = m_leaves[std::size_t(node.block)];
    const Block &block = m_text.blocks()[node.block];
    // Sized from the body font after the font scale, so a formula follows the zoom like text,
    // with its letters as tall as the text's.
    const qreal pixelSize = MathBlocks::pixelSize(m_keyFonts[0], m_em);
    const MathFormula formula = MathBlocks::formula(MathBlocks::source(m_text, block), pixelSize,
        leafTextColor(index), mathNumberingOf(node.block));
    if (!formula.isValid()) {
        // Without a math font the block shows its source, as the code block it is written as.
        qCDebug(lcKitView, "math block shown as code: %s", qUtf8Printable(formula.errorString()));
        node.kind = Kind::CodeBlock;
        return layoutLeaf(index, x, y, width);
    }
    leaf.ownLayout.reset();
    leaf.document.reset();
    leaf.layout = nullptr;
    leaf.overlays.clear();
    leaf.deferred = false;
    leaf.estimated = false;
    leaf.fontSize = pixelSize;
    leaf.formula = formula;
    leaf.scrollBox = -1;
    leaf.mathTagShift = 0;
    const bool scroll = m_style.overflowMode == OverflowMode::Scroll;
    const qreal natural = formula.width() + formula.tagWidth();
    leaf.mathScale = !scroll && natural > width ? width / natural : 1;
    const qreal formulaWidth = formula.width() * leaf.mathScale;
    const qreal tagWidth = formula.tagWidth() * leaf.mathScale;
    const qreal formulaHeight = formula.height() * leaf.mathScale;
    leaf.firstLineHeight = formulaHeight;
    leaf.firstLineCentre = formulaHeight / 2;
    if (formulaWidth + tagWidth <= width + 1e-6) {
        // Centred on whole points, so that the glyphs sit where they were shaped to; equation
        // numbers at the column's right edge, the formula moving left only to make room for them.
        qreal left = std::floor(x + (width - formulaWidth) / 2);
        if (tagWidth > 0) {
            left = std::max(x, std::min(left, std::floor(x + width - tagWidth - formulaWidth)));
            leaf.mathTagShift = (x + width - (left + formulaWidth + tagWidth)) / leaf.mathScale;
        }
        leaf.origin = QPointF(left, y);
        node.rect = QRectF(
            leaf.origin, QSizeF(tagWidth > 0 ? x + width - left : formulaWidth, formulaHeight));
        return formulaHeight;
    }
    // Wider than the column: the column's width, scrolling sideways, with room below the formula
    // for the thin scroll bar so that it never covers ink. Numbers follow the formula.
    const qreal height = formulaHeight + ThinScrollBar::Thickness + 2 * ThinScrollBar::Inset;
    leaf.origin = QPointF(x, y);
    node.rect = QRectF(x, y, width, height);
    node.scrollBox = scrollBoxFor(index, node.rect, formulaWidth + tagWidth);
    leaf.scrollBox = node.scrollBox;
    return height;
}

int StructuredTextLayout::scrollBoxFor(int node, const QRectF &viewport, qreal contentWidth) const
{
    // A box keeps its slot (and its offset) across relayouts: find it by its node.
    auto it = std::find_if(m_scrollBoxes.begin(), m_scrollBoxes.end(),
        [node](const ScrollBox &b) { return b.node == node; });
    if (it == m_scrollBoxes.end())
        it = m_scrollBoxes.insert(m_scrollBoxes.end(), ScrollBox { node, {}, 0, 0 });
    it->viewport = viewport;
    it->contentWidth = contentWidth;
    it->offset
        = std::clamp<qreal>(it->offset, 0, std::max<qreal>(0, contentWidth - viewport.width()));
    return int(it - m_scrollBoxes.begin());
}

void StructuredTextLayout::release(
    Leaf &leaf, int fontKey, const QTextOption &option, qreal lineWidth) const
{
    leaf.fontKey = fontKey;
    leaf.option = option;
    leaf.lineWidth = lineWidth;
    leaf.estimated = false;
    if (leaf.layout && leaf.layout->lineCount() > 0) {
        const QTextLine line = leaf.layout->lineAt(0);
        leaf.firstLineCentre = leaf.layout->position().y() + line.y() + line.height() / 2;
        leaf.firstLineHeight = line.height();
    } else {
        leaf.firstLineHeight = QFontMetricsF(m_keyFonts[std::size_t(fontKey)]).height();
        leaf.firstLineCentre = leaf.firstLineHeight / 2;
    }
    dropLayout(leaf);
}

void StructuredTextLayout::dropLayout(Leaf &leaf) const
{
    // Blocks with images keep their document: their pictures' sizes live in it.
    if (leaf.document || !leaf.ownLayout)
        return;
    leaf.ownLayout.reset();
    leaf.layout = nullptr;
    leaf.overlays.clear();
    leaf.deferred = true;
}

void StructuredTextLayout::realize(int leafIndex) const
{
    if (leafIndex < 0 || leafIndex >= int(m_leaves.size()))
        return;
    Leaf &leaf = m_leaves[std::size_t(leafIndex)];
    if (!leaf.deferred)
        return;
    const int nodeIndex = leaf.node;
    Node &node = m_nodes[std::size_t(nodeIndex)];
    const Block &block = m_text.blocks()[node.block];
    const bool code = node.kind == Kind::CodeBlock;
    const QTextOption option = leaf.option;
    const qreal lineWidth = leaf.lineWidth;
    const bool guessed = leaf.oneLineGuess;
    const QFont &font = m_keyFonts[std::size_t(leaf.fontKey)];
    prepareLeafText(leaf, node.block, font, leaf.fontKey, option, leaf.lineSpacing,
        code ? codeColouring(block) : QVector<QTextLayout::FormatRange>());
    const qreal height = layoutLeafLines(leaf, option, lineWidth);
    if (guessed && node.block < m_oneLine.size()
        && (leaf.layout->lineCount() != 1 || height != qreal(m_oneLine[node.block].height))) {
        // It was laid out as one line without being shaped, and is not one: the next layout
        // measures it for real.
        m_oneLine[node.block] = OneLineBlock();
        m_valid = false;
    }
    if (code && leaf.estimated) {
        const qreal padding = m_style.styles.codeBlock.padding;
        const qreal content = naturalWidth(*leaf.layout) + 2 * padding;
        if (node.scrollBox >= 0) {
            m_scrollBoxes[std::size_t(node.scrollBox)].contentWidth
                = std::max(content, node.rect.width());
        } else if (content > node.rect.width()) {
            node.scrollBox = scrollBoxFor(nodeIndex, node.rect, content);
            leaf.scrollBox = node.scrollBox;
        }
        if (!qFuzzyCompare(height + 1, leaf.estimatedHeight + 1)) {
            // A fallback font (an emoji, a CJK character) made a line taller than the code
            // font's: the next layout measures this block for real.
            leaf.measureForReal = true;
            m_valid = false;
        }
    }
    // A bounded number of blocks keep their layouts; the longest held goes first.
    m_realized.push_back(leafIndex);
    while (m_realized.size() > MaximumRealized) {
        const int oldest = m_realized.front();
        m_realized.pop_front();
        if (oldest != leafIndex)
            dropLayout(m_leaves[std::size_t(oldest)]);
    }
}

} // namespace Quillmox
