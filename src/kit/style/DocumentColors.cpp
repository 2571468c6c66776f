#include "DocumentColors.h"
#include "StyleColor.h"

#include <QPalette>

namespace Quillmox {

ColorScheme DocumentColors::colorScheme(const QPalette &palette)
{
    // Lightness, not value: a saturated dark blue window still reads as a dark one.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::Dark
                                                             : ColorScheme::Light;
}

QColor DocumentColors::tableColor(ColorRole role, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    switch (role) {
    case ColorRole::QuoteText:
        return dark ? QColor(146, 148, 160) : QColor(107, 110, 123);
    case ColorRole::MutedHeading:
        return dark ? QColor(109, 112, 125) : QColor(107, 110, 123);
    case ColorRole::CodeBackground:
        return dark ? QColor(37, 38, 42) : QColor(247, 247, 249);
    case ColorRole::Border:
        return dark ? QColor(66, 68, 78) : QColor(228, 228, 232);
    case ColorRole::HeadingRule:
        return dark ? QColor(51, 52, 56) : QColor(208, 208, 211);
    case ColorRole::TableGrid:
        return dark ? QColor(66, 66, 66) : QColor(240, 240, 240);
    case ColorRole::Highlight:
        // GitHub's marked text: a pale yellow, and in the dark a translucent amber.
        return dark ? QColor(187, 128, 9, 64) : QColor(255, 248, 197);
    case ColorRole::CodeForeground:
        return dark ? QColor(255, 255, 255, qRound(0.85 * 255))
                    : QColor(0, 0, 0, qRound(0.85 * 255));
    case ColorRole::Text:
    case ColorRole::Background:
    case ColorRole::Accent:
    case ColorRole::Selection:
    case ColorRole::SelectedText:
        break;
    }
    return {};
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
