#pragma once

#include "AttributedText.h"

#include <QString>

#include <utility>

namespace Quillmox {

/// What a markup parser gives back: the parsed text, or a user-facing error message. A failed
/// result holds the empty text.
class MarkupParseResult {
public:
    /// A failed result with no message; prefer `failure()`.
    MarkupParseResult() = default;

    static MarkupParseResult success(AttributedText text)
    {
        MarkupParseResult r;
        r.m_text = std::move(text);
        r.m_valid = true;
        return r;
    }
    /// A failure with a message for the user (it is never empty: an empty message becomes a
    /// generic one).
    static MarkupParseResult failure(const QString &errorMessage);

    bool isValid() const { return m_valid; }
    /// Empty when valid.
    const QString &errorMessage() const { return m_error; }
    /// The parsed text; the empty text when the parse failed.
    const AttributedText &text() const { return m_text; }
    /// Moves the text out (the result keeps an empty text).
    AttributedText takeText() { return std::exchange(m_text, AttributedText()); }

private:
    AttributedText m_text;
    QString m_error;
    bool m_valid = false;
};

} // namespace Quillmox
