#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <memory>

class QPainter;
class QTransform;

namespace Quillmox {

/// A typeset formula: its size, the glyph runs and rules that draw it, and the local errors
/// found in its source. A value (copies share the data); made by MathTypesetter, kept by
/// MathFormulaCache. Coordinates are pixels from the formula's top-left corner, y down; the
/// formula's baseline is ascent() below the top (for a multi-line formula, the baseline of the
/// whole block, which is centred on the math axis). The size covers all drawn ink.
///
/// The equation numbers of a numbered display are not part of the width: they stand in a column
/// tagWidth() wide to the right of it, which the painter may move further right (to the right
/// edge of the text column).
class MathFormula {
public:
    struct GlyphRun {
        QGlyphRun run;
        QColor color;
        /// Pieces of stretched glyphs along this axis (0 for none), each painted on whole device
        /// pixels and only over its own stretch of the axis, `pieces[i]` for glyph i (formula
        /// coordinates): neighbours meet on a pixel edge, without a gap or a darker seam.
        Qt::Orientations pieceAxis;
        QVector<QPair<qreal, qreal>> pieces;
        bool tag = false; // part of an equation number
    };

    struct Rule {
        QRectF rect;
        QColor color;
        bool tag = false;
    };

    /// A stroke, such as the line of \cancel.
    struct Line {
        QLineF line;
        qreal width = 0;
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
    /// The width of the equation-number column with its gap before it; 0 without numbers.
    qreal tagWidth() const;
    qreal ascent() const;
    qreal descent() const;
    qreal height() const { return ascent() + descent(); }
    QSizeF size() const { return QSizeF(width(), height()); }

    bool hasErrors() const;
    QVector<Error> errors() const;
    QVector<GlyphRun> glyphRuns() const;
    QVector<Rule> rules() const;
    QVector<Line> lines() const;

    /// Draws the formula with its top-left corner at topLeft and its equation numbers tagShift
    /// further right than their own column. Rules snap to device pixels and are never thinner
    /// than one; the pieces of stretched glyphs sit on whole device pixels. An invalid formula
    /// draws nothing.
    void paint(QPainter *painter, const QPointF &topLeft, qreal tagShift = 0) const;

    /// A point moved to the nearest whole device pixel under a painter's device transform.
    static QPointF snappedToDevice(const QPointF &point, const QTransform &device);

private:
    friend class MathTypesetter;
    struct Data;
    std::shared_ptr<const Data> d;
};

} // namespace Quillmox
