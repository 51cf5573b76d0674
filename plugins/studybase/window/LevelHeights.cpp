/*
 * Works out the heights of four grids and a filter panel as one control opens or closes, or as the
 * page is resized. Each function changes its own copy and returns the result, so the caller has to
 * apply it. A height over 1 means open.
 */
#include "plugins/studybase/window/LevelHeights.h"

#include <cstddef>

namespace studybase {

namespace {

int &Height(LevelHeights &h, int control) {
  return control == kFilterPanel ? h.filter : h.grid[std::size_t(control)];
}

int OpenGrids(const LevelHeights &h) {
  int n = 0;
  for (int g : h.grid)
    n += g > 1 ? 1 : 0;
  return n;
}

// The page less the top bar, the four title panels and the filter panel.
int Fixed(const LevelHeights &h) { return 5 * kTitleHeight + h.filter; }

} // namespace

std::vector<LevelHeights> ShowLevelSteps(LevelHeights h, int control, int page) {
  std::vector<LevelHeights> steps;
  int a = Height(h, control);
  if (a > 1)
    return steps;
  const bool filter = control == kFilterPanel;
  const int n = OpenGrids(h);
  // The 3 - n grids that stay closed take 1 pixel each. With page 800, filter 1 and one grid open,
  // free is 800 + 1 - 3 - 156 = 642, and both grids end at 321.
  const int free = page + n - 3 - Fixed(h);
  const int d = filter ? (n > 0 ? (free - 103) / n : 1) : free / (n + 1);
  while (d - kLevelStep >= a && (!filter || h.filter <= 56)) {
    // The growing control equals a, so this test skips it along with the closed grids.
    for (int &g : h.grid)
      if (g > a && n > 0)
        g -= int(unsigned(kLevelStep) / unsigned(n));
    Height(h, control) += kLevelStep;
    a = Height(h, control);
    steps.push_back(h);
  }
  for (int &g : h.grid)
    if (g > a)
      g = d;
  Height(h, control) = filter ? kFilterOpen : d;
  steps.push_back(h);
  return steps;
}

std::vector<LevelHeights> HideLevelSteps(LevelHeights h, int control, int /*page*/) {
  std::vector<LevelHeights> steps;
  int a = Height(h, control);
  if (a < 2)
    return steps;
  int n = OpenGrids(h);
  // The closing grid takes no share of the space it frees.
  if (n >= 2 && control != kFilterPanel)
    --n;
  while (a > kLevelStep) {
    Height(h, control) -= kLevelStep;
    for (int i = 0; i < 4; ++i)
      if (i != control && h.grid[std::size_t(i)] > Height(h, control) && n > 0)
        h.grid[std::size_t(i)] += kLevelStep / n;
    a = Height(h, control);
    steps.push_back(h);
  }
  // Hands out what is left above 1 pixel: from 321, six steps leave 33, and a single other open
  // grid goes from 609 to 641.
  for (int i = 0; i < 4; ++i)
    if (i != control && h.grid[std::size_t(i)] > a && n > 0)
      h.grid[std::size_t(i)] += (a - 1) / n;
  Height(h, control) = 1;
  steps.push_back(h);
  return steps;
}

LevelHeights ResizedLevels(LevelHeights h, int page) {
  const int n = OpenGrids(h);
  if (n == 0)
    return h;
  const int each = (n + page - 4 - Fixed(h)) / n;
  // A height of 1 would count as closed, so on too small a page the heights stay as they were.
  if (each < 2)
    return h;
  for (int &g : h.grid)
    if (g > 1)
      g = each;
  return h;
}

} // namespace studybase
