/*
 * Derives a series' layout from its counts of distinct values, and feeds a progress bar whose
 * pointer may be null.
 */
#include "plugins/studybase/window/SeriesLayout.h"

#include <algorithm>

namespace studybase {

SeriesLayout LayoutRule(const DistinctValues &v, int n) {
  int e = std::max<int>(1, int(v.echoes.size()));
  int s = std::max<int>(1, int(std::max({v.x.size(), v.y.size(), v.z.size()})));
  int t = std::max<int>(1, int(v.times.size()));
  if (s >= 2 && e >= 2 && t >= 2) {
    t = 1;
    if (e * s != n)
      e = s = 1;
  }
  // Four echoes at one position in 40 images give t = 10.
  if (e >= 2 && s == 1 && e < n)
    t = n / e;
  if (t >= 2 && s == 1 && e == 1 && t < n)
    e = n / t;
  if (e == 1 && s >= 2)
    t = n / s;
  // Fewer images than positions, such as 10 for 20 with one echo, divide to 0 and give an empty
  // layout.
  if (e < 1 || s < 1 || t < 1)
    return {};
  return {e, s, t};
}

void TDBProgress::Set(int newPosition, int newMax) {
  position = newPosition;
  max = newMax;
  Notify();
}

void SetProgress(int p, int m, void *data) {
  auto *bar = static_cast<TDBProgress *>(data);
  if (!bar)
    return;
  if (p < bar->position)
    bar->position = p;
  if (m != bar->max && p < m)
    bar->max = m;
  // Tested against the maximum just updated, so the order of these steps matters.
  if (p != bar->position && p < bar->max)
    bar->position = p;
  bar->Notify();
}

} // namespace studybase
