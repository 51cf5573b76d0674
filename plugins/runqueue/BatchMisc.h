#pragma once
// The plain rules of the "FS-segmentation" run: the label lists of its tab,
// what choosing an entry sets, and how a label image becomes a binary mask.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace batchmisc {

// The entries of the three label lists: label number, blanks, label name
// (the subcortical labels and the cortical parcellation of both hemispheres).
const std::vector<std::string> &FSLabelEntries();
// The text a label list shows before a choice.
inline const char *const kLabelListText = "6   Left-Cerebellum-Exterior ";

// A list entry split at its last blank: the label number and the label name
// (both trimmed); number 0 when the part before the blank is not a number.
struct LabelEntry {
  int number = 0;
  std::string name;
};
LabelEntry ParseLabelEntry(const std::string &text);

// A segment covers the label values v with min <= v < min + width.
struct LabelRange {
  bool used = false;
  int min = 0, width = 1;
  bool covers(int v) const { return used && min <= v && v < min + width; }
};
struct LabelRanges {
  LabelRange segments[3];
  bool covers(int v) const { return segments[0].covers(v) || segments[1].covers(v) || segments[2].covers(v); }
};

// The label of a stored value: floor(stored x scale + 0.5), the product in single precision.
inline int LabelValue(int16_t stored, float scale) {
  const float v = float(stored) * scale + 0.5f;
  const int t = int(v);
  return float(t) > v ? t - 1 : t;
}

// Every value becomes 1 inside the ranges and 0 outside them.
void MaskLabels(int16_t *pixels, size_t count, float scale, const LabelRanges &ranges);

} // namespace batchmisc
