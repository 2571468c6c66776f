/*
 * Pure functions for the zoom commands. They step the factor by a fixed amount within the limits,
 * round the result to hundredths, decide which commands are enabled, and format the factor as a
 * percentage in the locale's style through ICU, with a plain fallback when ICU fails.
 */
#include "ZoomSteps.h"

#include <QLocale>

#include <unicode/unum.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Quillmox {

double ZoomSteps::roundedToHundredths(double x)
{
    // std::round takes halves away from zero (112.5 gives 113), unlike the default
    // round-half-to-even of rint and nearbyint.
    return std::round(x * 100) / 100;
}

// Rounding to hundredths keeps sums such as 1.1 + 0.1, which is 1.2000000000000002 in double
// arithmetic, from drifting away from the step grid.
double ZoomSteps::zoomedIn(double z)
{
    const double next = z + step;
    // min and max treat a NaN as "no value", so a NaN step yields the limit.
    return roundedToHundredths(std::isnan(next) ? upperLimit : std::min(next, upperLimit));
}

double ZoomSteps::zoomedOut(double z)
{
    const double next = z - step;
    return roundedToHundredths(std::isnan(next) ? lowerLimit : std::max(next, lowerLimit));
}

bool ZoomSteps::canZoomIn(double z)
{
    // Written as a negation so that a NaN factor, which compares false with everything, still
    // leaves Zoom In enabled; canZoomOut does the same.
    return !(z >= upperLimit);
}

bool ZoomSteps::canZoomOut(double z)
{
    return !(z <= lowerLimit);
}

bool ZoomSteps::canResetZoom(double z)
{
    return z != actualSize;
}

QString ZoomSteps::percentText(double z, const QString &locale)
{
    // An empty locale means the system's locale, passed to ICU as a name such as "en_US".
    const QByteArray localeName = (locale.isEmpty() ? QLocale::system().name() : locale).toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UNumberFormat, decltype(&unum_close)> format(
        unum_open(UNUM_PERCENT, nullptr, 0, localeName.constData(), nullptr, &status), &unum_close);
    // When ICU cannot open a formatter, the fallback rounds to a whole percent with a plain sign:
    // 1.25 gives "125%".
    if (U_FAILURE(status) || !format)
        return QString::number(qRound64(z * 100)) + QLatin1Char('%');
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, 0);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, 0);
    UChar buffer[64];
    status = U_ZERO_ERROR;
    // UNUM_PERCENT multiplies by 100 itself, so z is passed unscaled, and no fraction digits are
    // shown: 1.25 gives "125%" in the locale's style.
    const int32_t length = unum_formatDouble(format.get(), z, buffer, 64, nullptr, &status);
    // ICU returns the length the text needed, so a length beyond the 64-unit buffer means the text
    // did not fit.
    if (U_FAILURE(status) || length > 64)
        return QString::number(qRound64(z * 100)) + QLatin1Char('%');
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

} // namespace Quillmox
