#pragma once

#include "BlockSpacing.h"
#include "StyleColor.h"

#include <QFont>

#include <array>

namespace Quillmox {

/// The look of headings of levels 1 to 6. Em lengths here are ems of the heading's own font.
struct HeadingStyle {
    QFont::Weight weight = QFont::DemiBold;
    /// Size of each level as a factor on the font in effect, level 1 first.
    std::array<qreal, 6> fontScales { 2.0, 1.5, 1.25, 1.0, 0.875, 0.85 };
    /// A default-made StyleColor is the text colour in effect: the palette's text colour, or the
    /// quote text colour inside a block quote.
    std::array<StyleColor, 6> colors { StyleColor(), StyleColor(), StyleColor(), StyleColor(),
        StyleColor(), ColorRole::MutedHeading };
    Length lineSpacing = Length::em(0.125);
    /// Levels up to this one get a divider line below the title.
    int ruledLevels = 2;
    Length ruleGap = Length::em(0.3);
    qreal ruleThickness = 1;
    StyleColor ruleColor = ColorRole::HeadingRule;
    BlockSpacing spacing { Length::points(24), Length::points(16) };

    static HeadingStyle gitHub() { return {}; }

    /// The factor of a level; levels outside 1 to 6 are clamped into it.
    qreal fontScale(int level) const { return fontScales[std::size_t(qBound(1, level, 6) - 1)]; }
    StyleColor color(int level) const { return colors[std::size_t(qBound(1, level, 6) - 1)]; }
    bool hasRule(int level) const { return level <= ruledLevels; }
};

} // namespace Quillmox
