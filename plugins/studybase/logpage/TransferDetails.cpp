/*
 * Builds one SELECT for a logged image, series or study transfer and copies the first row into a
 * TransferDetails. The overload that takes a file name leases a connection and hands it to the
 * other, which picks the kind, appends that kind's date column and joins to the common text, and
 * binds the log key as the only parameter. The log table has the alias l in each kind, so the same
 * field reads serve all three.
 */
#include "plugins/studybase/logpage/TransferDetails.h"

#include "platform/db/IBQuery.h"
#include "studydb/DicomDatabase.h"

namespace studybase {

namespace {

// The columns every kind reads, of its own log table "l".
const char *const kCommon =
    "SELECT DISTINCT l.\"start_datetime\", l.\"status\", l.\"finish_datetime\", l.\"info\", "
    "st.\"PatParentName\", st.\"AccNum\", p.\"PatID\", r.\"name\", r.\"storageSCPTitle\", p.\"PatBirDat\", ";
// Needs the aliases st, p, r and s in the FROM list before it. The patient, the study and the
// remote entity are all reached through the StudiesLog row s.
const char *const kJoins = "p.\"PatNam\" = st.\"PatParentName\" AND p.\"PatID\" = st.\"PatParentID\" "
                           "AND r.\"uid\" = s.\"RemoteUID\" AND st.\"StuInsUID\" = s.\"StuInsUID\" ";

// Gives an empty string both for a missing row and for a column the result lacks, so the caller
// needs no check of its own.
std::string Field(const plat::TIBQuery &q, const char *name) {
  if (q.Eof())
    return std::string();
  for (int i = 0; i < q.FieldCount(); ++i)
    if (q.Fields(i).Name() == name)
      return q.Fields(i).AsString();
  return std::string();
}

} // namespace

TransferDetails ReadTransferDetails(const std::string &databaseFile, int studyLogUID, int seriesLogUID,
                                    unsigned imageLogUID) {
  // The lease stays in scope until the details are built. They hold strings of their own and need
  // no connection afterwards.
  auto lease = studydb::DicomDatabase::Acquire(databaseFile);
  return ReadTransferDetails(*lease, studyLogUID, seriesLogUID, imageLogUID);
}

TransferDetails ReadTransferDetails(studydb::DicomDatabase::Connection &connection, int studyLogUID,
                                    int seriesLogUID, unsigned imageLogUID) {
  TransferDetails d;
  std::string sql = kCommon;
  int64_t key = 0;
  const char *timeColumn = "";
  if (imageLogUID != 0) {
    // ImageLevel keeps no acquisition time: the image's first frame has it.
    sql +=
        "(SELECT FIRST 1 f.\"AcqTim\" FROM \"ImageFrame\" f WHERE f.\"SOPInsUID\" = l.\"SOPInsUID\" "
        "ORDER BY f.\"FrameNum\") AS \"AcqTim\" "
        "FROM \"StudyLevel\" st, \"StudiesLog\" s, \"RemoteEntities\" r, \"ImageLog\" l, \"PatientLevel\" p, "
        "\"SeriesLog\" sl, \"ImageLevel\" im WHERE ";
    sql += kJoins;
    sql += "AND l.\"LogSeUID\" = sl.\"LogSeUID\" AND l.\"SOPInsUID\" = im.\"SOPInsUID\" "
           "AND sl.\"LogStUID\" = s.\"LogStUID\" AND l.\"LogImUID\" = ?";
    key = imageLogUID;
    d.header = "Logged transfer image details";
    d.dateTimeLabel = "Acquisiton time:";
    timeColumn = "AcqTim";
  } else if (seriesLogUID != 0) {
    sql +=
        "se.\"SerDat\" FROM \"StudyLevel\" st, \"StudiesLog\" s, \"RemoteEntities\" r, \"PatientLevel\" p, "
        "\"SeriesLog\" l, \"SeriesLevel\" se WHERE ";
    sql += kJoins;
    sql +=
        "AND l.\"LogStUID\" = s.\"LogStUID\" AND l.\"SerInsUID\" = se.\"SerInsUID\" AND l.\"LogSeUID\" = ?";
    key = seriesLogUID;
    d.header = "Logged transfer series details";
    d.dateTimeLabel = "Series Date:";
    timeColumn = "SerDat";
  } else if (studyLogUID != 0) {
    sql +=
        "st.\"StuDat\" FROM \"StudyLevel\" st, \"StudiesLog\" l, \"RemoteEntities\" r, \"PatientLevel\" p, "
        "\"StudiesLog\" s WHERE ";
    sql += kJoins;
    // StudiesLog is joined to itself here: kCommon reads its columns from l, while kJoins expects
    // s.
    sql += "AND s.\"LogStUID\" = l.\"LogStUID\" AND l.\"LogStUID\" = ?";
    key = studyLogUID;
    d.header = "Logged transfer study details";
    d.dateTimeLabel = "Study date:";
    timeColumn = "StuDat";
  } else {
    return d;
  }
  plat::TIBQuery &q = connection.Statement(sql);
  q.SetInteger(0, key);
  q.Open();
  q.First();
  d.status = Field(q, "status");
  d.sendInit = Field(q, "start_datetime");
  d.additionalInfo = Field(q, "info");
  d.receiverName = Field(q, "name");
  d.receiverTitle = Field(q, "storageSCPTitle");
  d.patientName = Field(q, "PatParentName");
  d.patientId = Field(q, "PatID");
  d.accessionNo = Field(q, "AccNum");
  d.birthdate = Field(q, "PatBirDat");
  d.dateTime = Field(q, timeColumn);
  const std::string finished = Field(q, "finish_datetime");
  q.Close();
  // The values were copied out before Close. A transaction the caller already had open on this
  // connection is committed here too.
  if (connection.Transaction().InTransaction())
    connection.Transaction().Commit();
  // A queued transfer counts as attempted only if its finish time differs from its start.
  // ResendSeries writes the same time to both, so a transfer just queued again keeps "n/a".
  if (d.status == "Waiting" || d.status == "Sending") {
    if (!finished.empty() && finished != d.sendInit) {
      d.dateFinish = finished;
      d.dateFinishedLabel = "Last send attempted:";
    }
  } else if (!finished.empty()) {
    d.dateFinish = finished;
  }
  return d;
}

} // namespace studybase
