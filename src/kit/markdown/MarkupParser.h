#pragma once

#include "MarkupParseResult.h"

#include <QString>

namespace Quillmox {

/// The interface a structured-text view parses its Markdown through: Markdown text in, an
/// `AttributedText` or an error out. `MarkdownParser` is the kit's own implementation; a caller
/// can wrap it to post-process the text (search highlighting does, setting colours on hits).
///
/// Implementations are immutable values once built: `parseMarkup` is const, keeps no state
/// between calls and gives the same result for the same input. A view that is handed a parser
/// shares it (e.g. through `std::shared_ptr<const MarkupParser>`).
class MarkupParser {
public:
    virtual ~MarkupParser();

    /// Parses `markdown`. Never throws and never crashes on any input; a failure is an invalid
    /// result with a message. The empty Markdown gives a valid, empty text.
    virtual MarkupParseResult parseMarkup(const QString &markdown) const = 0;

protected:
    MarkupParser() = default;
    MarkupParser(const MarkupParser &) = default;
    MarkupParser &operator=(const MarkupParser &) = default;
};

} // namespace Quillmox
