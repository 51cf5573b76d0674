#pragma once
// How the analysis panel writes its statistics as text.

#include "platform/rtl/SysUtils.h"

#include <string>

// Fixed notation with six significant digits and `digits` decimals.
inline std::string PanelFixed(double v, int digits, char point) {
  return plat::FloatToStrF(v, plat::TFloatFormat::ffFixed, 6, digits, point);
}

// Areas and volumes take their decimals from their size.
inline int PanelSizeDecimals(double v) { return v < 0.1 ? 5 : v < 1 ? 4 : v < 10 ? 3 : v < 100 ? 2 : 1; }
