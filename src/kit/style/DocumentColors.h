#pragma once

#include "ColorRole.h"
#include "ColorScheme.h"

#include <QColor>

class QPalette;

namespace Quillmox {

/// The colour tables of the document look for the light and the dark appearance, and the palette
/// roles they sit beside. The appearance is dark exactly when the palette's window colour is dark.
namespace DocumentColors {

ColorScheme colorScheme(const QPalette &palette);

/// The colour of a role under the palette; roles the palette owns (text, background, accent,
/// selection) come from it, the others from the tables of the look.
QColor color(ColorRole role, const QPalette &palette);

/// The table colour of a role in a colour scheme; roles the palette owns give an invalid colour.
QColor tableColor(ColorRole role, ColorScheme scheme);

} // namespace DocumentColors

} // namespace Quillmox
