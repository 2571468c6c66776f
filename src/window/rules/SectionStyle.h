#pragma once

#include "InlineStyle.h"
#include "LayoutMetrics.h"
#include "StyleEnvironment.h"

namespace Quillmox {

/// The inline style of every section: the GitHub-like inline style with links in the accent
/// colour (the palette's highlight) and a single underline, nothing else. Made once per process,
/// on first use, and shared by every window.
const InlineStyle &accentLinkStyle();

/// The style settings of a section of the reading column, written from the content outwards so
/// that the nearest write wins: the overflow table style with the metrics' table limit, sideways
/// scrolling, `accentLinkStyle`, then the GitHub-like set (whose table and inline styles are
/// thereby hidden), the zoom factor as font scale and text selection on.
StyleEnvironment sectionEnvironment(const LayoutMetrics &metrics, double zoomScale);

} // namespace Quillmox
