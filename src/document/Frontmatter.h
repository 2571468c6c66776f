#pragma once

#include "FrontmatterEntry.h"
#include "TextSlice.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace Quillmox {

/// What extractFrontmatter hands back: the entries of the block and the rest of the text, as a
/// slice of the document's text.
struct FrontmatterExtraction {
    QVector<FrontmatterEntry> entries;
    TextSlice body;
};

/// Finds a frontmatter block ("---" on the first line, a closing "---" on one of lines 2 to 51)
/// and parses it. Without a block: no entries and the text unchanged as body. Never fails.
FrontmatterExtraction extractFrontmatter(const QString &markdown);

/// The entries of the lines strictly between the two markers; unreadable lines are skipped.
QVector<FrontmatterEntry> parseFrontmatterLines(const QStringList &lines);

/// The value without one pair of surrounding double or single quotes, else unchanged.
QString unquoteFrontmatterValue(const QString &value);

} // namespace Quillmox
