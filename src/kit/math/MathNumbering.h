#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Quillmox {

/// Equation numbers that run through every math block of a document: the number the next
/// numbered line takes, and every \label of the document with what \ref shows for it (a number,
/// or the text of a \tag). A value; the default starts at 1 and knows no labels.
struct MathNumbering {
    int first = 1;
    QHash<QString, QString> labels;

    /// The numbering each group of formulas starts with, the groups (a document's sections) and
    /// their formulas in document order: one counter through all of them, and the labels of all.
    static QVector<MathNumbering> documentWide(const QVector<QStringList> &formulasByGroup);

    /// This numbering after a formula: first moved past the formula's numbered lines.
    MathNumbering after(const QString &source) const;

    /// What a formula typeset with this numbering depends on: empty when it numbers nothing and
    /// refers to nothing, so that such a formula looks the same wherever it stands.
    QString dependencyKey(const QString &source) const;

    bool operator==(const MathNumbering &other) const
    {
        return first == other.first && labels == other.labels;
    }
    bool operator!=(const MathNumbering &other) const { return !(*this == other); }
};

} // namespace Quillmox
