/*
 * Holds the loading wizard's decisions and database access as free functions that keep no state
 * between calls. PatientRows and SeriesRows turn query rows into ";"-separated items through the
 * shared helper Items, and Part takes items apart again by column number. CheckSelection sorts the
 * chosen series by type, and LoadPlan turns that result into the load order. The column order of
 * the queries is thus a contract with the code that reads the items.
 */
#include "plugins/studybase/wizard/LoadingWizardRules.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace studybase::wizard {

namespace {

bool Number(const std::string &s, double &v) {
  if (s.empty())
    return false;
  char *end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so a text counts only when read to its end:
  // "12" is a number, "12a" is not.
  return end && *end == 0;
}

std::string Trim(const std::string &s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos)
    return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

} // namespace

int CompareItems(const std::string &a, const std::string &b) {
  double x, y;
  // As numbers, "9" comes before "10"; "9a" and "10" are compared as text, and there "10" comes
  // first.
  if (Number(a, x) && Number(b, y))
    return x < y ? -1 : x == y ? 0 : 1;
  const int c = ::strcasecmp(a.c_str(), b.c_str());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string Part(const std::string &item, int column) {
  size_t start = 0;
  for (int i = 0; i < column; ++i) {
    const size_t p = item.find(';', start);
    if (p == std::string::npos)
      return "";
    start = p + 1;
  }
  const size_t end = item.find(';', start);
  return item.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int CompareRows(const std::string &a, const std::string &b, int column) {
  const int c = CompareItems(Part(a, column), Part(b, column));
  if (c != 0)
    return c;
  const int tie = column == 0 ? 1 : 0;
  return CompareItems(Part(a, tie), Part(b, tie));
}

std::string PatientFilter(const std::string &name, const std::string &id, char gender) {
  // The parts line up with the first four columns of PatientRows, the birth date's being left
  // empty. "Smith" with no ID and 'F' gives "Smith;;;F"; a gender of 0 leaves the last part empty
  // too.
  return Trim(name) + ";" + Trim(id) + ";;" + (gender ? std::string(1, gender) : std::string());
}

SeriesType TypeOf(const std::string &t) {
  if (::strcasecmp(t.c_str(), "BOLD") == 0)
    return stBold;
  if (::strcasecmp(t.c_str(), "DTI") == 0)
    return stDTI;
  if (::strcasecmp(t.c_str(), "STRUCTURAL") == 0)
    return stStructural;
  return stOther;
}

std::string CheckSelection(const std::vector<std::pair<int, std::string>> &selected, Selection &out) {
  // Reset and filled before the checks, so after a refusal it holds what was counted this time,
  // not an earlier selection.
  out = Selection();
  if (selected.empty())
    return "You have to select at least one series before you can proceed.";
  for (const auto &[position, type] : selected) {
    switch (TypeOf(type)) {
    case stBold:
      out.bold.push_back(position);
      break;
    case stDTI:
      out.dti.push_back(position);
      break;
    case stStructural:
      out.structural.push_back(position);
      break;
    default:
      out.other.push_back(position);
      break;
    }
  }
  // The number of BOLD series is free and may be zero; exactly one structural series is required,
  // and at most one DTI series is allowed.
  if (out.dti.size() >= 2)
    return "Only 1 DTI series can be selected!";
  if (out.structural.empty())
    return "You need to select a Structural dataset.";
  if (out.structural.size() >= 2)
    return "Only 1 Structural dataset can be selected!";
  return "";
}

std::vector<LoadStep> LoadPlan(const Selection &s) {
  // Series of other types count in the total although no step loads them: two BOLD, one structural
  // and one other give "1 of 4" to "3 of 4".
  const size_t n = s.bold.size() + s.dti.size() + s.structural.size() + s.other.size();
  std::vector<LoadStep> plan;
  auto add = [&](SeriesType type, const std::vector<int> &positions, const char *text) {
    for (int p : positions)
      plan.push_back(
          {type, p, std::string(text) + std::to_string(plan.size() + 1) + " of " + std::to_string(n) + ")"});
  };
  add(stBold, s.bold, "Loading BOLD data... (Series ");
  add(stDTI, s.dti, "Loading DTI data... (Series ");
  add(stStructural, s.structural, "Loading structural data... (Series ");
  return plan;
}

std::string DirectionsLabel(int directions, int repetitions) {
  std::string text = std::to_string(directions);
  // repetitions counts those beyond the first: 30 and 4 read "30  (5 rep.)", while 30 and 0 read
  // just "30".
  if (repetitions != 0)
    text += "  (" + std::to_string(repetitions + 1) + " rep.)";
  return text;
}

namespace {
std::vector<std::string> Items(plat::TIBDatabase &db, const std::string &sql,
                               const std::vector<std::string> &params, int typeColumn) {
  plat::TIBTransaction tr(db);
  tr.StartTransaction();
  plat::TIBQuery q(db, tr);
  q.SetSQL(sql);
  for (size_t i = 0; i < params.size(); ++i)
    q.SetString(int(i), params[i]);
  q.Open();
  std::vector<std::string> items;
  for (; !q.Eof(); q.Next()) {
    std::string item;
    for (int c = 0; c < q.FieldCount(); ++c) {
      std::string v = q.Fields(c).AsString();
      // PatientRows passes -1, which no column equals, so only series items get this replacement.
      if (c == typeColumn && v.empty())
        v = "UNKNOWN";
      item += (c ? ";" : "") + v;
    }
    items.push_back(std::move(item));
  }
  q.Close();
  // The query only read, so there is nothing to commit.
  tr.Rollback();
  return items;
}
} // namespace

std::vector<std::string> PatientRows(plat::TIBDatabase &db) {
  return Items(
      db,
      "SELECT \"PatNam\", \"PatID\", \"PatBirDat\", \"PatSex\", \"InsertDateTime\", \"NumPatRelSer\" "
      "FROM \"PatientLevel\"",
      {}, -1);
}

std::vector<std::string> SeriesRows(plat::TIBDatabase &db, const std::string &id, const std::string &name) {
  // LoadingWizardFlow takes the type from column 1 and the UID from column 6, so the order of the
  // selected fields must stay. The parameters bind in the order of the two "?": first the ID, then
  // the name.
  return Items(db,
               "SELECT DISTINCT s.\"SerNum\", s.\"VolumeType\", s.\"Modality\", s.\"SerDes\", s.\"ProNam\", "
               "s.\"NumSerRelIma\", s.\"SerInsUID\" FROM \"SeriesLevel\" s JOIN \"StudyLevel\" t ON "
               "t.\"StuInsUID\" = s.\"StuParent\" WHERE t.\"PatParentID\" = ? AND t.\"PatParentName\" = ? "
               "ORDER BY s.\"SerNum\"",
               {id, name}, 1);
}

void SetVolumeType(plat::TIBDatabase &db, const std::string &uid, const std::string &type) {
  plat::TIBTransaction tr(db);
  tr.StartTransaction();
  plat::TIBQuery q(db, tr);
  q.SetSQL("UPDATE \"SeriesLevel\" SET \"VolumeType\" = ? WHERE \"SerInsUID\" = ?");
  q.SetString(0, type);
  q.SetString(1, uid);
  // When this raises, the Commit below is not reached.
  q.ExecSQL();
  tr.Commit();
}

} // namespace studybase::wizard
