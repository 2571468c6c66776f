#pragma once

#include "MatchLocation.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace Quillmox {

class FrontmatterCard;
class ReadingColumn;

/// Where a find hit is drawn, in the reading column's coordinates: the line that holds it in a
/// frontmatter value, or in the prose view or code block of its section's chunk. The views are
/// asked themselves (the section's view is made when it has none), so the rectangle is where
/// the hit shows, images and all; a code block scrolls sideways to bring the hit into sight.
/// None when the hit has no view to show it (no card, a section not drawn chunk by chunk, an
/// occurrence the text does not have).
std::optional<QRectF> matchRectInColumn(ReadingColumn *column, FrontmatterCard *card,
    const MatchLocation &location, const QString &query);

} // namespace Quillmox
