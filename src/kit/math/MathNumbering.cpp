#include "MathNumbering.h"

#include "MathParser.h"

#include <QCache>

namespace Quillmox {

namespace {

// What numbering needs to know of a formula: how many lines it numbers, the labels it sets
// (numbered from 1) and the labels it refers to.
struct Facts {
    int count = 0;
    std::vector<MathParser::Label> labels;
    QStringList references;
};

// Reading a formula is a parse, and a view asks again at every layout: the facts are kept by
// source. Formulas that cannot number or refer to anything are not read at all.
Facts factsOf(const QString &source)
{
    if (!source.contains(QLatin1String("\\begin")) && !source.contains(QLatin1String("\\tag"))
        && !source.contains(QLatin1String("ref")) && !source.contains(QLatin1String("\\label")))
        return {};
    static QCache<QString, Facts> cache(4096);
    if (const Facts *known = cache.object(source))
        return *known;
    MathParser parser(source.trimmed());
    parser.parse();
    auto *facts = new Facts { parser.equationCount(), parser.labels(), parser.references() };
    const Facts result = *facts;
    cache.insert(source, facts);
    return result;
}

} // namespace

QVector<MathNumbering> MathNumbering::documentWide(const QVector<QStringList> &formulasByGroup)
{
    QVector<int> firsts;
    firsts.reserve(formulasByGroup.size());
    QHash<QString, QString> labels;
    int next = 1;
    for (const QStringList &group : formulasByGroup) {
        firsts.append(next);
        for (const QString &source : group) {
            const Facts facts = factsOf(source);
            for (const MathParser::Label &label : facts.labels) {
                // As in LaTeX, a label set twice refers to its last place.
                labels.insert(label.name,
                    label.number > 0 ? QString::number(next - 1 + label.number) : label.tag);
            }
            next += facts.count;
        }
    }
    QVector<MathNumbering> out;
    out.reserve(firsts.size());
    for (int first : qAsConst(firsts))
        out.append(MathNumbering { first, labels });
    return out;
}

MathNumbering MathNumbering::after(const QString &source) const
{
    MathNumbering next = *this;
    next.first += factsOf(source).count;
    return next;
}

QString MathNumbering::dependencyKey(const QString &source) const
{
    const Facts facts = factsOf(source);
    if (facts.count == 0 && facts.references.isEmpty())
        return {};
    QString key = QString::number(facts.count > 0 ? first : 0);
    for (const QString &name : facts.references) {
        key += QLatin1Char('|');
        const auto it = labels.constFind(name);
        key += it == labels.constEnd() ? QStringLiteral("\x01") : it.value();
    }
    return key;
}

} // namespace Quillmox
