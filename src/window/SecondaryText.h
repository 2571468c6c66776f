#pragma once

#include <QColor>
#include <QPalette>

namespace Quillmox {

/// The palette's secondary text colour, for texts that are read but not dwelt on (the find
/// counter, the zoom percentage): the placeholder-text colour, or else the disabled text colour,
/// whichever lies between the text colour and the background; failing both, the text colour at
/// 55 % over the background. Always opaque, laid over the background, so it shows the same
/// whatever paints it.
QColor secondaryTextColor(const QPalette &palette,
    QPalette::ColorRole foreground = QPalette::WindowText,
    QPalette::ColorRole background = QPalette::Window);

} // namespace Quillmox
