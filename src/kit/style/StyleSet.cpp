/*
 * Assembles the GitHub-like set from each component's gitHub() preset, listed in the member order
 * of StyleSet as aggregate initialization needs.
 */
#include "StyleSet.h"

namespace Quillmox {

StyleSet StyleSet::gitHub()
{
    return { InlineStyle::gitHub(), HeadingStyle::gitHub(), ParagraphStyle::gitHub(),
        BlockQuoteStyle::gitHub(), CodeBlockStyle::gitHub(), ListItemStyle::gitHub(),
        UnorderedListMarker::gitHub(), OrderedListMarker::gitHub(), TableStyle::gitHub(),
        TableCellStyle::gitHub(), ThematicBreakStyle::gitHub() };
}

} // namespace Quillmox
