#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <memory>

class QPainter;

namespace Quillmox {

/// A typeset formula: its size, the glyph runs and rules that draw it, and the local errors
/// found in its source. A value (copies share the data); made by MathTypesetter, kept by
/// MathFormulaCache. Coordinates are pixels from the formula's top-left corner, y down; the
/// formula's baseline is ascent() below the top (for a multi-line formula, the baseline of the
/// whole block, which is centred on the math axis). The size covers all drawn ink.
class MathFormula {
public:
    struct GlyphRun {
        QGlyphRun run;
        QColor color;
    };

    struct Rule {
        QRectF rect;
        QColor color;
    };

    /// A part of the source that could not be typeset; drawn as a red mark showing the source.
    struct Error {
        QRectF rect; // the red mark
        QString source; // the offending source text, as written
        QString message; // why, in plain words ("unknown command")
    };

    /// An invalid formula: nothing to draw, no size.
    MathFormula();

    /// Whether the formula was laid out. Local errors leave it valid; only a missing math font
    /// (or no GUI application) makes it invalid, and then errorString() says why.
    bool isValid() const;
    QString errorString() const;

    /// The TeX source the formula was typeset from (trimmed), for copying.
    QString source() const;
    qreal pixelSize() const;
    QColor color() const;

    qreal width() const;
    qreal ascent() const;
    qreal descent() const;
    qreal height() const { return ascent() + descent(); }
    QSizeF size() const { return QSizeF(width(), height()); }

    bool hasErrors() const;
    QVector<Error> errors() const;
    QVector<GlyphRun> glyphRuns() const;
    QVector<Rule> rules() const;

    /// Draws the formula with its top-left corner at topLeft. Rules snap to device pixels and
    /// are never thinner than one. An invalid formula draws nothing.
    void paint(QPainter *painter, const QPointF &topLeft) const;

private:
    friend class MathTypesetter;
    struct Data;
    std::shared_ptr<const Data> d;
};

} // namespace Quillmox
