#pragma once

#include <QString>
#include <QVector>

namespace Quillmox {

/// A release version as the update feed writes it: dotted decimal numbers such as "1.4" or
/// "2.0.11". Versions compare component by component; missing trailing components count as 0,
/// so "1.2" and "1.2.0" are equal.
class UpdateVersion {
public:
    /// An invalid version.
    UpdateVersion() = default;

    /// Parses text such as "1.2.3" (surrounding white space ignored). Anything else (empty
    /// text, empty components, signs, letters, components longer than 18 digits) gives an
    /// invalid version.
    static UpdateVersion fromString(const QString &text);

    bool isValid() const { return !m_components.isEmpty(); }

    /// The text it was parsed from, trimmed; empty when invalid.
    QString toString() const { return m_text; }

    /// Negative, zero or positive as this version is older than, equal to or newer than other.
    /// An invalid version is older than every valid one; two invalid versions are equal.
    int compare(const UpdateVersion &other) const;

    friend bool operator<(const UpdateVersion &a, const UpdateVersion &b)
    {
        return a.compare(b) < 0;
    }
    friend bool operator>(const UpdateVersion &a, const UpdateVersion &b)
    {
        return a.compare(b) > 0;
    }
    friend bool operator==(const UpdateVersion &a, const UpdateVersion &b)
    {
        return a.compare(b) == 0;
    }
    friend bool operator!=(const UpdateVersion &a, const UpdateVersion &b) { return !(a == b); }

private:
    QVector<quint64> m_components;
    QString m_text;
};

} // namespace Quillmox
