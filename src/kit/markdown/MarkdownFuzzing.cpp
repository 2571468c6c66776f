/*
 * Checks the structural rules of an AttributedText and drives the Markdown parser on arbitrary
 * bytes, aborting with qFatal when a rule breaks. attributedTextInvariantViolation returns an
 * empty string for well-formed text and otherwise describes the first broken rule.
 * fuzzMarkdownParser runs that check once after parsing and again after setting colours the way
 * highlighting does.
 */
#include "MarkdownFuzzing.h"

#include "MarkdownParser.h"

#include <QtGlobal>

namespace Quillmox {

QString attributedTextInvariantViolation(const AttributedText &text)
{
    const QString &s = text.text();
    const QVector<AttributedText::Block> &blocks = text.blocks();
    int expectedStart = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        const AttributedText::Block &b = blocks.at(i);
        if (b.start != expectedStart)
            return QStringLiteral("block %1 starts at %2, expected %3")
                .arg(i)
                .arg(b.start)
                .arg(expectedStart);
        if (b.length < 0 || b.end() > s.size())
            return QStringLiteral("block %1 runs outside the text").arg(i);
        if (b.kind == AttributedText::Block::Kind::ThematicBreak && b.length != 0)
            return QStringLiteral("thematic break %1 holds characters").arg(i);
        // Blocks lie end to end with exactly one '\n' between neighbours and nothing after the
        // last. For example, blocks of length 3 and 2 must start at 0 and 4, in a text of 6
        // characters.
        if (i + 1 < blocks.size()) {
            if (b.end() >= s.size() || s.at(b.end()) != QLatin1Char('\n'))
                return QStringLiteral("no separator after block %1").arg(i);
            expectedStart = b.end() + 1;
        } else if (b.end() != s.size()) {
            return QStringLiteral("text goes on after the last block");
        }
        // Empty blocks are exempt, since blockAt has no character of theirs to find.
        if (text.blockAt(b.start) != i && b.length > 0)
            return QStringLiteral("blockAt(%1) is not block %2").arg(b.start).arg(i);
    }
    if (blocks.isEmpty() && !s.isEmpty())
        return QStringLiteral("characters without blocks");

    const QVector<AttributedText::Run> runs = text.runs();
    int at = 0;
    for (const AttributedText::Run &r : runs) {
        // Runs must cover the text without gaps or overlaps, and each must hold at least one
        // character.
        if (r.start != at || r.length <= 0)
            return QStringLiteral("runs do not tile the text at %1").arg(at);
        if (r.isImage()) {
            if (r.length != 1 || s.at(r.start) != AttributedText::ImageCharacter)
                return QStringLiteral("image run at %1 is not one U+FFFC").arg(r.start);
            if (r.image >= text.images().size())
                return QStringLiteral("image run at %1 names no image").arg(r.start);
        }
        at = r.end();
    }
    if (at != s.size())
        return QStringLiteral("runs end at %1 of %2").arg(at).arg(s.size());

    for (int t = 0; t < text.tables().size(); ++t) {
        const AttributedText::Table &table = text.tables().at(t);
        if (table.alignments.size() != table.columns || table.rows < 1)
            return QStringLiteral("table %1 malformed").arg(t);
        // A table's cells are the next rows times columns blocks, in row order: with 3 columns,
        // cell k = 4 must be row 1, column 1.
        for (int k = 0; k < table.rows * table.columns; ++k) {
            const int index = table.firstBlock + k;
            if (index >= blocks.size())
                return QStringLiteral("table %1 lacks cells").arg(t);
            const AttributedText::Block &cell = blocks.at(index);
            if (!cell.isTableCell() || cell.table != t || cell.row != k / table.columns
                || cell.column != k % table.columns)
                return QStringLiteral("table %1 cell %2 misplaced").arg(t).arg(k);
        }
    }
    return QString();
}

int fuzzMarkdownParser(const uint8_t *data, size_t size)
{
    // Inputs over the parser's size limit are skipped instead of parsed.
    if (size > size_t(MarkdownParser::MaximumInputSize))
        return 0;
    // fromRawData wraps data without copying it, which holds because the buffer outlives this
    // call.
    const QByteArray input
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const MarkdownParser parser(QUrl(QStringLiteral("file:///fuzz/doc.md")));
    MarkupParseResult result = parser.parseUtf8(input);
    if (!result.isValid()) {
        // A failed parse must give a reason and must not hand out partial text.
        if (result.errorMessage().isEmpty() || !result.text().isEmpty())
            qFatal("failed parse without message or with text");
        return 0;
    }
    AttributedText text = result.takeText();
    const QString violation = attributedTextInvariantViolation(text);
    if (!violation.isEmpty())
        qFatal("AttributedText invariant broken: %s", qUtf8Printable(violation));

    // What highlighting does: colour a few ranges, then read runs and blocks back.
    const int length = text.length();
    // About seven evenly spaced positions get colours. A 70-character text gives step 10:
    // backgrounds of 6 characters at 0, 10, ... 60, and foregrounds of 3 characters starting one
    // past each. With a step below 3 the foreground length is 0.
    const int step = qMax(1, length / 7);
    for (int at = 0; at < length; at += step) {
        text.setBackgroundColor(at, step / 2 + 1, QColor(255, 204, 0, 140));
        text.setForegroundColor(at + 1, step / 3, QColor(217, 115, 0));
    }
    const QString afterColours = attributedTextInvariantViolation(text);
    if (!afterColours.isEmpty())
        qFatal("AttributedText invariant broken by colours: %s", qUtf8Printable(afterColours));
    // Every step is looked up, up to and including the position equal to the length itself.
    for (int at = 0; at <= length; at += step)
        (void)text.blockAt(at);
    return 0;
}

} // namespace Quillmox
