#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace Quillmox::Test {

/// A QString from a UTF-8 literal, for test tables full of non-ASCII text.
inline QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

/// A list of QStrings from UTF-8 literals.
inline QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << u8(item);
    return out;
}

} // namespace Quillmox::Test
