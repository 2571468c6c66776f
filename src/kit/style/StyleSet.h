#pragma once

#include "BlockQuoteStyle.h"
#include "CodeBlockStyle.h"
#include "HeadingStyle.h"
#include "InlineStyle.h"
#include "ListItemStyle.h"
#include "OrderedListMarker.h"
#include "ParagraphStyle.h"
#include "TableCellStyle.h"
#include "TableStyle.h"
#include "ThematicBreakStyle.h"
#include "UnorderedListMarker.h"

namespace Quillmox {

/// A complete set of the eleven style components of rendered Markdown. A view takes its
/// components one by one from its StyleEnvironment, so a single component can be replaced.
struct StyleSet {
    InlineStyle inlineStyle;
    HeadingStyle heading;
    ParagraphStyle paragraph;
    BlockQuoteStyle blockQuote;
    CodeBlockStyle codeBlock;
    ListItemStyle listItem;
    UnorderedListMarker unorderedListMarker;
    OrderedListMarker orderedListMarker;
    TableStyle table;
    TableCellStyle tableCell;
    ThematicBreakStyle thematicBreak;

    /// The GitHub-like set: the document look of the reading column.
    static StyleSet gitHub();
};

} // namespace Quillmox
