/*
 * Binds statement parameters, reads results as text, and turns the job logs' time texts into day
 * numbers and those into decimal text. Parameter positions count from zero. Text passes true to
 * SetString to have the value cut, while the BindOne overloads behind Bind hand texts over whole.
 */
#include "studydb/Statements.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdio>

namespace studydb::sql {

void Text(plat::TIBQuery &q, int i, const std::string &text) { q.SetString(i, text, true); }

void TextOrNull(plat::TIBQuery &q, int i, const std::string &text) {
  if (text.empty())
    q.SetNull(i);
  else
    q.SetString(i, text, true);
}

std::optional<double> Number(const std::string &text) {
  double v = 0;
  // Infinity and not-a-number are turned away as well, so NumberOrNull stores NULL for them.
  if (plat::TryStrToFloat(text, v) && std::isfinite(v))
    return v;
  return std::nullopt;
}

void NumberOrNull(plat::TIBQuery &q, int i, const std::string &text) {
  if (const std::optional<double> v = Number(text))
    q.SetDouble(i, *v);
  else
    q.SetNull(i);
}

std::string Column(plat::TIBQuery &q, const char *name) {
  try {
    return q.FieldByName(name).AsString();
  } catch (const plat::EIBError &) {
    return std::string();
  }
}

std::vector<std::vector<std::string>> Rows(plat::TIBDatabase &db, const std::string &sql,
                                           const std::vector<int> &params) {
  // The values are copied into rows before the query closes and the transaction ends; a read
  // leaves nothing to commit, so a rollback is enough.
  plat::TIBTransaction tr(db);
  tr.StartTransaction();
  plat::TIBQuery q(db, tr);
  q.SetSQL(sql);
  for (size_t i = 0; i < params.size(); ++i)
    q.SetInteger(int(i), params[i]);
  q.Open();
  std::vector<std::vector<std::string>> rows;
  for (; !q.Eof(); q.Next()) {
    std::vector<std::string> row;
    for (int c = 0; c < q.FieldCount(); ++c)
      row.push_back(q.Fields(c).AsString());
    rows.push_back(std::move(row));
  }
  q.Close();
  tr.Rollback();
  return rows;
}

namespace detail {

void BindOne(plat::TIBQuery &q, int i, int64_t value) { q.SetInteger(i, value); }
void BindOne(plat::TIBQuery &q, int i, const std::string &value) { q.SetString(i, value); }
void BindOne(plat::TIBQuery &q, int i, const char *value) { q.SetString(i, value); }

void BindOne(plat::TIBQuery &q, int i, std::optional<int64_t> value) {
  if (value)
    q.SetInteger(i, *value);
  else
    q.SetNull(i);
}

} // namespace detail

// ---- the job logs' times

// Days from 30 December 1899 to the civil date.
int64_t DaysFromEpoch(int y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at its end, and January and February
  // belong to the year before. For 1 January 1970, y is 1969, era 4, yoe 369, doy 306 and doe
  // 135080, which gives 0 Unix days and so 25569.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t unixDays = era * 146097 + int64_t(doe) - 719468;
  return unixDays + 25569;
}

namespace {

// Accepts no sign or blank, so the result is never negative and DayNumber can test hours, minutes
// and seconds for their upper bounds alone.
int Digits(const std::string &text, size_t from, size_t count) {
  if (text.size() < from + count)
    throw plat::Exception("'" + text + "' is not a valid date and time");
  int v = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      throw plat::Exception("'" + text + "' is not a valid date and time");
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

} // namespace

double DayNumber(const std::string &text) {
  const int year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const int hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    throw plat::Exception("'" + text + "' is not a valid date and time");
  // A time of 06:00:00 adds 21600 / 86400, a quarter of a day.
  return double(DaysFromEpoch(year, unsigned(month), unsigned(day))) +
         (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

std::string DayNumberText(double value) {
  // The locale's rendering, its first comma then made a point.
  char text[64];
  // Fifteen significant digits leave ten decimals after a five-digit day number, far finer than
  // one second, which is about 0.0000116 of a day.
  std::snprintf(text, sizeof text, "%.15g", value);
  std::string s = text;
  if (const size_t comma = s.find(','); comma != std::string::npos)
    s[comma] = '.';
  return s;
}

} // namespace studydb::sql
