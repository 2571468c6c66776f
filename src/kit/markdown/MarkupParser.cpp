#include "MarkupParser.h"

namespace Quillmox {

// Out of line so the vtable has one home.
MarkupParser::~MarkupParser() = default;

} // namespace Quillmox
