#pragma once

#include "TokenKind.h"

#include <QtGlobal>

namespace Quillmox {

/// One coloured stretch of a code block: `length` UTF-16 code units from `start`, counted in the
/// code text that was coloured, drawn as `kind`.
struct CodeSpan {
    int start = 0;
    int length = 0;
    TokenKind kind = TokenKind::Plain;

    int end() const { return start + length; }

    friend bool operator==(const CodeSpan &a, const CodeSpan &b)
    {
        return a.start == b.start && a.length == b.length && a.kind == b.kind;
    }
    friend bool operator!=(const CodeSpan &a, const CodeSpan &b) { return !(a == b); }
};

} // namespace Quillmox

Q_DECLARE_TYPEINFO(Quillmox::CodeSpan, Q_PRIMITIVE_TYPE);
