#include "CmarkConverter.h"

#include "MarkdownParser.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cctype>
#include <cstring>
#include <memory>

// The node types of the table and strikethrough extensions. The library exports them but its
// Debian package ships no header that declares them; they are set when the extensions register.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace Quillmox {

namespace {

Q_LOGGING_CATEGORY(lcConverter, "quillmox.kit.markdown", QtCriticalMsg)

using InlineRole = AttributedText::InlineRole;

struct IterDeleter {
    void operator()(cmark_iter *i) const { cmark_iter_free(i); }
};
struct NodeDeleter {
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};
using IterPtr = std::unique_ptr<cmark_iter, IterDeleter>;
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

QString tr(const char *text)
{
    return QCoreApplication::translate("Quillmox::MarkdownParser", text);
}

qsizetype cstrLength(const char *s)
{
    return s ? qsizetype(std::strlen(s)) : 0;
}

bool isLeaf(cmark_node_type type)
{
    // Mirrors cmark's own notion: these nodes get an enter event and no exit event.
    switch (type) {
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_TEXT:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
        return true;
    default:
        return false;
    }
}

// Whether the text holds a numeric character reference or &NewLine;: the only ways for a line
// break to end up inside a text node.
bool hasCharacterReference(const QByteArray &text)
{
    const char *at = text.constData();
    const char *end = at + text.size();
    while ((at = static_cast<const char *>(std::memchr(at, '&', size_t(end - at))))) {
        ++at;
        if (at < end && *at == '#')
            return true;
        if (end - at >= 8 && std::memcmp(at, "NewLine;", 8) == 0)
            return true;
    }
    return false;
}

bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

int roleIndex(InlineRole role)
{
    int index = 0;
    for (quint16 bits = quint16(role); bits > 1; bits >>= 1)
        ++index;
    return index;
}

} // namespace

CmarkConverter::CmarkConverter(const QUrl &baseUrl, int expectedLength,
    cmark_syntax_extension *tasklist, cmark_llist *htmlFilters)
    : m_baseUrl(baseUrl), m_tasklist(tasklist), m_htmlFilters(htmlFilters),
      m_builder(expectedLength)
{
}

bool CmarkConverter::run(cmark_node *root, const QByteArray &source, QString *error)
{
    m_textMayHoldLineBreaks = hasCharacterReference(source);
    IterPtr iter(cmark_iter_new(root));
    if (!iter) {
        *error = tr("The Markdown could not be read (out of memory).");
        return false;
    }
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (node == root)
            continue;
        if (event == CMARK_EVENT_ENTER) {
            if (!isLeaf(type) && ++m_depth > MarkdownParser::MaximumNestingDepth) {
                *error = tr("The Markdown nests more than %1 levels deep.")
                             .arg(MarkdownParser::MaximumNestingDepth);
                return false;
            }
            if (!enter(node, iter.get()))
                --m_depth; // the node's exit was skipped
        } else if (event == CMARK_EVENT_EXIT) {
            exit(node);
            --m_depth;
        }
    }
    // HTML left open at the end closes there.
    m_scope = 0;
    closeScope();
    endLeaf();
    return true;
}

// Returns false when it skipped the node's subtree (its exit event will not come).
bool CmarkConverter::enter(cmark_node *node, cmark_iter *iter)
{
    const cmark_node_type type = cmark_node_get_type(node);

    if (m_image.depth > 0) {
        // Inside an image description: its plain text is the alt text, nothing else shows.
        switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            m_image.image.alt += QString::fromUtf8(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            m_image.image.alt += QLatin1Char(' ');
            break;
        case CMARK_NODE_IMAGE:
            ++m_image.depth;
            break;
        default:
            break;
        }
        return true;
    }

    switch (type) {
    case CMARK_NODE_DOCUMENT:
    case CMARK_NODE_CUSTOM_BLOCK:
    case CMARK_NODE_CUSTOM_INLINE:
        return true;
    case CMARK_NODE_BLOCK_QUOTE: {
        Container quote;
        quote.kind = Container::Kind::BlockQuote;
        quote.id = m_builder.newContainerId();
        enterContainer(quote);
        return true;
    }
    case CMARK_NODE_LIST: {
        ListContext list;
        list.listId = m_builder.newContainerId();
        list.type = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST
            ? Container::ListType::Ordered
            : Container::ListType::Unordered;
        list.start = cmark_node_get_list_start(node);
        list.tight = cmark_node_get_list_tight(node) != 0;
        m_lists.append(list);
        return true;
    }
    case CMARK_NODE_ITEM: {
        if (m_lists.isEmpty()) {
            qCWarning(lcConverter, "list item outside a list");
            m_lists.append(ListContext());
        }
        Container item = nextListItem();
        item.tight = m_lists.last().tight;
        if (m_tasklist && cmark_node_get_syntax_extension(node) == m_tasklist) {
            item.task = cmark_gfm_extensions_get_tasklist_item_checked(node)
                ? Container::TaskState::Checked
                : Container::TaskState::Unchecked;
        }
        enterContainer(item);
        return true;
    }
    case CMARK_NODE_CODE_BLOCK:
        appendCodeBlock(node);
        return true;
    case CMARK_NODE_HTML_BLOCK:
        appendHtml(filteredHtml(node), false);
        return true;
    case CMARK_NODE_PARAGRAPH:
        startMarkdownLeaf(Block::Kind::Paragraph, 0);
        return true;
    case CMARK_NODE_HEADING:
        startMarkdownLeaf(Block::Kind::Heading, qBound(1, cmark_node_get_heading_level(node), 6));
        return true;
    case CMARK_NODE_THEMATIC_BREAK:
        appendRule();
        return true;
    case CMARK_NODE_FOOTNOTE_DEFINITION:
    case CMARK_NODE_FOOTNOTE_REFERENCE:
        // Footnotes are not enabled; should one appear, its content is not ours to show.
        qCWarning(lcConverter, "unexpected footnote node");
        cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
        return false;
    case CMARK_NODE_TEXT: {
        const char *literal = cmark_node_get_literal(node);
        appendMarkdownText(literal, cstrLength(literal));
        return true;
    }
    case CMARK_NODE_SOFTBREAK:
        // White space between words: never at the start of a line (after a hard break), where a
        // browser does not show it either.
        if (m_builder.currentBlockHasText() && !m_builder.endsWithLineBreak()
            && m_pendingBreaks == 0)
            m_builder.append(u' ');
        return true;
    case CMARK_NODE_LINEBREAK:
        if (!m_builder.isInBlock())
            openLeaf();
        m_builder.append(u'\n');
        m_pendingSpace = false;
        return true;
    case CMARK_NODE_CODE: {
        const char *literal = cmark_node_get_literal(node);
        beforeContent();
        setRole(InlineRole::Code, +1);
        m_builder.appendUtf8(literal, cstrLength(literal));
        setRole(InlineRole::Code, -1);
        return true;
    }
    case CMARK_NODE_HTML_INLINE:
        appendHtml(filteredHtml(node), true);
        return true;
    case CMARK_NODE_EMPH:
        setRole(InlineRole::Emphasized, +1);
        return true;
    case CMARK_NODE_STRONG:
        setRole(InlineRole::Strong, +1);
        return true;
    case CMARK_NODE_LINK: {
        const char *url = cmark_node_get_url(node);
        pushLink(cstrLength(url) > 0 ? m_builder.addLink(resolve(QString::fromUtf8(url))) : -1);
        return true;
    }
    case CMARK_NODE_IMAGE:
        m_image = PendingImage();
        m_image.depth = 1;
        m_image.image.source = resolve(QString::fromUtf8(cmark_node_get_url(node)));
        m_image.image.title = QString::fromUtf8(cmark_node_get_title(node));
        return true;
    case CMARK_NODE_NONE:
        return true;
    default:
        return enterExtension(node, type, iter);
    }
}

bool CmarkConverter::enterExtension(cmark_node *node, int type, cmark_iter *iter)
{
    if (type == CMARK_NODE_STRIKETHROUGH) {
        setRole(InlineRole::Strikethrough, +1);
        return true;
    }
    if (type == CMARK_NODE_TABLE) {
        if (isFlat()) {
            // A table inside a table cell: its rows and cells only break the cell's lines.
            ++m_flatTables;
            return true;
        }
        endLeaf();
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        const uint8_t *raw = cmark_gfm_extensions_get_table_alignments(node);
        QVector<Alignment> alignments(columns, Alignment::None);
        for (int i = 0; raw && i < columns; ++i) {
            switch (raw[i]) {
            case 'l':
                alignments[i] = Alignment::Left;
                break;
            case 'c':
                alignments[i] = Alignment::Center;
                break;
            case 'r':
                alignments[i] = Alignment::Right;
                break;
            default:
                break;
            }
        }
        m_table = TableContext();
        m_table.columns = columns;
        m_table.index = m_builder.beginTable(std::move(alignments));
        return true;
    }
    if (type == CMARK_NODE_TABLE_ROW) {
        if (m_flatTables > 0) {
            endLeaf();
            return true;
        }
        ++m_table.row;
        m_table.column = 0;
        return true;
    }
    if (type == CMARK_NODE_TABLE_CELL) {
        if (m_flatTables > 0) {
            m_pendingSpace = true;
            return true;
        }
        if (m_table.row < 0 || m_table.column >= m_table.columns) {
            // Cells beyond the header's count are not part of the table.
            cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            return false;
        }
        Block &cell = beginLeaf(Block::Kind::TableCell);
        cell.table = m_table.index;
        cell.row = m_table.row;
        cell.column = m_table.column++;
        cell.header = cell.row == 0;
        m_inTableCell = true;
        ++m_scope;
        return true;
    }
    qCWarning(lcConverter, "unknown node type %s", cmark_node_get_type_string(node));
    return true;
}

void CmarkConverter::exit(cmark_node *node)
{
    const cmark_node_type type = cmark_node_get_type(node);

    if (m_image.depth > 0) {
        if (type == CMARK_NODE_IMAGE && --m_image.depth == 0) {
            beforeContent(true);
            m_builder.appendImage(std::move(m_image.image));
        }
        return;
    }

    switch (type) {
    case CMARK_NODE_BLOCK_QUOTE:
    case CMARK_NODE_ITEM:
        exitContainer();
        break;
    case CMARK_NODE_LIST:
        if (!m_lists.isEmpty())
            m_lists.removeLast();
        break;
    case CMARK_NODE_PARAGRAPH:
    case CMARK_NODE_HEADING:
        endMarkdownLeaf();
        break;
    case CMARK_NODE_EMPH:
        setRole(InlineRole::Emphasized, -1);
        break;
    case CMARK_NODE_STRONG:
        setRole(InlineRole::Strong, -1);
        break;
    case CMARK_NODE_LINK:
        popLink();
        break;
    default:
        exitExtension(type);
        break;
    }
}

void CmarkConverter::exitExtension(int type)
{
    if (type == CMARK_NODE_STRIKETHROUGH) {
        setRole(InlineRole::Strikethrough, -1);
    } else if (type == CMARK_NODE_TABLE_CELL) {
        if (m_flatTables > 0)
            return;
        closeScope();
        --m_scope;
        m_inTableCell = false;
        m_builder.endBlock();
    } else if (type == CMARK_NODE_TABLE_ROW) {
        if (m_flatTables > 0)
            return;
        while (m_table.column < m_table.columns) {
            Block &cell = m_builder.beginBlock(Block::Kind::TableCell);
            cell.table = m_table.index;
            cell.row = m_table.row;
            cell.column = m_table.column++;
            cell.header = cell.row == 0;
        }
        m_builder.endBlock();
    } else if (type == CMARK_NODE_TABLE) {
        if (m_flatTables > 0) {
            --m_flatTables;
            return;
        }
        m_builder.endTable(m_table.index, m_table.row + 1);
        m_table = TableContext();
    }
}

// Markdown blocks ------------------------------------------------------------------------------

void CmarkConverter::enterContainer(const Container &container)
{
    // A Markdown block ends an open HTML paragraph, as the element it stands for would.
    const int paragraph = innermostBlockElement();
    if (paragraph >= 0 && m_open[paragraph].element == Element::Paragraph)
        closeElement(paragraph);
    endLeaf();
    OpenContainer open;
    open.firstBlock = m_builder.blockCount();
    if (!isFlat() && m_builder.containerDepth() < MarkdownParser::MaximumNestingDepth) {
        m_builder.pushContainer(container);
        open.pushed = true;
    }
    m_containers.append(open);
    ++m_scope;
}

void CmarkConverter::exitContainer()
{
    closeScope();
    endLeaf();
    --m_scope;
    if (m_containers.isEmpty())
        return;
    const OpenContainer open = m_containers.takeLast();
    if (!open.pushed)
        return;
    // An empty item or quote still needs a block for its marker or bar to stand beside.
    if (m_builder.blockCount() == open.firstBlock)
        beginLeaf(Block::Kind::Paragraph);
    m_builder.endBlock();
    m_builder.popContainer();
}

void CmarkConverter::startMarkdownLeaf(Block::Kind kind, int headingLevel)
{
    const int open = innermostBlockElement();
    if (open >= 0
        && (m_open[open].element == Element::Paragraph || m_open[open].element == Element::Pre))
        closeElement(open);
    endLeaf();
    m_trimLeadingSpace = false;
    m_inMarkdownLeaf = true;
    m_markdownLeaf = kind;
    m_markdownHeading = headingLevel;
    if (!isFlat()) {
        openLeaf();
        // A Markdown heading shows even when empty ("#" alone).
        m_leafKeep = kind == Block::Kind::Heading;
    }
    ++m_scope;
}

void CmarkConverter::endMarkdownLeaf()
{
    closeScope();
    --m_scope;
    endLeaf();
    m_inMarkdownLeaf = false;
    m_markdownHeading = 0;
}

void CmarkConverter::appendCodeBlock(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    qsizetype size = cstrLength(literal);
    // cmark ends every code line with "\n"; between blocks we separate, so the last one goes.
    if (size > 0 && literal[size - 1] == '\n')
        --size;
    if (isFlat()) {
        // Inside a table cell: its lines, as lines of the cell.
        endLeaf();
        if (size > 0) {
            beforeContent();
            m_builder.appendUtf8(literal, size);
        }
        endLeaf();
        return;
    }
    const int open = innermostBlockElement();
    if (open >= 0 && m_open[open].element == Element::Paragraph)
        closeElement(open);
    endLeaf();
    Block &block = beginLeaf(Block::Kind::CodeBlock);
    int fenceLength = 0;
    int fenceOffset = 0;
    char fenceCharacter = 0;
    if (cmark_node_get_fenced(node, &fenceLength, &fenceOffset, &fenceCharacter)) {
        // cmark hands the info string trimmed and unescaped; its first word names the language.
        const char *info = cmark_node_get_fence_info(node);
        const qsizetype length = cstrLength(info);
        qsizetype word = 0;
        while (word < length && info[word] != ' ' && info[word] != '\t')
            ++word;
        block.language = QString::fromUtf8(info, int(word));
    }
    m_builder.appendUtf8(literal, size);
    m_builder.endBlock();
}

void CmarkConverter::appendMarkdownText(const char *data, qsizetype size)
{
    if (m_trimLeadingSpace) {
        // The line after a <br> starts with its text.
        while (size > 0 && (*data == ' ' || *data == '\t')) {
            ++data;
            --size;
        }
        if (size == 0)
            return;
    }
    if (size <= 0)
        return;
    beforeContent();
    // A character reference for a line feed or carriage return (&#10;, &#13;, &NewLine;) is
    // white space in a line, as in HTML: a space, never a line break. Only such a reference puts
    // one into a text node.
    if (!m_textMayHoldLineBreaks
        || (!std::memchr(data, '\n', size_t(size)) && !std::memchr(data, '\r', size_t(size)))) {
        m_builder.appendUtf8(data, size);
        return;
    }
    QByteArray text(data, int(size));
    text.replace('\n', ' ').replace('\r', ' ');
    m_builder.appendUtf8(text.constData(), text.size());
}

// Leaves ---------------------------------------------------------------------------------------

CmarkConverter::Block &CmarkConverter::beginLeaf(Block::Kind kind, int headingLevel)
{
    Block &block = m_builder.beginBlock(kind);
    block.headingLevel = headingLevel;
    if (kind == Block::Kind::Paragraph || kind == Block::Kind::Heading
        || kind == Block::Kind::TableCell)
        block.alignment = currentAlignment();
    m_leafHasText = false;
    m_leafKeep = false;
    m_leafImageAlignment = Alignment::None;
    m_pendingSpace = false;
    m_pendingBreaks = 0;
    m_preNewlines = 0;
    return m_builder.currentBlock();
}

// Opens the block that content arriving now goes into.
void CmarkConverter::openLeaf()
{
    if (inHtmlTable()) {
        // Content between a table's cells is shown in a cell of its own.
        openHtmlCell(false, Alignment::None);
        return;
    }
    if (m_preformatted > 0) {
        beginLeaf(Block::Kind::CodeBlock);
        return;
    }
    if (m_inMarkdownLeaf && m_markdownLeaf == Block::Kind::Heading) {
        beginLeaf(Block::Kind::Heading, m_markdownHeading);
        return;
    }
    const int heading = innermost(Element::Heading);
    if (heading >= 0)
        beginLeaf(Block::Kind::Heading, m_open[heading].headingLevel);
    else
        beginLeaf(Block::Kind::Paragraph);
}

// A block boundary: the open leaf ends (inside a table cell, where blocks cannot go, its line
// does).
void CmarkConverter::endLeaf()
{
    if (!m_builder.isInBlock())
        return;
    if (isFlat()) {
        if (m_builder.currentBlockHasText())
            m_pendingBreaks = std::max(m_pendingBreaks, 1);
        m_pendingSpace = false;
        return;
    }
    Block &block = m_builder.currentBlock();
    // `align` on the images of a block that holds nothing else aligns the block (centred logos).
    if (block.kind == Block::Kind::Paragraph && !m_leafHasText
        && m_leafImageAlignment != Alignment::None && block.alignment == Alignment::None)
        block.alignment = m_leafImageAlignment;
    if (m_leafKeep)
        m_builder.endBlock();
    else
        m_builder.endBlockUnlessEmpty();
    m_leafKeep = false;
    m_pendingSpace = false;
    m_pendingBreaks = 0;
    m_preNewlines = 0;
    // Markdown text that goes on after HTML split its paragraph starts the next block without
    // the white space before it.
    m_trimLeadingSpace = m_inMarkdownLeaf;
}

// Writes what the open leaf owes before content (opening one when none is open): the line breaks
// and the space that came since its last content.
void CmarkConverter::beforeContent(bool image)
{
    if (!m_builder.isInBlock())
        openLeaf();
    if (m_builder.currentBlockHasText()) {
        if (m_pendingBreaks > 0) {
            for (int i = 0; i < m_pendingBreaks; ++i)
                m_builder.append(u'\n');
        } else if (m_pendingSpace && !m_builder.endsWithLineBreak()) {
            m_builder.append(u' ');
        }
    }
    m_pendingBreaks = 0;
    m_pendingSpace = false;
    m_trimLeadingSpace = false;
    if (!image)
        m_leafHasText = true;
}

// White space owed before an element that changes the look of what follows is written now, with
// the look of where it stands.
void CmarkConverter::flushPendingSpace()
{
    if (m_pendingSpace && m_pendingBreaks == 0 && m_builder.currentBlockHasText()
        && !m_builder.endsWithLineBreak())
        m_builder.append(u' ');
    m_pendingSpace = false;
}

CmarkConverter::Alignment CmarkConverter::currentAlignment() const
{
    for (int i = m_open.size() - 1; i >= 0; --i) {
        if (m_open[i].alignment != Alignment::None)
            return m_open[i].alignment;
    }
    return Alignment::None;
}

// HTML -----------------------------------------------------------------------------------------

// The HTML literal of a node as GitHub shows it: cmark's tag filter (the GFM extension) escapes
// the few tags that would change how the rest of the page is read (<script>, <style>, <title>
// ...), so they show as text. The filter works inside cmark's HTML renderer; the node goes
// through it only when it may hold such a tag.
QByteArray CmarkConverter::filteredHtml(cmark_node *node) const
{
    const char *literal = cmark_node_get_literal(node);
    const qsizetype size = cstrLength(literal);
    bool mayBeFiltered = false;
    for (qsizetype i = 0; i + 1 < size && !mayBeFiltered; ++i) {
        if (literal[i] != '<')
            continue;
        const char c = char(std::tolower(static_cast<unsigned char>(
            literal[i + 1] == '/' && i + 2 < size ? literal[i + 2] : literal[i + 1])));
        mayBeFiltered = std::strchr("tsxinp", c) != nullptr && c != '\0';
    }
    if (!mayBeFiltered || !m_htmlFilters)
        return QByteArray::fromRawData(literal, int(size));
    cmark_mem *mem = cmark_get_default_mem_allocator();
    char *html = cmark_render_html_with_mem(node, CMARK_OPT_UNSAFE, m_htmlFilters, mem);
    if (!html)
        return QByteArray::fromRawData(literal, int(size));
    QByteArray filtered(html);
    mem->free(html);
    return filtered;
}

void CmarkConverter::appendHtml(const QByteArray &html, bool inlineNode)
{
    const char *data = html.constData();
    const qsizetype size = html.size();
    qsizetype i = 0;
    while (i < size) {
        if (data[i] == '<') {
            const HtmlInMarkdown::Markup markup = HtmlInMarkdown::read(data + i, size - i);
            if (markup.kind == HtmlInMarkdown::Kind::Hidden) {
                i += markup.length;
                continue;
            }
            if (markup.kind == HtmlInMarkdown::Kind::StartTag) {
                startTag(markup, inlineNode);
                i += markup.length;
                continue;
            }
            if (markup.kind == HtmlInMarkdown::Kind::EndTag) {
                endTag(markup.name, inlineNode);
                i += markup.length;
                continue;
            }
            // A '<' that starts no markup is text.
        }
        const void *next = std::memchr(data + i + 1, '<', size_t(size - i - 1));
        const qsizetype end = next ? static_cast<const char *>(next) - data : size;
        appendHtmlText(data + i, end - i, inlineNode);
        i = end;
    }
}

void CmarkConverter::appendHtmlText(const char *data, qsizetype size, bool inlineNode)
{
    if (m_preformatted > 0 && !isFlat()) {
        appendPreformatted(decodeHtmlText(data, size));
        return;
    }
    if (inlineNode) {
        // Text in an inline HTML node (a filtered tag) stands in the Markdown text as written.
        QString text = decodeHtmlText(data, size);
        if (text.isEmpty())
            return;
        beforeContent();
        m_builder.append(text);
        return;
    }
    // As a browser flows it: runs of white space are one space, none at the start or end of a
    // block.
    qsizetype i = 0;
    while (i < size) {
        if (isHtmlSpace(data[i])) {
            m_pendingSpace = true;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && !isHtmlSpace(data[end]))
            ++end;
        QString text = decodeHtmlText(data + i, end - i);
        // A character reference for a line break is white space in a line.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
        beforeContent();
        m_builder.append(text);
        i = end;
    }
}

void CmarkConverter::appendPreformatted(const QString &raw)
{
    QString text = raw;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (m_dropNewline && !text.isEmpty()) {
        // A line break right after <pre> is not part of its text.
        if (text.startsWith(QLatin1Char('\n')))
            text.remove(0, 1);
        m_dropNewline = false;
    }
    // Line breaks at the end wait for more text: the last line ends without one.
    int body = text.size();
    while (body > 0 && text.at(body - 1) == QLatin1Char('\n'))
        --body;
    if (body == 0) {
        m_preNewlines += text.size();
        return;
    }
    if (!m_builder.isInBlock())
        openLeaf();
    for (; m_preNewlines > 0; --m_preNewlines)
        m_builder.append(u'\n');
    m_builder.append(QStringView(text).left(body));
    m_preNewlines = text.size() - body;
    m_leafHasText = true;
}

namespace {

AttributedText::Alignment alignmentOf(const QByteArray &value)
{
    const QByteArray v = value.trimmed().toLower();
    if (v == "center" || v == "middle")
        return AttributedText::Alignment::Center;
    if (v == "right")
        return AttributedText::Alignment::Right;
    if (v == "left")
        return AttributedText::Alignment::Left;
    return AttributedText::Alignment::None;
}

} // namespace

// What each tag we know does. The inline roles are GitHub's: its sanitizer keeps these elements
// and its style sheet gives them this look.
CmarkConverter::Element CmarkConverter::classify(const QByteArray &name, InlineRole *role)
{
    struct Entry {
        Element element;
        InlineRole role;
    };
    static const QHash<QByteArray, Entry> table = [] {
        QHash<QByteArray, Entry> t;
        const auto add = [&t](std::initializer_list<const char *> names, Element e,
                             InlineRole r = InlineRole::Emphasized) {
            for (const char *n : names)
                t.insert(n, Entry { e, r });
        };
        add({ "b", "strong" }, Element::Inline, InlineRole::Strong);
        add({ "i", "em", "cite", "var", "dfn" }, Element::Inline, InlineRole::Emphasized);
        add({ "code", "kbd", "samp", "tt" }, Element::Inline, InlineRole::Code);
        add({ "sup" }, Element::Inline, InlineRole::Superscript);
        add({ "sub" }, Element::Inline, InlineRole::Subscript);
        add({ "del", "s", "strike" }, Element::Inline, InlineRole::Strikethrough);
        add({ "ins", "u" }, Element::Inline, InlineRole::Underline);
        add({ "mark" }, Element::Inline, InlineRole::Highlight);
        add({ "small" }, Element::Inline, InlineRole::Small);
        add({ "a" }, Element::Link);
        add({ "span", "picture", "abbr", "bdi", "bdo", "font", "q", "time", "data" },
            Element::Transparent);
        add({ "br" }, Element::LineBreak);
        add({ "img" }, Element::Image);
        add({ "hr" }, Element::Rule);
        add({ "area", "base", "col", "embed", "input", "link", "meta", "param", "source", "track",
                "wbr" },
            Element::Void);
        add({ "p" }, Element::Paragraph);
        add({ "div", "center", "address", "article", "aside", "body", "caption", "dd", "dialog",
                "dir", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "header",
                "hgroup", "html", "legend", "main", "menu", "nav", "section" },
            Element::Division);
        add({ "h1", "h2", "h3", "h4", "h5", "h6" }, Element::Heading);
        add({ "pre", "listing" }, Element::Pre);
        add({ "blockquote" }, Element::Quote);
        add({ "ul", "ol" }, Element::List);
        add({ "li" }, Element::ListItem);
        add({ "table" }, Element::Table);
        add({ "thead", "tbody", "tfoot", "colgroup" }, Element::TableSection);
        add({ "tr" }, Element::Row);
        add({ "td", "th" }, Element::Cell);
        add({ "details" }, Element::Details);
        add({ "summary" }, Element::Summary);
        return t;
    }();
    const auto found = table.constFind(name);
    if (found == table.cend())
        return Element::Unknown;
    if (role)
        *role = found->role;
    return found->element;
}

// The next item of the innermost list.
AttributedText::Container CmarkConverter::nextListItem()
{
    ListContext &list = m_lists.last();
    ++list.items;
    Container item;
    item.kind = Container::Kind::ListItem;
    item.id = m_builder.newContainerId();
    item.listId = list.listId;
    item.listType = list.type;
    item.depth = m_lists.size();
    // Ordered numbers stay within int: cmark caps a list's start at nine digits, HTML's is
    // checked where it is read.
    item.number
        = list.type == Container::ListType::Ordered ? list.start + list.items - 1 : list.items;
    return item;
}

void CmarkConverter::startTag(const HtmlInMarkdown::Markup &tag, bool inlineNode)
{
    InlineRole role = InlineRole::Emphasized;
    const Element element = classify(tag.name, &role);
    OpenElement open;
    open.name = tag.name;
    open.element = element;
    open.scope = m_scope;

    switch (element) {
    case Element::Unknown:
    case Element::Void:
    case Element::Transparent:
    case Element::TableSection:
        return;
    case Element::LineBreak:
        lineBreak(inlineNode);
        return;
    case Element::Image:
        beforeContent(true);
        appendHtmlImage(tag);
        return;
    case Element::Rule:
        appendRule();
        return;
    case Element::Inline:
        if (tag.selfClosing)
            return;
        flushPendingSpace();
        open.hasRole = true;
        open.role = role;
        pushElement(open);
        setRole(role, +1);
        return;
    case Element::Link: {
        if (tag.selfClosing)
            return;
        flushPendingSpace();
        const QByteArray href = tag.attribute("href");
        if (!href.isNull()) {
            const QUrl url = resolve(decodeHtmlText(href).trimmed());
            pushLink(url.isEmpty() ? -1 : m_builder.addLink(url));
            open.pushedLink = true;
        }
        pushElement(open);
        return;
    }
    case Element::Cell:
    case Element::Row:
        startHtmlTableTag(tag, open);
        return;
    default:
        break;
    }
    if (tag.selfClosing) {
        endLeaf();
        return;
    }
    startBlockTag(tag, open);
}

void CmarkConverter::startHtmlTableTag(const HtmlInMarkdown::Markup &tag, OpenElement open)
{
    const Element element = open.element;
    const int table = innermost(Element::Table);
    if (table < 0 || m_open[table].nestedTable) {
        // Outside a table, or in one inside a cell: a row breaks the line, a cell is a space
        // (kept open, so that its end tag closes it and not the cell around the table).
        if (element == Element::Row)
            endLeaf();
        else
            m_pendingSpace = true;
        if (table >= 0) {
            open.nestedTable = true;
            pushElement(open);
        }
        return;
    }
    // A new row or cell ends the cell (and a new row the row) still open.
    while (m_open.size() > table + 1
        && (element == Element::Row || m_open.last().element != Element::Row))
        popElement();
    closeHtmlCell();
    if (element == Element::Row) {
        ++m_htmlTable.row;
        m_htmlTable.column = 0;
        pushElement(open);
        return;
    }
    const QByteArray align = tag.attribute("align");
    openHtmlCell(tag.name == "th", align.isNull() ? Alignment::None : alignmentOf(align));
    pushElement(open);
}

void CmarkConverter::startBlockTag(const HtmlInMarkdown::Markup &tag, OpenElement open)
{
    const Element element = open.element;
    // Elements that cannot stand inside a <p> end it, as in a browser.
    const int block = innermostBlockElement();
    if (block >= 0
        && (m_open[block].element == Element::Paragraph
            || (element == Element::Heading && m_open[block].element == Element::Heading)))
        closeElement(block);
    if (element == Element::ListItem) {
        // A new item ends the item still open in the same list.
        for (int i = m_open.size() - 1; i >= 0 && m_open[i].scope == m_scope; --i) {
            if (m_open[i].element == Element::List)
                break;
            if (m_open[i].element == Element::ListItem) {
                closeElement(i);
                break;
            }
        }
    }
    endLeaf();

    const QByteArray align = tag.attribute("align");
    if (!align.isNull())
        open.alignment = alignmentOf(align);
    if (tag.name == "center")
        open.alignment = Alignment::Center;

    switch (element) {
    case Element::Heading:
        open.headingLevel = tag.name.at(1) - '0';
        break;
    case Element::Pre:
        pushElement(open);
        ++m_preformatted;
        m_dropNewline = true;
        updateRoles(); // preformatted text carries no inline roles
        if (!isFlat())
            beginLeaf(Block::Kind::CodeBlock);
        return;
    case Element::Quote: {
        Container quote;
        quote.kind = Container::Kind::BlockQuote;
        quote.id = m_builder.newContainerId();
        open.pushedContainer = pushHtmlContainer(quote);
        break;
    }
    case Element::List: {
        if (isFlat())
            break;
        ListContext list;
        list.listId = m_builder.newContainerId();
        list.type
            = tag.name == "ol" ? Container::ListType::Ordered : Container::ListType::Unordered;
        bool ok = false;
        const int start = tag.attribute("start").trimmed().toInt(&ok);
        if (ok && start >= 0 && start < 1000000000)
            list.start = start;
        m_lists.append(list);
        open.pushedList = true;
        break;
    }
    case Element::ListItem: {
        if (isFlat())
            break;
        const int list = innermost(Element::List);
        if (list < 0 || !m_open[list].pushedList) {
            // An item outside a list makes a list of its own.
            ListContext implicit;
            implicit.listId = m_builder.newContainerId();
            m_lists.append(implicit);
            open.pushedList = true;
        }
        open.pushedContainer = pushHtmlContainer(nextListItem());
        break;
    }
    case Element::Table:
        if (isFlat()) {
            open.nestedTable = true;
            break;
        }
        m_htmlTable = HtmlTable();
        m_htmlTable.index = m_builder.beginTable({});
        break;
    case Element::Summary: {
        Container summary;
        summary.kind = Container::Kind::Summary;
        summary.id = m_builder.newContainerId();
        summary.listId = m_builder.newContainerId();
        summary.depth = m_lists.size() + 1;
        summary.number = 1;
        open.pushedContainer = pushHtmlContainer(summary);
        open.hasRole = true;
        open.role = InlineRole::Strong;
        setRole(InlineRole::Strong, +1);
        break;
    }
    default:
        break;
    }
    pushElement(open);
}

void CmarkConverter::endTag(const QByteArray &name, bool inlineNode)
{
    InlineRole role;
    const Element element = classify(name, &role);
    if (element == Element::LineBreak) {
        lineBreak(inlineNode); // </br> is read as <br>
        return;
    }
    if (element == Element::Inline || element == Element::Link)
        flushPendingSpace(); // white space inside the element has its look
    const bool tablePart = element == Element::Table || element == Element::Row
        || element == Element::Cell || element == Element::TableSection;
    for (int i = m_open.size() - 1; i >= 0 && m_open[i].scope == m_scope; --i) {
        if (m_open[i].name == name) {
            closeElement(i);
            return;
        }
        // An end tag does not reach out of a table cell or table (but a table part's does).
        if (!tablePart
            && (m_open[i].element == Element::Cell || m_open[i].element == Element::Table))
            break;
    }
    // Closing what is not open: </p> still ends a paragraph; the rest is ignored.
    if (element == Element::Paragraph)
        endLeaf();
}

void CmarkConverter::lineBreak(bool inlineNode)
{
    if (m_preformatted > 0 && !isFlat()) {
        appendPreformatted(QStringLiteral("\n"));
        return;
    }
    if (inlineNode) {
        // In a line of Markdown text: a hard break where it stands.
        if (!m_builder.isInBlock())
            openLeaf();
        m_builder.append(u'\n');
        m_pendingSpace = false;
        m_trimLeadingSpace = true;
        return;
    }
    if (m_builder.currentBlockHasText())
        ++m_pendingBreaks;
    m_pendingSpace = false;
}

void CmarkConverter::pushElement(OpenElement element)
{
    m_open.append(std::move(element));
}

void CmarkConverter::closeElement(int index)
{
    while (m_open.size() > index)
        popElement();
}

void CmarkConverter::popElement()
{
    const OpenElement open = m_open.takeLast();
    if (open.hasRole)
        setRole(open.role, -1);
    if (open.pushedLink)
        popLink();
    switch (open.element) {
    case Element::Paragraph:
    case Element::Division:
    case Element::Heading:
    case Element::Details:
        endLeaf();
        break;
    case Element::Pre:
        --m_preformatted;
        m_dropNewline = false;
        endLeaf();
        updateRoles();
        break;
    case Element::Quote:
    case Element::ListItem:
    case Element::Summary:
    case Element::List:
        endLeaf();
        if (open.pushedContainer)
            popHtmlContainer();
        if (open.pushedList && !m_lists.isEmpty())
            m_lists.removeLast();
        break;
    case Element::Table:
        if (open.nestedTable) {
            endLeaf();
            break;
        }
        closeHtmlCell();
        if (m_htmlTable.index >= 0)
            m_builder.endRaggedTable(m_htmlTable.index);
        m_htmlTable = HtmlTable();
        break;
    case Element::Row:
    case Element::Cell:
        if (open.nestedTable) {
            if (open.element == Element::Row)
                endLeaf();
            break;
        }
        closeHtmlCell();
        break;
    default:
        break;
    }
}

void CmarkConverter::closeScope()
{
    while (!m_open.isEmpty() && m_open.last().scope >= m_scope)
        popElement();
}

// The innermost open element in the current scope that is not an inline one.
int CmarkConverter::innermostBlockElement() const
{
    for (int i = m_open.size() - 1; i >= 0 && m_open[i].scope == m_scope; --i) {
        if (m_open[i].element != Element::Inline && m_open[i].element != Element::Link)
            return i;
    }
    return -1;
}

int CmarkConverter::innermost(Element element) const
{
    for (int i = m_open.size() - 1; i >= 0; --i) {
        if (m_open[i].element == element)
            return i;
    }
    return -1;
}

bool CmarkConverter::inHtmlTable() const
{
    return m_htmlTable.index >= 0 && !m_htmlTable.cellOpen;
}

bool CmarkConverter::pushHtmlContainer(const Container &container)
{
    if (isFlat() || m_builder.containerDepth() >= MarkdownParser::MaximumNestingDepth)
        return false;
    endLeaf();
    OpenContainer open;
    open.firstBlock = m_builder.blockCount();
    open.pushed = true;
    m_builder.pushContainer(container);
    m_containers.append(open);
    return true;
}

void CmarkConverter::popHtmlContainer()
{
    endLeaf();
    if (m_containers.isEmpty())
        return;
    const OpenContainer open = m_containers.takeLast();
    if (m_builder.blockCount() == open.firstBlock)
        beginLeaf(Block::Kind::Paragraph);
    m_builder.endBlock();
    m_builder.popContainer();
}

void CmarkConverter::openHtmlCell(bool header, Alignment alignment)
{
    closeHtmlCell();
    if (m_htmlTable.row < 0)
        m_htmlTable.row = 0;
    const Alignment inherited = currentAlignment();
    Block &cell = beginLeaf(Block::Kind::TableCell);
    cell.table = m_htmlTable.index;
    cell.row = m_htmlTable.row;
    cell.column = m_htmlTable.column++;
    cell.header = header;
    cell.alignment = alignment != Alignment::None ? alignment : inherited;
    m_htmlTable.cellOpen = true;
}

void CmarkConverter::closeHtmlCell()
{
    if (!m_htmlTable.cellOpen)
        return;
    m_htmlTable.cellOpen = false;
    m_builder.endBlock();
}

void CmarkConverter::appendHtmlImage(const HtmlInMarkdown::Markup &tag)
{
    AttributedText::Image image;
    image.source = resolve(decodeHtmlText(tag.attribute("src")).trimmed());
    image.alt = decodeHtmlText(tag.attribute("alt"));
    image.title = decodeHtmlText(tag.attribute("title"));
    image.width = HtmlInMarkdown::parseSize(tag.attribute("width"));
    image.height = HtmlInMarkdown::parseSize(tag.attribute("height"));
    const QByteArray align = tag.attribute("align");
    if (!align.isNull() && alignmentOf(align) != Alignment::None)
        m_leafImageAlignment = alignmentOf(align);
    m_builder.appendImage(std::move(image));
}

void CmarkConverter::appendRule()
{
    const int block = innermostBlockElement();
    if (block >= 0 && m_open[block].element == Element::Paragraph)
        closeElement(block);
    endLeaf();
    if (isFlat())
        return;
    m_builder.beginBlock(Block::Kind::ThematicBreak);
    m_builder.endBlock();
}

void CmarkConverter::setRole(InlineRole role, int delta)
{
    int &count = m_roleCounts[roleIndex(role)];
    count += delta;
    m_roles.setFlag(role, count > 0);
    updateRoles();
}

void CmarkConverter::updateRoles()
{
    m_builder.setRoles(m_preformatted == 0 || isFlat() ? m_roles : AttributedText::InlineRoles());
}

void CmarkConverter::pushLink(int link)
{
    m_links.append(link);
    m_builder.setLink(link);
}

void CmarkConverter::popLink()
{
    if (!m_links.isEmpty())
        m_links.removeLast();
    m_builder.setLink(m_links.isEmpty() ? -1 : m_links.last());
}
QString CmarkConverter::decodeHtmlText(const char *data, qsizetype size)
{
    QString out;
    out.reserve(int(size));
    qsizetype i = 0;
    while (i < size) {
        const char *amp = static_cast<const char *>(std::memchr(data + i, '&', size_t(size - i)));
        const qsizetype next = amp ? amp - data : size;
        out += QString::fromUtf8(data + i, int(next - i));
        if (!amp)
            break;
        i = next + 1;
        // &#123; &#x1F600; &name; - anything else is a literal '&'.
        qsizetype end = i;
        if (end < size && data[end] == '#') {
            ++end;
            const bool hex = end < size && (data[end] == 'x' || data[end] == 'X');
            if (hex)
                ++end;
            const qsizetype digitsStart = end;
            while (end < size && end - digitsStart < 8
                && (std::isdigit(static_cast<unsigned char>(data[end]))
                    || (hex && std::isxdigit(static_cast<unsigned char>(data[end])))))
                ++end;
            if (end > digitsStart && end < size && data[end] == ';') {
                bool ok = false;
                uint cp = QByteArray(data + digitsStart, int(end - digitsStart))
                              .toUInt(&ok, hex ? 16 : 10);
                if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    cp = 0xFFFD;
                const char32_t c32 = cp;
                out += QString::fromUcs4(&c32, 1);
                i = end + 1;
                continue;
            }
        } else {
            while (
                end < size && end - i < 32 && std::isalnum(static_cast<unsigned char>(data[end])))
                ++end;
            if (end > i && end < size && data[end] == ';') {
                const QString decoded = namedEntity(QByteArray(data + i, int(end - i)));
                if (!decoded.isNull()) {
                    out += decoded;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += QLatin1Char('&');
    }
    return out;
}

QString CmarkConverter::namedEntity(const QByteArray &name)
{
    // cmark knows all of HTML's named entities but offers no lookup, so we ask its parser to
    // read "&name;" as a paragraph. Each name once per document, and only a bounded number of
    // names, so a block full of made-up entities stays cheap.
    const auto cached = m_entities.constFind(name);
    if (cached != m_entities.constEnd())
        return *cached;
    if (++m_entityLookups > 512)
        return QString();
    const QByteArray source = '&' + name + ';';
    QString decoded;
    NodePtr doc(cmark_parse_document(source.constData(), size_t(source.size()), CMARK_OPT_DEFAULT));
    cmark_node *paragraph = doc ? cmark_node_first_child(doc.get()) : nullptr;
    cmark_node *text = paragraph ? cmark_node_first_child(paragraph) : nullptr;
    if (text && cmark_node_get_type(text) == CMARK_NODE_TEXT) {
        QByteArray literal;
        for (; text && cmark_node_get_type(text) == CMARK_NODE_TEXT; text = cmark_node_next(text))
            literal += cmark_node_get_literal(text);
        if (literal != source)
            decoded = QString::fromUtf8(literal);
    }
    m_entities.insert(name, decoded);
    return decoded;
}

QUrl CmarkConverter::resolve(const QString &url) const
{
    if (url.isEmpty())
        return QUrl();
    QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid()) {
        // Any absolute URL with a scheme stays a link; what to do with it is the window's
        // choice. QUrl refuses some hosts a browser takes ("foo,bar", "🍄.ga", ".."): such a URL
        // keeps its scheme and the rest of its text, percent-encoded, as an opaque URL.
        int colon = 0;
        while (colon < url.size()
            && (url.at(colon).isLetter()
                || (colon > 0
                    && (url.at(colon).isDigit() || url.at(colon) == QLatin1Char('+')
                        || url.at(colon) == QLatin1Char('-') || url.at(colon) == QLatin1Char('.'))))
            && url.at(colon).unicode() < 128)
            ++colon;
        if (colon == 0 || colon >= url.size() || url.at(colon) != QLatin1Char(':'))
            return parsed;
        const QByteArray rest = QUrl::toPercentEncoding(url.mid(colon + 1), "!$&'()*+,;=:@?#[]~");
        return QUrl(
            url.left(colon) + QLatin1Char(':') + QString::fromLatin1(rest), QUrl::StrictMode);
    }
    if (parsed.isRelative() && m_baseUrl.isValid() && !m_baseUrl.isEmpty())
        return m_baseUrl.resolved(parsed);
    return parsed;
}

} // namespace Quillmox
