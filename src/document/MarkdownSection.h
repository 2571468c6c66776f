#pragma once

#include "TextSlice.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Quillmox {

/// One heading section of a document body: its display text, the anchor ids that reach it, and
/// whether anything besides its heading shows text.
struct MarkdownSection {
    qint64 id = 0;
    /// The display lines joined with LF, as a slice of the document's text.
    TextSlice markdown;
    QStringList anchorIDs;
    bool hasBodyContent = false;

    friend bool operator==(const MarkdownSection &a, const MarkdownSection &b)
    {
        return a.id == b.id && a.markdown == b.markdown && a.anchorIDs == b.anchorIDs
            && a.hasBodyContent == b.hasBodyContent;
    }
};

} // namespace Quillmox
