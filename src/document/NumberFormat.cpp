/*
 * Formats a fraction as a whole-number percentage with ICU's percent format for the given or
 * system locale, and falls back to the rounded number and "%" when ICU cannot open the format or
 * fit the result.
 */
#include "NumberFormat.h"

#include <QLocale>

#include <unicode/unum.h>

#include <memory>

namespace Quillmox {

QString percentText(double fraction, const QString &locale)
{
    const QByteArray localeName = (locale.isEmpty() ? QLocale::system().name() : locale).toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UNumberFormat, decltype(&unum_close)> format(
        unum_open(UNUM_PERCENT, nullptr, 0, localeName.constData(), nullptr, &status), &unum_close);
    if (U_FAILURE(status) || !format)
        return QString::number(qRound64(fraction * 100)) + QLatin1Char('%');
    // Zero fraction digits on both bounds, so 1.15 becomes "115%" rather than "115.0%".
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, 0);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, 0);
    UChar buffer[64];
    status = U_ZERO_ERROR;
    const int32_t length = unum_formatDouble(format.get(), fraction, buffer, 64, nullptr, &status);
    if (U_FAILURE(status) || length > 64)
        return QString::number(qRound64(fraction * 100)) + QLatin1Char('%');
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

} // namespace Quillmox
