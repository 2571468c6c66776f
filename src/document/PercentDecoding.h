#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Quillmox {

/// The text with each "%" and two hexadecimal digits taken as one byte of UTF-8, as URL parts are
/// decoded. No value when a "%" lacks its two digits, the text holds a lone surrogate, or the
/// bytes are no valid UTF-8 (overlong forms, surrogates and truncated sequences are not). A
/// decoded byte-order mark is a character like any other.
std::optional<QString> percentDecoded(QStringView text);

} // namespace Quillmox
