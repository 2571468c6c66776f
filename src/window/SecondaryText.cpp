/*
 * Picks a dimmed but readable text colour from a palette: each candidate is flattened onto the
 * background with over(), isBetween() accepts the first whose luminance lies between the text's
 * and the background's, and a 55 % blend of the text over the background is the fallback.
 */
#include "SecondaryText.h"

#include <cmath>

namespace Quillmox {

namespace {

QColor over(const QColor &color, const QColor &background)
{
    const qreal a = color.alphaF();
    return QColor::fromRgbF(color.redF() * a + background.redF() * (1 - a),
        color.greenF() * a + background.greenF() * (1 - a),
        color.blueF() * a + background.blueF() * (1 - a));
}

qreal lightness(const QColor &color)
{
    // Rec. 709 luminance weights, applied to the channels as stored without linearising.
    return 0.2126 * color.redF() + 0.7152 * color.greenF() + 0.0722 * color.blueF();
}

/// Whether a colour lies clearly between the text and the background: dimmer than the text,
/// still apart from the background.
bool isBetween(const QColor &color, const QColor &text, const QColor &background)
{
    const qreal t = lightness(text);
    const qreal b = lightness(background);
    const qreal c = lightness(color);
    const qreal span = std::abs(t - b);
    if (span < 0.1)
        return false;
    // Dividing by t - b rather than the span works for dark-on-light and light-on-dark alike: text
    // 0.9, background 0.1, candidate 0.5 gives 0.4 / 0.8 = 0.5, accepted.
    const qreal fromText = (t - c) / (t - b); // 0 at the text, 1 at the background
    return fromText >= 0.2 && fromText <= 0.8;
}

} // namespace

QColor secondaryTextColor(
    const QPalette &palette, QPalette::ColorRole foreground, QPalette::ColorRole background)
{
    const QColor back = palette.color(QPalette::Active, background);
    const QColor text = over(palette.color(QPalette::Active, foreground), back);
    const QColor candidates[] = {
        over(palette.color(QPalette::Active, QPalette::PlaceholderText), back),
        over(palette.color(QPalette::Disabled, foreground), back),
        over(palette.color(QPalette::Disabled, QPalette::Text), back),
    };
    for (const QColor &candidate : candidates) {
        if (isBetween(candidate, text, back))
            return candidate;
    }
    QColor dimmed = text;
    dimmed.setAlphaF(0.55);
    return over(dimmed, back);
}

} // namespace Quillmox
