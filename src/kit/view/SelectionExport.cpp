/*
 * Turns a character range of an AttributedText into the two clipboard forms, plain text and an
 * HTML fragment. Both walk the range through forEachBlock, which hands each touched block its
 * slice of the range. plainText joins blocks with newlines, and joins the cells of one table row
 * with tabs. html keeps a stack of open containers (quotes, lists, list items) and a separate open
 * table and row. Each block's container chain is compared with that stack: whatever differs is
 * closed and the new part opened. Math blocks are written whole, as trimmed TeX source, in both
 * forms.
 */
#include "SelectionExport.h"
#include "MathBlocks.h"

#include <algorithm>
#include <vector>

namespace Quillmox {

namespace {

using Block = AttributedText::Block;
using Container = AttributedText::Container;
using Run = AttributedText::Run;
using Role = AttributedText::InlineRole;

// Cells of different tables can share a row index, so the table must match too; this decides
// between a tab and a newline.
bool sameRow(const Block &a, const Block &b)
{
    return a.isTableCell() && b.isTableCell() && a.table == b.table && a.row == b.row;
}

// Calls `visit(blockIndex, from, to)` for the part of every block inside [start, end).
template<typename Visit>
void forEachBlock(const AttributedText &text, int start, int end, Visit visit)
{
    // Clamping makes out-of-range ends harmless, and a reversed or empty range visits nothing.
    start = std::clamp(start, 0, text.length());
    end = std::clamp(end, 0, text.length());
    if (start >= end)
        return;
    const auto &blocks = text.blocks();
    // blockAt may answer below zero, so the walk starts at block 0 at the least.
    for (int b = std::max(0, text.blockAt(start)); b < blocks.size(); ++b) {
        const Block &block = blocks[b];
        // Blocks starting at or past `end` are left out, except an empty first block lying exactly
        // at `end`.
        if (block.start >= end && !(block.length == 0 && block.start == end && b == 0))
            break;
        const int from = std::max(start, block.start);
        const int to = std::min(end, block.end());
        // A non-empty block that only touches the range edge (for example block [0,5) with start 5
        // gives from = to = 5) is skipped, so it adds no empty line; empty blocks such as breaks
        // are still visited.
        if (from > to || (from == to && block.length > 0))
            continue;
        visit(b, from, to);
    }
}

QString runText(const AttributedText &text, const Run &run)
{
    if (run.isImage()) {
        const auto &images = text.images();
        // An image index past the image list gives no text rather than failing.
        return run.image < images.size() ? images[run.image].alt : QString();
    }
    return text.text().mid(run.start, run.length);
}

// The runs of [from, to) as HTML: links, emphasis and inline code as tags, pictures as <img>,
// line breaks outside code blocks as <br>.
void appendRunsAsHtml(QString &out, const AttributedText &text, int from, int to, bool code)
{
    for (const Run &run : text.runs(from, to - from)) {
        if (run.isImage()) {
            const auto &images = text.images();
            if (run.image < images.size())
                out += QStringLiteral("<img src=\"%1\" alt=\"%2\">")
                           .arg(images[run.image].source.toString().toHtmlEscaped(),
                               images[run.image].alt.toHtmlEscaped());
            continue;
        }
        // Escaping comes before the newline swap, so the inserted <br> is not escaped itself.
        QString piece = text.text().mid(run.start, run.length).toHtmlEscaped();
        if (!code)
            piece.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        QString before;
        QString after;
        // Opening tags are appended and closing ones prepended, so the tags nest: a link that is
        // also strong and emphasized gives <a><strong><em>…</em></strong></a>.
        const auto wrap = [&](const QString &tag) {
            before += QLatin1Char('<') + tag + QLatin1Char('>');
            after.prepend(QStringLiteral("</") + tag + QLatin1Char('>'));
        };
        if (run.isLink()) {
            before += QStringLiteral("<a href=\"%1\">").arg(run.link.toString().toHtmlEscaped());
            after.prepend(QStringLiteral("</a>"));
        }
        if (run.roles & Role::Strong)
            wrap(QStringLiteral("strong"));
        if (run.roles & Role::Emphasized)
            wrap(QStringLiteral("em"));
        if (run.roles & Role::Strikethrough)
            wrap(QStringLiteral("del"));
        if (run.roles & Role::Code)
            wrap(QStringLiteral("code"));
        // Appended piece by piece: a QStringBuilder sum would reserve exactly, and growing
        // a long copy that way takes quadratic time.
        out.append(before);
        out.append(piece);
        out.append(after);
    }
}

} // namespace

QString SelectionExport::plainText(const AttributedText &text, int start, int end)
{
    QString out;
    // No separator comes before the first visited block; each later one gets a tab or newline
    // according to its predecessor.
    const Block *previous = nullptr;
    forEachBlock(text, start, end, [&](int b, int from, int to) {
        const Block &block = text.blocks()[b];
        if (previous)
            out += sameRow(*previous, block) ? QLatin1Char('\t') : QLatin1Char('\n');
        if (MathBlocks::isMathBlock(block)) {
            // A formula is copied whole, as its TeX source, however little of it is selected.
            out += MathBlocks::source(text, block);
            previous = &block;
            return;
        }
        for (const Run &run : text.runs(from, to - from))
            out += runText(text, run);
        previous = &block;
    });
    return out;
}

QString SelectionExport::html(const AttributedText &text, int start, int end)
{
    QString out;
    // The containers open around the previous block, outermost first, as closing tags.
    struct Open {
        // A quote or item keys by its container id, a list by -1 - listId, which is negative for
        // any listId of zero or more. Together with `quote`, this keeps the kinds apart in the
        // prefix match.
        int key;
        bool quote;
        QString close;
    };
    std::vector<Open> open;
    // The table and row sit outside the container stack: -1 means none open.
    int openTable = -1;
    int openRow = -1;

    const auto closeTable = [&] {
        if (openTable < 0)
            return;
        out += QStringLiteral("</tr></table>\n");
        openTable = openRow = -1;
    };

    forEachBlock(text, start, end, [&](int b, int from, int to) {
        const Block &block = text.blocks()[b];
        // Match the block's containers against the open ones; close what differs.
        std::vector<Open> path;
        for (const Container &c : block.containers) {
            if (c.isBlockQuote()) {
                path.push_back({ c.id, true, QStringLiteral("</blockquote>\n") });
            } else {
                const bool ordered = c.listType == Container::ListType::Ordered;
                // A list item contributes two levels, its list and then the item itself, so
                // neighbouring items of one list share the list entry.
                path.push_back({ -1 - c.listId, false,
                    ordered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n") });
                path.push_back({ c.id, false, QStringLiteral("</li>\n") });
            }
        }
        // `same` is the length of the common prefix; everything deeper in `open` has to close.
        std::size_t same = 0;
        while (same < open.size() && same < path.size() && open[same].key == path[same].key
            && open[same].quote == path[same].quote)
            ++same;
        // An open table closes before any container that holds it, and also when this block is not
        // a cell of that same table.
        if (same < open.size() || !(block.isTableCell() && block.table == openTable))
            closeTable();
        while (open.size() > same) {
            out += open.back().close;
            open.pop_back();
        }
        for (std::size_t i = same; i < path.size(); ++i) {
            if (path[i].quote) {
                out += QStringLiteral("<blockquote>\n");
            } else if (path[i].key < 0) {
                // A list: find its container to know its type and start.
                const Container &c = block.containers[int(
                    std::count_if(path.begin(), path.begin() + std::ptrdiff_t(i),
                        [](const Open &o) { return o.quote || o.key >= 0; }))];
                if (c.listType == Container::ListType::Ordered)
                    out += QStringLiteral("<ol start=\"%1\">\n").arg(c.number);
                else
                    out += QStringLiteral("<ul>\n");
            } else {
                out += QStringLiteral("<li>");
            }
            open.push_back(path[i]);
        }

        QString open_;
        QString close_;
        switch (block.kind) {
        case Block::Kind::Paragraph:
            open_ = QStringLiteral("<p>");
            close_ = QStringLiteral("</p>\n");
            break;
        case Block::Kind::Heading: {
            const int level = std::clamp(block.headingLevel, 1, 6);
            open_ = QStringLiteral("<h%1>").arg(level);
            close_ = QStringLiteral("</h%1>\n").arg(level);
            break;
        }
        case Block::Kind::CodeBlock:
            open_ = block.language.isEmpty() ? QStringLiteral("<pre><code>")
                                             : QStringLiteral("<pre><code class=\"language-%1\">")
                                                   .arg(block.language.toHtmlEscaped());
            close_ = QStringLiteral("</code></pre>\n");
            break;
        // A break writes only <hr>, with no text, once its containers are open.
        case Block::Kind::ThematicBreak:
            out += QStringLiteral("<hr>\n");
            return;
        case Block::Kind::TableCell: {
            // A new table closes any previous one and opens its first row; a new row in the same
            // table closes the last row.
            if (openTable != block.table) {
                closeTable();
                out += QStringLiteral("<table>\n<tr>");
                openTable = block.table;
                openRow = block.row;
            } else if (openRow != block.row) {
                out += QStringLiteral("</tr>\n<tr>");
                openRow = block.row;
            }
            const bool header = block.isHeaderCell();
            open_ = header ? QStringLiteral("<th>") : QStringLiteral("<td>");
            close_ = header ? QStringLiteral("</th>") : QStringLiteral("</td>");
            break;
        }
        }
        out += open_;
        if (MathBlocks::isMathBlock(block)) {
            out += MathBlocks::source(text, block).toHtmlEscaped();
            out += close_;
            return;
        }
        // Inside code blocks newlines stay as they are and are not turned into <br>.
        appendRunsAsHtml(out, text, from, to, block.kind == Block::Kind::CodeBlock);
        out += close_;
    });
    // After the last block the table closes first, since it sits innermost, and then the
    // containers close from the inside out.
    closeTable();
    while (!open.empty()) {
        out += open.back().close;
        open.pop_back();
    }
    return out;
}

} // namespace Quillmox
