/*
 * Proposes the next series number for a study by one read in its own transaction on a leased
 * connection. The free function lets errors through after rolling back; the TDBFormServices method
 * turns a std::exception into 20.
 */
#include "plugins/studybase/TDBFormServices.h"

#include "studydb/DicomDatabase.h"
#include "utilities/filesFolders.h"

#include <exception>

namespace studybase {

std::string GetDBFile() { return filesFolders::getDBFolder() + studydb::DicomDatabase::FileName; }

int GetHighestSeriesNo(const std::string &dbFile, const std::string &studyInstanceUid) {
  studydb::DicomDatabase::Lease conn = studydb::DicomDatabase::Acquire(dbFile);
  plat::TIBTransaction &tr = conn->Transaction();
  if (tr.InTransaction())
    tr.Rollback();
  tr.StartTransaction();
  int highest = 0;
  bool found = false;
  try {
    plat::TIBQuery &q = conn->Statement(R"(SELECT MAX("SerNum") FROM "SeriesLevel" WHERE "StuParent" = ?)");
    q.SetString(0, studyInstanceUid, true);
    q.Open();
    // MAX over no rows still returns one row, holding NULL, so Eof alone would not show an empty
    // study.
    if (!q.Eof() && !q.Fields(0).IsNull()) {
      highest = q.Fields(0).AsInteger();
      found = true;
    }
    q.Close();
    tr.Commit();
  } catch (...) {
    if (tr.InTransaction())
      tr.Rollback();
    throw;
  }
  // A highest of 19 gives 20, and 20 gives 21.
  return !found || highest < 20 ? 20 : highest + 1;
}

} // namespace studybase

int TDBFormServices::GetHighestSeriesNo(const std::string &studyInstanceUid) {
  try {
    return studybase::GetHighestSeriesNo(GetDBFile(), studyInstanceUid);
  } catch (const std::exception &) {
    return 20;
  }
}
