#include "MarkdownParser.h"

#include "AttributedTextBuilder.h"
#include "HtmlInMarkdown.h"
#include "ParseWorkBudget.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cctype>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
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

Q_LOGGING_CATEGORY(lcMarkdown, "quillmox.kit.markdown", QtCriticalMsg)

using Block = AttributedText::Block;
using Container = AttributedText::Container;
using InlineRole = AttributedText::InlineRole;

struct ParserDeleter {
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};
struct IterDeleter {
    void operator()(cmark_iter *i) const { cmark_iter_free(i); }
};
using ParserPtr = std::unique_ptr<cmark_parser, ParserDeleter>;
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;
using IterPtr = std::unique_ptr<cmark_iter, IterDeleter>;

// The four GitHub extensions we parse with. Registration mutates cmark's global registry, so it
// runs exactly once (a function-local static is initialised thread-safely).
struct Extensions {
    cmark_syntax_extension *table = nullptr;
    cmark_syntax_extension *strikethrough = nullptr;
    cmark_syntax_extension *autolink = nullptr;
    cmark_syntax_extension *tasklist = nullptr;

    bool isComplete() const { return table && strikethrough && autolink && tasklist; }
};

const Extensions &extensions()
{
    static const Extensions e = [] {
        cmark_gfm_core_extensions_ensure_registered();
        Extensions x;
        x.table = cmark_find_syntax_extension("table");
        x.strikethrough = cmark_find_syntax_extension("strikethrough");
        x.autolink = cmark_find_syntax_extension("autolink");
        x.tasklist = cmark_find_syntax_extension("tasklist");
        return x;
    }();
    return e;
}

// Strikethrough accepts "~x~" as GitHub does; no footnotes, no smart punctuation.
constexpr int ParserOptions = CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8;

QString tr(const char *text)
{
    return QCoreApplication::translate("Quillmox::MarkdownParser", text);
}

qsizetype cstrLength(const char *s)
{
    return s ? qsizetype(std::strlen(s)) : 0;
}

// cmark-gfm 0.29.0.gfm.6 expands link references without limit (a short input can ask for
// gigabytes) and has a few superlinear paths (unterminated HTML declarations, huge tables). We
// keep it within a work budget instead (ParseWorkBudget, fixed by the input alone): every
// allocation of a parse goes through this guard, which counts the allocations and the bytes
// held, and when either runs out it abandons the parse by jumping back to `runCmark` and frees
// everything cmark allocated. Only C frames (cmark's) lie between the jump's target and the
// allocator, so the jump skips no destructor.
class CmarkGuard {
public:
    enum class Failure { None, Memory, Work };

    explicit CmarkGuard(const ParseWorkBudget &budget)
        : m_limit(budget.byteLimit()), m_nodeLimit(budget.nodeLimit())
    {
        m_list.prev = m_list.next = &m_list;
        m_previous = s_current;
        s_current = this;
        m_mem.calloc = &CmarkGuard::calloc;
        m_mem.realloc = &CmarkGuard::realloc;
        m_mem.free = &CmarkGuard::free;
    }
    ~CmarkGuard()
    {
        qCDebug(lcMarkdown, "cmark held at most %zu bytes of %zu allowed", m_peak, m_limit);
        // Whatever cmark still holds (all of it after an abandoned parse) goes now.
        while (m_list.next != &m_list) {
            Header *h = m_list.next;
            unlink(h);
            std::free(h);
        }
        s_current = m_previous;
    }
    CmarkGuard(const CmarkGuard &) = delete;
    CmarkGuard &operator=(const CmarkGuard &) = delete;

    cmark_mem *mem() { return &m_mem; }
    Failure failure() const { return m_failure; }

    // Feeds the input and finishes the parse with the guard armed; nullptr when it was abandoned
    // (see failure()) or cmark gave no document. After an abandoned parse the parser must not be
    // touched again: its memory is gone with the guard.
    cmark_node *runCmark(cmark_parser *parser, const char *data, size_t size)
    {
        std::jmp_buf escape;
        m_escape = &escape;
        if (setjmp(escape) != 0) {
            m_escape = nullptr;
            return nullptr;
        }
        cmark_parser_feed(parser, data, size);
        cmark_node *root = cmark_parser_finish(parser);
        m_escape = nullptr;
        return root;
    }

private:
    struct alignas(std::max_align_t) Header {
        Header *prev;
        Header *next;
        size_t size;
    };

    static void unlink(Header *h)
    {
        h->prev->next = h->next;
        h->next->prev = h->prev;
    }
    void link(Header *h)
    {
        h->next = m_list.next;
        h->prev = &m_list;
        m_list.next->prev = h;
        m_list.next = h;
    }

    // Called before every allocation of `size` more bytes; jumps out when a budget is spent.
    void charge(size_t size)
    {
        m_used += size;
        m_peak = std::max(m_peak, m_used);
        if (!m_escape)
            return;
        if (m_used > m_limit)
            abandon(Failure::Memory);
        if (++m_allocations > m_nodeLimit)
            abandon(Failure::Work);
    }
    [[noreturn]] void abandon(Failure failure)
    {
        m_failure = failure;
        std::jmp_buf *escape = m_escape;
        m_escape = nullptr;
        std::longjmp(*escape, 1);
    }
    [[noreturn]] static void outOfMemory()
    {
        // cmark's own allocator aborts here as well: it cannot handle a failed allocation.
        qFatal("cmark-gfm: out of memory");
    }

    static void *calloc(size_t count, size_t size)
    {
        CmarkGuard *g = s_current;
        if (size != 0 && count > (SIZE_MAX - sizeof(Header)) / size)
            outOfMemory();
        const size_t bytes = count * size;
        g->charge(bytes);
        auto *h = static_cast<Header *>(std::calloc(1, sizeof(Header) + bytes));
        if (!h)
            outOfMemory();
        h->size = bytes;
        g->link(h);
        return h + 1;
    }
    static void *realloc(void *p, size_t size)
    {
        if (!p)
            return calloc(1, size);
        CmarkGuard *g = s_current;
        Header *old = static_cast<Header *>(p) - 1;
        if (size > SIZE_MAX - sizeof(Header))
            outOfMemory();
        if (size > old->size)
            g->charge(size - old->size);
        else
            g->m_used -= old->size - size;
        unlink(old);
        auto *h = static_cast<Header *>(std::realloc(old, sizeof(Header) + size));
        if (!h)
            outOfMemory();
        h->size = size;
        g->link(h);
        return h + 1;
    }
    static void free(void *p)
    {
        if (!p)
            return;
        Header *h = static_cast<Header *>(p) - 1;
        s_current->m_used -= h->size;
        unlink(h);
        std::free(h);
    }

    static thread_local CmarkGuard *s_current;

    cmark_mem m_mem {};
    Header m_list {};
    size_t m_used = 0; // bytes cmark holds now
    size_t m_peak = 0;
    const size_t m_limit;
    const size_t m_nodeLimit;
    size_t m_allocations = 0;
    std::jmp_buf *m_escape = nullptr;
    Failure m_failure = Failure::None;
    CmarkGuard *m_previous = nullptr;
};

thread_local CmarkGuard *CmarkGuard::s_current = nullptr;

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

// Walks cmark's tree once, front to back, and builds the text. The walk is iterative (cmark's
// iterator), and the nesting bound is checked on the way down, so neither the tree's depth nor
// its size can exhaust the stack.
class Converter {
public:
    Converter(const QUrl &baseUrl, int expectedLength)
        : m_baseUrl(baseUrl), m_builder(expectedLength)
    {
    }

    // False with `error` set when the document cannot be converted.
    bool run(cmark_node *root, QString *error);
    AttributedText finish() { return m_builder.finish(); }

private:
    struct ListContext {
        int listId = 0;
        Container::ListType type = Container::ListType::Unordered;
        int start = 1;
        int items = 0;
        bool tight = true;
    };
    struct TableContext {
        int index = 0;
        int columns = 0;
        int row = -1;
        int column = 0;
    };
    struct PendingImage {
        AttributedText::Image image;
        int depth = 0; // images nested inside this one's description
    };

    bool enter(cmark_node *node, cmark_iter *iter);
    void exit(cmark_node *node);
    bool enterExtension(cmark_node *node, cmark_node_type type, cmark_iter *iter);
    void exitExtension(cmark_node_type type);

    void enterContainer(const Container &container);
    void exitContainer();
    void updateRoles();
    void appendInlineHtml(const char *literal);
    void appendHtmlBlock(const char *data, qsizetype size);
    void appendHtmlImage(const HtmlInMarkdown::Markup &markup);
    void appendCodeBlock(cmark_node *node);

    QString decodeHtmlText(const char *data, qsizetype size);
    QString decodeHtmlText(const QByteArray &raw)
    {
        return decodeHtmlText(raw.constData(), raw.size());
    }
    QString namedEntity(const QByteArray &name);
    QUrl resolve(const QString &url) const;
    QUrl resolve(const char *url) const { return resolve(QString::fromUtf8(url)); }

    const QUrl m_baseUrl;
    AttributedTextBuilder m_builder;
    int m_depth = 0;

    QVector<ListContext> m_lists;
    QVector<int> m_containerFirstBlock; // block count when each open container began
    TableContext m_table;

    int m_emphasis = 0;
    int m_strong = 0;
    int m_strikethrough = 0;
    int m_code = 0;
    QVector<int> m_links; // open links, innermost last
    PendingImage m_image; // while m_image.depth > 0, inlines go to its alt text
    QByteArray m_hiding; // an open inline <script>/<style>: inlines are hidden until it closes

    QHash<QByteArray, QString> m_entities;
    int m_entityLookups = 0;
};

bool Converter::run(cmark_node *root, QString *error)
{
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
    return true;
}

// Returns false when it skipped the node's subtree (its exit event will not come).
bool Converter::enter(cmark_node *node, cmark_iter *iter)
{
    const cmark_node_type type = cmark_node_get_type(node);

    if (m_image.depth > 0) {
        // Inside an image description only the words count: they become its alt text.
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
    if (!m_hiding.isEmpty()) {
        // Inside an inline <script> or <style>: nothing that shows characters.
        switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            return true;
        case CMARK_NODE_IMAGE:
            cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            return false;
        default:
            break;
        }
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
            qCWarning(lcMarkdown, "list item outside a list");
            m_lists.append(ListContext());
        }
        ListContext &list = m_lists.last();
        ++list.items;
        Container item;
        item.kind = Container::Kind::ListItem;
        item.id = m_builder.newContainerId();
        item.listId = list.listId;
        item.listType = list.type;
        item.depth = m_lists.size();
        // Ordered numbers stay within int: cmark caps a list's start at nine digits.
        item.number
            = list.type == Container::ListType::Ordered ? list.start + list.items - 1 : list.items;
        item.tight = list.tight;
        if (cmark_node_get_syntax_extension(node) == extensions().tasklist) {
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
    case CMARK_NODE_HTML_BLOCK: {
        const char *literal = cmark_node_get_literal(node);
        appendHtmlBlock(literal, cstrLength(literal));
        return true;
    }
    case CMARK_NODE_PARAGRAPH:
        m_builder.beginBlock(Block::Kind::Paragraph);
        return true;
    case CMARK_NODE_HEADING:
        m_builder.beginBlock(Block::Kind::Heading).headingLevel
            = qBound(1, cmark_node_get_heading_level(node), 6);
        return true;
    case CMARK_NODE_THEMATIC_BREAK:
        m_builder.beginBlock(Block::Kind::ThematicBreak);
        m_builder.endBlock();
        return true;
    case CMARK_NODE_FOOTNOTE_DEFINITION:
    case CMARK_NODE_FOOTNOTE_REFERENCE:
        // Footnotes are not enabled; should one appear, its content is not ours to show.
        qCWarning(lcMarkdown, "unexpected footnote node");
        cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
        return false;
    case CMARK_NODE_TEXT: {
        const char *literal = cmark_node_get_literal(node);
        m_builder.appendUtf8(literal, cstrLength(literal));
        return true;
    }
    case CMARK_NODE_SOFTBREAK:
        // A line that ends in a hard break (a <br> tag) starts the next one already; the soft
        // break is white space at the start of a line then, which a browser does not show.
        if (!m_builder.endsWithLineBreak())
            m_builder.append(u' ');
        return true;
    case CMARK_NODE_LINEBREAK:
        m_builder.append(u'\n');
        return true;
    case CMARK_NODE_CODE: {
        ++m_code;
        updateRoles();
        const char *literal = cmark_node_get_literal(node);
        m_builder.appendUtf8(literal, cstrLength(literal));
        --m_code;
        updateRoles();
        return true;
    }
    case CMARK_NODE_HTML_INLINE:
        appendInlineHtml(cmark_node_get_literal(node));
        return true;
    case CMARK_NODE_EMPH:
        ++m_emphasis;
        updateRoles();
        return true;
    case CMARK_NODE_STRONG:
        ++m_strong;
        updateRoles();
        return true;
    case CMARK_NODE_LINK: {
        const char *url = cmark_node_get_url(node);
        const int link = cstrLength(url) > 0 ? m_builder.addLink(resolve(url)) : -1;
        m_links.append(link);
        m_builder.setLink(link);
        return true;
    }
    case CMARK_NODE_IMAGE:
        m_image = PendingImage();
        m_image.depth = 1;
        m_image.image.source = resolve(cmark_node_get_url(node));
        m_image.image.title = QString::fromUtf8(cmark_node_get_title(node));
        return true;
    case CMARK_NODE_NONE:
        return true;
    default:
        return enterExtension(node, type, iter);
    }
}

bool Converter::enterExtension(cmark_node *node, cmark_node_type type, cmark_iter *iter)
{
    if (type == CMARK_NODE_STRIKETHROUGH) {
        ++m_strikethrough;
        updateRoles();
        return true;
    }
    if (type == CMARK_NODE_TABLE) {
        const int columns = cmark_gfm_extensions_get_table_columns(node);
        const uint8_t *raw = cmark_gfm_extensions_get_table_alignments(node);
        QVector<AttributedText::Alignment> alignments(columns, AttributedText::Alignment::None);
        for (int i = 0; raw && i < columns; ++i) {
            switch (raw[i]) {
            case 'l':
                alignments[i] = AttributedText::Alignment::Left;
                break;
            case 'c':
                alignments[i] = AttributedText::Alignment::Center;
                break;
            case 'r':
                alignments[i] = AttributedText::Alignment::Right;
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
        ++m_table.row;
        m_table.column = 0;
        return true;
    }
    if (type == CMARK_NODE_TABLE_CELL) {
        if (m_table.row < 0 || m_table.column >= m_table.columns) {
            // Cells beyond the header's count are not part of the table.
            cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            return false;
        }
        Block &cell = m_builder.beginBlock(Block::Kind::TableCell);
        cell.table = m_table.index;
        cell.row = m_table.row;
        cell.column = m_table.column++;
        return true;
    }
    qCWarning(lcMarkdown, "unknown node type %s", cmark_node_get_type_string(node));
    return true;
}

void Converter::exit(cmark_node *node)
{
    const cmark_node_type type = cmark_node_get_type(node);

    if (m_image.depth > 0) {
        if (type == CMARK_NODE_IMAGE && --m_image.depth == 0)
            m_builder.appendImage(std::move(m_image.image));
        return;
    }

    switch (type) {
    case CMARK_NODE_BLOCK_QUOTE:
        exitContainer();
        break;
    case CMARK_NODE_LIST:
        if (!m_lists.isEmpty())
            m_lists.removeLast();
        break;
    case CMARK_NODE_ITEM:
        exitContainer();
        break;
    case CMARK_NODE_PARAGRAPH:
        m_builder.endBlockUnlessEmpty();
        m_hiding.clear(); // an unclosed inline <script> hides no further than its block
        break;
    case CMARK_NODE_HEADING:
        m_builder.endBlock();
        m_hiding.clear();
        break;
    case CMARK_NODE_EMPH:
        --m_emphasis;
        updateRoles();
        break;
    case CMARK_NODE_STRONG:
        --m_strong;
        updateRoles();
        break;
    case CMARK_NODE_LINK:
        if (!m_links.isEmpty())
            m_links.removeLast();
        m_builder.setLink(m_links.isEmpty() ? -1 : m_links.last());
        break;
    default:
        exitExtension(type);
        break;
    }
}

void Converter::exitExtension(cmark_node_type type)
{
    if (type == CMARK_NODE_STRIKETHROUGH) {
        --m_strikethrough;
        updateRoles();
    } else if (type == CMARK_NODE_TABLE_CELL) {
        m_builder.endBlock();
        m_hiding.clear();
    } else if (type == CMARK_NODE_TABLE_ROW) {
        while (m_table.column < m_table.columns) {
            Block &cell = m_builder.beginBlock(Block::Kind::TableCell);
            cell.table = m_table.index;
            cell.row = m_table.row;
            cell.column = m_table.column++;
        }
        m_builder.endBlock();
    } else if (type == CMARK_NODE_TABLE) {
        m_builder.endTable(m_table.index, m_table.row + 1);
    }
}

void Converter::enterContainer(const Container &container)
{
    m_builder.endBlock();
    m_builder.pushContainer(container);
    m_containerFirstBlock.append(m_builder.blockCount());
}

void Converter::exitContainer()
{
    // An empty item or quote still needs a block for its marker or bar to stand beside.
    if (m_builder.blockCount() == m_containerFirstBlock.last())
        m_builder.beginBlock(Block::Kind::Paragraph);
    m_builder.endBlock();
    m_containerFirstBlock.removeLast();
    m_builder.popContainer();
}

void Converter::updateRoles()
{
    AttributedText::InlineRoles roles;
    roles.setFlag(InlineRole::Emphasized, m_emphasis > 0);
    roles.setFlag(InlineRole::Strong, m_strong > 0);
    roles.setFlag(InlineRole::Code, m_code > 0);
    roles.setFlag(InlineRole::Strikethrough, m_strikethrough > 0);
    m_builder.setRoles(roles);
}

void Converter::appendCodeBlock(cmark_node *node)
{
    Block &block = m_builder.beginBlock(Block::Kind::CodeBlock);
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
    const char *literal = cmark_node_get_literal(node);
    qsizetype size = cstrLength(literal);
    // cmark ends every code line with "\n"; between blocks we separate, so the last one goes.
    if (size > 0 && literal[size - 1] == '\n')
        --size;
    m_builder.appendUtf8(literal, size);
    m_builder.endBlock();
}

void Converter::appendInlineHtml(const char *literal)
{
    const qsizetype size = cstrLength(literal);
    const HtmlInMarkdown::Markup markup = HtmlInMarkdown::read(literal, size);
    if (!m_hiding.isEmpty()) {
        if (markup.kind == HtmlInMarkdown::Kind::HidingEnd && markup.name == m_hiding)
            m_hiding.clear();
        return;
    }
    switch (markup.kind) {
    case HtmlInMarkdown::Kind::LineBreak:
        m_builder.append(u'\n');
        break;
    case HtmlInMarkdown::Kind::Image:
        appendHtmlImage(markup);
        break;
    case HtmlInMarkdown::Kind::HidingStart:
        m_hiding = markup.name;
        break;
    case HtmlInMarkdown::Kind::NotMarkup:
        // cmark only makes HTML nodes of what it recognises as markup, so this is an odd
        // construct we read differently: still never shown as text.
    case HtmlInMarkdown::Kind::Hidden:
    case HtmlInMarkdown::Kind::HidingEnd:
    case HtmlInMarkdown::Kind::BlockTag:
    case HtmlInMarkdown::Kind::OtherTag:
        break;
    }
}

void Converter::appendHtmlImage(const HtmlInMarkdown::Markup &markup)
{
    AttributedText::Image image;
    image.source = resolve(decodeHtmlText(markup.src).trimmed());
    image.alt = decodeHtmlText(markup.alt);
    image.title = decodeHtmlText(markup.title);
    image.width = HtmlInMarkdown::parseSize(markup.width);
    image.height = HtmlInMarkdown::parseSize(markup.height);
    m_builder.appendImage(std::move(image));
}

void Converter::appendHtmlBlock(const char *data, qsizetype size)
{
    // The block's text content as a browser would flow it: runs of white space are one space,
    // none at the start or end, entities decoded; <br> breaks the line (none leading or
    // trailing); the block exists only when it shows something.
    bool open = false;
    bool pendingSpace = false;
    int pendingBreaks = 0;
    auto beforeContent = [&] {
        if (!open) {
            m_builder.beginBlock(Block::Kind::Paragraph);
            open = true;
        } else if (pendingBreaks > 0) {
            for (int i = 0; i < pendingBreaks; ++i)
                m_builder.append(u'\n');
        } else if (pendingSpace) {
            m_builder.append(u' ');
        }
        pendingSpace = false;
        pendingBreaks = 0;
    };
    auto isSpace
        = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };

    qsizetype i = 0;
    while (i < size) {
        const char c = data[i];
        if (c == '<') {
            const HtmlInMarkdown::Markup markup = HtmlInMarkdown::read(data + i, size - i);
            switch (markup.kind) {
            case HtmlInMarkdown::Kind::NotMarkup:
                break; // a plain '<', read as text below
            case HtmlInMarkdown::Kind::Hidden:
            case HtmlInMarkdown::Kind::HidingEnd:
            case HtmlInMarkdown::Kind::OtherTag:
                i += markup.length;
                continue;
            case HtmlInMarkdown::Kind::BlockTag:
                pendingSpace = true;
                i += markup.length;
                continue;
            case HtmlInMarkdown::Kind::LineBreak:
                if (open)
                    ++pendingBreaks;
                i += markup.length;
                continue;
            case HtmlInMarkdown::Kind::Image:
                beforeContent();
                appendHtmlImage(markup);
                i += markup.length;
                continue;
            case HtmlInMarkdown::Kind::HidingStart:
                i += markup.length;
                i += HtmlInMarkdown::findHidingEnd(data + i, size - i, markup.name);
                continue;
            }
        }
        if (isSpace(c)) {
            pendingSpace = true;
            ++i;
            continue;
        }
        // A run of text up to the next white space or markup; '<' itself when it starts none.
        qsizetype end = i + 1;
        while (end < size && data[end] != '<' && !isSpace(data[end]))
            ++end;
        beforeContent();
        m_builder.append(decodeHtmlText(data + i, end - i));
        i = end;
    }
    if (open)
        m_builder.endBlock();
}

QString Converter::decodeHtmlText(const char *data, qsizetype size)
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

QString Converter::namedEntity(const QByteArray &name)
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

QUrl Converter::resolve(const QString &url) const
{
    if (url.isEmpty())
        return QUrl();
    QUrl parsed(url, QUrl::TolerantMode);
    if (parsed.isRelative() && m_baseUrl.isValid() && !m_baseUrl.isEmpty())
        return m_baseUrl.resolved(parsed);
    return parsed;
}

} // namespace

MarkupParseResult MarkdownParser::parseMarkup(const QString &markdown) const
{
    return parseUtf8(markdown.toUtf8());
}

MarkupParseResult MarkdownParser::parseUtf8(const QByteArray &utf8) const
{
    if (utf8.size() > MaximumInputSize) {
        return MarkupParseResult::failure(tr("The Markdown is too large to show (more than %1 MB).")
                                              .arg(MaximumInputSize / (qsizetype(1024) * 1024)));
    }
    const Extensions &ext = extensions();
    if (!ext.isComplete()) {
        qCWarning(lcMarkdown,
            "cmark-gfm lacks one of the table, strikethrough, autolink and "
            "tasklist extensions");
        return MarkupParseResult::failure(tr("The Markdown parser is incomplete."));
    }

    // The same input always gets the same outcome: the budget is fixed by the input alone.
    const ParseWorkBudget budget(utf8.constData(), size_t(utf8.size()));
    if (!budget.scansFit()) {
        qCWarning(lcMarkdown, "parse refused: work budget");
        return MarkupParseResult::failure(
            tr("The Markdown is too complex to show: reading it would take too long."));
    }
    // Declared first so it goes last: it owns every byte cmark allocates for this parse.
    CmarkGuard guard(budget);
    ParserPtr parser(cmark_parser_new_with_mem(ParserOptions, guard.mem()));
    if (!parser)
        return MarkupParseResult::failure(tr("The Markdown could not be read (out of memory)."));
    for (cmark_syntax_extension *e : { ext.table, ext.strikethrough, ext.autolink, ext.tasklist })
        cmark_parser_attach_syntax_extension(parser.get(), e);
    cmark_node *document = guard.runCmark(parser.get(), utf8.constData(), size_t(utf8.size()));
    if (guard.failure() != CmarkGuard::Failure::None) {
        // The parser's memory is gone with the abandoned parse; it must not be freed again.
        (void)parser.release();
        qCWarning(lcMarkdown, "parse abandoned: %s",
            guard.failure() == CmarkGuard::Failure::Memory ? "memory budget" : "work budget");
        return MarkupParseResult::failure(guard.failure() == CmarkGuard::Failure::Memory
                ? tr("The Markdown is too complex to show: reading it would take too much memory.")
                : tr("The Markdown is too complex to show: reading it would take too long."));
    }
    NodePtr root(document);
    if (!root)
        return MarkupParseResult::failure(tr("The Markdown could not be read (out of memory)."));

    Converter converter(m_baseUrl, utf8.size());
    QString error;
    if (!converter.run(root.get(), &error)) {
        qCWarning(lcMarkdown, "parse failed: %s", qUtf8Printable(error));
        return MarkupParseResult::failure(error);
    }
    return MarkupParseResult::success(converter.finish());
}

} // namespace Quillmox
