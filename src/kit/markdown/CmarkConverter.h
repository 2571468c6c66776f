#pragma once

#include "AttributedText.h"
#include "AttributedTextBuilder.h"
#include "HtmlInMarkdown.h"

#include <QHash>
#include <QUrl>

struct cmark_node;
struct cmark_iter;
struct _cmark_llist;
struct cmark_syntax_extension;

namespace Quillmox {

/// Turns a cmark-gfm document tree into an `AttributedText`, in one front-to-back walk: the
/// Markdown parser's second half, internal to the kit. The walk is iterative (cmark's iterator)
/// and the nesting bound is checked on the way down, so neither the tree's depth nor its size can
/// exhaust the stack.
///
/// Raw HTML: cmark-gfm decides where HTML is (CommonMark's HTML blocks and inline tags); the
/// tags inside are read with `HtmlInMarkdown` and the elements that GitHub keeps are drawn
/// (inline roles, links, images, paragraphs and headings with their alignment, rules,
/// preformatted text, quotes, lists, tables, details and summary). Elements stay open across
/// the Markdown blocks that follow them, as in a browser (a centred `<div>` centres the Markdown
/// inside it), but never beyond the Markdown container or paragraph they were opened in.
/// Unknown tags are dropped and their text kept.
class CmarkConverter {
public:
    /// `tasklist` identifies task list items; `htmlFilters` are the extensions that filter raw
    /// HTML as GitHub does (the tag filter), handed to cmark's HTML renderer.
    CmarkConverter(const QUrl &baseUrl, int expectedLength, cmark_syntax_extension *tasklist,
        _cmark_llist *htmlFilters);

    /// False with `error` set when the document cannot be converted. `source` is the text
    /// cmark read.
    bool run(cmark_node *root, const QByteArray &source, QString *error);
    AttributedText finish() { return m_builder.finish(); }

private:
    using Block = AttributedText::Block;
    using Container = AttributedText::Container;
    using Alignment = AttributedText::Alignment;

    // The HTML elements we draw, by what they do.
    enum class Element : quint8 {
        Unknown, // dropped, its text kept
        Void, // a void element that draws nothing (<input>, <source> ...)
        Transparent, // draws nothing of its own, but its content (<span>, <picture>)
        Inline, // an inline role (<b>, <code>, <sup> ...)
        Link, // <a>
        LineBreak, // <br>
        Image, // <img>
        Rule, // <hr>
        Paragraph, // <p>
        Division, // <div>, <center> and the other plain block elements
        Heading, // <h1> ... <h6>
        Pre,
        Quote, // <blockquote>
        List, // <ul>, <ol>
        ListItem, // <li>
        Table,
        TableSection, // <thead>, <tbody>, <tfoot>
        Row, // <tr>
        Cell, // <td>, <th>
        Details,
        Summary,
    };
    struct OpenElement {
        QByteArray name;
        Element element = Element::Unknown;
        int scope = 0;
        AttributedText::InlineRole role = AttributedText::InlineRole::Emphasized;
        bool hasRole = false;
        Alignment alignment = Alignment::None;
        int headingLevel = 0;
        bool pushedContainer = false;
        bool pushedList = false;
        bool pushedLink = false;
        bool nestedTable = false; // a table inside a table: its parts only break lines
    };
    struct ListContext {
        int listId = 0;
        Container::ListType type = Container::ListType::Unordered;
        int start = 1;
        int items = 0;
        bool tight = true;
    };
    struct TableContext {
        int index = -1;
        int columns = 0;
        int row = -1;
        int column = 0;
    };
    struct HtmlTable {
        int index = -1;
        int row = -1;
        int column = 0;
        bool cellOpen = false;
    };
    struct OpenContainer {
        int firstBlock = 0;
        bool pushed = false;
    };
    struct PendingImage {
        AttributedText::Image image;
        int depth = 0; // images nested inside this one's description
    };
    static Element classify(const QByteArray &name, AttributedText::InlineRole *role);

    bool enter(cmark_node *node, cmark_iter *iter);
    void exit(cmark_node *node);
    bool enterExtension(cmark_node *node, int type, cmark_iter *iter);
    void exitExtension(int type);

    // Markdown blocks.
    void enterContainer(const Container &container);
    void exitContainer();
    void startMarkdownLeaf(Block::Kind kind, int headingLevel);
    void endMarkdownLeaf();
    void appendCodeBlock(cmark_node *node);
    void appendMarkdownText(const char *data, qsizetype size);

    // Leaves: the block that text goes into.
    // Inside a table cell (HTML's or Markdown's), where no block can go: blocks become lines.
    bool isFlat() const { return m_htmlTable.index >= 0 || m_inTableCell || m_flatTables > 0; }
    Block &beginLeaf(Block::Kind kind, int headingLevel = 0);
    void openLeaf();
    void endLeaf();
    void beforeContent(bool image = false);
    void flushPendingSpace();
    Alignment currentAlignment() const;

    // HTML.
    QByteArray filteredHtml(cmark_node *node) const;
    void appendHtml(const QByteArray &html, bool inlineNode);
    void appendHtmlText(const char *data, qsizetype size, bool inlineNode);
    void appendPreformatted(const QString &text);
    void startTag(const HtmlInMarkdown::Markup &tag, bool inlineNode);
    void startHtmlTableTag(const HtmlInMarkdown::Markup &tag, OpenElement open);
    void startBlockTag(const HtmlInMarkdown::Markup &tag, OpenElement open);
    Container nextListItem();
    void endTag(const QByteArray &name, bool inlineNode);
    void lineBreak(bool inlineNode);
    void pushElement(OpenElement element);
    void closeElement(int index);
    void popElement();
    void closeScope();
    int innermostBlockElement() const;
    int innermost(Element element) const;
    bool inHtmlTable() const;
    bool pushHtmlContainer(const Container &container);
    void popHtmlContainer();
    void openHtmlCell(bool header, Alignment alignment);
    void closeHtmlCell();
    void appendHtmlImage(const HtmlInMarkdown::Markup &tag);
    void appendRule();
    void setRole(AttributedText::InlineRole role, int delta);
    void updateRoles();
    void pushLink(int link);
    void popLink();

    QString decodeHtmlText(const char *data, qsizetype size);
    QString decodeHtmlText(const QByteArray &raw)
    {
        return decodeHtmlText(raw.constData(), raw.size());
    }
    QString namedEntity(const QByteArray &name);
    QUrl resolve(const QString &url) const;

    const QUrl m_baseUrl;
    cmark_syntax_extension *const m_tasklist;
    _cmark_llist *const m_htmlFilters;
    AttributedTextBuilder m_builder;
    int m_depth = 0;

    QVector<ListContext> m_lists;
    QVector<OpenContainer> m_containers; // open Markdown and HTML containers
    TableContext m_table; // the Markdown table being read
    bool m_inTableCell = false; // a Markdown table cell is open
    int m_flatTables = 0; // Markdown tables inside a table cell: their cells only break lines

    int m_roleCounts[9] = {}; // by role bit, for nested elements of the same role
    AttributedText::InlineRoles m_roles;
    QVector<int> m_links; // open links, innermost last
    PendingImage m_image; // while m_image.depth > 0, inlines go to its alt text

    // The HTML elements open now, innermost last, each in the scope it was opened in: a scope
    // is a Markdown container or leaf, and ends with it.
    QVector<OpenElement> m_open;
    int m_scope = 0;
    HtmlTable m_htmlTable;
    int m_preformatted = 0; // open <pre> elements
    bool m_dropNewline = false; // right after <pre>
    int m_preNewlines = 0; // line breaks at the end of preformatted text, written only before more
    // The Markdown leaf being read, for the blocks HTML splits it into.
    Block::Kind m_markdownLeaf = Block::Kind::Paragraph;
    int m_markdownHeading = 0;
    bool m_inMarkdownLeaf = false;
    // The open leaf: whether it stays when empty (a Markdown heading), what it owes before its
    // next content (a space, line breaks: HTML white space and block boundaries are written only
    // between content, never at a leaf's ends), and what it holds.
    bool m_leafKeep = false;
    bool m_pendingSpace = false;
    int m_pendingBreaks = 0;
    bool m_trimLeadingSpace = false; // right after a <br>: a line starts with its text
    bool m_textMayHoldLineBreaks = true; // the source has a character reference
    bool m_leafHasText = false;
    Alignment m_leafImageAlignment = Alignment::None;

    QHash<QByteArray, QString> m_entities;
    int m_entityLookups = 0;
};

} // namespace Quillmox
