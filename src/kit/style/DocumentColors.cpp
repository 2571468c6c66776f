/*
 * Resolves the colour roles of the document look to concrete colours under a palette.
 * StyleColor::resolve passes role colours to color(). That function answers the palette-owned
 * roles directly and sends every other role to tableColor(), using the scheme that colorScheme()
 * reads from the window colour. A fixed StyleColor skips both steps.
 */
#include "DocumentColors.h"
#include "StyleColor.h"

#include <QPalette>

namespace Quillmox {

// Lightness runs from 0 to 255, so 128 splits it in half: a window of lightness 127 is dark and
// one of 128 is light.
ColorScheme DocumentColors::colorScheme(const QPalette &palette)
{
    // Lightness, not value: a saturated dark blue window still reads as a dark one.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::Dark
                                                             : ColorScheme::Light;
}

QColor DocumentColors::tableColor(ColorRole role, ColorScheme scheme)
{
    struct Entry {
        ColorRole role;
        QColor light;
        QColor dark;
    };
    // CodeForeground is black or white with alpha qRound(216.75) = 217, so code text lets a little
    // of the background show through.
    static const Entry table[] = {
        { ColorRole::QuoteText, QColor(107, 110, 123), QColor(146, 148, 160) },
        { ColorRole::MutedHeading, QColor(107, 110, 123), QColor(109, 112, 125) },
        { ColorRole::CodeBackground, QColor(247, 247, 249), QColor(37, 38, 42) },
        { ColorRole::Border, QColor(228, 228, 232), QColor(66, 68, 78) },
        { ColorRole::HeadingRule, QColor(208, 208, 211), QColor(51, 52, 56) },
        { ColorRole::TableGrid, QColor(240, 240, 240), QColor(66, 66, 66) },
        // GitHub's marked text: a pale yellow, and in the dark a translucent amber.
        { ColorRole::Highlight, QColor(255, 248, 197), QColor(187, 128, 9, 64) },
        { ColorRole::CodeForeground, QColor(0, 0, 0, qRound(0.85 * 255)),
            QColor(255, 255, 255, qRound(0.85 * 255)) },
    };
    // A linear scan over eight entries; a role with no entry falls through to the invalid colour
    // below.
    for (const Entry &entry : table) {
        if (entry.role == role)
            return scheme == ColorScheme::Dark ? entry.dark : entry.light;
    }
    return {}; // the palette's roles
}

QColor DocumentColors::color(ColorRole role, const QPalette &palette)
{
    switch (role) {
    case ColorRole::Text:
        return palette.color(QPalette::Text);
    case ColorRole::Background:
        return palette.color(QPalette::Base);
    case ColorRole::Accent:
    case ColorRole::Selection:
        return palette.color(QPalette::Highlight);
    case ColorRole::SelectedText:
        return palette.color(QPalette::HighlightedText);
    default:
        return tableColor(role, colorScheme(palette));
    }
}

QColor StyleColor::resolve(const QPalette &palette) const
{
    if (m_isRole)
        return DocumentColors::color(m_role, palette);
    return m_color;
}

} // namespace Quillmox
