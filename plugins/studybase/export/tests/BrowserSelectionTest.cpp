/*
 * Checks that SelectionOf reads the selected and current rows of a TDBBrowser into a Selection and
 * leaves the series cursor where it was.
 */
#include "plugins/studybase/export/BrowserSelection.h"
#include "plugins/studybase/export/tests/ExportFixture.h"
#include "plugins/studybase/window/TDBBrowser.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"

namespace {

using namespace export_test;

TEST_F(ExportTest, BrowserSelectionIsReadWithoutMovingTheCursors) {
  // Two series of two images each. The UIDs are nested, so an image's UID starts with that of its
  // series.
  for (int s = 1; s <= 2; ++s)
    for (int i = 1; i <= 2; ++i) {
      Image m;
      m.seriesUid = m.studyUid + "." + std::to_string(s);
      m.seriesNo = std::to_string(s);
      m.sop = m.seriesUid + "." + std::to_string(i);
      m.instance = i;
      Store(db, m);
    }
  dbwindow_test::FakeHost host;
  dbwindow_test::FakeUserIO io;
  TDBBrowser b(&host, &io, db);
  b.CellClick(studybase::lvPatient);
  b.CellClick(studybase::lvStudy);
  b.MoveTo(studybase::lvSeries, 2);
  b.CellClick(studybase::lvSeries);
  b.selectedLevel = studybase::lvSeries;
  // Row 1 is selected while the cursor stands on row 2. The selected series must therefore be
  // series[0], whereas the selected image belongs to the current series, series[1].
  b.selection[studybase::lvSeries] = {1};
  b.selection[studybase::lvImage] = {2};
  const int64_t at = b.Query(studybase::lvSeries).RecNo();
  const studybase::Selection s = studybase::SelectionOf(b);
  EXPECT_EQ(s.level, studybase::lvSeries);
  EXPECT_EQ(s.studies, std::vector<std::string>{"1.2.826.0.5.1"});
  EXPECT_EQ(s.series.size(), 2u);
  ASSERT_EQ(s.selectedSeries.size(), 1u);
  EXPECT_EQ(s.selectedSeries[0], s.series[0]);
  ASSERT_EQ(s.selectedImages.size(), 1u);
  EXPECT_EQ(s.selectedImages[0].substr(0, s.series[1].size()), s.series[1]);
  EXPECT_EQ(b.Query(studybase::lvSeries).RecNo(), at);
}

} // namespace
