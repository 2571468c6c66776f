#pragma once

#include "EffectiveStyle.h"

#include <optional>

namespace Quillmox {

/// The style settings written around rendered Markdown, each one optional. Settings are written
/// from the content outwards and the write nearest the content wins: an environment is layered
/// over an outer one with over(), which keeps every value this one sets and takes the rest from
/// the outer one. A value set nowhere falls back to the GitHub-like set, the wrap overflow mode,
/// a font scale of 1 and no text selection.
///
/// A reading column configures a section like this (nearest the content first):
///
///     StyleEnvironment section;
///     section.tableStyle = TableStyle::overflow(tableRelativeWidth);
///     section.overflowMode = OverflowMode::Scroll;
///     section.inlineStyle = accentLinkStyle;
///     StyleEnvironment outer = StyleEnvironment::fromStyleSet(StyleSet::gitHub());
///     outer.fontScale = zoomScale;
///     outer.textSelection = true;
///     view->setEnvironment(section.over(outer));
struct StyleEnvironment {
    std::optional<InlineStyle> inlineStyle;
    std::optional<HeadingStyle> headingStyle;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<BlockQuoteStyle> blockQuoteStyle;
    std::optional<CodeBlockStyle> codeBlockStyle;
    std::optional<ListItemStyle> listItemStyle;
    std::optional<UnorderedListMarker> unorderedListMarker;
    std::optional<OrderedListMarker> orderedListMarker;
    std::optional<TableStyle> tableStyle;
    std::optional<TableCellStyle> tableCellStyle;
    std::optional<ThematicBreakStyle> thematicBreakStyle;
    std::optional<OverflowMode> overflowMode;
    std::optional<qreal> fontScale;
    std::optional<bool> textSelection;

    /// An environment with the eleven components of the set written and nothing else.
    static StyleEnvironment fromStyleSet(const StyleSet &set);

    /// This environment layered over `outer`: values set here win, the others come from `outer`.
    StyleEnvironment over(const StyleEnvironment &outer) const;

    /// The settings in force. A font scale that is not a positive finite number counts as 1, and
    /// scales are kept within 0.25 to 8 so that no setting can make fonts vanish or explode.
    EffectiveStyle resolved() const;

    /// The font scale in force for a written one: 1 for none or one that is not a positive finite
    /// number, otherwise the scale kept within 0.25 to 8.
    static qreal effectiveFontScale(std::optional<qreal> fontScale);
};

} // namespace Quillmox
