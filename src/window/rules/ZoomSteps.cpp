#include "ZoomSteps.h"

#include "NumberFormat.h"

#include <algorithm>
#include <cmath>

namespace Quillmox {

double ZoomSteps::roundedToHundredths(double x)
{
    // std::round takes halves away from zero (112.5 gives 113), unlike the default
    // round-half-to-even of rint and nearbyint.
    return std::round(x * 100) / 100;
}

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
    return Quillmox::percentText(z, locale);
}

} // namespace Quillmox
