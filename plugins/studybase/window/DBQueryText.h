#pragma once
// The database page's statements: the filter conditions of the filter panel,
// the level grids' lists, the loaders' queries and the grids' columns. Every
// value from a row or from the user is a bound parameter; only column names
// of a grid's own columns and the words ASC and DESC become statement text.

#include "platform/db/IBQuery.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace studybase {

// A condition or statement with its '?' parameters in text order.
struct SqlText {
  std::string text;
  std::vector<plat::TIBValue> params;
  bool Empty() const { return text.empty(); }
};
// Gives the statement its text (when it changed) and its parameters.
void Apply(plat::TIBQuery &query, const SqlText &statement);

enum DBLevel { lvPatient = 0, lvStudy = 1, lvSeries = 2, lvImage = 3 };

struct GridColumn {
  const char *title;
  const char *field;
};
const std::vector<GridColumn> &GridColumns(int level);
bool IsGridColumn(int level, const std::string &field);

// A level's sort: a column of its grid and "ASC" or "DESC". The statements
// refuse anything else (std::invalid_argument).
struct SortState {
  std::string field;
  std::string order;
};

using Date = std::chrono::year_month_day;
// "yyyymmdd".
std::string DateText(Date d);
// The day before.
Date DayBefore(Date d);
// Today by the system clock, in local time.
Date Today();

// What the filter panel holds.
struct FilterPanel {
  std::string name; // '*' is a wildcard
  std::string id;
  Date from{std::chrono::year{1899}, std::chrono::January, std::chrono::day{1}};
  Date to{std::chrono::year{2100}, std::chrono::January, std::chrono::day{1}};
  // "CR", "CT", "MR", "NM", "OT", "SC", "US" in this order.
  std::array<bool, 7> modalities{};
  bool other = false;
  std::string otherCode;
};
extern const std::array<const char *, 7> kModalityCodes;

// The three conditions: over PatientLevel (empty, name, ID or both), over
// StudyLevel (the date range) and over SeriesLevel (empty or an OR of
// modalities).
struct DBFilters {
  SqlText patient, study, series;
};
DBFilters BuildFilters(const FilterPanel &panel);

// The patient list: every patient with a study that meets the study filter
// (and has a series meeting the series filter), ID and name taken from that
// same study; sorted without regard to case.
SqlText PatientListStatement(const DBFilters &filters, const SortState &sort);
// A patient's studies; the study filter only when asked for.
SqlText StudyStatement(const std::string &patientId, const std::string &patientName, const DBFilters &filters,
                       bool withStudyFilter, const SortState &sort);
SqlText SeriesStatement(const std::string &studyUid, const DBFilters &filters, const SortState &sort);
// One row per frame of the series.
SqlText ImageStatement(const std::string &seriesUid, const SortState &sort);

// The series loader's files (Path, SOPClaUID, Echo per frame) in the image
// grid's order when given, else by frame number; and its layout rows.
SqlText LoadFilesStatement(const std::string &seriesUid, const SortState *imageOrder);
SqlText LoadLayoutStatement(const std::string &seriesUid);
// Path, positions, time, echo and class of one image.
SqlText LoadImageStatement(const std::string &sopInstanceUid);

// Distinct patient names and IDs, and the smallest and largest study date.
extern const char *const kPatientNamesSql;
extern const char *const kPatientIdsSql;
extern const char *const kStudyDateSpanSql;
// "mSerNum" of a study, and a series by its UID.
extern const char *const kHighestSeriesSql;
extern const char *const kSeriesExistsSql;

} // namespace studybase
