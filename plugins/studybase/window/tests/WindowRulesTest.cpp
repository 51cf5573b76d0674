// The database page's rules without a database: level heights, the layout
// rule, the progress rule, filter conditions, dates and the statements'
// checks of sort columns and orders.

#include "plugins/studybase/window/DBQueryText.h"
#include "plugins/studybase/window/LevelHeights.h"
#include "plugins/studybase/window/SeriesLayout.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace studybase;
using namespace std::chrono;

namespace {

// With 800 pixels, kFree below comes to 800 - 3 - 155 - 1 = 641, the height of a single open grid.
constexpr int kPage = 800;
// The page less the top bar, four title panels and the closed filter panel.
constexpr int kFree = kPage - 3 - 5 * 31 - 1;

// The last step is the layout at rest. The list must not be empty, so calls that may return no
// steps are tested with empty() instead.
LevelHeights Final(const std::vector<LevelHeights> &steps) { return steps.back(); }

TEST(LevelHeightsTest, OpeningGridsSharesTheFreeHeight) {
  LevelHeights h;
  const auto first = ShowLevelSteps(h, lvStudy, kPage);
  // A closed grid is 1 pixel high and grows by 48 a step, so the first step shows 49 and at least
  // one more has to follow.
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[0].grid[1], 49); // one 48-pixel step
  h = Final(first);
  EXPECT_EQ(h.grid[1], kFree);
  EXPECT_EQ(h.grid[0], 1);

  h = Final(ShowLevelSteps(h, lvSeries, kPage));
  // The second grid brings its own closed pixel into the shared height: (641 + 1) / 2 = 321 for
  // each.
  EXPECT_EQ(h.grid[1], (kFree + 1) / 2);
  EXPECT_EQ(h.grid[2], (kFree + 1) / 2);
  EXPECT_TRUE(ShowLevelSteps(h, lvSeries, kPage).empty()); // open already

  h = Final(HideLevelSteps(h, lvSeries, kPage));
  EXPECT_EQ(h.grid[2], 1);
  EXPECT_GT(h.grid[1], (kFree + 1) / 2); // got the height back
  EXPECT_TRUE(HideLevelSteps(h, lvSeries, kPage).empty());
}

// The filter panel has a fixed open height and takes no part in the sharing, so the closed grids
// stay at 1 pixel.
TEST(LevelHeightsTest, FilterPanelAloneGets104) {
  LevelHeights h;
  h = Final(ShowLevelSteps(h, kFilterPanel, kPage));
  EXPECT_EQ(h.filter, 104);
  EXPECT_EQ(h.grid, (std::array<int, 4>{1, 1, 1, 1}));
  h = Final(HideLevelSteps(h, kFilterPanel, kPage));
  EXPECT_EQ(h.filter, 1);
}

TEST(LevelHeightsTest, ResizeSharesTheOpenGrids) {
  LevelHeights h;
  h.grid = {300, 1, 200, 1};
  h = ResizedLevels(h, kPage);
  // The open grids had 300 and 200 pixels and come out equal: (2 + 800 - 4 - 155 - 1) / 2 = 321,
  // the same as after opening two grids one by one.
  EXPECT_EQ(h.grid[0], (2 + kPage - 4 - 5 * 31 - 1) / 2);
  EXPECT_EQ(h.grid[2], h.grid[0]);
  EXPECT_EQ(h.grid[1], 1);
  LevelHeights closed;
  // With no grid open there is nothing to share, and the heights come back unchanged.
  EXPECT_EQ(ResizedLevels(closed, kPage), closed);
}

DistinctValues Values(int echoes, int positions, int times) {
  // Only the number of different values matters to the rule, so the texts just have to differ from
  // each other.
  DistinctValues v;
  for (int i = 0; i < echoes; ++i)
    v.Add(v.echoes, std::to_string(i + 1));
  for (int i = 0; i < positions; ++i)
    v.Add(v.z, std::to_string(i * 2.5));
  for (int i = 0; i < times; ++i)
    v.Add(v.times, std::to_string(1000 + i));
  return v;
}

TEST(LayoutRuleTest, Table) {
  struct Case {
    int echoes, positions, times, files;
    SeriesLayout expected;
  } cases[] = {
      {2, 20, 40, 40, {2, 20, 1}}, // two echoes, one time per file
      {1, 20, 40, 40, {1, 20, 2}}, // two time points
      {2, 1, 1, 10, {2, 1, 5}},    // echoes of one slice
      {1, 1, 10, 20, {2, 1, 10}},  // times fewer than files
      {3, 5, 4, 10, {1, 1, 1}},    // echoes times slices miss the files
      {0, 0, 0, 1, {1, 1, 1}},     // nothing known
      {1, 20, 20, 1, {1, 1, 1}},   // one multi-frame file: a count of 0
  };
  // Ten files with 2 echoes of one slice give 10 / 2 = 5 dynamics. With one echo and one slice but
  // 10 times for 20 files, the spare factor 20 / 10 = 2 is taken as echoes. 3 * 5 = 15 does not
  // fit 10 files, so the layout falls back to 1, 1, 1.
  for (const Case &c : cases)
    EXPECT_EQ(LayoutRule(Values(c.echoes, c.positions, c.times), c.files), c.expected)
        << c.echoes << " " << c.positions << " " << c.times << " " << c.files;
  DistinctValues empty;
  // An empty value is not counted, so images without an echo number do not add an echo.
  empty.Add(empty.echoes, "");
  EXPECT_TRUE(empty.echoes.empty());
}

TEST(SeriesLayoutTest, ProgressRule) {
  TDBProgress bar;
  bar.position = 5;
  bar.max = 10;
  SetProgress(3, 10, &bar); // back
  EXPECT_EQ(bar.position, 3);
  SetProgress(7, 20, &bar); // a new maximum
  EXPECT_EQ(bar.max, 20);
  EXPECT_EQ(bar.position, 7);
  // A position beyond the maximum is ignored, not cut to 20, so the bar stays at 7.
  SetProgress(25, 20, &bar); // beyond the end
  EXPECT_EQ(bar.position, 7);
  // Callers without a bar pass null, and the call must simply return.
  SetProgress(1, 1, nullptr);
}

TEST(DBQueryTextTest, FilterConditions) {
  FilterPanel p;
  p.name = "test*";
  p.id = "A1";
  // This date means no lower bound and becomes 0, while 1 January 1899 further down is used as a
  // real date, 18990101.
  p.from = year_month_day{year{1900}, January, day{1}};
  p.to = year_month_day{year{2024}, March, day{5}};
  p.other = true; // with no code
  DBFilters f = BuildFilters(p);
  // The star becomes the SQL wildcard %, and an ID without a star is passed as it is.
  EXPECT_EQ(f.patient.params, (std::vector<plat::TIBValue>{std::string("test%"), std::string("A1")}));
  EXPECT_NE(f.patient.text.find(" AND "), std::string::npos);
  EXPECT_EQ(f.study.params, (std::vector<plat::TIBValue>{int64_t(0), int64_t(20240305)}));
  // Other is ticked but has no code, so it adds no condition and the series filter stays empty.
  EXPECT_TRUE(f.series.Empty());

  p = {};
  p.from = year_month_day{year{1899}, January, day{1}};
  p.modalities[1] = p.modalities[2] = true; // CT, MR
  p.other = true;
  p.otherCode = "PT";
  f = BuildFilters(p);
  EXPECT_TRUE(f.patient.Empty());
  EXPECT_EQ(f.study.params.front(), plat::TIBValue(int64_t(18990101)));
  EXPECT_EQ(f.series.params,
            (std::vector<plat::TIBValue>{std::string("CT"), std::string("MR"), std::string("PT")}));
  // The parentheses keep the modality conditions together when the text is joined to further ones.
  EXPECT_EQ(f.series.text.front(), '(');
  EXPECT_EQ(f.series.text.back(), ')');
}

TEST(DBQueryTextTest, OnlyGridColumnsAndOrdersBecomeText) {
  const DBFilters f;
  // Column names and sort orders cannot be bound as parameters and go into the statement as text,
  // so anything outside the known ones must throw.
  EXPECT_THROW(PatientListStatement(f, {"PatNam\" FROM x --", "ASC"}), std::invalid_argument);
  EXPECT_THROW(PatientListStatement(f, {"PatNam", "ASC; DELETE"}), std::invalid_argument);
  // SerNum is a column of the series grid. Each level accepts only its own columns, so a name
  // valid elsewhere is refused too.
  EXPECT_THROW(StudyStatement("1", "a", f, true, {"SerNum", "ASC"}), std::invalid_argument);
  EXPECT_THROW(ImageStatement("1", {"Path", "ASC"}), std::invalid_argument);
  const SortState bad{"PatID", "DESC"};
  EXPECT_THROW(LoadFilesStatement("1", &bad), std::invalid_argument);

  const SqlText study = StudyStatement("O'Brien", "O'BRIEN^PAT", f, true, {"StuDat", "ASC"});
  // The patient's ID and name must travel as parameters, so no part of them may appear in the
  // text.
  EXPECT_EQ(study.text.find("O'"), std::string::npos);
  // The second key takes the direction of the first and is dropped when StuID is already the
  // first.
  EXPECT_NE(study.text.find(R"(ORDER BY "StudyLevel"."StuDat" ASC, "StuID" ASC)"), std::string::npos);
  EXPECT_EQ(StudyStatement("1", "a", f, true, {"StuID", "DESC"}).text.find(", \"StuID\""), std::string::npos);
}

TEST(DBQueryTextTest, Dates) {
  // The same step back from 1 March ends on the 28th in 2023 and on the 29th in the leap year
  // 2024.
  EXPECT_EQ(DayBefore(year_month_day{year{2023}, March, day{1}}),
            (year_month_day{year{2023}, February, day{28}}));
  EXPECT_EQ(DayBefore(year_month_day{year{2024}, March, day{1}}),
            (year_month_day{year{2024}, February, day{29}}));
  // Month and day are padded to two digits, so that the texts sort in the order of the dates.
  EXPECT_EQ(DateText(year_month_day{year{2024}, January, day{2}}), "20240102");
}

} // namespace
