/*
 * Reads and clears the rows that retrieves leave in QRLog. A job whose LogStUID is null has no
 * study yet; once linked, it leads through StudiesLog to the patient and study data in StudyLevel.
 * Reads go through studydb::sql::Rows with bound parameters and come back as text.
 */
#include "plugins/studybase/queryretrieve/RetrieveLog.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "studydb/Statements.h"

namespace studybase {

std::vector<std::vector<std::string>> RetrieveLog::Jobs(int user, int service) const {
  std::vector<std::vector<std::string>> rows;
  const std::vector<int> users = {user, service};
  for (auto &r : studydb::sql::Rows(
           fDb,
           "SELECT DISTINCT \"Start_datetime\", \"Status\", \"LogQRUID\", \"RecSeries\", "
           "\"NumSeries\", \"RecImages\", \"NumImages\" FROM \"QRLog\" WHERE \"LogStUID\" IS NULL "
           "AND \"LogUID\" IN (?, ?) ORDER BY \"Start_datetime\" DESC",
           users))
    rows.push_back({r[0], r[1], Dash, Dash, Dash, r[6], r[5], Dash, r[4], r[3], r[2]});
  // The inner joins leave out a linked job whose study has no StudyLevel row. The user is matched
  // on the StudiesLog row here, on the QRLog row above. The select order differs from the page's,
  // so each push_back rearranges the fields into the order of Column.
  for (auto &r : studydb::sql::Rows(
           fDb,
           "SELECT DISTINCT q.\"Start_datetime\", q.\"Status\", st.\"PatParentID\", q.\"LogQRUID\", "
           "st.\"PatParentName\", st.\"StuID\", q.\"RecSeries\", q.\"NumSeries\", q.\"RecImages\", "
           "q.\"NumImages\", sl.\"finish_datetime\" FROM \"QRLog\" q JOIN \"StudiesLog\" sl ON "
           "q.\"LogStUID\" = "
           "sl.\"LogStUID\" JOIN \"StudyLevel\" st ON sl.\"StuInsUID\" = st.\"StuInsUID\" WHERE "
           "sl.\"LogUID\" "
           "IN (?, ?) ORDER BY 1 DESC",
           users))
    rows.push_back({r[0], r[1], r[2], r[4], r[5], r[9], r[8], r[10], r[7], r[6], r[3]});
  return rows;
}

bool RetrieveLog::JobProgress(int job, Progress &progress) const {
  const auto rows = studydb::sql::Rows(
      fDb,
      "SELECT q.\"Status\", st.\"PatParentID\", st.\"PatParentName\", st.\"StuID\", q.\"RecSeries\", "
      "q.\"RecImages\", sl.\"finish_datetime\" FROM \"QRLog\" q JOIN \"StudiesLog\" sl ON q.\"LogStUID\" "
      "= "
      "sl.\"LogStUID\" JOIN \"StudyLevel\" st ON sl.\"StuInsUID\" = st.\"StuInsUID\" WHERE "
      "q.\"LogQRUID\" = ?",
      {job});
  // An unlinked job finds no partner in the joins, so it gives no row, just as a deleted one does.
  if (rows.empty())
    return false;
  const auto &v = rows.front();
  progress = {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
  return true;
}

bool RetrieveLog::JobCounts(int job, int &expected, int &received) const {
  // COALESCE turns nulls into numbers, which std::stoi needs: a job with no counts yet reads as -1
  // expected and 0 received.
  const auto rows = studydb::sql::Rows(
      fDb,
      "SELECT COALESCE(\"NumImages\", -1), COALESCE(\"RecImages\", 0) FROM \"QRLog\" WHERE \"LogQRUID\" = ?",
      {job});
  if (rows.empty())
    return false;
  expected = std::stoi(rows.front()[0]);
  received = std::stoi(rows.front()[1]);
  return true;
}

std::vector<std::string> RetrieveLog::ReceivedSeries(int job) const {
  std::vector<std::string> series;
  for (const auto &r :
       studydb::sql::Rows(fDb,
                          "SELECT DISTINCT s.\"SerInsUID\" FROM \"SeriesLog\" s JOIN \"QRLog\" q ON "
                          "s.\"LogStUID\" = q.\"LogStUID\" WHERE q.\"LogQRUID\" = ?",
                          {job}))
    series.push_back(r[0]);
  return series;
}

void RetrieveLog::ClearFinished(int user, int service) const {
  plat::TIBTransaction tr(fDb);
  tr.StartTransaction();
  plat::TIBQuery q(fDb, tr);
  // A row whose Status is null stays, since SQL's <> is not true for null.
  q.SetSQL("DELETE FROM \"QRLog\" WHERE \"Status\" <> 'Pending' AND \"LogUID\" IN (?, ?)");
  q.SetInteger(0, user);
  q.SetInteger(1, service);
  q.ExecSQL();
  tr.Commit();
}

} // namespace studybase
