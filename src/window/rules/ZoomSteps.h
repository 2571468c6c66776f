#pragma once

#include <QString>

namespace Quillmox {

/// The rules of the zoom factor, shared by the toolbar and the menu: steps of 0.1 between 0.75 and
/// 1.6, results rounded to hundredths, and when each command can act. A stored factor is used as
/// read: it is never brought into range, and a step clamps only on the side it moves towards.
namespace ZoomSteps {

constexpr double step = 0.1;
constexpr double lowerLimit = 0.75;
constexpr double upperLimit = 1.6;
constexpr double actualSize = 1.0;

/// x rounded to hundredths, halves away from zero (1.125 gives 1.13, not 1.12).
double roundedToHundredths(double x);

/// One step in: z + 0.1, at most 1.6, rounded; a factor that is not a number gives 1.6.
double zoomedIn(double z);
/// One step out: z − 0.1, at least 0.75, rounded; a factor that is not a number gives 0.75.
double zoomedOut(double z);

/// Zoom In acts below 1.6, Zoom Out above 0.75, Actual Size anywhere but at exactly 1.0. A factor
/// that is not a number disables none of them.
bool canZoomIn(double z);
bool canZoomOut(double z);
bool canResetZoom(double z);

/// The factor as a percentage in the percent format of the locale (an ICU locale name such as
/// "en_US" or "de"; empty for the system's), with no fraction digits: 1.15 gives "115%" in
/// English, "115 %" in German.
QString percentText(double z, const QString &locale = QString());

} // namespace ZoomSteps

} // namespace Quillmox
