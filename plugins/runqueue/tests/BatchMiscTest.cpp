// The label lists of the FS-segmentation tab and the label mask.

#include "plugins/runqueue/BatchMisc.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace batchmisc;

TEST(BatchMisc, TheListsHoldTheSubcorticalAndBothHemispheresCorticalLabels) {
  const std::vector<std::string> &entries = FSLabelEntries();
  // An assertion, because the samples below index up to 102. The count is 35 subcortical numbers
  // (15 listed, 6 to 13 and 45 to 56) plus 34 for each hemisphere.
  ASSERT_EQ(entries.size(), 103u);
  std::set<int> numbers;
  for (const std::string &e : entries)
    numbers.insert(ParseLabelEntry(e).number);
  std::set<int> expected = {1, 2, 3, 16, 17, 18, 19, 20, 26, 27, 40, 41, 42, 58, 59};
  for (int n = 6; n <= 13; ++n)
    expected.insert(n);
  for (int n = 45; n <= 56; ++n)
    expected.insert(n);
  for (int n = 2; n <= 35; ++n) {
    expected.insert(1000 + n);
    expected.insert(2000 + n);
  }
  // The set drops repeats, so 103 distinct numbers from 103 entries also prove that no label is
  // listed twice.
  EXPECT_EQ(numbers, expected);
  // The set ignores the order of the list, so these samples pin it: the left cortex starts at 35
  // and the right at 35 + 34 = 69.
  const std::pair<size_t, const char *> samples[] = {
      {3, "6   Left-Cerebellum-Exterior"}, {12, "17  Left-Hippocampus"},
      {34, "59  Right-Substancia-Nigra"},  {35, "1002  ctx-lh-caudalanteriorcingulate"},
      {68, "1035  ctx-lh-insula"},         {69, "2002  ctx-rh-caudalanteriorcingulate"},
      {102, "2035  ctx-rh-insula"},
  };
  for (const auto &[index, text] : samples)
    EXPECT_EQ(entries[index], text);
  EXPECT_STREQ(kLabelListText, "6   Left-Cerebellum-Exterior ");
}

TEST(BatchMisc, AnEntryGivesItsNumberAndNameSplitAtTheLastBlank) {
  struct Row {
    const char *text;
    int number;
    const char *name;
  };
  const Row rows[] = {
      {"17  Left-Hippocampus", 17, "Left-Hippocampus"},
      {"6   Left-Cerebellum-Exterior ", 6, "Left-Cerebellum-Exterior"},
      {"  2035  ctx-rh-insula", 2035, "ctx-rh-insula"},
  };
  for (const Row &r : rows) {
    const LabelEntry e = ParseLabelEntry(r.text);
    EXPECT_EQ(e.number, r.number) << r.text;
    EXPECT_EQ(e.name, r.name) << r.text;
  }
}

TEST(BatchMisc, LabelsInsideTheUsedRangesBecomeOne) {
  LabelRanges hippocampus;
  hippocampus.segments[0] = {true, 17, 1};
  LabelRanges withSecond = hippocampus;
  // First label and count: 20 with 5 covers 20 to 24, and the row below expects 25 to give 0.
  withSecond.segments[1] = {true, 20, 5};
  LabelRanges secondOff = withSecond;
  secondOff.segments[1].used = false;
  struct Row {
    const char *what;
    LabelRanges ranges;
    float scale;
    std::vector<int16_t> stored, mask;
  };
  // Scaling comes before the range test: at 0.5 a stored 33 is 16.5, rounds to 17 and is kept,
  // while 35 is 17.5, rounds to 18 and is dropped.
  const Row rows[] = {
      {"one label", hippocampus, 1.0f, {16, 17, 18, 0}, {0, 1, 0, 0}},
      {"segment 2 adds 20 ... 24", withSecond, 1.0f, {17, 19, 20, 24, 25}, {1, 0, 1, 1, 0}},
      {"segment 2 switched off", secondOff, 1.0f, {17, 20, 24}, {1, 0, 0}},
      {"scaled values, rounded half up", hippocampus, 0.5f, {34, 17, 33, 35, 36}, {1, 0, 1, 0, 0}},
  };
  // Taken by value, since MaskLabels overwrites the buffer and the table is const.
  for (Row r : rows) {
    MaskLabels(r.stored.data(), r.stored.size(), r.scale, r.ranges);
    EXPECT_EQ(r.stored, r.mask) << r.what;
  }
}

TEST(BatchMisc, ARandomLabelVolumeGivesTheMaskOfItsThreeRanges) {
  // A fixed seed repeats the same volume on each run with a given library.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> label(0, 2100);
  std::vector<int16_t> volume(32 * 32 * 8);
  for (int16_t &v : volume)
    v = int16_t(label(random));
  LabelRanges ranges;
  ranges.segments[0] = {true, 10, 40};
  ranges.segments[1] = {true, 1002, 34};
  ranges.segments[2] = {true, 2000, 100};
  std::vector<int16_t> expected(volume.size());
  for (size_t i = 0; i < volume.size(); ++i) {
    const int v = volume[i];
    // The ranges restated as half-open bounds: 10 + 40 = 50, 1002 + 34 = 1036, 2000 + 100 = 2100.
    // This has to be worked out before MaskLabels overwrites volume.
    expected[i] = (v >= 10 && v < 50) || (v >= 1002 && v < 1036) || (v >= 2000 && v < 2100) ? 1 : 0;
  }
  MaskLabels(volume.data(), volume.size(), 1.0f, ranges);
  EXPECT_EQ(volume, expected);
}
