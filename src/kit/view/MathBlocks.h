#pragma once

#include "AttributedText.h"
#include "MathFormula.h"

#include <QColor>
#include <QString>

namespace Quillmox {

/// Math blocks: fenced code blocks whose language, lower-cased, is "math", drawn as display
/// formulas. The formulas of every view come from one application-wide cache (by source, size and
/// colour), so a view that is made again, or a second view of the same text, typesets nothing
/// anew. GUI thread only.
namespace MathBlocks {

/// Whether a block is a math block ("math", "Math", "MATH" ...).
bool isMathBlock(const AttributedText::Block &block);

/// The TeX source of a math block: its text trimmed of surrounding whitespace and line breaks.
QString source(const AttributedText &text, const AttributedText::Block &block);

/// The formula of a source at a pixel size in a colour, typeset once and then taken from the
/// cache. Invalid when no math font is installed (or without a GUI application).
MathFormula formula(const QString &source, qreal pixelSize, const QColor &color);

} // namespace MathBlocks

} // namespace Quillmox
