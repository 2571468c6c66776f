#pragma once

#include "AttributedText.h"

#include <QStringView>

namespace Quillmox {

/// Builds an `AttributedText` front to back in one pass, the way a parser walks its tree: blocks
/// are opened and closed in order, text is appended to the open block with the current inline
/// attributes, containers are pushed and popped around the blocks they hold. Internal to the kit's
/// parsers; it keeps the text's invariants (one separator between blocks, spans tiling the text).
class AttributedTextBuilder {
public:
    using Block = AttributedText::Block;
    using Container = AttributedText::Container;

    /// `expectedLength` sizes the character buffer up front (the UTF-8 input size is a good guess:
    /// rendering drops markup, and one UTF-8 byte never gives more than one UTF-16 unit).
    explicit AttributedTextBuilder(int expectedLength = 0);

    void pushContainer(const Container &container);
    void popContainer();
    /// How many containers the blocks opened now sit in.
    int containerDepth() const { return m_path.size(); }
    /// Unique ids for containers and lists of this text.
    int newContainerId() { return m_nextId++; }
    int blockCount() const { return m_text.m_blocks.size(); }

    /// Opens a block of `kind` inside the current containers, after a separator when it is not the
    /// first. Only one block is open at a time.
    Block &beginBlock(Block::Kind kind);
    bool isInBlock() const { return m_inBlock; }
    /// The open block; only while `isInBlock()`.
    Block &currentBlock() { return m_text.m_blocks.last(); }
    /// Whether the open block holds characters.
    bool currentBlockHasText() const
    {
        return m_inBlock && m_text.m_text.size() > m_text.m_blocks.last().start;
    }
    /// Whether the open block ends with a hard line break ("\n"); false outside a block and in an
    /// empty one.
    bool endsWithLineBreak() const;
    void endBlock();
    /// Ends the open block, or removes it (and the separator before it) when it holds no
    /// characters: a paragraph whose content was all hidden HTML shows nothing.
    void endBlockUnlessEmpty();

    /// Starts a table whose cells follow as blocks; returns its index.
    int beginTable(QVector<AttributedText::Alignment> alignments);
    void endTable(int table, int rows);
    /// Ends a table whose rows may differ in length (HTML): it gets as many columns as its
    /// longest row, and shorter rows are padded with empty cells. Its cells must have come in
    /// order, row by row, with no other block after them. A table without a cell is dropped.
    void endRaggedTable(int table);

    /// The inline attributes of the text appended from now on.
    void setRoles(AttributedText::InlineRoles roles) { m_roles = roles; }
    /// `link` is an index from `addLink`, or -1.
    void setLink(int link) { m_link = link; }
    int addLink(const QUrl &url);

    /// Appends UTF-8 to the open block; malformed sequences become U+FFFD.
    void appendUtf8(const char *data, qsizetype size);
    void append(QStringView text);
    void append(char16_t c);
    /// Appends one U+FFFC carrying the image.
    void appendImage(AttributedText::Image image);

    /// The text built so far; the builder is left empty.
    AttributedText finish();

private:
    // Starts a span for the current attributes at the end of the text unless the last one has them.
    void markSpan(int image = -1);
    // The span holding the characters about to be appended must carry these plain attributes.
    void appendSeparator();

    AttributedText m_text;
    QVector<Container> m_path;
    AttributedText::InlineRoles m_roles;
    int m_link = -1;
    int m_nextId = 0;
    bool m_inBlock = false;
};

} // namespace Quillmox
