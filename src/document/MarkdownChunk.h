#pragma once

#include "TextSlice.h"

#include <QString>

#include <optional>

namespace Quillmox {

/// One piece of a section while find is active: a run of prose lines, or the content of a
/// fenced code block. Ids count 0, 1, 2 ... within a section, across both kinds.
struct MarkdownChunk {
    enum class Kind { Prose, CodeBlock };

    Kind kind = Kind::Prose;
    int id = 0;
    /// The prose text (prose chunks only), a slice of its section's text.
    TextSlice markdown;
    /// The fence's info string, trimmed; absent when empty (code blocks only).
    std::optional<QString> language;
    /// The lines between the fences (code blocks only), a slice of its section's text.
    TextSlice content;

    static MarkdownChunk prose(int id, TextSlice markdown)
    {
        return MarkdownChunk { Kind::Prose, id, std::move(markdown), std::nullopt, TextSlice() };
    }
    static MarkdownChunk codeBlock(int id, std::optional<QString> language, TextSlice content)
    {
        return MarkdownChunk { Kind::CodeBlock, id, TextSlice(), std::move(language),
            std::move(content) };
    }

    bool isProse() const { return kind == Kind::Prose; }
    bool isCodeBlock() const { return kind == Kind::CodeBlock; }

    friend bool operator==(const MarkdownChunk &a, const MarkdownChunk &b)
    {
        return a.kind == b.kind && a.id == b.id && a.markdown == b.markdown
            && a.language == b.language && a.content == b.content;
    }
};

} // namespace Quillmox
