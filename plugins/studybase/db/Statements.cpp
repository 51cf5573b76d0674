/*
 * Binds values to statement parameters and reads results back as text. The binders turn an empty
 * or unusable value into NULL where the caller asks for it, and Rows runs a whole query in a
 * transaction of its own. Nothing is kept between calls.
 */
#include "plugins/studybase/db/Statements.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

namespace studybase::sql {

void Text(plat::TIBQuery &q, int i, const std::string &text) { q.SetString(i, text, true); }

void TextOrNull(plat::TIBQuery &q, int i, const std::string &text) {
  if (text.empty())
    q.SetNull(i);
  else
    q.SetString(i, text, true);
}

std::optional<double> Number(const std::string &text) {
  double v = 0;
  // Text such as "inf" or "nan" may convert, but is refused here like text that is no number, so
  // neither reaches a column.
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
    // A column missing from the result reads as empty text instead of an error.
    return std::string();
  }
}

std::vector<std::vector<std::string>> Rows(plat::TIBDatabase &db, const std::string &sql,
                                           const std::vector<int> &params) {
  plat::TIBTransaction tr(db);
  tr.StartTransaction();
  plat::TIBQuery q(db, tr);
  q.SetSQL(sql);
  // Parameters are numbered from 0.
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
  // The values have been copied into rows by now, so ending the transaction loses nothing;
  // anything the statement changed is undone.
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

} // namespace studybase::sql
