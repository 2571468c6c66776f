/*
 * Renders an AttributedText as plain lines for golden-file comparison. dumpAttributedText first
 * writes one line per table, then a header line per block from blockHeader, each followed by one
 * indented line per run in that block from runText. The helpers only build strings. quoted makes
 * invisible and look-alike characters visible, and containerText and alignmentText spell out the
 * nesting and alignment that headers and table lines need. Every line is joined with '\n' and a
 * final newline is added, so two dumps can be compared line by line.
 */
#include "TextDump.h"

#include <QStringList>

namespace Quillmox {

namespace {

// Wraps the text in double quotes and escapes newline, quote and backslash with a backslash. For
// example, the three characters a, ", b come out as "a\"b".
QString quoted(QStringView s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        default:
            // Characters that look like others or like nothing are spelled out.
            if (c.unicode() < 0x20 || c.unicode() == 0xA0 || c.unicode() == 0xFFFC
                || c.unicode() == 0xFFFD || c.unicode() == 0x200B)
                out += QLatin1String("\\u")
                    + QString::number(c.unicode(), 16)
                          .toUpper()
                          .rightJustified(4, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// A block quote or a summary shows only its id. Any other container is described as a list item:
// list type, item id, list id, depth and number, then a task marker if it has one, then tight or
// loose.
QString containerText(const AttributedText::Container &c)
{
    using C = AttributedText::Container;
    if (c.isBlockQuote())
        return QStringLiteral("quote#%1").arg(c.id);
    if (c.isSummary())
        return QStringLiteral("summary#%1").arg(c.id);
    QString s = QStringLiteral("%1 item#%2 list#%3 depth %4 number %5")
                    .arg(c.listType == C::ListType::Ordered ? QLatin1String("ordered")
                                                            : QLatin1String("unordered"))
                    .arg(c.id)
                    .arg(c.listId)
                    .arg(c.depth)
                    .arg(c.number);
    if (c.task == C::TaskState::Checked)
        s += QLatin1String(" [x]");
    else if (c.task == C::TaskState::Unchecked)
        s += QLatin1String(" [ ]");
    s += c.tight ? QLatin1String(" tight") : QLatin1String(" loose");
    return s;
}

// None breaks out of the switch and shares the fallback return, so the function returns on every
// path.
QString alignmentText(AttributedText::Alignment a)
{
    switch (a) {
    case AttributedText::Alignment::Left:
        return QStringLiteral("left");
    case AttributedText::Alignment::Center:
        return QStringLiteral("center");
    case AttributedText::Alignment::Right:
        return QStringLiteral("right");
    case AttributedText::Alignment::None:
        break;
    }
    return QStringLiteral("none");
}

// Builds the header as the kind with its own details, then the alignment when one is set, then the
// containers in their stored order joined with " > ". Example: "paragraph in quote#0 > unordered
// item#1 list#2 depth 1 number 1 tight".
QString blockHeader(const AttributedText::Block &b)
{
    using K = AttributedText::Block::Kind;
    QString s;
    switch (b.kind) {
    case K::Paragraph:
        s = QStringLiteral("paragraph");
        break;
    case K::Heading:
        s = QStringLiteral("heading %1").arg(b.headingLevel);
        break;
    case K::CodeBlock:
        // The language goes through quoted, so spaces or control characters in it cannot blur
        // where it ends.
        s = b.language.isEmpty() ? QStringLiteral("code block")
                                 : QStringLiteral("code block %1").arg(quoted(b.language));
        break;
    case K::TableCell:
        s = QStringLiteral("cell table#%1 row %2 column %3").arg(b.table).arg(b.row).arg(b.column);
        if (b.header)
            s += QLatin1String(" header");
        break;
    case K::ThematicBreak:
        s = QStringLiteral("thematic break");
        break;
    }
    // The alignment is shown for any block kind, not only for table cells.
    if (b.alignment != AttributedText::Alignment::None)
        s += QLatin1String(" aligned ") + alignmentText(b.alignment);
    if (!b.containers.isEmpty()) {
        QStringList path;
        for (const AttributedText::Container &c : b.containers)
            path << containerText(c);
        s += QLatin1String(" in ") + path.join(QLatin1String(" > "));
    }
    return s;
}

// Describes one run as its text, quoted and indented by two spaces, followed by each inline role
// in a fixed order, then the link, the image and the colours. r.image is an index into
// text.images() and must be in range when isImage() holds.
QString runText(const AttributedText &text, const AttributedText::Run &r)
{
    using R = AttributedText::InlineRole;
    QString s = QStringLiteral("  ") + quoted(QStringView(text.text()).mid(r.start, r.length));
    if (r.roles.testFlag(R::Emphasized))
        s += QLatin1String(" emphasized");
    if (r.roles.testFlag(R::Strong))
        s += QLatin1String(" strong");
    if (r.roles.testFlag(R::Code))
        s += QLatin1String(" code");
    if (r.roles.testFlag(R::Strikethrough))
        s += QLatin1String(" strikethrough");
    if (r.roles.testFlag(R::Superscript))
        s += QLatin1String(" superscript");
    if (r.roles.testFlag(R::Subscript))
        s += QLatin1String(" subscript");
    if (r.roles.testFlag(R::Underline))
        s += QLatin1String(" underline");
    if (r.roles.testFlag(R::Highlight))
        s += QLatin1String(" highlight");
    if (r.roles.testFlag(R::Small))
        s += QLatin1String(" small");
    if (r.isLink())
        s += QLatin1String(" link=") + r.link.toString();
    if (r.isImage()) {
        const AttributedText::Image &i = text.images().at(r.image);
        s += QLatin1String(" image=") + i.source.toString() + QLatin1String(" alt=")
            + quoted(i.alt);
        if (!i.title.isEmpty())
            s += QLatin1String(" title=") + quoted(i.title);
        // The size is shown when either dimension is non-zero, so a width of 120 with no height
        // prints size=120x0.
        if (i.width || i.height)
            s += QStringLiteral(" size=%1x%2").arg(i.width).arg(i.height);
    }
    // HexArgb puts alpha into the dump. An invalid colour means unset and is left out.
    if (r.background.isValid())
        s += QLatin1String(" background=") + r.background.name(QColor::HexArgb);
    if (r.foreground.isValid())
        s += QLatin1String(" foreground=") + r.foreground.name(QColor::HexArgb);
    return s;
}

} // namespace

// Each table line gives the table's index, its row and column counts, the block where it starts
// and its column alignments. The blocks follow in order, each with the runs that fall in its own
// range.
QString dumpAttributedText(const AttributedText &text)
{
    QStringList lines;
    for (int t = 0; t < text.tables().size(); ++t) {
        const AttributedText::Table &table = text.tables().at(t);
        QStringList alignments;
        for (AttributedText::Alignment a : table.alignments)
            alignments << alignmentText(a);
        lines << QStringLiteral("table#%1 %2 rows %3 columns from block %4: %5")
                     .arg(t)
                     .arg(table.rows)
                     .arg(table.columns)
                     .arg(table.firstBlock)
                     .arg(alignments.join(QLatin1String(", ")));
    }
    for (const AttributedText::Block &b : text.blocks()) {
        lines << blockHeader(b);
        for (const AttributedText::Run &r : text.runs(b.start, b.length))
            lines << runText(text, r);
    }
    // The final newline means the output ends in '\n' even for an empty text.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace Quillmox
