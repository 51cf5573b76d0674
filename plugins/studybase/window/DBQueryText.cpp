/*
 * Turns the filter panel's state and a grid's sort into parameterised SQL for the level grids and
 * the loaders. BuildFilters makes up to three conditions, the statement builders join them with
 * Append, and Apply binds the result to a query. Each piece carries its text and parameters
 * together, so pieces must be joined in the order their placeholders appear. Sort columns and
 * directions can't be bound, so they pass CheckedField and CheckedOrder before they become text.
 */
#include "plugins/studybase/window/DBQueryText.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <stdexcept>

namespace studybase {

const std::array<const char *, 7> kModalityCodes = {"CR", "CT", "MR", "NM", "OT", "SC", "US"};

const char *const kPatientNamesSql = R"(SELECT DISTINCT "PatNam" FROM "PatientLevel")";
const char *const kPatientIdsSql = R"(SELECT DISTINCT "PatID" FROM "PatientLevel")";
// An aggregate without GROUP BY gives one row even over an empty table, here with both values
// NULL, so a caller must test for NULL and not for a missing row.
const char *const kStudyDateSpanSql =
    R"(SELECT MAX("StuDat") AS "last", MIN("StuDat") AS "first" FROM "StudyLevel")";
const char *const kHighestSeriesSql =
    R"(SELECT MAX("SerNum") AS "mSerNum" FROM "SeriesLevel" WHERE "StuParent" = ?)";
const char *const kSeriesExistsSql = R"(SELECT "SerInsUID" FROM "SeriesLevel" WHERE "SerInsUID" = ?)";

namespace {

// Inner joins, so an image needs a row in all three tables to appear, and one with several
// ImageFrame rows repeats its path for each frame. The leading space lets this follow a column
// list directly.
const char *const kFrom =
    R"( FROM "InstanceTable" JOIN "ImageLevel" ON "InstanceTable"."ImageUID" = "ImageLevel"."SOPInsUID")"
    R"( JOIN "ImageFrame" ON "ImageLevel"."SOPInsUID" = "ImageFrame"."SOPInsUID")";

// Quotes inside the name aren't doubled, so pass only literals or names that went through
// CheckedField.
std::string Quoted(const std::string &name) { return "\"" + name + "\""; }

// Returns its own argument by reference, so the result lives no longer than the caller's
// SortState.
const std::string &CheckedField(int level, const std::string &field) {
  if (!IsGridColumn(level, field))
    throw std::invalid_argument("not a column of the grid: " + field);
  return field;
}

const std::string &CheckedOrder(const std::string &order) {
  if (order != "ASC" && order != "DESC")
    throw std::invalid_argument("not a sort order: " + order);
  return order;
}

// An empty part adds neither joiner nor parameters, so optional filters leave no dangling AND. The
// joiner is written even when the target is still empty, which is why callers pass an empty one
// for a first condition.
void Append(SqlText &to, const std::string &joiner, const SqlText &part) {
  if (part.Empty())
    return;
  to.text += joiner + part.text;
  to.params.insert(to.params.end(), part.params.begin(), part.params.end());
}

// The studies' sub-condition on the series filter.
SqlText SeriesMembership(const DBFilters &filters) {
  SqlText s;
  // With no modality chosen there must be no IN clause at all, as it would drop studies that have
  // no series.
  if (filters.series.Empty())
    return s;
  s.text = R"("StudyLevel"."StuInsUID" IN (SELECT "StuParent" FROM "SeriesLevel" WHERE )";
  Append(s, "", filters.series);
  s.text += ")";
  return s;
}

// Image grid columns live in ImageFrame, except the insertion time.
std::string ImageColumn(const std::string &field) {
  return (field == "InsertDateTime" ? R"("ImageLevel".)" : R"("ImageFrame".)") + Quoted(field);
}

} // namespace

void Apply(plat::TIBQuery &query, const SqlText &statement) {
  if (query.SQL() != statement.text)
    query.SetSQL(statement.text);
  // Positions count from 0 in text order; a value that is neither text, integer nor double is
  // bound as NULL.
  for (size_t i = 0; i < statement.params.size(); ++i) {
    const plat::TIBValue &v = statement.params[i];
    const int index = int(i);
    if (const auto *s = std::get_if<std::string>(&v))
      query.SetString(index, *s, true);
    else if (const auto *n = std::get_if<int64_t>(&v))
      query.SetInteger(index, *n);
    else if (const auto *d = std::get_if<double>(&v))
      query.SetDouble(index, *d);
    else
      query.SetNull(index);
  }
}

const std::vector<GridColumn> &GridColumns(int level) {
  static const std::vector<GridColumn> patient = {{"Name", "PatNam"},
                                                  {"Birth Date", "PatBirDat"},
                                                  {"ID", "PatID"},
                                                  {"Sex", "PatSex"},
                                                  {"Inserted", "InsertDateTime"}};
  static const std::vector<GridColumn> study = {
      {"Study ID", "StuID"},          {"Date", "StuDat"},         {"Time", "StuTim"},
      {"Accession Number", "AccNum"}, {"Physician", "RefPhyNam"}, {"Description", "StuDes"},
      {"Inserted", "InsertDateTime"}};
  static const std::vector<GridColumn> series = {{"Series Number", "SerNum"},    {"Modality", "Modality"},
                                                 {"Description", "SerDes"},      {"Protocol name", "ProNam"},
                                                 {"Inserted", "InsertDateTime"}, {"Images", "NumSerRelIma"}};
  static const std::vector<GridColumn> image = {{"Image number", "FrameNum"},
                                                {"Acqusition date", "AcqDat"},
                                                {"Acquisition time", "AcqTim"},
                                                {"Image type", "ImageType"},
                                                {"Inserted", "InsertDateTime"}};
  // An unknown level gets an empty list, so IsGridColumn is false for it and CheckedField throws.
  static const std::vector<GridColumn> none;
  switch (level) {
  case lvPatient:
    return patient;
  case lvStudy:
    return study;
  case lvSeries:
    return series;
  case lvImage:
    return image;
  }
  return none;
}

bool IsGridColumn(int level, const std::string &field) {
  const auto &columns = GridColumns(level);
  return std::any_of(columns.begin(), columns.end(), [&](const GridColumn &c) { return field == c.field; });
}

std::string DateText(Date d) {
  // Leading zeros keep the width fixed: 5 March 2024 gives 20240305, so the numbers sort by date.
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
  return text;
}

// Going through a day count carries over months and years: 1 March 2024 gives 29 February 2024.
Date DayBefore(Date d) { return Date(std::chrono::sys_days(d) - std::chrono::days(1)); }

Date Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
  return Date(std::chrono::year(local.tm_year + 1900), std::chrono::month(unsigned(local.tm_mon + 1)),
              std::chrono::day(unsigned(local.tm_mday)));
}

DBFilters BuildFilters(const FilterPanel &panel) {
  DBFilters f;
  // Both sides are upper-cased, so smi* becomes smi% and finds SMITH. Without a * the pattern has
  // to match the whole value.
  auto like = [](const std::string &column, std::string text) {
    std::replace(text.begin(), text.end(), '*', '%');
    return SqlText{"UPPER(\"PatientLevel\"." + Quoted(column) + ") LIKE UPPER(?)", {text}};
  };
  if (!panel.name.empty())
    f.patient = like("PatNam", panel.name);
  if (!panel.id.empty()) {
    const SqlText id = like("PatID", panel.id);
    if (f.patient.Empty())
      f.patient = id;
    else
      Append(f.patient, " AND ", id);
  }

  // 1 January 1900 stands for no lower bound.
  const Date noBound{std::chrono::year{1900}, std::chrono::January, std::chrono::day{1}};
  // Dates are compared as integers, so 5 March 2024 is bound as 20240305. The study condition is
  // set even with no lower bound, and since a comparison with NULL is never true, it leaves out
  // studies without a date.
  const int64_t from = panel.from == noBound ? 0 : std::stoll(DateText(panel.from));
  f.study = {R"("StudyLevel"."StuDat" >= ? AND "StudyLevel"."StuDat" <= ?)",
             {from, int64_t(std::stoll(DateText(panel.to)))}};

  std::vector<std::string> codes;
  for (size_t i = 0; i < kModalityCodes.size(); ++i)
    if (panel.modalities[i])
      codes.push_back(kModalityCodes[i]);
  if (panel.other && !panel.otherCode.empty())
    codes.push_back(panel.otherCode);
  // CT and MR give two comparisons joined by OR, with those codes as parameters. The parentheses
  // matter because SeriesStatement puts an AND in front: AND binds tighter, and without them MR
  // series of other studies would come through.
  for (const std::string &code : codes) {
    f.series.text += (f.series.text.empty() ? "(" : " OR ") + std::string(R"("SeriesLevel"."Modality" = ?)");
    f.series.params.push_back(code);
  }
  if (!f.series.text.empty())
    f.series.text += ")";
  return f;
}

SqlText PatientListStatement(const DBFilters &filters, const SortState &sort) {
  const std::string &field = CheckedField(lvPatient, sort.field);
  SqlText s;
  s.text =
      R"(SELECT "PatNam", "PatID", "PatBirDat", "PatSex", "InsertDateTime", UPPER(CAST("PatientLevel".)" +
      Quoted(field) + R"( AS VARCHAR(128))) AS "ORDERFIELD" FROM "PatientLevel" WHERE )";
  // Parameters run patient, study, series, matching the text: the name and ID patterns, the two
  // dates, then the modality codes.
  if (!filters.patient.Empty()) {
    Append(s, "", filters.patient);
    s.text += " AND ";
  }
  // One study must carry both the ID and the name: two separate memberships
  // would list a patient through other patients' studies.
  s.text += R"(EXISTS (SELECT 1 FROM "StudyLevel" WHERE "StudyLevel"."PatParentID" = "PatientLevel"."PatID")"
            R"( AND "StudyLevel"."PatParentName" = "PatientLevel"."PatNam")";
  Append(s, " AND ", filters.study);
  Append(s, " AND ", SeriesMembership(filters));
  // The first parenthesis closes EXISTS, after the study and series conditions, so that both apply
  // to the same study.
  s.text += R"() ORDER BY "ORDERFIELD" )" + CheckedOrder(sort.order);
  return s;
}

SqlText StudyStatement(const std::string &patientId, const std::string &patientName, const DBFilters &filters,
                       bool withStudyFilter, const SortState &sort) {
  const std::string &field = CheckedField(lvStudy, sort.field);
  const std::string &order = CheckedOrder(sort.order);
  SqlText s{R"(SELECT * FROM "StudyLevel" WHERE "PatParentID" = ? AND "PatParentName" = ?)",
            {patientId, patientName}};
  // Only the date range can be switched off; the series filter below still applies.
  if (withStudyFilter)
    Append(s, " AND ", filters.study);
  Append(s, " AND ", SeriesMembership(filters));
  s.text += R"( ORDER BY "StudyLevel".)" + Quoted(field) + " " + order;
  // StuID breaks ties in the same direction, and is left out when it is already the sort column.
  if (field != "StuID")
    s.text += R"(, "StuID" )" + order;
  return s;
}

SqlText SeriesStatement(const std::string &studyUid, const DBFilters &filters, const SortState &sort) {
  const std::string &field = CheckedField(lvSeries, sort.field);
  const std::string &order = CheckedOrder(sort.order);
  SqlText s{R"(SELECT * FROM "SeriesLevel" WHERE "StuParent" = ?)", {studyUid}};
  Append(s, " AND ", filters.series);
  s.text += R"( ORDER BY "SeriesLevel".)" + Quoted(field) + " " + order;
  if (field != "SerNum")
    s.text += R"(, "SerNum" )" + order;
  return s;
}

SqlText ImageStatement(const std::string &seriesUid, const SortState &sort) {
  const std::string &field = CheckedField(lvImage, sort.field);
  return {
      R"(SELECT "ImageFrame"."FrameNum", "ImageFrame"."AcqDat", "ImageFrame"."AcqTim", "ImageFrame"."ImageType",)"
      R"( "ImageLevel"."InsertDateTime", "ImageLevel"."SOPInsUID", "ImageLevel"."SerParent")"
      R"( FROM "ImageLevel" JOIN "ImageFrame" ON "ImageLevel"."SOPInsUID" = "ImageFrame"."SOPInsUID")"
      R"( WHERE "ImageLevel"."SerParent" = ? ORDER BY )" +
          ImageColumn(field) + " " + CheckedOrder(sort.order),
      {seriesUid}};
}

SqlText LoadFilesStatement(const std::string &seriesUid, const SortState *imageOrder) {
  std::string order = R"("ImageFrame"."FrameNum" ASC)";
  if (imageOrder)
    order = ImageColumn(CheckedField(lvImage, imageOrder->field)) + " " + CheckedOrder(imageOrder->order);
  return {std::string(R"(SELECT "InstanceTable"."Path", "ImageLevel"."SOPClaUID", "ImageFrame"."Echo")") +
              kFrom + R"( WHERE "ImageLevel"."SerParent" = ? ORDER BY )" + order,
          {seriesUid}};
}

// There is no ORDER BY, so a caller must not count on the order of the rows.
SqlText LoadLayoutStatement(const std::string &seriesUid) {
  return {
      std::string(
          R"(SELECT "ImageFrame"."FrameNum", "ImageFrame"."SOPInsUID", "ImageFrame"."ImaPosx",)"
          R"( "ImageFrame"."ImaPosy", "ImageFrame"."ImaPosz", "ImageFrame"."AcqTim", "ImageFrame"."Echo",)"
          R"( "ImageLevel"."SOPClaUID")") +
          kFrom + R"( WHERE "ImageLevel"."SerParent" = ?)",
      {seriesUid}};
}

SqlText LoadImageStatement(const std::string &sopInstanceUid) {
  return {
      std::string(
          R"(SELECT "InstanceTable"."Path", "ImageFrame"."ImaPosx", "ImageFrame"."ImaPosy",)"
          R"( "ImageFrame"."ImaPosz", "ImageFrame"."AcqTim", "ImageFrame"."Echo", "ImageLevel"."SOPClaUID")") +
          kFrom + R"( WHERE "ImageLevel"."SOPInsUID" = ? ORDER BY "ImageFrame"."FrameNum")",
      {sopInstanceUid}};
}

} // namespace studybase
