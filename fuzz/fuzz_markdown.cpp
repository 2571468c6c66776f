// The kit's Markdown parser on raw bytes: invariants of the parsed text hold for every input.

#include "MarkdownFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return Quillmox::fuzzMarkdownParser(data, size);
}
