#pragma once
// Heights of the database page's level grids and filter panel while they
// open and close. A closed control is 1 pixel high. The page animates in
// steps of 48 pixels, one step per 50 ms; these functions give every step's
// heights, the last one being where the animation ends.

#include <array>
#include <vector>

namespace studybase {

struct LevelHeights {
  std::array<int, 4> grid{1, 1, 1, 1}; // patient, study, series, image
  int filter = 1;                      // the filter panel
  bool operator==(const LevelHeights &) const = default;
};

// Controls: the four grids by level, then the filter panel.
constexpr int kFilterPanel = 4;
constexpr int kLevelStep = 48;
constexpr int kLevelStepMs = 50;
constexpr int kTitleHeight = 31; // the top bar and each level's title panel
constexpr int kFilterOpen = 104;

// `page` is the database page's height. Empty when the control is already
// open (or closed).
std::vector<LevelHeights> ShowLevelSteps(LevelHeights now, int control, int page);
std::vector<LevelHeights> HideLevelSteps(LevelHeights now, int control, int page);
// The open grids share the page evenly after a resize.
LevelHeights ResizedLevels(LevelHeights now, int page);

} // namespace studybase
