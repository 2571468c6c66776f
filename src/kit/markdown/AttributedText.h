#pragma once

#include <QColor>
#include <QFlags>
#include <QString>
#include <QUrl>
#include <QVector>

namespace Quillmox {

/// Rendered Markdown: the characters a view draws and find searches, their inline attributes in
/// runs, and the blocks they belong to. A plain value (implicitly shared members, cheap to copy).
///
/// The characters:
/// - Each block contributes its characters; neighbouring blocks (table cells included) are
///   separated by exactly one "\n" that belongs to no block and is never drawn. So the text is the
///   blocks' characters joined by "\n", and block i + 1 starts at `blocks()[i].end() + 1`.
/// - Inside a block, a hard line break (also HTML `<br>`) is "\n", a soft line break is " ", an
///   image is one U+FFFC. A code block holds its lines joined by "\n" without the final one.
/// - A thematic break is a block of zero characters. An image-only paragraph is a paragraph of
///   one U+FFFC. A list item or block quote with no content gets one empty paragraph so that its
///   marker or bar still has a block to sit beside.
/// - Markup, link targets, HTML tags and comments and image descriptions are never characters.
///
/// Positions and lengths count UTF-16 code units (QString indices) throughout.
///
/// Attributes come in three layers that `runs()` merges: the inline layer set by the parser
/// (roles, link, image) and the background and foreground colour layers, which start unset and
/// are set by search highlighting through `setBackgroundColor()` / `setForegroundColor()`.
class AttributedText {
public:
    /// The inline roles a parser gives a stretch of characters. Inline code inside a code *block*
    /// is not marked `Code`: a code block is a block kind, its characters carry no inline role.
    /// The roles after `Strikethrough` come from HTML only (`<sup>`, `<sub>`, `<ins>`/`<u>`,
    /// `<mark>`, `<small>`).
    enum class InlineRole : quint16 {
        Emphasized = 0x1,
        Strong = 0x2,
        Code = 0x4,
        Strikethrough = 0x8,
        Superscript = 0x10,
        Subscript = 0x20,
        Underline = 0x40,
        Highlight = 0x80,
        Small = 0x100,
    };
    Q_DECLARE_FLAGS(InlineRoles, InlineRole)

    /// An image of the text. Its one character in the text is U+FFFC (`ImageCharacter`).
    struct Image {
        /// Resolved against the parser's base URL when relative; may be empty or relative when
        /// there is no base URL.
        QUrl source;
        /// The plain text of the image description (Markdown) or the `alt` attribute (HTML). Not
        /// part of the text's characters: the view shows it in place of an image that has not
        /// loaded.
        QString alt;
        QString title;
        /// Declared size in pixels from an HTML `<img>` (`width`/`height` attributes); 0 when
        /// absent or not a positive whole number. Markdown images declare no size.
        int width = 0;
        int height = 0;

        friend bool operator==(const Image &a, const Image &b)
        {
            return a.source == b.source && a.alt == b.alt && a.title == b.title
                && a.width == b.width && a.height == b.height;
        }
    };

    /// A run: a stretch of characters [start, start + length) with the same attributes, as handed
    /// out by `runs()`. Colours are invalid (`!isValid()`) when not set.
    struct Run {
        int start = 0;
        int length = 0;
        InlineRoles roles;
        /// The link target, resolved against the base URL when relative; empty when not a link.
        QUrl link;
        /// Index into `images()`, or -1. An image run is exactly one U+FFFC.
        int image = -1;
        QColor background;
        QColor foreground;

        int end() const { return start + length; }
        bool isLink() const { return !link.isEmpty(); }
        bool isImage() const { return image >= 0; }
    };

    /// A block container a block sits in: a block quote, a list item, or the summary line of an
    /// HTML `<details>` element (whose blocks stand beside a disclosure marker, like an item's
    /// beside its list marker). A block's `containers` list them outermost first. Blocks in the
    /// same container carry a container with the same `id`, so a view can draw one quote bar over
    /// all of them and one marker beside the container's first block.
    struct Container {
        enum class Kind : quint8 { BlockQuote, ListItem, Summary };
        enum class ListType : quint8 { Unordered, Ordered };
        enum class TaskState : quint8 { NoTask, Unchecked, Checked };

        Kind kind = Kind::BlockQuote;
        /// Unique within one text per container (each quote, each list item).
        int id = 0;

        // The fields below describe list items only.

        /// Unique within one text per list: items of the same list share it, two neighbouring lists
        /// differ.
        int listId = -1;
        ListType listType = ListType::Unordered;
        /// List nesting depth: 1 for an item of an outermost list, 2 for an item of a list inside
        /// it, and so on. Block quotes in between do not reset it.
        int depth = 0;
        /// The item's number in an ordered list (the list's start plus the item's index); its index
        /// from 1 in an unordered one. A summary is the one item of its own list.
        int number = 0;
        TaskState task = TaskState::NoTask;
        /// Whether the list is tight (no blank lines between its items).
        bool tight = true;

        bool isBlockQuote() const { return kind == Kind::BlockQuote; }
        bool isListItem() const { return kind == Kind::ListItem; }
        bool isSummary() const { return kind == Kind::Summary; }
    };

    /// A horizontal alignment: of a table column, from the delimiter row (`:--`, `:-:`, `--:`), or
    /// of a block, from HTML (`align="center"`, `<center>`). None leaves it to the text's
    /// direction.
    enum class Alignment : quint8 { None, Left, Center, Right };

    /// A table. Its cells are the blocks [firstBlock, firstBlock + rows * columns), row by row.
    /// In a Markdown table row 0 is the header row; rows with fewer cells than the header are
    /// padded with empty cells and extra cells are dropped. An HTML table has as many columns as
    /// its longest row and pads the others; its header cells are those of `<th>` elements in
    /// its first row. So every row has exactly `columns` cells.
    struct Table {
        QVector<Alignment> alignments; // one per column
        int rows = 0;
        int columns = 0;
        int firstBlock = 0;
    };

    /// A leaf block of the text: everything that holds characters, plus thematic breaks.
    /// Containers (quotes, list items) and tables are not blocks themselves but are described by
    /// `containers` and `table` of the blocks inside them.
    struct Block {
        enum class Kind : quint8 {
            Paragraph, // also: the text content of an HTML block, an empty list item or quote
            Heading,
            CodeBlock,
            TableCell,
            ThematicBreak, // always zero characters
        };

        Kind kind = Kind::Paragraph;
        /// The block's characters: [start, start + length) of the text.
        int start = 0;
        int length = 0;
        /// 1 to 6 for headings, 0 otherwise.
        int headingLevel = 0;
        /// Code blocks: the first word of a fence's info string as written ("math", "Python",
        /// "c++"); empty for an indented block or a fence without info.
        QString language;
        /// Outermost first; empty for a block at the top level.
        QVector<Container> containers;
        /// Table cells: index into `tables()`, the cell's row and column, and whether it is a
        /// header cell.
        int table = -1;
        int row = -1;
        int column = -1;
        bool header = false;
        /// Paragraphs, headings and table cells: an alignment from HTML (a table cell's own
        /// alignment wins over its column's). None for everything else.
        Alignment alignment = Alignment::None;

        int end() const { return start + length; }
        bool isTableCell() const { return kind == Kind::TableCell; }
        bool isHeaderCell() const { return kind == Kind::TableCell && header; }
        /// The number of block quotes around the block.
        int quoteDepth() const;
        /// The innermost list item around the block, or nullptr.
        const Container *listItem() const;
    };

    static constexpr char16_t ImageCharacter = u'\uFFFC';
    static constexpr char16_t BlockSeparator = u'\n';

    /// The empty text: no characters, no blocks.
    AttributedText() = default;

    /// The characters of `plain` as one paragraph block with no attributes (line breaks in it are
    /// hard breaks). The empty string gives the empty text (no block).
    static AttributedText fromPlainText(const QString &plain);

    bool isEmpty() const { return m_text.isEmpty() && m_blocks.isEmpty(); }

    /// All characters, exactly what find searches.
    const QString &text() const { return m_text; }
    int length() const { return m_text.size(); }

    const QVector<Block> &blocks() const { return m_blocks; }
    const QVector<Table> &tables() const { return m_tables; }
    const QVector<Image> &images() const { return m_images; }

    /// The index of the block a position belongs to: the last block starting at or before it. So a
    /// position inside a block or at its end (a cursor after its last character, or the separator
    /// that follows it) gives that block. -1 outside [0, length()] or before the first block.
    /// O(log blocks).
    int blockAt(int position) const;

    /// The runs covering [start, start + length), clipped to it, in order; they tile the range and
    /// neighbouring runs differ in some attribute (an image is always a run of its own). A range
    /// reaching outside the text is clipped to it; an empty range gives no runs. O(log n + runs).
    QVector<Run> runs(int start, int length) const;
    /// The runs of the whole text.
    QVector<Run> runs() const { return runs(0, length()); }
    /// The attributes at one position (a run of length 1), or a default run outside the text.
    Run runAt(int position) const;
    /// Whether [start, start + length) is one run without any attribute (no role, link, image or
    /// colour): what most blocks are. O(log n).
    bool isPlain(int start, int length) const;

    /// Sets (replaces) the background colour of [start, start + length), clipped to the text; an
    /// invalid colour clears it. Amortised O(log n) when ranges are set in increasing order, as
    /// highlighting does.
    void setBackgroundColor(int start, int length, const QColor &color);
    /// The same for the foreground (text) colour.
    void setForegroundColor(int start, int length, const QColor &color);

    /// About how many bytes the text holds on the heap (characters, blocks and their containers,
    /// runs, links, images), for caches that keep texts within a budget.
    qsizetype heldBytes() const;

    friend bool operator==(const AttributedText &a, const AttributedText &b);
    friend bool operator!=(const AttributedText &a, const AttributedText &b) { return !(a == b); }

private:
    friend class AttributedTextBuilder;

    // The inline layer tiles the text: span i covers [start_i, start_{i+1}).
    struct InlineSpan {
        int start = 0;
        InlineRoles roles;
        int link = -1; // index into m_links
        int image = -1;
    };
    // A colour layer: sorted, non-overlapping, gaps are unset.
    struct ColorSpan {
        int start = 0;
        int end = 0;
        QColor color;
    };
    static void assignColor(QVector<ColorSpan> &layer, int start, int end, const QColor &color);

    QString m_text;
    QVector<Block> m_blocks;
    QVector<Table> m_tables;
    QVector<Image> m_images;
    QVector<QUrl> m_links;
    QVector<InlineSpan> m_inline;
    QVector<ColorSpan> m_background;
    QVector<ColorSpan> m_foreground;
};

} // namespace Quillmox

Q_DECLARE_OPERATORS_FOR_FLAGS(Quillmox::AttributedText::InlineRoles)
