#pragma once

// The reading column's measures and section style from the window's own rules, with the test
// palettes: the tests lay views out the way the document window does.

#include "LayoutMetrics.h"
#include "ReadingColumnStyle.h"
#include "TestPalettes.h"
