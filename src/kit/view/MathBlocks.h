#pragma once

#include "AttributedText.h"
#include "MathFormula.h"
#include "MathNumbering.h"

#include <QColor>
#include <QFont>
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

/// The formula of a source at a pixel size in a colour with an equation numbering, typeset once
/// and then taken from the cache. Invalid when no math font is installed (or without a GUI
/// application).
MathFormula formula(const QString &source, qreal pixelSize, const QColor &color,
    const MathNumbering &numbering = MathNumbering());

/// The pixel size of formulas set beside body text of `em` pixels in `bodyFont`: the size at
/// which the math font's x-height equals the text's, so that letters in formulas and in the text
/// match (a design ratio of the two fonts, the same at every zoom). `em` without a math font.
qreal pixelSize(const QFont &bodyFont, qreal em);

} // namespace MathBlocks

} // namespace Quillmox
