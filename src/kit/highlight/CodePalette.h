#pragma once

#include "Appearance.h"
#include "TokenKind.h"

#include <QColor>
#include <QFont>

namespace Quillmox {

/// How one token kind is drawn in a code block: its colour and font weight.
struct TokenStyle {
    QColor color;
    QFont::Weight weight = QFont::Normal;

    friend bool operator==(const TokenStyle &a, const TokenStyle &b)
    {
        return a.color == b.color && a.weight == b.weight;
    }
    friend bool operator!=(const TokenStyle &a, const TokenStyle &b) { return !(a == b); }
};

/// The code palette: the colour and weight of `kind` in `appearance`. Plain (and any text outside
/// a span) gets the palette's foreground, black or white at 85 % opacity; every other colour is
/// opaque. Pure, so a view resolves its spans at paint time and follows a palette change at once.
TokenStyle tokenStyle(TokenKind kind, Appearance appearance);

} // namespace Quillmox
