#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

namespace Quillmox {

/// The one line rule of the document model: the text cut at every line break (LF, VT, FF, CR,
/// NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR; CR LF is one break). Empty lines stay; a text with
/// n breaks gives n + 1 lines, so the empty text gives one empty line.
QStringList splitLines(QStringView text);

/// The same lines as views into the text, which must outlive them.
QVector<QStringView> splitLineViews(QStringView text);

/// The lines joined with exactly one LF between neighbours; no lines give the empty text.
QString joinLines(const QStringList &lines);

/// Whether the code unit is one of the line break characters of splitLines.
constexpr bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

/// The offset of the first line break character at or after `from`, or text.size() when there
/// is none. The building block for walking lines as views without copying them.
qsizetype indexOfLineBreak(QStringView text, qsizetype from);

/// joinLines(splitLines(text)) without building the list: every break written as one LF.
QString withLfBreaks(QStringView text);

} // namespace Quillmox
