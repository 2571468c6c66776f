#pragma once

#include "ColorRole.h"

#include <QColor>

class QPalette;

namespace Quillmox {

/// A colour as a style names it: either a role of the document look, resolved against the
/// palette when drawn, or one fixed colour for every appearance.
class StyleColor {
public:
    StyleColor() = default;
    /// Implicit on purpose: styles are written as `color = ColorRole::Border`.
    StyleColor(ColorRole role) : m_role(role), m_isRole(true) { }
    StyleColor(const QColor &color) : m_color(color) { }

    bool isRole() const { return m_isRole; }
    ColorRole role() const { return m_role; }
    QColor fixedColor() const { return m_color; }

    /// The colour to draw with under the given palette. A default-made StyleColor gives an
    /// invalid QColor, which callers treat as "keep the colour already in effect".
    QColor resolve(const QPalette &palette) const;

    friend bool operator==(const StyleColor &a, const StyleColor &b)
    {
        return a.m_isRole == b.m_isRole
            && (a.m_isRole ? a.m_role == b.m_role : a.m_color == b.m_color);
    }
    friend bool operator!=(const StyleColor &a, const StyleColor &b) { return !(a == b); }

private:
    QColor m_color;
    ColorRole m_role = ColorRole::Text;
    bool m_isRole = false;
};

} // namespace Quillmox
