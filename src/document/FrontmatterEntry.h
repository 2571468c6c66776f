#pragma once

#include <QHashFunctions>
#include <QString>

namespace Quillmox {

/// One key and value of a document's frontmatter block. Equal when both key and value are
/// equal as Unicode texts (canonically equivalent texts are equal); keys compare first.
struct FrontmatterEntry {
    QString key;
    QString value;

    friend bool operator==(const FrontmatterEntry &a, const FrontmatterEntry &b);
    friend bool operator!=(const FrontmatterEntry &a, const FrontmatterEntry &b)
    {
        return !(a == b);
    }
};

/// Hashes the key, then the value, consistently with operator==.
uint qHash(const FrontmatterEntry &entry, uint seed = 0);

} // namespace Quillmox
