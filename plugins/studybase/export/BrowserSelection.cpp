/*
 * Turns the browser's open level queries and selected row numbers into lists of UIDs, reading each
 * column by moving the query's cursor and then putting it back.
 */
#include "plugins/studybase/export/BrowserSelection.h"

#include "platform/db/IBQuery.h"
#include "plugins/studybase/window/TDBBrowser.h"

namespace studybase {

namespace {

// One column of the rows `records` (all rows when null) of a level's query.
std::vector<std::string> Column(plat::TIBQuery &q, const char *field, const std::vector<int64_t> *records) {
  std::vector<std::string> values;
  if (!q.Active() || q.IsEmpty())
    return values;
  // Reading moves the cursor, so the place is kept and restored at the end.
  const plat::TBookmark at = q.GetBookmark();
  q.FetchAll();
  if (records) {
    // A selected number that no longer leads to a row is skipped; the others keep the order of the
    // selection.
    for (int64_t r : *records)
      if (q.SetRecNo(r))
        values.push_back(q.FieldByName(field).AsString());
  } else {
    // Record numbers start at 1, and the first one that cannot be reached ends the loop.
    for (int64_t r = 1; q.SetRecNo(r); ++r)
      values.push_back(q.FieldByName(field).AsString());
  }
  if (q.BookmarkValid(at))
    q.GotoBookmark(at);
  return values;
}

} // namespace

Selection SelectionOf(TDBBrowser &browser) {
  Selection s;
  s.level = browser.selectedLevel;
  s.studies = Column(browser.Query(lvStudy), "StuInsUID", nullptr);
  s.series = Column(browser.Query(lvSeries), "SerInsUID", nullptr);
  s.selectedSeries = Column(browser.Query(lvSeries), "SerInsUID", &browser.selection[lvSeries]);
  s.selectedImages = Column(browser.Query(lvImage), "SOPInsUID", &browser.selection[lvImage]);
  s.seriesFilter = browser.filters.series;
  return s;
}

} // namespace studybase
