#pragma once

namespace Quillmox {

/// The colours the document look names. Each resolves against the view's palette at paint time,
/// so a palette change (light to dark) shows at once without rebuilding any style.
enum class ColorRole {
    Text, ///< the palette's text colour
    Background, ///< the palette's text background (base)
    Accent, ///< the palette's highlight, the system accent colour
    QuoteText,
    MutedHeading,
    CodeBackground,
    Border,
    HeadingRule,
    TableGrid,
    CodeForeground, ///< code of no coloured token kind
    Highlight, ///< the background of highlighted (HTML `<mark>`) text
    Selection, ///< the background of selected text
    SelectedText,
};

} // namespace Quillmox
