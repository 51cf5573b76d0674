/*
 * Forwards the histogram limit search to MathUtils; high and low come back through the references.
 */
#include "mapcalc/detail/ArithmDetail.h"

#include "utilities/math/MathUtils.h"

namespace mapcalc::detail {

void HistLimits(const int16_t *img, unsigned n, short &high, short &low, float frac, bool skipZeros) {
  MathUtils::findImgHistLimits(img, n, high, low, frac, skipZeros);
}

} // namespace mapcalc::detail
