/*
 * Parses dotted decimal version text into 64-bit components and orders versions component by
 * component, treating missing trailing components as zero.
 */
#include "UpdateVersion.h"

#include <QStringList>

namespace Quillmox {

UpdateVersion UpdateVersion::fromString(const QString &text)
{
    const QString trimmed = text.trimmed();
    UpdateVersion version;
    if (trimmed.isEmpty())
        return version;
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    QVector<quint64> components;
    components.reserve(parts.size());
    for (const QString &part : parts) {
        // 18 digits always fit in 64 bits, so the number can be read without overflow checks.
        if (part.isEmpty() || part.size() > 18)
            return version;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return version;
        }
        // Leading zeros are accepted, so "1.01" gives {1, 1} and equals "1.1". Any early return
        // above leaves m_components empty, so the version stays invalid.
        components.append(part.toULongLong());
    }
    version.m_components = components;
    version.m_text = trimmed;
    return version;
}

int UpdateVersion::compare(const UpdateVersion &other) const
{
    // Invalid against valid gives 0 - 1 = -1, valid against invalid gives 1, and two invalid
    // versions give 0.
    if (!isValid() || !other.isValid())
        return int(isValid()) - int(other.isValid());
    const int count = qMax(m_components.size(), other.m_components.size());
    for (int i = 0; i < count; ++i) {
        // For "1.2" against "1.2.1", index 2 reads 0 against 1, so the result is -1.
        const quint64 a = m_components.value(i, 0);
        const quint64 b = other.m_components.value(i, 0);
        if (a != b)
            return a < b ? -1 : 1;
    }
    return 0;
}

} // namespace Quillmox
