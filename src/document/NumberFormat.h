#pragma once

#include <QString>

namespace Quillmox {

/// The fraction as a whole percentage in the percent format of a locale (an ICU locale name such
/// as "en_US" or "de"; empty for the system's): 1.15 gives "115%" in English, "115 %" in German.
/// Without the locale's format it is the number and "%".
QString percentText(double fraction, const QString &locale = QString());

} // namespace Quillmox
