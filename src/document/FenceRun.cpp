#include "FenceRun.h"

#include "TextUnits.h"

#include <limits>

namespace Quillmox {

bool FenceRun::mayBeginWith(QChar unit)
{
    const char16_t c = unit.unicode();
    if (c < 0x80)
        return c == u'`' || c == u'~';
    // A surrogate starts a code point outside the BMP, none of which stands for "`" or "~".
    if (unit.isSurrogate())
        return false;
    const char32_t ascii = canonicalAsciiEquivalent(c);
    return ascii == u'`' || ascii == u'~';
}

FenceRun FenceRun::read(QStringView trimmedLine)
{
    if (trimmedLine.isEmpty() || !mayBeginWith(trimmedLine.front()))
        return {};
    const auto character = char16_t(canonicalAsciiEquivalent(trimmedLine.front().unicode()));
    FenceRun run;
    run.length = leadingCharacterRun(
        trimmedLine, character, std::numeric_limits<int>::max(), &run.restStart);
    if (run.length > 0)
        run.character = character;
    return run;
}

} // namespace Quillmox
