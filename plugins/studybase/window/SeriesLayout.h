#pragma once
// How a series' files divide into echoes, slices and time points, worked
// out from the distinct values of its rows, and the loaders' progress bar.

#include <set>
#include <string>

namespace studybase {

struct SeriesLayout {
  int echoes = 1;
  int slices = 1;
  int dynamics = 1;
  bool operator==(const SeriesLayout &) const = default;
};

// The distinct non-empty values met while a load runs.
struct DistinctValues {
  std::set<std::string> echoes, times, x, y, z;
  void Add(std::set<std::string> &set, const std::string &value) {
    if (!value.empty())
      set.insert(value);
  }
};

// E echoes, S the most distinct positions of any axis, T times, for N files.
// A count the rule makes 0 (frames counted where files were meant, as in
// multi-frame files) gives 1, 1, 1, so that the viewer takes the layout of a
// single file from the file itself.
SeriesLayout LayoutRule(const DistinctValues &values, int files);

// The loaders' progress bar, moved by the main program's reader too.
struct TDBProgress {
  int position = 0;
  int max = 1;
  bool visible = false;
  // Called after every change (the window repaints the bar).
  void (*changed)(TDBProgress &, void *) = nullptr;
  void *changedData = nullptr;
  void Set(int newPosition, int newMax);
  void Notify() {
    if (changed)
      changed(*this, changedData);
  }
};
// The reader's callback: position p of m on the bar `data` (a TDBProgress).
void SetProgress(int p, int m, void *data);

} // namespace studybase
