// The level browser and the filters on a fresh database: which rows each
// level lists after clicks, cursor moves, title clicks, Apply, Clear and
// Refresh, and the savers' lookups.

#include "plugins/studybase/window/TDBBrowser.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace dbwindow_test;
using namespace studybase;
using namespace std::chrono;

namespace {

// Each test writes its rows in a block of their own, so that the writer is gone before Open builds
// the browser. The constructor already lists the patients, so they can be read without a click.
// Tests then act on the browser and compare whole columns through Column.
class BrowserTest : public ::testing::Test {
protected:
  void SetUp() override { db = studybase_test::FreshDatabase(); }
  TDBBrowser &Open() {
    browser = std::make_unique<TDBBrowser>(&host, &io, db);
    return *browser;
  }
  // One column of a level's rows, in grid order.
  std::vector<std::string> Column(int level, const char *field) {
    // A level that was never listed gives an empty result, the same as one without rows. FetchAll
    // comes first because a level may hold only its first chunk. The cursor is put back at the
    // end, so that looking at a level does not change the current row that later steps depend on.
    std::vector<std::string> values;
    plat::TIBQuery &q = browser->Query(level);
    if (!q.Active())
      return values;
    const int64_t at = q.RecNo();
    q.FetchAll();
    for (int64_t r = 1; q.SetRecNo(r); ++r)
      values.push_back(q.FieldByName(field).AsString());
    q.SetRecNo(at);
    return values;
  }
  void ApplyPanel() { browser->Apply(); }

  std::string db;
  FakeHost host;
  FakeUserIO io;
  std::unique_ptr<TDBBrowser> browser;
};

using Names = std::vector<std::string>;

TEST_F(BrowserTest, PatientClickListsStudiesOfNamesWithApostrophes) {
  {
    DBRows rows(db);
    // The apostrophe stands in both the name and the ID, and the studies are looked up by these
    // values. Broken quoting would make the list fail or come out empty.
    rows.Patient("O'NEIL^ANN", "P'1");
    rows.Study("1.1", "P'1", "O'NEIL^ANN", "20200101");
    rows.Study("1.2", "P'1", "O'NEIL^ANN", "20200102", "2");
  }
  TDBBrowser &b = Open();
  EXPECT_EQ(Column(lvPatient, "PatNam"), Names{"O'NEIL^ANN"});
  b.CellClick(lvPatient);
  EXPECT_EQ(Column(lvStudy, "StuInsUID").size(), 2u);
}

TEST_F(BrowserTest, StudyWithoutSeriesAndTheSeriesNumberProposal) {
  {
    DBRows rows(db);
    rows.Patient("A", "1");
    rows.Study("1.1", "1", "A", "20200101");
    rows.Study("1.2", "1", "A", "20200101");
    rows.Study("1.3", "1", "A", "20200101");
    rows.Series("1.2.1", "1.2", "MR", 20);
    rows.Series("1.3.1", "1.3", "MR", 7);
  }
  TDBBrowser &b = Open();
  // The flags go from patient to image: the first three grids are open and the image grid is
  // closed.
  b.gridOpen = {true, true, true, false};
  b.CellClick(lvPatient);
  // Newest first: all three inserted together, so by StuID after InsertDateTime.
  plat::TIBQuery &studies = b.Query(lvStudy);
  // The three studies have the same date and their order is not fixed here, so the row of 1.1 is
  // searched for instead of being assumed.
  for (int64_t r = 1; studies.SetRecNo(r); ++r)
    if (studies.FieldByName("StuInsUID").AsString() == "1.1") {
      b.MoveTo(lvStudy, r);
      break;
    }
  // Study 1.1 has no series, so the series level is empty and loading is disabled.
  b.CellClick(lvStudy);
  EXPECT_TRUE(b.Query(lvSeries).IsEmpty());
  EXPECT_FALSE(b.LoadEnabled());
  // The proposal is one more than the highest series number, but at least 20. No series gives 20,
  // a highest of 20 gives 21, and a highest of 7 gives 20 as 8 is too low.
  EXPECT_EQ(b.GetHighestSeriesNo("1.1"), 20);
  EXPECT_EQ(b.GetHighestSeriesNo("1.2"), 21);
  EXPECT_EQ(b.GetHighestSeriesNo("1.3"), 20);
  EXPECT_TRUE(b.SeriesExists("1.2.1"));
  EXPECT_FALSE(b.SeriesExists("1.2.9"));
  // The free function takes the database path and needs no browser.
  EXPECT_TRUE(studybase::SeriesExists(db, "1.3.1"));
}

TEST_F(BrowserTest, TitleClicksSortWithTheSecondKey) {
  {
    DBRows rows(db);
    rows.Patient("A", "1");
    rows.Study("s1", "1", "A", "20200101", "B");
    rows.Study("s2", "1", "A", "20200101", "A");
    rows.Study("s3", "1", "A", "20190101", "C");
  }
  TDBBrowser &b = Open();
  b.CellClick(lvPatient);
  // The first click sorts ascending. s3 has the earliest date, and s1 and s2 share theirs, so
  // their StuID decides: A (s2) before B (s1).
  b.TitleClick(lvStudy, "StuDat");
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), (Names{"s3", "s2", "s1"}));
  // A second click on the same title reverses both keys. With the dates equal, B (s1) now comes
  // before A (s2).
  b.TitleClick(lvStudy, "StuDat");
  EXPECT_EQ(b.sort[lvStudy].order, "DESC");
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), (Names{"s1", "s2", "s3"}));
  // A click on another title starts ascending again. StuID is now the first key and must not be
  // appended as the second one too.
  b.TitleClick(lvStudy, "StuID");
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), (Names{"s2", "s1", "s3"}));
  EXPECT_EQ(b.Query(lvStudy).SQL().find(", \"StuID\""), std::string::npos);
  b.TitleClick(lvStudy, "NotAColumn"); // ignored
  EXPECT_EQ(b.sort[lvStudy].field, "StuID");
}

TEST_F(BrowserTest, ScrollingFollowsOnlyWhenAskedTo) {
  {
    DBRows rows(db);
    // Patients are listed by insert time, newest first, so A is row 1 and B is row 2.
    rows.Patient("A", "1", "2020.01.02 00:00:00");
    rows.Patient("B", "2", "2020.01.01 00:00:00");
    rows.Study("a1", "1", "A", "20200101");
    rows.Study("b1", "2", "B", "20200101");
  }
  TDBBrowser &b = Open();
  b.gridOpen[lvStudy] = true;
  b.dbScroll = false;
  b.CellClick(lvPatient);
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), Names{"a1"});
  // With dbScroll off, moving the cursor changes the patient but not the studies, which stay at a1
  // until the click.
  b.MoveTo(lvPatient, 2);
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), Names{"a1"});
  b.CellClick(lvPatient);
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), Names{"b1"});
  // With dbScroll on, the move alone lists the studies again.
  b.dbScroll = true;
  b.MoveTo(lvPatient, 1);
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), Names{"a1"});
}

TEST_F(BrowserTest, ImageLevelSortedKeepsParentsAndFetchesOnClick) {
  {
    DBRows rows(db);
    rows.Patient("A", "1");
    rows.Study("s", "1", "A", "20200101");
    rows.Series("se", "s", "MR", 1);
    // 1005 images are five more than one chunk. The times run against the frame numbers: frame 1
    // has 1999 and frame 1005 has 995.
    for (int i = 1; i <= 1005; ++i)
      rows.Image("i" + std::to_string(i), "se", "\\P\\" + std::to_string(i),
                 {{i, "1", {}, {}, {}, std::to_string(2000 - i)}});
  }
  TDBBrowser &b = Open();
  b.gridOpen = {true, true, true, true};
  b.CellClick(lvPatient);
  b.CellClick(lvStudy);
  b.CellClick(lvSeries);
  EXPECT_EQ(b.Query(lvImage).RecordCount(), 1000); // one chunk
  EXPECT_FALSE(b.imagesFetched);
  // Only a click into the image grid fetches the rest. Until then, rows past 1000 are not in the
  // grid.
  b.CellClick(lvImage);
  EXPECT_TRUE(b.imagesFetched);
  EXPECT_EQ(b.Query(lvImage).RecordCount(), 1005);
  b.TitleClick(lvImage, "AcqTim");
  // Sorting runs the query anew, so the images count as not fetched again.
  EXPECT_FALSE(b.imagesFetched);
  plat::TIBQuery &images = b.Query(lvImage);
  // The smallest time, 995, belongs to frame 1005, which was outside the first chunk before.
  // Compared as text, "1000" would come first, so this also needs a numeric order.
  EXPECT_EQ(images.FieldByName("FrameNum").AsString(), "1005");
  EXPECT_EQ(images.FieldByName("SerParent").AsString(), "se");
}

TEST_F(BrowserTest, ResortingShowsStudiesOutsideTheDateRange) {
  {
    DBRows rows(db);
    rows.Patient("A", "1");
    rows.Study("old", "1", "A", "20190101");
    rows.Study("new", "1", "A", "20210101");
  }
  TDBBrowser &b = Open();
  b.panel.from = year_month_day{year{2020}, January, day{1}};
  b.Apply();
  b.CellClick(lvPatient);
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), Names{"new"});
  // A title click lists the studies of the patient without the date range, so the one from 2019
  // appears as well. The filter itself stays set, and the next patient click applies it again.
  b.TitleClick(lvStudy, "StuDat");
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), (Names{"old", "new"}));
  b.CellClick(lvPatient);
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), Names{"new"});
}

TEST_F(BrowserTest, PatientQualifiesOnlyThroughAStudyOfItsOwn) {
  {
    DBRows rows(db);
    rows.Patient("ALPHA", "X");
    rows.Patient("BETA", "Y");
    // This patient shares the ID with ALPHA and the name with the other BETA, and both of those
    // have a study in range. Matching by ID alone or by name alone would let it through, so both
    // must match.
    rows.Patient("BETA", "X"); // its own study is out of range
    rows.Study("1", "X", "ALPHA", "20220101");
    rows.Study("2", "Y", "BETA", "20220101");
    rows.Study("3", "X", "BETA", "20000101");
  }
  TDBBrowser &b = Open();
  b.panel.from = year_month_day{year{2021}, January, day{1}};
  b.Apply();
  EXPECT_EQ(Column(lvPatient, "PatID").size(), 2u);
  // The two patients left may come in either order, so each is only checked not to be ID X with
  // name BETA.
  for (size_t i = 0; i < 2; ++i)
    EXPECT_NE(Column(lvPatient, "PatID")[i] + Column(lvPatient, "PatNam")[i], "XBETA");
}

TEST_F(BrowserTest, NameFiltersAndRefresh) {
  {
    DBRows rows(db);
    for (const char *name : {"TEST^ONE", "Test^Two", "MR^TEST"}) {
      rows.Patient(name, name);
      rows.Study(std::string("s") + name, name, name, "20200101");
    }
  }
  TDBBrowser &b = Open();
  // The list of names is filled when the browser opens, before any filter is applied.
  EXPECT_EQ(b.patientNames.size(), 3u);
  // The star stands for any ending and case does not matter, so Test^Two matches. MR^TEST does
  // not, as the name must begin with the text.
  b.panel.name = "test*";
  b.Apply();
  // A sort set directly shows only after the next refresh, which keeps the applied name filter.
  b.sort[lvPatient] = {"PatNam", "ASC"};
  b.Refresh();
  EXPECT_EQ(Column(lvPatient, "PatNam"), (Names{"TEST^ONE", "Test^Two"}));
  // Without a star the whole name must match, still regardless of case.
  b.panel.name = "test^one";
  b.Apply();
  EXPECT_EQ(Column(lvPatient, "PatNam"), Names{"TEST^ONE"});
  // Refresh by the user drops the typed name; other refreshes keep it.
  b.panel.name = "test*";
  // "test*" was typed but not applied. The list still follows the applied "test^one" and has one
  // row, where the typed text would give two.
  b.Refresh(TDBBrowser::sdOther);
  EXPECT_EQ(Column(lvPatient, "PatNam").size(), 1u);
  b.Refresh(TDBBrowser::sdRefreshButton);
  EXPECT_EQ(Column(lvPatient, "PatNam").size(), 3u);
  EXPECT_TRUE(b.panel.name.empty());
}

TEST_F(BrowserTest, DateRangeOfClearAndTheLowerBound) {
  {
    DBRows rows(db);
    rows.Patient("A", "1");
    // One study lies before the lower bound and the other has no date, so neither patient
    // qualifies at first.
    rows.Study("s", "1", "A", "18500101");
    rows.Patient("B", "2");
    rows.Study("t", "2", "B", "");
  }
  TDBBrowser &b = Open();
  // The earliest date text is before the pickers' range: 1 January 1899.
  EXPECT_EQ(b.panel.from, (year_month_day{year{1899}, January, day{1}}));
  EXPECT_TRUE(Column(lvPatient, "PatNam").empty());
  // 1 January 1900 stands for no lower bound: the filter then starts at 0 instead of at a date,
  // and 18500101 passes. Patient B stays out because its study has no date.
  b.panel.from = year_month_day{year{1900}, January, day{1}};
  b.Apply();
  EXPECT_EQ(Column(lvPatient, "PatNam"), Names{"A"});
}

TEST_F(BrowserTest, EmptyDatabaseClearsToTheFullSpan) {
  TDBBrowser &b = Open();
  EXPECT_EQ(b.panel.from, (year_month_day{year{1899}, January, day{1}}));
  // Without studies there is no date to take the range from, so it ends today.
  EXPECT_EQ(b.panel.to, Today());
  EXPECT_TRUE(b.Query(lvPatient).IsEmpty());
  EXPECT_FALSE(b.LoadEnabled());
  // A fixed clock makes the day buttons predictable. The day before 1 March 2023 is in February,
  // so the step has to cross a month.
  b.clock = [] { return year_month_day{year{2023}, March, day{1}}; };
  b.YesterdayClick();
  EXPECT_EQ(b.panel.from, (year_month_day{year{2023}, February, day{28}}));
  EXPECT_EQ(b.panel.to, b.panel.from);
  b.TodayClick();
  EXPECT_EQ(b.panel.to, (year_month_day{year{2023}, March, day{1}}));
}

TEST_F(BrowserTest, ModalitiesNarrowEveryLevel) {
  {
    DBRows rows(db);
    rows.Patient("A", "1");
    rows.Patient("B", "2");
    rows.Study("a", "1", "A", "20200101");
    rows.Study("a2", "1", "A", "20200101");
    rows.Study("b", "2", "B", "20200101");
    rows.Series("a.1", "a", "CT", 1);
    rows.Series("a.2", "a", "US", 2);
    rows.Series("a.3", "a", "MR", 3);
    rows.Series("a2.1", "a2", "US", 1);
    rows.Series("b.1", "b", "US", 1);
  }
  TDBBrowser &b = Open();
  // Entries 1 and 2 are CT and MR. Study a has both, while a2 and b have only US.
  b.panel.modalities[1] = b.panel.modalities[2] = true;
  b.Apply();
  // The filter works upward from the series: patient B has no matching series and disappears, and
  // so does study a2 below. Within study a, the US series is left out as well.
  EXPECT_EQ(Column(lvPatient, "PatNam"), Names{"A"});
  b.CellClick(lvPatient);
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), Names{"a"});
  b.CellClick(lvStudy);
  b.sort[lvSeries] = {"SerNum", "ASC"};
  b.UpdateSeriesLevel();
  EXPECT_EQ(Column(lvSeries, "Modality"), (Names{"CT", "MR"}));
  EXPECT_TRUE(b.LoadEnabled());
}

TEST_F(BrowserTest, RefreshFindsRowsAgainOrFallsBackToTheFirst) {
  {
    DBRows rows(db);
    rows.Patient("A", "1", "2020.01.03 00:00:00");
    rows.Patient("B", "2", "2020.01.02 00:00:00");
    rows.Patient("C", "3", "2020.01.01 00:00:00");
    // The name follows from the ID, so that the study matches its patient: ID 2 gives 'A' + 1,
    // which is B.
    for (const char *p : {"1", "2", "3"})
      rows.Study(std::string("s") + p, p, std::string(1, char('A' + (p[0] - '1'))), "20200101");
  }
  TDBBrowser &b = Open();
  b.gridOpen[lvStudy] = true;
  // The move alone lists the studies of B, as dbScroll is on unless a test turns it off.
  b.MoveTo(lvPatient, 2);
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), Names{"s2"});
  {
    DBRows rows(db);
    rows.Patient("D", "4", "2020.01.04 00:00:00"); // moves B to row 3
    rows.Study("s4", "4", "D", "20200101");
  }
  // The new patient D is the newest and takes row 1, so B moves from row 2 to row 3. Refresh must
  // find B by its values, since keeping the row number would land on A.
  b.Refresh();
  EXPECT_EQ(b.Query(lvPatient).FieldByName("PatNam").AsString(), "B");
  EXPECT_EQ(Column(lvStudy, "StuInsUID"), Names{"s2"});
  {
    DBRows rows(db);
    // Only the patient row goes, not its study, so Refresh no longer finds the current patient and
    // goes to row 1, which is D.
    rows.Exec(R"(DELETE FROM "PatientLevel" WHERE "PatID" = ?)", {std::string("2")});
  }
  b.Refresh();
  EXPECT_EQ(b.Query(lvPatient).RecNo(), 1);
  EXPECT_EQ(b.Query(lvPatient).FieldByName("PatNam").AsString(), "D");
}

} // namespace
