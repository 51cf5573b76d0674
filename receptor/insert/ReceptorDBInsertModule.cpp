/*
 * Decides for a received object which study, series and MR series rows are missing, which hold
 * only placeholders, and what to write into those that exist. The check steps set the doUpdate
 * flags along with the needed flags, and the update steps read them, so within a pass the checks
 * have to come first. Names of icon files are gathered in fIcons while settings rows are dropped,
 * pass to fGroupIcons in a group, and lead to removed files only after the insertion succeeded.
 * DBInsertSection guards this state as well as the shared instance and its count.
 */
#include "receptor/insert/ReceptorDBInsertModule.h"

#include "platform/db/IBError.h"
#include "platform/rtl/SysUtils.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "studydb/DicomStore.h"
#include "studydb/Statements.h"
#include "tagkit/DicomParser.h"
#include "tagkit/ReceptorAttrib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using plat::EIBError;
using plat::TIBQuery;
using studydb::sql::Column;

// Read and changed under DBInsertSection, together with the count below.
ReceptorDBInsertModule *ReceptorDBInsertModule::fInstance = nullptr;
int ReceptorDBInsertModule::fInstanceCount = 0;

namespace {

const char *kSelStudy =
    R"(SELECT "StuInsUID", "NumStuRelSer", "StuDat", "AccNum", "RefPhyNam", "StuDes", "PatAge"
 FROM "StudyLevel" WHERE "StuInsUID" = ?)";
const char *kSelSeries = R"(SELECT "SerInsUID", "NumSerRelIma", "Modality", "ProNam", "SerDes", "Manufacturer"
 FROM "SeriesLevel" WHERE "SerInsUID" = ?)";
const char *kSelMRSeries =
    R"(SELECT "SerInsUID", "SliceSpacing", "RepTime", "EchoTime" FROM "MRSeries" WHERE "SerInsUID" = ?)";
const char *kSelSettings = R"(SELECT "SerInsUID", "IconFile" FROM "SeriesSettings" WHERE "SerInsUID" = ?)";
const char *kDelSettings = R"(DELETE FROM "SeriesSettings" WHERE "SerInsUID" = ?)";
// Looks at the first character only, so the text must not be null; a blank " " counts as not
// empty.
bool Empty(const char *text) { return text[0] == 0; }

// One UPDATE of the columns that are set, all values bound.
class Update {
public:
  // Table and column names are pasted into the statement between quotes, so they have to be fixed
  // names from the code; only the values are bound.
  explicit Update(const char *table) : fSql(std::string("UPDATE \"") + table + "\" SET ") {}
  void Text(const char *column, const std::string &value) { Add(column, plat::TIBValue(value)); }
  void Integer(const char *column, int64_t value) { Add(column, plat::TIBValue(value)); }
  void Real(const char *column, double value) { Add(column, plat::TIBValue(value)); }
  // Needs at least one column added before, or SET would be followed directly by WHERE. The update
  // methods below add one unconditionally right after creating the object.
  std::string Sql(const char *keyColumn) const { return fSql + " WHERE \"" + keyColumn + "\" = ?"; }
  // Binds in the order of the Add calls, which is the order of the question marks in the SET list.
  void Bind(TIBQuery &q, const std::string &key) const {
    int i = 0;
    for (const plat::TIBValue &v : fValues) {
      if (const auto *s = std::get_if<std::string>(&v))
        q.SetString(i, *s, true);
      else if (const auto *n = std::get_if<int64_t>(&v))
        q.SetInteger(i, *n);
      else
        q.SetDouble(i, std::get<double>(v));
      ++i;
    }
    // The WHERE mark comes after those of the SET list: with two values at 0 and 1 the key goes to
    // 2.
    q.SetString(i, key);
  }
  // The statement with its values, as one text.
  std::string Change(const char *keyColumn) const {
    std::string c = Sql(keyColumn);
    for (const plat::TIBValue &v : fValues) {
      // The separator keeps neighbouring values apart: "ab", "c" and "a", "bc" would otherwise
      // give the same text.
      c += '\x1f';
      if (const auto *s = std::get_if<std::string>(&v))
        c += *s;
      else if (const auto *n = std::get_if<int64_t>(&v))
        c += std::to_string(*n);
      else {
        char text[32];
        // 17 significant digits tell any two different doubles apart, so a changed value also
        // changes the text.
        std::snprintf(text, sizeof text, "%.17g", std::get<double>(v));
        c += text;
      }
    }
    return c;
  }

private:
  // Extends the SET list and the value list together; the nth question mark belongs to the nth
  // value. Adding "A" and then "B" gives "A" = ?, "B" = ? with the names quoted.
  void Add(const char *column, plat::TIBValue value) {
    fSql += (fValues.empty() ? "\"" : ", \"") + std::string(column) + "\" = ?";
    fValues.push_back(std::move(value));
  }
  std::string fSql;
  std::vector<plat::TIBValue> fValues;
};

} // namespace

ReceptorDBInsertModule::ReceptorDBInsertModule(plat::TComponent *owner)
    : studydb::TDBInsertModule(owner, ReceptorFilesFolders::getDBFolder() + studydb::DicomDatabase::FileName,
                               OpenAttempts) {}

// When an owner destroys the shared instance, the pointer is cleared here and the next GetInstance
// creates a new one. An instance made directly with the constructor leaves the shared one alone.
ReceptorDBInsertModule::~ReceptorDBInsertModule() {
  std::lock_guard<std::recursive_mutex> g(DBInsertSection());
  if (fInstance == this)
    fInstance = nullptr;
}

std::recursive_mutex &ReceptorDBInsertModule::DBInsertSection() {
  // Created at the first call, which the language makes thread-safe. It must be recursive: the
  // InsertImage with errorText locks it and then calls the other InsertImage, which locks it
  // again.
  static std::recursive_mutex section;
  return section;
}

// The owner counts only in the call that creates the instance; later calls get the existing one
// whatever they pass. Each call needs its own ReleaseInstance.
ReceptorDBInsertModule *ReceptorDBInsertModule::GetInstance(plat::TComponent *owner) {
  std::lock_guard<std::recursive_mutex> g(DBInsertSection());
  if (!fInstance) {
    fInstance = new ReceptorDBInsertModule(owner);
    // The count can still be above zero when an owner destroyed the previous instance before its
    // users released it.
    fInstanceCount = 0;
  }
  ++fInstanceCount;
  return fInstance;
}

void ReceptorDBInsertModule::ReleaseInstance() {
  std::lock_guard<std::recursive_mutex> g(DBInsertSection());
  // A surplus release brings the count to -1, finds no instance and ends with the count back at 0.
  if (--fInstanceCount <= 0) {
    ReceptorDBInsertModule *gone = fInstance;
    // Cleared before the delete, so nobody can be handed an instance that is being destroyed.
    fInstance = nullptr;
    fInstanceCount = 0;
    // An owned instance goes with its owner.
    if (gone && !gone->Owner())
      delete gone;
  }
}

int ReceptorDBInsertModule::InsertImage(DicomParser *parser, std::string &errorText) {
  std::lock_guard<std::recursive_mutex> g(DBInsertSection());
  const int result = InsertImage(parser, false);
  // Read while the lock is still held; otherwise another thread's insertion could replace the
  // error text first.
  errorText = result == 0 ? std::string() : GetLastError();
  return result;
}

// Exceptions from the insertion end here as result 2 with the reason in fLastError, so they do not
// reach the calling store thread.
int ReceptorDBInsertModule::InsertImage(DicomParser *parser, bool replace) {
  std::lock_guard<std::recursive_mutex> g(DBInsertSection());
  int result = 2;
  try {
    result = studydb::TDBInsertModule::InsertImage(parser, replace);
  } catch (const std::exception &e) {
    fLastError = std::string("Failure to insert images in db; ") + e.what();
    result = 2;
  } catch (...) {
    fLastError = "Unknown failure when inserting images in db;";
    result = 2;
  }
  // Icons go only with the rows that named them.
  if (result != 2)
    removeIcons(fIcons);
  // Cleared after a failure too, because the rows that name these icons were not dropped for good.
  fIcons.clear();
  return result;
}

// Works like InsertImage but removes no file, since the group's transaction is still open. The
// icon names wait in fGroupIcons until CommitGroup.
int ReceptorDBInsertModule::GroupInsert(DicomParser *parser, std::string &errorText) {
  std::lock_guard<std::recursive_mutex> g(DBInsertSection());
  int result = 2;
  try {
    result = studydb::TDBInsertModule::GroupInsert(parser, false);
  } catch (const std::exception &e) {
    fLastError = std::string("Failure to insert images in db; ") + e.what();
  } catch (...) {
    fLastError = "Unknown failure when inserting images in db;";
  }
  // With any other result, an exception included, this object's icon names are discarded.
  if (result == 0 || result == 1)
    fGroupIcons.insert(fGroupIcons.end(), fIcons.begin(), fIcons.end());
  fIcons.clear();
  errorText = result == 0 ? std::string() : GetLastError();
  return result;
}

bool ReceptorDBInsertModule::CommitGroup(std::string &errorText) {
  std::lock_guard<std::recursive_mutex> g(DBInsertSection());
  bool committed = false;
  try {
    committed = studydb::TDBInsertModule::CommitGroup();
  } catch (const std::exception &e) {
    fLastError = std::string("Failure to insert images in db; ") + e.what();
  }
  // Deleting a file cannot be rolled back. Had the commit failed, the settings rows would still be
  // there and name these icons.
  if (committed)
    removeIcons(fGroupIcons);
  // Emptied either way, so the next group starts without names from this one.
  fGroupIcons.clear();
  errorText = committed ? std::string() : GetLastError();
  return committed;
}

bool ReceptorDBInsertModule::InstancePath(const std::string &sopInstanceUID, std::string &path) {
  std::lock_guard<std::recursive_mutex> g(DBInsertSection());
  path.clear();
  setDBIsConnected(true);
  if (!fConn)
    return false;
  plat::TIBTransaction &tr = fConn->Transaction();
  // Inside a running transaction, such as that of a group, the query joins it and must neither
  // commit nor roll it back. Only a transaction started here is ended here.
  const bool own = !tr.InTransaction();
  try {
    if (own)
      tr.StartTransaction();
    TIBQuery &q = Sql(R"(SELECT "Path" FROM "InstanceTable" WHERE "ImageUID" = ?)");
    q.SetString(0, sopInstanceUID);
    q.Open();
    // Without a row the path stays "" and the result is still true; false is kept for a database
    // that gave no answer.
    if (!q.Eof())
      path = q.FieldByName("Path").AsString();
    q.Close();
    if (own)
      tr.Commit();
    return true;
  } catch (const std::exception &e) {
    fLastError = e.what();
    if (own && tr.InTransaction()) {
      // A failing rollback is swallowed, so the error noted above remains the one reported.
      try {
        tr.Rollback();
      } catch (const std::exception &) {
      }
    }
    return false;
  }
}

// The result of unlink is not looked at: the rows are already committed, and a file that cannot be
// removed does not change the outcome of the insertion.
void ReceptorDBInsertModule::removeIcons(const std::vector<std::string> &icons) {
  for (const std::string &icon : icons) {
    // Checked again (inside the store, a regular file): the store may have changed since the insertion.
    const std::string file = studydb::StoreFileInside(ReceptorAttrib::StoreFolder(), icon);
    if (!file.empty())
      ::unlink(file.c_str());
  }
}

int ReceptorDBInsertModule::checkInstanceInsert() {
  // The first step of every pass, also of a redone one.
  doUpdateStudy = doUpdateSeries = doUpdateMRSeries = false;
  // Names noted in a pass that is being redone belong to deletions that were taken back; the new
  // pass notes them again.
  fIcons.clear();
  return studydb::TDBInsertModule::checkInstanceInsert();
}

// Finds out whether the study row is missing or holds placeholders that this object can fill. With
// replacement the base class's check applies unchanged and doUpdateStudy stays false.
int ReceptorDBInsertModule::checkStudyInsert() {
  if (fReplace)
    return studydb::TDBInsertModule::checkStudyInsert();
  TIBQuery &q = Sql(kSelStudy);
  q.SetString(0, fParser->study.StudyInstanceUID);
  q.Open();
  if (q.Eof()) {
    q.Close();
    fStudyNeeded = true;
    return 0;
  }
  // Copied into strings before Close, since the comparison below runs after the query has ended.
  const std::string date = Column(q, "StuDat"), accession = Column(q, "AccNum"),
                    physician = Column(q, "RefPhyNam"), description = Column(q, "StuDes"),
                    age = Column(q, "PatAge");
  q.Close();
  const STUDY_INFO &s = fParser->study;
  // A column calls for an update only if the row holds its placeholder and the object has
  // something else. A stored 19000101 with an object date of 20100315 sets the flag; a stored
  // 20090101 does not, nor does 19000101 on both sides.
  doUpdateStudy = (date == "19000101" && s.StudyDate != 19000101) ||
                  (accession == "0" && std::strcmp(s.AccessionNumber, "0") != 0) ||
                  (physician == "unknown" && std::strcmp(s.ReferringPhysicianName, "unknown") != 0) ||
                  (description.empty() && !Empty(s.StudyDescription)) ||
                  (age.empty() && !Empty(s.PatientAge));
  fStudyNeeded = fPatientNeeded = false;
  return 0;
}

// Does for the series row what checkStudyInsert does for the study row, and runs the MR check
// whether or not the series row exists.
int ReceptorDBInsertModule::checkSeriesInsert() {
  if (fReplace)
    return studydb::TDBInsertModule::checkSeriesInsert();
  TIBQuery &q = Sql(kSelSeries);
  q.SetString(0, fParser->series.SeriesInstanceUID);
  q.Open();
  if (q.Eof()) {
    q.Close();
    fSeriesNeeded = true;
    return checkMRSeriesInsert();
  }
  const std::string modality = Column(q, "Modality"), protocol = Column(q, "ProNam"),
                    description = Column(q, "SerDes"), manufacturer = Column(q, "Manufacturer");
  q.Close();
  const SERIES_INFO &s = fParser->series;
  // "OT" is the placeholder for the modality; for the three texts it is an empty column.
  doUpdateSeries = (modality == "OT" && std::strcmp(s.Modality, "OT") != 0) ||
                   (protocol.empty() && !Empty(s.ProtocolName)) ||
                   (description.empty() && !Empty(s.SeriesDescription)) ||
                   (manufacturer.empty() && !Empty(s.Manufacturer));
  // A series row that exists also settles the levels above it: neither study nor patient is marked
  // for insertion.
  fSeriesNeeded = fStudyNeeded = fPatientNeeded = false;
  return checkMRSeriesInsert();
}

int ReceptorDBInsertModule::checkMRSeriesInsert() {
  if (fReplace)
    return studydb::TDBInsertModule::checkMRSeriesInsert();
  // Other modalities have no MR row to look for, so the query is spared.
  if (std::strcmp(fParser->series.Modality, "MR") != 0) {
    fMRSeriesNeeded = false;
    return 0;
  }
  TIBQuery &q = Sql(kSelMRSeries);
  q.SetString(0, fParser->series.SeriesInstanceUID);
  q.Open();
  if (q.Eof()) {
    q.Close();
    fMRSeriesNeeded = true;
    return 0;
  }
  const std::string spacing = Column(q, "SliceSpacing"), repetition = Column(q, "RepTime"),
                    echo = Column(q, "EchoTime");
  q.Close();
  const MRSERIES_INFO &m = fParser->mrSeries;
  // These three columns alone decide. A stored echo time of "30" stays when the object says "35",
  // but an empty one is filled.
  doUpdateMRSeries = (spacing.empty() && !Empty(m.SpacingBetweenSlices)) ||
                     (repetition.empty() && !Empty(m.RepetitionTime)) || (echo.empty() && !Empty(m.EchoTime));
  fMRSeriesNeeded = false;
  return 0;
}

// Stamps the study row with the insertion time even when the object itself is already stored; the
// other columns follow only for a new object.
int ReceptorDBInsertModule::updateStudyInsert() {
  const STUDY_INFO &s = fParser->study;
  Update u("StudyLevel");
  u.Text("InsertDateTime", fInsertDateTime);
  // An object that is not stored (it was there already) leaves the row's values as they are.
  if (fInstanceNeeded) {
    // The flag stands for the row as a whole, so these four columns are written together.
    // Description, age, size and weight below do not depend on it and follow the latest object
    // that has them.
    if (doUpdateStudy) {
      u.Integer("StuDat", s.StudyDate);
      u.Text("StuTim", s.StudyTime);
      u.Text("AccNum", s.AccessionNumber);
      u.Text("RefPhyNam", s.ReferringPhysicianName);
    }
    if (!Empty(s.StudyDescription))
      u.Text("StuDes", s.StudyDescription);
    // Trimmed first, so an age of blanks leaves the stored value alone.
    const std::string age = plat::Trim(s.PatientAge);
    if (!age.empty())
      u.Text("PatAge", age);
    // The columns are numbers: a text that is none leaves the stored value.
    if (const auto size = studydb::sql::Number(plat::Trim(s.PatientSize)))
      u.Real("PatSiz", *size);
    if (const auto weight = studydb::sql::Number(plat::Trim(s.PatientWeight)))
      u.Real("PatWei", *weight);
  }
  TIBQuery &q = Sql(u.Sql("StuInsUID"));
  u.Bind(q, s.StudyInstanceUID);
  // The row is named by table and key, and the change by statement and values.
  execUpdate(q, std::string("StudyLevel\x1f") + s.StudyInstanceUID, u.Change("StuInsUID"));
  return 0;
}

int ReceptorDBInsertModule::updateSeriesInsert() {
  const SERIES_INFO &s = fParser->series;
  Update u("SeriesLevel");
  u.Text("InsertDateTime", fInsertDateTime);
  if (doUpdateSeries) {
    u.Text("Modality", s.Modality);
    u.Integer("SerNum", s.SeriesNumber);
    u.Integer("SerDat", s.SeriesDate);
    u.Text("SerTim", s.SeriesTime);
  }
  // Here the stored value is not compared: the latest stored object with a non-empty text wins.
  const std::pair<const char *, const char *> optional[] = {
      {"ProNam", s.ProtocolName},        {"SerDes", s.SeriesDescription}, {"Manufacturer", s.Manufacturer},
      {"BodParExa", s.BodyPartExamined}, {"ViePos", s.ViewPosition},      {"PatPos", s.PatientPosition}};
  // An object that is not stored (it was there already) leaves the row's values as they are.
  for (const auto &[column, value] : optional)
    if (fInstanceNeeded && !Empty(value))
      u.Text(column, value);
  TIBQuery &q = Sql(u.Sql("SerInsUID"));
  u.Bind(q, s.SeriesInstanceUID);
  execUpdate(q, std::string("SeriesLevel\x1f") + s.SeriesInstanceUID, u.Change("SerInsUID"));
  // The return value is not used, so a failed removal does not stop the insertion; only a
  // conflict, which is thrown, does.
  DeleteSeriesSettings();
  if (doUpdateMRSeries)
    updateMRSeriesInsert();
  return 0;
}

int ReceptorDBInsertModule::updateMRSeriesInsert() {
  // Repeats the caller's test of the flag, so a direct call without a pending update changes
  // nothing, and adds that the object must be new.
  if (!doUpdateMRSeries || !fInstanceNeeded)
    return 0;
  const MRSERIES_INFO &m = fParser->mrSeries;
  Update u("MRSeries");
  // Sets the key to the value it already has, as the WHERE clause selects by the same UID.
  u.Text("SerInsUID", fParser->series.SeriesInstanceUID);
  const std::pair<const char *, const char *> texts[] = {{"MRAcqTyp", m.MRAcquisitionType},
                                                         {"SeqName", m.SequenceName},
                                                         {"RepTime", m.RepetitionTime},
                                                         {"EchoTime", m.EchoTime},
                                                         {"Averages", m.NumberOfAverages},
                                                         {"SliceSpacing", m.SpacingBetweenSlices},
                                                         {"PhasEncDir", m.InPlanePhaseEncodingDirection},
                                                         {"FlipAngle", m.FlipAngle}};
  for (const auto &[column, value] : texts)
    if (!Empty(value))
      u.Text(column, value);
  // Zero counts as absent and leaves the stored number.
  if (m.NumberOfPhaseEncodingSteps != 0)
    u.Integer("PhasEncStep", m.NumberOfPhaseEncodingSteps);
  TIBQuery &q = Sql(u.Sql("SerInsUID"));
  u.Bind(q, fParser->series.SeriesInstanceUID);
  execUpdate(q, std::string("MRSeries\x1f") + fParser->series.SeriesInstanceUID, u.Change("SerInsUID"));
  return 0;
}

int ReceptorDBInsertModule::insertSeries() { return insertSeriesRow(true); }

// Looks the row up before deleting it, because once it is gone nothing names its icon file any
// more.
bool ReceptorDBInsertModule::DeleteSeriesSettings() {
  try {
    setDBIsConnected(true);
    TIBQuery &q = Sql(kSelSettings);
    q.SetString(0, fParser->series.SeriesInstanceUID);
    q.Open();
    // Remembered before Close, since the deletion runs as a second statement after the first has
    // ended.
    const bool found = !q.Eof();
    if (found) {
      const std::string icon = Column(q, "IconFile");
      if (!icon.empty())
        fIcons.push_back(icon);
    }
    q.Close();
    if (found) {
      TIBQuery &d = Sql(kDelSettings);
      d.SetString(0, fParser->series.SeriesInstanceUID);
      d.ExecSQL();
    }
    return true;
  } catch (const EIBError &e) {
    // A clash with another writer redoes the whole insertion.
    if (e.IsConflict())
      throw;
    fLastError = "Failed to delete series settings \n" + e.Message();
  } catch (const std::exception &e) {
    fLastError = std::string("Failed to delete series settings \n") + e.what();
  }
  return false;
}
