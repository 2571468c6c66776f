#pragma once

#include "MathFormula.h"
#include "MathNumbering.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>

namespace Quillmox {

class MathFontSet;

/// Typesets the TeX source of a math block into a MathFormula: TeX's math layout rules driven by
/// an OpenType MATH font (Latin Modern Math by default). Cheap to copy: the fonts are loaded once
/// per process and shared. Needs a QGuiApplication; use it from the GUI thread.
class MathTypesetter {
public:
    /// A typesetter over the installed math fonts.
    MathTypesetter();
    /// A typesetter over the given font files only (the first MATH font leads); for tests.
    explicit MathTypesetter(const QStringList &fontFiles);

    /// Whether a math font was found; errorString() says why not.
    bool isValid() const;
    QString errorString() const;

    /// Lays out the formula in display style at the pixel size in the colour, its numbered lines
    /// numbered from numbering.first and its references resolved against numbering.labels. The
    /// source is trimmed of surrounding whitespace and line breaks first. Bad input gives local
    /// red error marks inside a valid formula; without a math font the result is invalid. Never
    /// throws, never hangs: budgets cap macro expansion, nesting and size.
    MathFormula typeset(const QString &source, qreal pixelSize, const QColor &color,
        const MathNumbering &numbering = MathNumbering()) const;

    /// The pixel size at which the primary math font's x-height is `xHeight` pixels, so that a
    /// formula's letters match the text around it; `fallback` without a math font.
    qreal pixelSizeForXHeight(qreal xHeight, qreal fallback) const;

private:
    std::shared_ptr<MathFontSet> m_fonts;
};

} // namespace Quillmox
