#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillmox {

/// The body of the layout fuzz target: parses the bytes as Markdown, lays the text out in the
/// reading column's style at a narrow and a wide column, paints every part of it, and walks hit
/// tests, cursor moves, word and block selection and both copy forms over it. Needs a
/// QGuiApplication (the offscreen platform will do). Returns 0, as libFuzzer expects; a fault
/// shows as a crash or a sanitizer report.
int fuzzStructuredTextLayout(const uint8_t *data, size_t size);

} // namespace Quillmox
