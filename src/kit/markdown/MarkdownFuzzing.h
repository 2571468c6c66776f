#pragma once

#include "AttributedText.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace Quillmox {

/// The structural promises of AttributedText: blocks in order, one "\n" between neighbours and
/// nothing before the first or after the last; thematic breaks empty; runs tiling the text; image
/// runs one U+FFFC naming an image; every table complete, its cells in row order. Empty when all
/// hold, else a description of the first broken one. For tests and fuzzing.
QString attributedTextInvariantViolation(const AttributedText &text);

/// The body of the Markdown fuzz target: parses the bytes with a base URL, checks the invariants
/// above, colours some ranges as highlighting does and checks again. Aborts (qFatal) on a broken
/// promise; always returns 0 as libFuzzer expects.
int fuzzMarkdownParser(const uint8_t *data, size_t size);

} // namespace Quillmox
