#pragma once

#include "MathFormula.h"

namespace Quillmox {

/// The shared, immutable state behind a MathFormula; filled once by MathTypesetter.
struct MathFormula::Data {
    bool valid = false;
    QString errorString;
    QString source;
    qreal pixelSize = 0;
    QColor color;
    qreal width = 0, ascent = 0, descent = 0;
    qreal tagWidth = 0;
    QVector<GlyphRun> runs;
    QVector<Rule> rules;
    QVector<Line> lines;
    QVector<Error> errors;
};

} // namespace Quillmox
