/*
 * Files one parsed DICOM object into the patient, study, series, image, frame and instance tables.
 * A check pass climbs from the instance row and flags the levels that need a new row; an insert
 * pass then descends from the patient, inserting flagged rows and refreshing the insertion time of
 * the rest, so a parent row stands before its children. InsertImage runs both in one transaction
 * per object and repeats them after a clash with another writer, while BeginGroup, GroupInsert and
 * CommitGroup share one transaction among several objects. A replaced file is deleted only after
 * the commit that drops its row.
 */
#include "studydb/TDBInsertModule.h"

#include "platform/rtl/SysUtils.h"
#include "studydb/DicomStore.h"
#include "studydb/Statements.h"
#include "tagkit/DicomParser.h"
#include "utilities/filesFolders.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using plat::EIBError;
using plat::TIBQuery;
using studydb::sql::NumberOrNull;
using studydb::sql::Text;
using studydb::sql::TextOrNull;

namespace studydb {

namespace {

// Bounds the redo loop of InsertImage: a tenth pass that still asks for a redo ends the call with
// 2. The nine pauses between passes take 2 to 20 ms each, so at most 180 ms together.
const int kCallAttempts = 10;

const char *kSelInstance =
    R"(SELECT "InstanceUID", "ImageUID", "Path" FROM "InstanceTable" WHERE "ImageUID" = ?)";
// The instance row and, in the same look-up, the key of the image row.
const char *kSelInstanceAndImage = R"(SELECT t."InstanceUID", t."ImageUID", t."Path",
 (SELECT l."SOPInsUID" FROM "ImageLevel" l WHERE l."SOPInsUID" = ?) AS "ImageRow"
 FROM RDB$DATABASE LEFT JOIN "InstanceTable" t ON t."ImageUID" = ?)";
const char *kSelImage = R"(SELECT "SOPInsUID" FROM "ImageLevel" WHERE "SOPInsUID" = ?)";
// The count read with a series, study or patient row tells a replacement whether the row still
// holds other children and has to stay.
const char *kSelSeries = R"(SELECT "SerInsUID", "NumSerRelIma" FROM "SeriesLevel" WHERE "SerInsUID" = ?)";
const char *kSelMRSeries = R"(SELECT "SerInsUID" FROM "MRSeries" WHERE "SerInsUID" = ?)";
const char *kSelStudy = R"(SELECT "StuInsUID", "NumStuRelSer" FROM "StudyLevel" WHERE "StuInsUID" = ?)";
// ID and name form the key together, so a known ID with another name finds no row and becomes a
// patient of its own.
const char *kSelPatient =
    R"(SELECT "PatID", "PatNam", "NumPatRelStu" FROM "PatientLevel" WHERE "PatID" = ? AND "PatNam" = ?)";

const char *kDelInstance = R"(DELETE FROM "InstanceTable" WHERE "InstanceUID" = ?)";
// The row of an object whose file was lost, made to name the file it is stored in now.
const char *kUpdInstanceFile =
    R"(UPDATE "InstanceTable" SET "Path" = ?, "FileSize" = ?, "Transfer" = ?, "SourceAE" = ? WHERE "ImageUID" = ?)";
// Whether the rows file the image under the object's series, study and
// patient, and the keys they file it under.
const char *kSelFiledUnder = R"(SELECT CASE WHEN i."SerParent" = ? AND s."StuParent" = ? AND
 u."PatParentID" = ? AND u."PatParentName" = ? THEN 1 ELSE 0 END AS "Same", i."SerParent", s."StuParent"
 FROM "ImageLevel" i JOIN "SeriesLevel" s ON s."SerInsUID" = i."SerParent"
 JOIN "StudyLevel" u ON u."StuInsUID" = s."StuParent" WHERE i."SOPInsUID" = ?)";
// One row is enough for the three look-ups of this kind: they ask only whether a parent still has
// a child.
const char *kAnyImageOfSeries = R"(SELECT FIRST 1 "SOPInsUID" FROM "ImageLevel" WHERE "SerParent" = ?)";
const char *kAnySeriesOfStudy = R"(SELECT FIRST 1 "SerInsUID" FROM "SeriesLevel" WHERE "StuParent" = ?)";
const char *kAnyStudyOfPatient =
    R"(SELECT FIRST 1 "StuInsUID" FROM "StudyLevel" WHERE "PatParentID" = ? AND "PatParentName" = ?)";
// Whether an existing series, or study, is filed under the object's study,
// or patient, and what it is filed under.
const char *kSeriesInStudy = R"(SELECT CASE WHEN "StuParent" = ? THEN 1 ELSE 0 END, "StuParent"
 FROM "SeriesLevel" WHERE "SerInsUID" = ?)";
const char *kStudyOfPatient = R"(SELECT CASE WHEN "PatParentID" = ? AND "PatParentName" = ? THEN 1 ELSE 0 END,
 "PatParentID", "PatParentName" FROM "StudyLevel" WHERE "StuInsUID" = ?)";
const char *kSelStudyPatient =
    R"(SELECT "PatParentID", "PatParentName" FROM "StudyLevel" WHERE "StuInsUID" = ?)";
// The images, with their files, of a series and of a study.
const char *kImagesOfSeries = R"(SELECT t."ImageUID", t."Path" FROM "InstanceTable" t
 JOIN "ImageLevel" i ON i."SOPInsUID" = t."ImageUID" WHERE i."SerParent" = ?)";
const char *kImagesOfStudy = R"(SELECT t."ImageUID", t."Path" FROM "InstanceTable" t
 JOIN "ImageLevel" i ON i."SOPInsUID" = t."ImageUID" JOIN "SeriesLevel" s ON s."SerInsUID" = i."SerParent"
 WHERE s."StuParent" = ?)";
// A study, or a series, filed anew.
const char *kUpdStudyPatient =
    R"(UPDATE "StudyLevel" SET "PatParentID" = ?, "PatParentName" = ? WHERE "StuInsUID" = ?)";
const char *kUpdSeriesStudy = R"(UPDATE "SeriesLevel" SET "StuParent" = ? WHERE "SerInsUID" = ?)";
// A series' study is kept in MRSeries as well as in SeriesLevel, so a series that changes its
// study needs both updates.
const char *kUpdMRSeriesStudy = R"(UPDATE "MRSeries" SET "StuParent" = ? WHERE "SerInsUID" = ?)";
const char *kDelImage = R"(DELETE FROM "ImageLevel" WHERE "SOPInsUID" = ?)";
const char *kDelSeries = R"(DELETE FROM "SeriesLevel" WHERE "SerInsUID" = ?)";
const char *kDelMRSeries = R"(DELETE FROM "MRSeries" WHERE "SerInsUID" = ?)";
const char *kDelStudy = R"(DELETE FROM "StudyLevel" WHERE "StuInsUID" = ?)";
const char *kDelPatient = R"(DELETE FROM "PatientLevel" WHERE "PatID" = ? AND "PatNam" = ?)";

const char *kUpdPatient =
    R"(UPDATE "PatientLevel" SET "InsertDateTime" = ? WHERE "PatID" = ? AND "PatNam" = ?)";
const char *kUpdStudy = R"(UPDATE "StudyLevel" SET "InsertDateTime" = ? WHERE "StuInsUID" = ?)";
const char *kUpdSeries = R"(UPDATE "SeriesLevel" SET "InsertDateTime" = ? WHERE "SerInsUID" = ?)";
const char *kUpdImage = R"(UPDATE "ImageLevel" SET "InsertDateTime" = ? WHERE "SOPInsUID" = ?)";

const char *kInsPatient =
    R"(INSERT INTO "PatientLevel" ("PatNam", "PatID", "PatBirDat", "PatBirTim", "PatSex",
 "InsertDateTime", "NumPatRelStu", "NumPatRelSer", "NumPatRelIma") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))";
const char *kInsStudy = R"(INSERT INTO "StudyLevel" ("StuDat", "StuTim", "AccNum", "StuID", "StuInsUID",
 "RefPhyNam", "StuDes", "PatAge", "PatSiz", "PatWei", "InsertDateTime", "PatParentID", "PatParentName",
 "NumStuRelSer", "NumStuRelIma") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
const char *kInsSeries = R"(INSERT INTO "SeriesLevel" ("Modality", "SerNum", "SerInsUID", "ProNam", "SerDes",
 "BodParExa", "ViePos", "SerDat", "SerTim", "PatPos", "InsertDateTime", "StuParent", "NumSerRelIma")
 VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
const char *kInsSeriesWithManufacturer =
    R"(INSERT INTO "SeriesLevel" ("Modality", "SerNum", "SerInsUID", "ProNam",
 "SerDes", "Manufacturer", "BodParExa", "ViePos", "SerDat", "SerTim", "PatPos", "InsertDateTime", "StuParent",
 "NumSerRelIma") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
// Names no columns, so the values follow the table's own column order; a change to the table's
// columns has to be matched in insertMRSeries.
const char *kInsMRSeries = R"(INSERT INTO "MRSeries" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
const char *kInsImage = R"(INSERT INTO "ImageLevel" ("ImaNum", "SOPInsUID", "SOPClaUID", "NumOfFrames",
 "InsertDateTime", "SerParent") VALUES (?, ?, ?, ?, ?, ?))";
// The 34 parameters are bound by fixed positions in insertImage, so a column added in the middle
// shifts the numbers there.
const char *kInsFrame = R"(INSERT INTO "ImageFrame" ("FrameNum", "SOPInsUID", "SamPerPix", "PhoInt", "Row",
 "Col", "BitAll", "BitSto", "PixRep", "PatOri", "ImageType", "AcqDat", "ContentDate", "AcqTim", "ContentTime",
 "AcqNum", "Echo", "SliceThickness", "ImaPosx", "ImaPosy", "ImaPosz", "ImaOriRx", "ImaOriRy", "ImaOriRz",
 "ImaOriCx", "ImaOriCy", "ImaOriCz", "DiffGradDirx", "DiffGradDiry", "DiffGradDirz", "bValue", "SliceLoc",
 "PixelSpacingR", "PixelSpacingC") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,
 ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
// Depends on the table's column order too; insertInstance binds the seven values.
const char *kInsInstance = R"(INSERT INTO "InstanceTable" VALUES (?, ?, ?, ?, ?, ?, ?))";

// Reads the first row of a look-up; false when there is none.
bool LookUp(TIBQuery &q) {
  // The query stays open on its first row for the caller, who copies the fields it needs and then
  // closes it.
  q.Open();
  return !q.Eof();
}

} // namespace

// Fewer than one attempt counts as one. If the database can't be opened, fConn stays empty and the
// next insertion tries again.
TDBInsertModule::TDBInsertModule(plat::TComponent *owner, const std::string &databasePath, int openAttempts)
    : plat::TComponent(owner), fDatabasePath(databasePath),
      fOpenAttempts(openAttempts < 1 ? 1 : openAttempts) {
  connect();
  clearAllFlags();
}

// A transaction still open is committed before the connection is let go. A database error is
// swallowed, since an exception that leaves a destructor ends the program.
TDBInsertModule::~TDBInsertModule() {
  if (fConn && fConn->Transaction().InTransaction()) {
    try {
      fConn->Transaction().Commit();
    } catch (const EIBError &) {
    }
  }
  fConn.reset();
}

// Does nothing while a connection is held, so each insertion can call it first. On failure fConn
// stays empty, and Sql then raises the error for whoever needs a statement.
void TDBInsertModule::connect() {
  if (fConn)
    return;
  // A module that could not connect (a full disk kept its database from
  // being made) tries again, and makes the file, at its next insertion:
  // once, since the sender tries again after a refusal.
  const int attempts = fConnectTried ? 1 : fOpenAttempts;
  fConnectTried = true;
  // The program's own database is made by the first program that needs it.
  struct stat st;
  // Only the program's own database file is created when missing; any other missing path is left
  // to fail in Acquire.
  if (::stat(fDatabasePath.c_str(), &st) != 0 &&
      fDatabasePath == filesFolders::getDBFolder() + studydb::DicomDatabase::FileName) {
    try {
      studydb::DicomDatabase::EnsureExists(fDatabasePath);
    } catch (const EIBError &) {
      // Reported as the failed connection below.
    }
  }
  // The pause comes between attempts and not after the last: three attempts wait at most twice,
  // 200 ms in all.
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    try {
      fConn = studydb::DicomDatabase::Acquire(fDatabasePath);
      fConn->Transaction().LockTimeout = 10;
      return;
    } catch (const std::exception &) {
      if (attempt < attempts)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  fLastError = "Could not establish a connection to the Dicom Database";
}

// Closing commits a transaction still open before the connection goes. A later insertion opens a
// new one through connect.
void TDBInsertModule::setDBIsConnected(bool connect) {
  if (connect) {
    this->connect();
    return;
  }
  if (!fConn)
    return;
  if (fConn->Transaction().InTransaction()) {
    try {
      fConn->Transaction().Commit();
    } catch (const EIBError &) {
    }
  }
  // Closing means closing: the connection is not kept for reuse.
  fConn->Discard();
  fConn.reset();
}

bool TDBInsertModule::getDBIsConnected() const { return fConn && fConn->Database().Connected(); }

// Local time to the second, with every part padded to a fixed width, so that the texts sort in
// time order. The second is also the step at which execUpdate sees a new value.
std::string TDBInsertModule::GetInsertDateTime() {
  const std::time_t now = std::time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M:%S", &t);
  return buf;
}

bool TDBInsertModule::containsNum(const std::string &text) { return studydb::sql::Number(text).has_value(); }

void TDBInsertModule::clearLevelFlags() {
  fPatientNeeded = fStudyNeeded = fSeriesNeeded = fMRSeriesNeeded = fImageNeeded = false;
}

// The flags are not reset when a check pass starts. The level at which the climb stops clears
// those above it, and a pass that needs no new row clears them all here.
void TDBInsertModule::clearAllFlags() {
  clearLevelFlags();
  fInstanceNeeded = false;
}

// Marks the pass for a redo when the error points to another writer: a conflict, or a key that was
// taken meanwhile unless the caller rules that out. It only ever sets fRedo; InsertImage and
// GroupInsert clear it before a pass.
void TDBInsertModule::noteRedo(const EIBError &e, bool keyTakenCounts) {
  if (e.IsConflict() || (keyTakenCounts && e.IsUniqueViolation()))
    fRedo = true;
}

// Raises instead of returning nothing, so that a missing connection takes the same path as a
// failed statement through the catch blocks of the two passes.
TIBQuery &TDBInsertModule::Sql(const char *sql) {
  if (!fConn)
    throw EIBError("Database not connected");
  return fConn->Statement(sql);
}

TIBQuery &TDBInsertModule::Sql(const std::string &sql) {
  if (!fConn)
    throw EIBError("Database not connected");
  return fConn->Statement(sql);
}

// Returns 0 when the object was stored, 1 when it was there already or when a replacement had to
// keep its study or patient row, and 2 on failure, with the reason in fLastError. The parser is
// borrowed for the length of the call.
int TDBInsertModule::InsertImage(DicomParser *parser, bool replace) {
  connect();
  // Its updates are not remembered: what earlier groups wrote may change.
  fCommittedUpdates.clear();
  fParser = parser;
  fReplace = replace;
  int result = 2;
  // Pauses of random length keep two writers that clashed from coming back in step; one generator
  // per thread needs no lock.
  thread_local std::minstd_rand random{std::random_device{}()};
  for (int attempt = 1;; ++attempt) {
    // Both belong to a single pass. An old file noted by a pass that was rolled back must not be
    // deleted on the strength of a later one.
    fRedo = false;
    fOldFile.clear();
    result = runOnce(attempt);
    if (!fRedo)
      break;
    if (attempt == kCallAttempts) {
      result = 2;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 19));
  }
  // Any result but 2 has been committed, so no row that a rollback could restore still names the
  // old file.
  if (result != 2 && !fOldFile.empty())
    removeOldFile();
  fOldFile.clear();
  fParser = nullptr;
  return result;
}

// One check pass, insert pass and commit. The check pass's answer is returned only once the commit
// has gone through; every failure before that is a 2.
int TDBInsertModule::runOnce(int attempt) {
  // A first try reads the committed rows and never waits for a reader, so
  // two writers that create the same new row at once cannot wait for each
  // other. A writer that met another one has found the rows that the other
  // committed; its redo waits for writers of the same rows and then goes on
  // with what they committed, instead of meeting them again.
  if (fConn && !fConn->Transaction().InTransaction()) {
    fConn->Transaction().RecordVersions = attempt == 1;
    try {
      fConn->Transaction().StartTransaction();
    } catch (const EIBError &e) {
      noteRedo(e);
      fLastError = "Failed to check tables for insert. \nError:\n" + e.Message();
      return 2;
    }
  }
  // Without a connection the first Sql call fails inside checkInserts and gives 2, so the commit
  // below isn't reached with fConn empty.
  const int checked = checkInserts();
  if (checked == 2) {
    insertFailedCleanup();
    return 2;
  }
  const int inserted = insertNeeded();
  if (inserted != 0)
    return inserted; // the pass rolled back
  // Another writer's clash can surface as late as the commit, so this error may ask for a redo
  // too.
  try {
    fConn->Transaction().Commit();
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Failed to insert tables. \nError:\n" + e.Message();
    insertFailedCleanup();
    return 2;
  }
  // The 1 for an object already present is committed as well, because the insert pass has
  // refreshed the insertion times of its rows.
  return checked;
}

// ---- group commit

bool TDBInsertModule::BeginGroup() {
  // What an earlier group left behind goes first: its old files and remembered updates must not be
  // taken over by this group's commit.
  fGroupOldFiles.clear();
  fGroupUpdates.clear();
  fGroupBroken = false;
  connect();
  if (!fConn) {
    fLastError = "Could not establish a connection to the Dicom Database";
    return false;
  }
  try {
    if (!fConn->Transaction().InTransaction()) {
      // As a first try: the committed rows, without waiting for readers.
      fConn->Transaction().RecordVersions = true;
      fConn->Transaction().StartTransaction();
    }
  } catch (const EIBError &e) {
    fLastError = "Failed to check tables for insert. \nError:\n" + e.Message();
    return false;
  }
  fInGroup = true;
  return true;
}

// To be called between BeginGroup and CommitGroup. Redo tells the caller that nothing of the group
// is stored and that its objects have to go through InsertImage one by one. The answers 0 and 1
// are provisional until CommitGroup returns true.
int TDBInsertModule::GroupInsert(DicomParser *parser, bool replace) {
  if (!fInGroup || fGroupBroken)
    return Redo;
  fParser = parser;
  fReplace = replace;
  // A replacement deletes rows and may insert them again, so what earlier commits wrote to them no
  // longer counts as known.
  if (replace)
    fCommittedUpdates.clear();
  fRedo = false;
  fOldFile.clear();
  int result = checkInserts();
  if (result == 2)
    insertFailedCleanup();
  else if (const int inserted = insertNeeded(); inserted != 0)
    result = inserted; // rolled back
  if (result == 2) {
    // The group's transaction is gone; every object of it goes alone.
    fGroupBroken = true;
    // The rollback has restored the rows that name these files, so the files have to stay.
    fGroupOldFiles.clear();
    fGroupUpdates.clear();
    result = Redo;
  } else if (!fOldFile.empty()) {
    // The old file waits for CommitGroup, since until then a rollback can bring back the row that
    // names it.
    fGroupOldFiles.push_back(fOldFile);
  }
  fOldFile.clear();
  fParser = nullptr;
  return result;
}

// Returns true only if the whole group is stored. After false none of its objects can be counted
// as stored, including those for which GroupInsert returned 0 or 1.
bool TDBInsertModule::CommitGroup() {
  if (!fInGroup)
    return false;
  // Cleared before anything can fail, so the group is over on every way out and GroupInsert
  // answers Redo until the next BeginGroup.
  fInGroup = false;
  if (fGroupBroken || !fConn || !fConn->Transaction().InTransaction()) {
    fGroupUpdates.clear();
    fGroupOldFiles.clear();
    return false;
  }
  try {
    fConn->Transaction().Commit();
  } catch (const EIBError &e) {
    fLastError = "Failed to insert tables. \nError:\n" + e.Message();
    insertFailedCleanup();
    fGroupUpdates.clear();
    fGroupOldFiles.clear();
    return false;
  }
  // Keeps the memory of updates from growing without end. Forgetting costs only some repeated
  // updates, so the whole map is dropped at once; the size is tested before this group's rows are
  // added.
  if (fCommittedUpdates.size() > 4096)
    fCommittedUpdates.clear();
  // The group's updates count as known only from here on. Had they been remembered before the
  // commit, a rollback would leave values on record that the rows never received.
  for (auto &[row, change] : fGroupUpdates)
    fCommittedUpdates[row] = std::move(change);
  fGroupUpdates.clear();
  // removeOldFile works on fOldFile, so each path passes through that field. A file that can't be
  // deleted leaves a message, but the group stays committed.
  for (const std::string &old : fGroupOldFiles) {
    fOldFile = old;
    removeOldFile();
  }
  fOldFile.clear();
  fGroupOldFiles.clear();
  return true;
}

void TDBInsertModule::execUpdate(TIBQuery &q, const std::string &row, const std::string &change) {
  // Each object of a series refreshes the same rows with the same values
  // (the time is in seconds): a row that this group's transaction, or an
  // earlier group's commit, gave these values holds them. (Not when
  // replacing: a row may go and come back.)
  if (fInGroup && !fReplace && !fMoved) {
    // The group's own entry is newer than the committed one, so it is looked for first. When a
    // fourth and a fifth object of a series arrive within one second, the fourth writes the
    // patient, study and series times and the fifth skips all three.
    const auto inGroup = fGroupUpdates.find(row);
    const auto committed =
        inGroup == fGroupUpdates.end() ? fCommittedUpdates.find(row) : fCommittedUpdates.end();
    const std::string *last = inGroup != fGroupUpdates.end()         ? &inGroup->second
                              : committed != fCommittedUpdates.end() ? &committed->second
                                                                     : nullptr;
    if (last && *last == change)
      return;
    // Noted before the statement runs. If that fails, the insert pass rolls back and GroupInsert
    // clears the map, so the note doesn't outlive the row's old value.
    fGroupUpdates[row] = change;
  }
  q.ExecSQL();
}

// ---- check pass, bottom-up

int TDBInsertModule::checkInserts() {
  // Forgets the image look-up of the object before, which checkImageInsert would otherwise take
  // for this one's. The pass returns 2 on failure, and its callers then roll back what it had
  // already deleted.
  fImageLooked = false;
  fMoved = false;
  try {
    int result = checkInstanceInsert();
    if (result == 2 || !fInstanceNeeded)
      return result;
    // Without replacement, one level up only while this level's row is to
    // be inserted: a row that stays has its parents already. A replacement
    // asks every level whether it may go.
    const std::pair<int (TDBInsertModule::*)(), const bool *> levels[] = {
        {&TDBInsertModule::checkImageInsert, &fImageNeeded},
        {&TDBInsertModule::checkSeriesInsert, &fSeriesNeeded},
        {&TDBInsertModule::checkStudyInsert, &fStudyNeeded},
        {&TDBInsertModule::checkPatientInsert, &fPatientNeeded}};
    // For a new image of a known series, the instance and image flags are set, checkSeriesInsert
    // finds its row and clears the series, study and patient flags, and the climb ends there.
    for (const auto &[check, needed] : levels) {
      const int r = (this->*check)();
      if (r == 2)
        return 2;
      // A 1 is kept even if a level further up answers 0, so the caller learns that a replacement
      // left a row standing.
      if (r != 0)
        result = r;
      if (!fReplace && !*needed)
        break;
    }
    return result;
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Failed to check tables for insert. \nError:\n" + e.Message();
  } catch (const std::exception &e) {
    fLastError = std::string("Failed to check tables for insert. \nError:\n") + e.what();
  }
  return 2;
}

// A root set on the module goes before the configured one.
std::string TDBInsertModule::storeRoot() const {
  return fStoreRoot.empty() ? studydb::StoreRoot() : fStoreRoot;
}

// Decides about the instance row. A missing row is to be inserted; a row whose file is there means
// the object is present; a row whose file is lost is pointed at the new file or refiled by
// moveImage; a replacement deletes the row and remembers its file.
int TDBInsertModule::checkInstanceInsert() {
  // RDB$DATABASE holds exactly one row, so the left join gives a result even when no instance row
  // exists, and the key of the image row comes along with it.
  TIBQuery &q = Sql(kSelInstanceAndImage);
  q.SetString(0, fParser->image.SOPInstanceUID);
  q.SetString(1, fParser->image.SOPInstanceUID);
  fImageLooked = LookUp(q);
  fImageRow = fImageLooked && !q.FieldByName("ImageRow").IsNull();
  fImageKey = fImageRow ? q.FieldByName("ImageRow").AsString() : std::string();
  // A null ImageUID is the join's sign that there is no instance row.
  if (!fImageLooked || q.FieldByName("ImageUID").IsNull()) {
    q.Close();
    fInstanceNeeded = true;
    return 0;
  }
  const bool keyNull = q.FieldByName("InstanceUID").IsNull();
  const int64_t key = q.FieldByName("InstanceUID").AsInt64();
  const std::string path = q.FieldByName("Path").AsString();
  q.Close();
  const std::string root = storeRoot();
  if (!fReplace) {
    // With all flags cleared, the insert pass that follows only refreshes the insertion times.
    if (rowFileThere(root, path)) {
      fLastError = "Image already present in database.";
      clearAllFlags();
      return 1;
    }
    // Its file was lost (a store removed, a disk replaced, a database
    // restored without its images), or its name now holds another image:
    // the object is stored in the caller's new file. Its rows stay as they
    // are where they file it as its header does.
    TIBQuery &f = Sql(kSelFiledUnder);
    // Text cuts the keys to the column width just as the insert statements do, so a key that is
    // too long is compared in the form in which it was stored.
    Text(f, 0, fParser->series.SeriesInstanceUID);
    Text(f, 1, fParser->study.StudyInstanceUID);
    Text(f, 2, fParser->patient.PatientID);
    Text(f, 3, fParser->patient.PatientName);
    f.SetString(4, fParser->image.SOPInstanceUID);
    // If one of the joined rows is missing, the look-up finds nothing and the image doesn't count
    // as filed elsewhere.
    const bool elsewhere = LookUp(f) && f.FieldByName("Same").AsInteger() == 0;
    const std::string series = elsewhere ? f.FieldByName("SerParent").AsString() : std::string(),
                      study = elsewhere ? f.FieldByName("StuParent").AsString() : std::string();
    f.Close();
    // moveImage deletes the instance row by its key, so a row without a key just gets the new file
    // below.
    if (elsewhere && !keyNull)
      return moveImage(key, series, study);
    const INSTANCE_INFO &in = fParser->instance;
    TIBQuery &u = Sql(kUpdInstanceFile);
    Text(u, 0, in.FilePath);
    u.SetInteger(1, in.FileSize);
    Text(u, 2, in.TransferSyntaxUID);
    Text(u, 3, in.SourceApplicationEntityTitle);
    u.SetString(4, fParser->image.SOPInstanceUID);
    u.ExecSQL();
    // No row is needed at any level now, yet 0 is returned, because the caller's new file is the
    // one the row names.
    clearAllFlags();
    return 0;
  }
  // The old file goes after the commit. Only a file inside the image store
  // that holds the image is its own; a row naming none is replaced all the
  // same.
  std::string oldFile = studydb::StoreFileInside(root, path);
  if (!oldFile.empty() && InstanceInFile(oldFile) != fParser->image.SOPInstanceUID)
    oldFile.clear();
  if (keyNull) {
    fLastError = "Could not delete old instance from database.";
    clearAllFlags();
    return 2;
  }
  try {
    TIBQuery &d = Sql(kDelInstance);
    d.SetInteger(0, key);
    d.ExecSQL();
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Could not delete old instance from database.\n" + e.Message();
    clearAllFlags();
    return 2;
  }
  // The caller may have written the new object over the old file.
  if (!oldFile.empty() && oldFile != studydb::RealPath(StorePathOnDisk(root, fParser->instance.FilePath)))
    fOldFile = oldFile;
  fInstanceNeeded = true;
  return 0;
}

// Refiles an image whose file was lost and whose rows put it under another series, study or
// patient. The old rows are deleted, parents left empty go with them, and the object's own study
// and series are moved to where its header puts them. Then 0 is returned with the instance
// flagged, and the check pass climbs on as for a new image. On 2 the caller rolls everything back.
int TDBInsertModule::moveImage(int64_t instanceKey, const std::string &series, const std::string &study) {
  auto bound = [&](const char *sql, std::initializer_list<std::string> keys) -> TIBQuery & {
    TIBQuery &q = Sql(sql);
    int i = 0;
    for (const std::string &k : keys)
      q.SetString(i++, k);
    return q;
  };
  auto exec = [&](const char *sql, std::initializer_list<std::string> keys) { bound(sql, keys).ExecSQL(); };
  auto any = [&](const char *sql, std::initializer_list<std::string> keys) {
    TIBQuery &q = bound(sql, keys);
    const bool found = LookUp(q);
    q.Close();
    return found;
  };
  // Rows left holding nothing go, from the level given upwards; the counts
  // follow by the tables' triggers.
  auto dropPatient = [&](const std::string &id, const std::string &name) {
    if (!any(kAnyStudyOfPatient, {id, name}))
      exec(kDelPatient, {id, name});
  };
  auto dropStudy = [&](const std::string &study) {
    if (any(kAnySeriesOfStudy, {study}))
      return;
    // The patient's keys stand in the study row, so they are read before that row is deleted.
    TIBQuery &q = bound(kSelStudyPatient, {study});
    const bool found = LookUp(q);
    const std::string id = found ? q.Fields(0).AsString() : std::string(),
                      name = found ? q.Fields(1).AsString() : std::string();
    q.Close();
    exec(kDelStudy, {study});
    if (found)
      dropPatient(id, name);
  };
  // The rows go bottom-up. The image row has to be gone before kAnyImageOfSeries is asked, or the
  // image would count itself as one that remains.
  TIBQuery &d = Sql(kDelInstance);
  d.SetInteger(0, instanceKey);
  d.ExecSQL();
  exec(kDelImage, {fParser->image.SOPInstanceUID});
  if (!any(kAnyImageOfSeries, {series})) {
    exec(kDelSeries, {series});
    dropStudy(study);
  }

  // The object's study where it stays under another patient, and its series
  // where it stays under another study, follow its header with the images
  // they hold, while none of those keeps its file (the archive sends them
  // again too); else the object is refused.
  const std::string root = storeRoot();
  // True as soon as one image has a file inside the store that really holds it. The rows are
  // collected and the query closed first, so no cursor stays open while the files are read.
  auto keepsFiles = [&](const char *images, const std::string &key) {
    TIBQuery &q = bound(images, {key});
    std::vector<std::pair<std::string, std::string>> rows;
    for (q.Open(); !q.Eof(); q.Next())
      rows.emplace_back(q.Fields(0).AsString(), q.Fields(1).AsString());
    q.Close();
    for (const auto &[uid, path] : rows) {
      const std::string file = studydb::StoreFileInside(root, path);
      if (!file.empty() && InstanceInFile(file) == uid)
        return true;
    }
    return false;
  };
  // The 2 makes the caller roll back, which restores the instance and image rows deleted above.
  auto refuse = [&] {
    fLastError = "Image stored before under another series, study or patient could not be moved: its series "
                 "or study holds other images there.";
    clearAllFlags();
    return 2;
  };
  // insertNeeded sets this time only after the check pass, but insertPatient and insertStudy may
  // be called from here and store it.
  fInsertDateTime = GetInsertDateTime();
  const PATIENT_INFO &patient = fParser->patient;
  // The patient row has to exist before a study is pointed at it, so it is inserted here if the
  // look-up finds none.
  auto ensurePatient = [&] {
    TIBQuery &q = bound(kSelPatient, {patient.PatientID, patient.PatientName});
    const bool found = LookUp(q);
    q.Close();
    return found || insertPatient() == 0;
  };
  TIBQuery &t = Sql(kStudyOfPatient);
  Text(t, 0, patient.PatientID);
  Text(t, 1, patient.PatientName);
  t.SetString(2, fParser->study.StudyInstanceUID);
  // A study not stored yet is not elsewhere; the normal climb inserts it.
  const bool studyElsewhere = LookUp(t) && t.Fields(0).AsInteger() == 0;
  const std::string oldID = studyElsewhere ? t.Fields(1).AsString() : std::string(),
                    oldName = studyElsewhere ? t.Fields(2).AsString() : std::string();
  t.Close();
  if (studyElsewhere) {
    if (keepsFiles(kImagesOfStudy, fParser->study.StudyInstanceUID))
      return refuse();
    if (!ensurePatient())
      return 2;
    TIBQuery &u = Sql(kUpdStudyPatient);
    Text(u, 0, patient.PatientID);
    Text(u, 1, patient.PatientName);
    u.SetString(2, fParser->study.StudyInstanceUID);
    u.ExecSQL();
    // Asked after the study has left: before the update, the old patient would still have had this
    // study and stayed.
    dropPatient(oldID, oldName);
  }
  TIBQuery &s = Sql(kSeriesInStudy);
  Text(s, 0, fParser->study.StudyInstanceUID);
  s.SetString(1, fParser->series.SeriesInstanceUID);
  const bool seriesElsewhere = LookUp(s) && s.Fields(0).AsInteger() == 0;
  const std::string oldStudy = seriesElsewhere ? s.Fields(1).AsString() : std::string();
  s.Close();
  if (seriesElsewhere) {
    if (keepsFiles(kImagesOfSeries, fParser->series.SeriesInstanceUID))
      return refuse();
    // The series is about to be pointed at this study, so the study row is made now if it is
    // missing, and its patient before it.
    if (!any(kSelStudy, {fParser->study.StudyInstanceUID}) && (!ensurePatient() || insertStudy() != 0))
      return 2;
    for (const char *sql : {kUpdSeriesStudy, kUpdMRSeriesStudy}) {
      TIBQuery &u = Sql(sql);
      Text(u, 0, fParser->study.StudyInstanceUID);
      u.SetString(1, fParser->series.SeriesInstanceUID);
      u.ExecSQL();
    }
    // The old study can be found empty only now that the series has left it.
    dropStudy(oldStudy);
  }
  // Rows went and come back: no update is known to be made already.
  fMoved = true;
  fGroupUpdates.clear();
  fCommittedUpdates.clear();
  // The image row found at the start has been deleted since. Without this, checkImageInsert would
  // trust the earlier look-up and fail on a duplicate.
  fImageRow = false;
  fImageKey.clear();
  fInstanceNeeded = true;
  return 0;
}

// True if the store still has this image under the path its row names, or under the temporary form
// of that name. A file counts only when the UID inside it matches, so a name used again by another
// image isn't enough.
bool TDBInsertModule::rowFileThere(const std::string &root, const std::string &path) const {
  if (path.empty())
    return false;
  // The caller's own new file, should it have taken the name of the lost
  // one, is not the row's; nor is a file that holds another image.
  const std::string own = StorePathOnDisk(root, fParser->instance.FilePath);
  // The caller may have written its object already, under the final or the temporary name, so both
  // are excluded.
  const std::string mine[] = {studydb::RealPath(own), studydb::RealPath(TemporaryName(own))};
  auto others = [&](const std::string &file) { return !file.empty() && file != mine[0] && file != mine[1]; };
  const std::string uid = fParser->image.SOPInstanceUID;
  const std::string file = studydb::StoreFileInside(root, path);
  if (others(file) && ::access(file.c_str(), R_OK) == 0 && InstanceInFile(file) == uid)
    return true;
  // Under its temporary name: a writer commits it, or it was left so (a
  // rename that failed, a process that ended) and takes its name now.
  const std::string temporary = studydb::StoreFileInside(root, TemporaryName(path));
  // Any answer but Other counts as present, including a file that another writer is still
  // committing.
  return others(temporary) && TakeTemporary(temporary, uid) != TemporaryFile::Other;
}

// Reached only when the instance row is missing or has just been deleted. Without replacement an
// image row found here is therefore an error, while a replacement deletes it and flags a new one.
int TDBInsertModule::checkImageInsert() {
  // The instance check looked for the image row too.
  bool found = fImageRow;
  std::string key = fImageKey;
  if (!fImageLooked) {
    TIBQuery &q = Sql(kSelImage);
    q.SetString(0, fParser->image.SOPInstanceUID);
    found = LookUp(q);
    key = found ? q.FieldByName("SOPInsUID").AsString() : std::string();
    q.Close();
  }
  // The result of the instance check serves once; a further call makes its own look-up.
  fImageLooked = false;
  if (!found) {
    fImageNeeded = true;
    return 0;
  }
  if (!fReplace) {
    // Another writer's instance row may have come after the instance check,
    // with the image row that this look-up waited for: then the object is
    // present after all, and the call is redone to find it so.
    TIBQuery &again = Sql(kSelInstance);
    again.SetString(0, fParser->image.SOPInstanceUID);
    if (LookUp(again))
      fRedo = true;
    again.Close();
    fLastError = "Duplicate entries in ImageLevel";
    clearLevelFlags();
    return 2;
  }
  if (key.empty()) {
    fLastError = "Could not delete old image from database";
    clearLevelFlags();
    return 2;
  }
  // This delete also lowers the series' image count, on which checkSeriesInsert decides next.
  try {
    TIBQuery &d = Sql(kDelImage);
    d.SetString(0, key);
    d.ExecSQL();
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Could not delete old image from database.\n" + e.Message();
    clearLevelFlags();
    return 2;
  }
  fImageNeeded = true;
  return 0;
}

// Without replacement a series found ends the climb. With it, the row goes if no image is left:
// replacing the only image brings the count from 1 to 0 and the series is written anew, while a
// series of five still has four and stays.
int TDBInsertModule::checkSeriesInsert() {
  TIBQuery &q = Sql(kSelSeries);
  q.SetString(0, fParser->series.SeriesInstanceUID);
  if (!LookUp(q)) {
    q.Close();
    fSeriesNeeded = true;
    return checkMRSeriesInsert();
  }
  const std::string key = q.FieldByName("SerInsUID").AsString();
  const int64_t images = q.FieldByName("NumSerRelIma").AsInt64();
  q.Close();
  bool keep = true;
  if (fReplace) {
    if (images != 0) {
      fLastError = "Series could not be deleted for overwrite since it contains other images";
    } else if (key.empty()) {
      fLastError = "Could not delete old Series from database";
    } else {
      try {
        TIBQuery &d = Sql(kDelSeries);
        d.SetString(0, key);
        d.ExecSQL();
        keep = false;
      } catch (const EIBError &e) {
        // A series that can't be deleted is kept and doesn't end the pass; fLastError holds the
        // reason.
        noteRedo(e);
        fLastError = "Could not delete old Series from database.\n" + e.Message();
      }
    }
  }
  // A row that stays has its study and patient, so all three flags go down together.
  if (keep)
    fSeriesNeeded = fStudyNeeded = fPatientNeeded = false;
  else
    fSeriesNeeded = true;
  // The MRSeries row is judged by itself, so an MR series that is kept but has no such row still
  // gets one.
  return checkMRSeriesInsert();
}

int TDBInsertModule::checkMRSeriesInsert() {
  if (std::string(fParser->series.Modality) != "MR") {
    fMRSeriesNeeded = false;
    return 0;
  }
  TIBQuery &q = Sql(kSelMRSeries);
  q.SetString(0, fParser->series.SeriesInstanceUID);
  if (!LookUp(q)) {
    q.Close();
    fMRSeriesNeeded = true;
    return 0;
  }
  const std::string key = q.FieldByName("SerInsUID").AsString();
  q.Close();
  // The row of a stored MR series stays unless the object is replaced; then it is written again
  // from the new header, even when the series row is kept.
  if (!fReplace) {
    fMRSeriesNeeded = false;
    return 0;
  }
  if (key.empty()) {
    fLastError = "Could not delete old MRSeries from database";
    fMRSeriesNeeded = false;
    return 2;
  }
  try {
    TIBQuery &d = Sql(kDelMRSeries);
    d.SetString(0, key);
    d.ExecSQL();
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Could not delete old MRSeries from database.\n" + e.Message();
    fMRSeriesNeeded = false;
    return 2;
  }
  fMRSeriesNeeded = true;
  return 0;
}

// A study found without replacement vouches for its patient too. A replacement deletes it only
// when it holds no series.
int TDBInsertModule::checkStudyInsert() {
  TIBQuery &q = Sql(kSelStudy);
  q.SetString(0, fParser->study.StudyInstanceUID);
  if (!LookUp(q)) {
    q.Close();
    fStudyNeeded = true;
    return 0;
  }
  const std::string key = q.FieldByName("StuInsUID").AsString();
  const int64_t series = q.FieldByName("NumStuRelSer").AsInt64();
  q.Close();
  if (!fReplace) {
    fStudyNeeded = fPatientNeeded = false;
    return 0;
  }
  // Reported with 1 and not 2: the study simply stays, the replacement goes on, and the patient is
  // asked next.
  if (series != 0) {
    fLastError = "Study could not be deleted for overwrite since it contains other series";
    fStudyNeeded = fPatientNeeded = false;
    return 1;
  }
  if (key.empty()) {
    fLastError = "Could not delete old Study from database";
    fStudyNeeded = fPatientNeeded = false;
    return 2;
  }
  try {
    TIBQuery &d = Sql(kDelStudy);
    d.SetString(0, key);
    d.ExecSQL();
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Could not delete old Study from database.\n" + e.Message();
    fStudyNeeded = fPatientNeeded = false;
    return 2;
  }
  fStudyNeeded = true;
  return 0;
}

// The last step of the climb, where the patient row is treated like the study row, with the number
// of studies as the count that keeps it.
int TDBInsertModule::checkPatientInsert() {
  TIBQuery &q = Sql(kSelPatient);
  q.SetString(0, fParser->patient.PatientID);
  q.SetString(1, fParser->patient.PatientName);
  if (!LookUp(q)) {
    q.Close();
    fPatientNeeded = true;
    return 0;
  }
  const std::string id = q.FieldByName("PatID").AsString();
  const std::string name = q.FieldByName("PatNam").AsString();
  const int64_t studies = q.FieldByName("NumPatRelStu").AsInt64();
  q.Close();
  if (!fReplace) {
    fPatientNeeded = false;
    return 0;
  }
  if (studies != 0) {
    fLastError = "Patient could not be deleted for overwrite since it contains other studies";
    fPatientNeeded = false;
    return 1;
  }
  if (id.empty()) {
    fLastError = "Could not delete old Patient from database";
    fPatientNeeded = false;
    return 2;
  }
  // Both parts of the key are bound, so a patient with the same ID and another name isn't touched.
  try {
    TIBQuery &d = Sql(kDelPatient);
    d.SetString(0, id);
    d.SetString(1, name);
    d.ExecSQL();
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Could not delete old Patient from database.\n" + e.Message();
    fPatientNeeded = false;
    return 2;
  }
  fPatientNeeded = true;
  return 0;
}

// ---- insert pass, top-down

int TDBInsertModule::insertNeeded() {
  // Taken once per object, so that its rows from patient to image carry the same time even if the
  // second changes meanwhile. On success the transaction stays open, and runOnce or CommitGroup
  // commits it.
  fInsertDateTime = GetInsertDateTime();
  try {
    if (fPatientNeeded ? insertPatient() == 2 : updatePatientInsert() == 2) {
      insertFailedCleanup();
      return 2;
    }
    // The chain stops at the first 2, so nothing is written below a level that failed. MRSeries
    // and instance rows have no insertion time to refresh and are left out unless flagged.
    const bool failed = (fStudyNeeded ? insertStudy() : updateStudyInsert()) == 2 ||
                        (fSeriesNeeded ? insertSeries() : updateSeriesInsert()) == 2 ||
                        (fMRSeriesNeeded && insertMRSeries() == 2) ||
                        (fImageNeeded ? insertImage() : updateImageInsert()) == 2 ||
                        (fInstanceNeeded && insertInstance() == 2);
    if (failed) {
      insertFailedCleanup();
      return 2;
    }
    return 0;
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Failed to insert tables. \nError:\n" + e.Message();
  } catch (const std::exception &e) {
    fLastError = std::string("Failed to insert tables. \nError:\n") + e.what();
  }
  insertFailedCleanup();
  return 2;
}

// moveImage calls this too, so fInsertDateTime has to be set before the call.
int TDBInsertModule::insertPatient() {
  const PATIENT_INFO &p = fParser->patient;
  try {
    TIBQuery &q = Sql(kInsPatient);
    Text(q, 0, p.PatientName);
    Text(q, 1, p.PatientID);
    q.SetInteger(2, p.PatientBirthDate);
    TextOrNull(q, 3, p.PatientBirthTime);
    Text(q, 4, p.PatientSex);
    q.SetString(5, fInsertDateTime);
    // The three counts start at zero; the tables' triggers keep them as children come and go.
    for (int i = 6; i <= 8; ++i)
      q.SetInteger(i, 0);
    q.ExecSQL();
    return 0;
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Insert of new patient to the Dicom Database failed.\n Error:\n" + e.Message();
    return 2;
  }
}

int TDBInsertModule::updatePatientInsert() {
  TIBQuery &q = Sql(kUpdPatient);
  q.SetString(0, fInsertDateTime);
  q.SetString(1, fParser->patient.PatientID);
  q.SetString(2, fParser->patient.PatientName);
  // The separator keeps the two parts of the key apart: ID 12 with name A and ID 1 with name 2A
  // would otherwise share one entry.
  execUpdate(
      q, std::string("PatientLevel\x1f") + fParser->patient.PatientID + '\x1f' + fParser->patient.PatientName,
      kUpdPatient + ('\x1f' + fInsertDateTime));
  return 0;
}

int TDBInsertModule::insertStudy() {
  const STUDY_INFO &s = fParser->study;
  try {
    TIBQuery &q = Sql(kInsStudy);
    q.SetInteger(0, s.StudyDate);
    Text(q, 1, s.StudyTime);
    Text(q, 2, s.AccessionNumber);
    Text(q, 3, s.StudyID);
    Text(q, 4, s.StudyInstanceUID);
    Text(q, 5, s.ReferringPhysicianName);
    TextOrNull(q, 6, s.StudyDescription);
    // Trimmed first, so that an age made of blanks alone is stored as NULL.
    TextOrNull(q, 7, plat::Trim(s.PatientAge));
    // Sizes and weights that are no number (a unit, old free text) are not
    // worth refusing the image for.
    NumberOrNull(q, 8, plat::Trim(s.PatientSize));
    NumberOrNull(q, 9, plat::Trim(s.PatientWeight));
    q.SetString(10, fInsertDateTime);
    Text(q, 11, fParser->patient.PatientID);
    Text(q, 12, fParser->patient.PatientName);
    q.SetInteger(13, 0);
    q.SetInteger(14, 0);
    q.ExecSQL();
    return 0;
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Insert of new study to the Dicom Database failed.\n Error:\n" + e.Message();
    return 2;
  }
}

int TDBInsertModule::updateStudyInsert() {
  TIBQuery &q = Sql(kUpdStudy);
  q.SetString(0, fInsertDateTime);
  q.SetString(1, fParser->study.StudyInstanceUID);
  execUpdate(q, std::string("StudyLevel\x1f") + fParser->study.StudyInstanceUID,
             kUpdStudy + ('\x1f' + fInsertDateTime));
  return 0;
}

int TDBInsertModule::insertSeries() { return insertSeriesRow(false); }

// The running index lets the optional manufacturer shift all that follows: the body part is
// parameter 5 without it and 6 with it, and the final count is 12 or 13.
int TDBInsertModule::insertSeriesRow(bool withManufacturer) {
  const SERIES_INFO &s = fParser->series;
  try {
    TIBQuery &q = Sql(withManufacturer ? kInsSeriesWithManufacturer : kInsSeries);
    int i = 0;
    Text(q, i++, s.Modality);
    q.SetInteger(i++, s.SeriesNumber);
    Text(q, i++, s.SeriesInstanceUID);
    TextOrNull(q, i++, s.ProtocolName);
    TextOrNull(q, i++, s.SeriesDescription);
    if (withManufacturer)
      TextOrNull(q, i++, s.Manufacturer);
    TextOrNull(q, i++, s.BodyPartExamined);
    TextOrNull(q, i++, s.ViewPosition);
    q.SetInteger(i++, s.SeriesDate);
    Text(q, i++, s.SeriesTime);
    TextOrNull(q, i++, s.PatientPosition);
    q.SetString(i++, fInsertDateTime);
    Text(q, i++, fParser->study.StudyInstanceUID);
    q.SetInteger(i, 0);
    q.ExecSQL();
    return 0;
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Insert of new series to the Dicom Database failed.\n Error:\n" + e.Message();
    return 2;
  }
}

int TDBInsertModule::updateSeriesInsert() {
  TIBQuery &q = Sql(kUpdSeries);
  q.SetString(0, fInsertDateTime);
  q.SetString(1, fParser->series.SeriesInstanceUID);
  execUpdate(q, std::string("SeriesLevel\x1f") + fParser->series.SeriesInstanceUID,
             kUpdSeries + ('\x1f' + fInsertDateTime));
  return 0;
}

int TDBInsertModule::insertMRSeries() {
  const MRSERIES_INFO &m = fParser->mrSeries;
  try {
    TIBQuery &q = Sql(kInsMRSeries);
    Text(q, 0, fParser->series.SeriesInstanceUID);
    TextOrNull(q, 1, m.MRAcquisitionType);
    TextOrNull(q, 2, m.SequenceName);
    TextOrNull(q, 3, m.RepetitionTime);
    TextOrNull(q, 4, m.EchoTime);
    TextOrNull(q, 5, m.NumberOfAverages);
    TextOrNull(q, 6, m.SpacingBetweenSlices);
    // Zero steps means that the header gave no number, and is stored as NULL like the empty texts
    // around it.
    if (m.NumberOfPhaseEncodingSteps == 0)
      q.SetNull(7);
    else
      q.SetInteger(7, m.NumberOfPhaseEncodingSteps);
    TextOrNull(q, 8, m.InPlanePhaseEncodingDirection);
    TextOrNull(q, 9, m.FlipAngle);
    Text(q, 10, fParser->study.StudyInstanceUID);
    q.ExecSQL();
    return 0;
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Insert of new MRSeries to the Dicom Database failed.\n Error:\n" + e.Message();
    return 2;
  }
}

// The image row comes first and its frames after it, in separate blocks because a taken key means
// different things: for the image another writer may have been quicker, and a redo helps.
int TDBInsertModule::insertImage() {
  const IMAGE_INFO &im = fParser->image;
  try {
    TIBQuery &q = Sql(kInsImage);
    q.SetInteger(0, im.InstanceNumber);
    Text(q, 1, im.SOPInstanceUID);
    Text(q, 2, im.SOPClassUID);
    q.SetInteger(3, im.NumberOfFrames);
    q.SetString(4, fInsertDateTime);
    Text(q, 5, fParser->series.SeriesInstanceUID);
    q.ExecSQL();
  } catch (const EIBError &e) {
    noteRedo(e);
    fLastError = "Insert of new image to the Dicom Database failed.\n Error:\n" + e.Message();
    return 2;
  }
  try {
    TIBQuery &q = Sql(kInsFrame);
    int n = 0;
    // Ends at the shorter of the frame list and the declared number: three declared frames with
    // two in the list give two rows. Each turn binds all 34 parameters, so no value of the frame
    // before remains.
    for (const frameInfo *f = &fParser->frame; f && n < im.NumberOfFrames; f = f->next, ++n) {
      q.SetInteger(0, f->FrameNumber);
      Text(q, 1, im.SOPInstanceUID);
      q.SetInteger(2, f->SamplesPerPixel);
      Text(q, 3, f->PhotometricInterpretation);
      q.SetInteger(4, f->Rows);
      q.SetInteger(5, f->Columns);
      q.SetInteger(6, f->BitsAllocated);
      q.SetInteger(7, f->BitsStored);
      q.SetInteger(8, f->PixelRepresentation);
      TextOrNull(q, 9, f->PatientOrientation);
      TextOrNull(q, 10, f->ImageType);
      q.SetInteger(11, f->AcquisitionDate);
      q.SetInteger(12, f->ContentDate);
      NumberOrNull(q, 13, f->AcquisitionTime);
      NumberOrNull(q, 14, f->ContentTime);
      q.SetInteger(15, f->AcquisitionNumber);
      q.SetInteger(16, f->EchoNumbers);
      NumberOrNull(q, 17, f->SliceThickness);
      // Position takes parameters 18 to 20, orientation 21 to 26 and diffusion direction 27 to 29,
      // in the order of the columns.
      for (int k = 0; k < 3; ++k)
        NumberOrNull(q, 18 + k, f->ImagePositionPatient[k]);
      for (int k = 0; k < 6; ++k)
        NumberOrNull(q, 21 + k, f->ImageOrientationPatient[k]);
      for (int k = 0; k < 3; ++k)
        NumberOrNull(q, 27 + k, f->DiffusionGradientOrientation[k]);
      q.SetInteger(30, f->DiffusionBValue);
      NumberOrNull(q, 31, f->SliceLocation);
      NumberOrNull(q, 32, f->PixelSpacing[0]);
      NumberOrNull(q, 33, f->PixelSpacing[1]);
      q.ExecSQL();
    }
    return 0;
  } catch (const EIBError &e) {
    // Frames are new with their image: a key taken here is the object's own
    // fault, not another writer's, and no redo helps.
    noteRedo(e, false);
    fLastError = "Insert of new image to the Dicom Database failed.\n Error:\n" + e.Message();
    return 2;
  }
}

// Runs when the image row stays, for an object already present or one whose row was given a new
// file. It bypasses execUpdate, since an image row belongs to one object and is seldom refreshed
// twice.
int TDBInsertModule::updateImageInsert() {
  TIBQuery &q = Sql(kUpdImage);
  q.SetString(0, fInsertDateTime);
  q.SetString(1, fParser->image.SOPInstanceUID);
  q.ExecSQL();
  return 0;
}

int TDBInsertModule::insertInstance() {
  const INSTANCE_INFO &in = fParser->instance;
  try {
    TIBQuery &q = Sql(kInsInstance);
    q.SetInteger(0, 0); // the key trigger gives the next number
    Text(q, 1, fParser->image.SOPInstanceUID);
    Text(q, 2, in.SourceApplicationEntityTitle);
    Text(q, 3, ""); // the second title: no part of the system fills it
    Text(q, 4, in.FilePath);
    q.SetInteger(5, in.FileSize);
    Text(q, 6, in.TransferSyntaxUID);
    q.ExecSQL();
    return 0;
  } catch (const EIBError &e) {
    // A key taken here can mean that another writer has just stored the same object; the redo then
    // finds that row in its check pass.
    noteRedo(e);
    fLastError = "Insert of new instance to the Dicom Database failed.\n Error:\n" + e.Message();
    return 2;
  }
}

// Harmless when nothing is open, so a caller may use it after a pass that has already rolled back.
void TDBInsertModule::insertFailedCleanup() {
  if (!fConn || !fConn->Transaction().InTransaction())
    return;
  try {
    fConn->Transaction().Rollback();
  } catch (const EIBError &e) {
    // Added to the message, so the error that caused the rollback is still reported first. A
    // connection that can't roll back is then discarded and not kept for reuse.
    fLastError += "\nFailed to delete inserted information. \nError:\n" + e.Message();
    fConn->Discard();
  }
}

// Called only after a commit, so a failure leaves a message and doesn't change the result. A path
// that now resolves to another place is left alone.
void TDBInsertModule::removeOldFile() {
  // Checked again: the file may have been moved since the check.
  const std::string file = studydb::RealPath(fOldFile);
  if (file != fOldFile || ::unlink(file.c_str()) != 0)
    fLastError = "Could not delete old image file.";
}

} // namespace studydb
