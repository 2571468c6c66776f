#pragma once

#include "AttributedText.h"

#include <QString>

namespace Quillmox {

/// A readable, stable dump of an AttributedText for golden files: one line per table and block,
/// then one indented line per run inside the block. Separators are not listed
/// (attributedTextInvariantViolation guards them).
QString dumpAttributedText(const AttributedText &text);

} // namespace Quillmox
