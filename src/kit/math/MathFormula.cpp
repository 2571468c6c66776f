#include "MathFormula.h"

#include "MathFormulaData.h"

#include <QPainter>

#include <cmath>

namespace Quillmox {

MathFormula::MathFormula() = default;

bool MathFormula::isValid() const
{
    return d && d->valid;
}
QString MathFormula::errorString() const
{
    return d ? d->errorString : QString();
}
QString MathFormula::source() const
{
    return d ? d->source : QString();
}
qreal MathFormula::pixelSize() const
{
    return d ? d->pixelSize : 0;
}
QColor MathFormula::color() const
{
    return d ? d->color : QColor();
}
qreal MathFormula::width() const
{
    return d ? d->width : 0;
}
qreal MathFormula::ascent() const
{
    return d ? d->ascent : 0;
}
qreal MathFormula::descent() const
{
    return d ? d->descent : 0;
}
bool MathFormula::hasErrors() const
{
    return d && !d->errors.isEmpty();
}
QVector<MathFormula::Error> MathFormula::errors() const
{
    return d ? d->errors : QVector<Error>();
}
QVector<MathFormula::GlyphRun> MathFormula::glyphRuns() const
{
    return d ? d->runs : QVector<GlyphRun>();
}
QVector<MathFormula::Rule> MathFormula::rules() const
{
    return d ? d->rules : QVector<Rule>();
}

void MathFormula::paint(QPainter *painter, const QPointF &topLeft) const
{
    if (!painter || !isValid())
        return;
    painter->save();
    // Rules are drawn crisp on the device grid and at least one device pixel thick, so a
    // fraction bar never fades or vanishes at small sizes.
    const QTransform device = painter->deviceTransform();
    const qreal sx = std::max<qreal>(std::abs(device.m11()), 1e-6);
    const qreal sy = std::max<qreal>(std::abs(device.m22()), 1e-6);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (const Rule &rule : d->rules) {
        QRectF r = rule.rect.translated(topLeft);
        if (r.height() * sy < 1) {
            const qreal c = r.center().y();
            r.setTop(c - 0.5 / sy);
            r.setHeight(1 / sy);
        }
        if (r.width() * sx < 1) {
            const qreal c = r.center().x();
            r.setLeft(c - 0.5 / sx);
            r.setWidth(1 / sx);
        }
        painter->fillRect(r, rule.color);
    }
    for (const GlyphRun &run : d->runs) {
        painter->setPen(run.color);
        painter->drawGlyphRun(topLeft, run.run);
    }
    painter->restore();
}

} // namespace Quillmox
