#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

namespace Quillmox {

// The Unicode character sets and units the document model reasons in. A "character" is a
// user-perceived character (an extended grapheme cluster); the sets below are of code points.

/// Tab or a space separator (general category Zs).
bool isSpaceOrTab(char32_t c);
/// isSpaceOrTab, LF, VT, FF, CR, NEL, LINE SEPARATOR or PARAGRAPH SEPARATOR.
bool isWhitespaceOrNewline(char32_t c);
/// Letters, marks and numbers (general categories L, M and N).
bool isAlphanumeric(char32_t c);
/// The Unicode White_Space property.
bool hasWhiteSpaceProperty(char32_t c);

/// The text without spaces and tabs at either end; the empty text stays empty.
QString trimSpacesAndTabs(QStringView text);
/// The text without whitespace and newlines at either end.
QString trimWhitespaceAndNewlines(QStringView text);

/// Offsets (in UTF-16 units) where extended grapheme clusters begin, followed by text.size().
/// The empty text gives {0}.
QVector<int> graphemeClusterBoundaries(QStringView text);
/// The length in UTF-16 units of the grapheme cluster that starts at offset `from`
/// (0 when from is at or past the end).
int graphemeClusterLength(QStringView text, int from);

/// Full Unicode lower-case mapping without locale rules (final sigma included).
QString toLowerFull(QStringView text);
/// Canonical composition (NFC), the form in which canonically equivalent texts compare equal.
QString canonicalForm(QStringView text);

} // namespace Quillmox
