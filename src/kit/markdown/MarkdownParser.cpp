#include "MarkdownParser.h"

#include "CmarkConverter.h"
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

namespace Quillmox {

namespace {

Q_LOGGING_CATEGORY(lcMarkdown, "quillmox.kit.markdown", QtCriticalMsg)

struct ParserDeleter {
    void operator()(cmark_parser *p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node *n) const { cmark_node_free(n); }
};
using ParserPtr = std::unique_ptr<cmark_parser, ParserDeleter>;
using NodePtr = std::unique_ptr<cmark_node, NodeDeleter>;

// The GitHub extensions we parse with: four that read syntax, and the tag filter, which escapes
// a few HTML tags when raw HTML is shown (see CmarkConverter). Registration mutates cmark's
// global registry, so it runs exactly once (a function-local static is initialised
// thread-safely).
struct Extensions {
    cmark_syntax_extension *table = nullptr;
    cmark_syntax_extension *strikethrough = nullptr;
    cmark_syntax_extension *autolink = nullptr;
    cmark_syntax_extension *tasklist = nullptr;
    cmark_syntax_extension *tagfilter = nullptr;

    bool isComplete() const { return table && strikethrough && autolink && tasklist && tagfilter; }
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
        x.tagfilter = cmark_find_syntax_extension("tagfilter");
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

// A parser of cmark's with our extensions, its memory in `guard`; null when out of memory.
cmark_parser *newCmarkParser(CmarkGuard &guard, int options)
{
    const Extensions &ext = extensions();
    cmark_parser *parser = cmark_parser_new_with_mem(options, guard.mem());
    if (!parser)
        return nullptr;
    for (cmark_syntax_extension *e :
        { ext.table, ext.strikethrough, ext.autolink, ext.tasklist, ext.tagfilter })
        cmark_parser_attach_syntax_extension(parser, e);
    return parser;
}

} // namespace

MarkupParseResult MarkdownParser::parseMarkup(const QString &markdown) const
{
    return parseUtf8(markdown.toUtf8());
}

MarkupParseResult MarkdownParser::parseUtf8(const QByteArray &markdown) const
{
    if (markdown.size() > MaximumInputSize) {
        return MarkupParseResult::failure(tr("The Markdown is too large to show (more than %1 MB).")
                                              .arg(MaximumInputSize / (qsizetype(1024) * 1024)));
    }
    const Extensions &ext = extensions();
    if (!ext.isComplete()) {
        qCWarning(lcMarkdown,
            "cmark-gfm lacks one of the table, strikethrough, autolink, tasklist and tagfilter "
            "extensions");
        return MarkupParseResult::failure(tr("The Markdown parser is incomplete."));
    }
    // The document's definitions this text uses go first: the first definition of a label wins,
    // and theirs come first in the document (a blank line keeps them apart from the text).
    QByteArray utf8 = markdown;
    const QByteArray definitions = m_linkReferences.definitionsUsedBy(markdown);
    if (!definitions.isEmpty())
        utf8 = definitions + '\n' + markdown;

    // The same input always gets the same outcome: the budget is fixed by the input alone.
    const ParseWorkBudget budget(utf8.constData(), size_t(utf8.size()));
    if (!budget.scansFit()) {
        qCWarning(lcMarkdown, "parse refused: work budget");
        return MarkupParseResult::failure(
            tr("The Markdown is too complex to show: reading it would take too long."));
    }
    // Declared first so it goes last: it owns every byte cmark allocates for this parse.
    CmarkGuard guard(budget);
    ParserPtr parser(newCmarkParser(guard, ParserOptions));
    if (!parser)
        return MarkupParseResult::failure(tr("The Markdown could not be read (out of memory)."));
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

    CmarkConverter converter(
        m_baseUrl, utf8.size(), ext.tasklist, cmark_parser_get_syntax_extensions(parser.get()));
    QString error;
    if (!converter.run(root.get(), utf8, &error)) {
        qCWarning(lcMarkdown, "parse failed: %s", qUtf8Printable(error));
        return MarkupParseResult::failure(error);
    }
    return MarkupParseResult::success(converter.finish());
}

LinkReferences MarkdownParser::collectLinkReferences(const QString &markdown)
{
    // cmark reads the whole document with a probe for each label that may be defined: a
    // paragraph "[label]" that it makes a link exactly when the label is defined, with the first
    // definition's destination and title. So what counts as a definition (not one inside a code
    // block, say) and which one wins is cmark's own reading. The probes go first: references
    // resolve once the whole document is read, and nothing left open at its end can take them.
    LinkReferences references;
    const QByteArray body = markdown.toUtf8();
    if (body.size() > MaximumInputSize || !extensions().isComplete())
        return references;
    const QVector<QByteArray> labels = LinkReferences::definitionCandidates(body);
    if (labels.isEmpty())
        return references;
    QByteArray utf8;
    QHash<int, int> probeAtLine;
    int line = 1;
    for (int i = 0; i < labels.size(); ++i) {
        probeAtLine.insert(line, i);
        utf8 += '[' + labels[i] + "]\n\n";
        line += labels[i].count('\n') + 2;
    }
    utf8 += body;

    const ParseWorkBudget budget(utf8.constData(), size_t(utf8.size()));
    if (!budget.scansFit())
        return references;
    CmarkGuard guard(budget);
    ParserPtr parser(newCmarkParser(guard, ParserOptions | CMARK_OPT_SOURCEPOS));
    if (!parser)
        return references;
    cmark_node *document = guard.runCmark(parser.get(), utf8.constData(), size_t(utf8.size()));
    if (guard.failure() != CmarkGuard::Failure::None) {
        (void)parser.release();
        qCWarning(lcMarkdown, "link references not collected: the document is too complex");
        return references;
    }
    NodePtr root(document);
    if (!root)
        return references;
    for (cmark_node *node = cmark_node_first_child(root.get()); node;
         node = cmark_node_next(node)) {
        const auto probe = probeAtLine.constFind(cmark_node_get_start_line(node));
        if (probe == probeAtLine.cend() || cmark_node_get_type(node) != CMARK_NODE_PARAGRAPH)
            break;
        cmark_node *link = cmark_node_first_child(node);
        if (link && cmark_node_get_type(link) == CMARK_NODE_LINK && !cmark_node_next(link))
            references.add(labels[*probe], cmark_node_get_url(link), cmark_node_get_title(link));
    }
    return references;
}

} // namespace Quillmox
