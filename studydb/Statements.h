#pragma once
// The statement catalogue of the database layer: the binders with which every
// writer fills its statements' parameters and reads result columns, and the
// texts of the job log tables' statements (Log, StudiesLog, SeriesLog,
// ImageLog, SessionLog, DesignLog, FilesLog), so that the workstation's job
// log and the receiving service write the same rows the same way.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {
class TIBDatabase;
class TIBQuery;
} // namespace plat

namespace studydb::sql {

// ---- binders

// A text cut to its column's width.
void Text(plat::TIBQuery &q, int i, const std::string &text);
// As Text; an empty text is NULL.
void TextOrNull(plat::TIBQuery &q, int i, const std::string &text);
// The text read as a finite number, or none.
std::optional<double> Number(const std::string &text);
// A number column filled from a text: NULL unless the text is a number.
void NumberOrNull(plat::TIBQuery &q, int i, const std::string &text);
// A stored column as text; a column the result lacks reads empty.
std::string Column(plat::TIBQuery &q, const char *name);
// The rows of one read in a transaction of its own (rolled back), every
// column as text; the parameters are whole numbers, in order.
std::vector<std::vector<std::string>> Rows(plat::TIBDatabase &db, const std::string &sql,
                                           const std::vector<int> &params = {});
namespace detail {
void BindOne(plat::TIBQuery &q, int i, int64_t value);
void BindOne(plat::TIBQuery &q, int i, const std::string &value);
void BindOne(plat::TIBQuery &q, int i, const char *value);
void BindOne(plat::TIBQuery &q, int i, std::optional<int64_t> value);
} // namespace detail

// The values as the parameters from the first on, in order: whole numbers,
// texts (as they are), or NULL for an empty optional.
template <class... V> void Bind(plat::TIBQuery &q, const V &...values) {
  int i = 0;
  (detail::BindOne(q, i++, values), ...);
}

// ---- the job logs' times ("yyyy.mm.dd hh:nn:ss", local time)

// Days from 30 December 1899 to the civil date.
int64_t DaysFromEpoch(int y, unsigned m, unsigned d);
// The time text read by position as a day number (days since 30 December
// 1899, the time of day as the fraction); raises plat::Exception for a text
// of another form.
double DayNumber(const std::string &text);
// A day number as decimal text, a point as separator whatever the locale.
std::string DayNumberText(double value);

// ---- the job log tables

// The user's Log row.
inline constexpr const char *SelectLogUser = R"(SELECT "LogUID" FROM "Log" WHERE "user" = ?)";
inline constexpr const char *InsertLogUser = R"(INSERT INTO "Log" ("user") VALUES (?) RETURNING "LogUID")";

// A job's rows: study, series within it, image within the series.
inline constexpr const char *InsertStudiesLog =
    R"(INSERT INTO "StudiesLog" ("LogUID", "StuInsUID", "RemoteUID", "status", "start_datetime", )"
    R"("finish_datetime", "priority") VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING "LogStUID")";
inline constexpr const char *InsertSeriesLog =
    R"(INSERT INTO "SeriesLog" ("LogStUID", "SerInsUID", "status", "start_datetime", "finish_datetime", )"
    R"("LogSesUID") VALUES (?, ?, ?, ?, ?, ?) RETURNING "LogSeUID")";
inline constexpr const char *InsertImageLog =
    R"(INSERT INTO "ImageLog" ("LogSeUID", "SOPInsUID", "status", "start_datetime", "finish_datetime") )"
    R"(VALUES (?, ?, ?, ?, ?))";

// A session push job and the design and file pushes within it.
inline constexpr const char *InsertSessionLog =
    R"(INSERT INTO "SessionLog" ("SessionID", "RemoteUID", "status", "start_datetime", "finish_datetime", )"
    R"("priority") VALUES (?, ?, ?, ?, ?, 1) RETURNING "LogSesUID")";
inline constexpr const char *InsertDesignLog =
    R"(INSERT INTO "DesignLog" ("LogSesUID", "DesignID", "RemoteUID", "status", "start_datetime", )"
    R"("finish_datetime", "priority") VALUES (?, ?, ?, ?, ?, ?, ?))";
inline constexpr const char *InsertFilesLog =
    R"(INSERT INTO "FilesLog" ("LogSesUID", "Path", "status", "start_datetime", "finish_datetime") )"
    R"(VALUES (?, ?, ?, ?, ?))";

} // namespace studydb::sql
