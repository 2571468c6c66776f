#include "FrontmatterEntry.h"

#include "TextUnits.h"

namespace Quillmox {

namespace {

bool equalTexts(const QString &a, const QString &b)
{
    // Identical code units are the common case and need no normalisation.
    return a == b || canonicalForm(a) == canonicalForm(b);
}

} // namespace

bool operator==(const FrontmatterEntry &a, const FrontmatterEntry &b)
{
    return equalTexts(a.key, b.key) && equalTexts(a.value, b.value);
}

uint qHash(const FrontmatterEntry &entry, uint seed)
{
    // Hash the canonical forms, so canonically equivalent entries, which compare equal, hash
    // alike.
    seed = qHash(canonicalForm(entry.key), seed);
    return qHash(canonicalForm(entry.value), seed);
}

} // namespace Quillmox
