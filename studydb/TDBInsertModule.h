#pragma once
// TDBInsertModule: makes a DICOM object that was written into the image store
// rows of the DICOM database: its patient, study, series, MR series, image,
// frame and instance rows, adding only the levels not yet present.
//
// InsertImage answers 0 (inserted), 1 (a warning: already present, or a study
// or patient row kept when replacing) or 2 (failure); GetLastError keeps the
// text of the last problem, and a later success does not clear it.
//
// One call is one transaction: it commits when the call succeeds (0 or 1) and
// rolls back on failure, so a failed or interrupted call leaves no row behind.
// Writers of other processes that meet at the same rows wait for each other;
// a deadlock, a conflict or a key that another writer took first redoes the
// call (at most ten times, with a short random pause), and a redo queues
// behind the other writers of its rows. When replacing, the old
// file goes only after the commit, and only when it lies inside the image
// store (a row naming no such file is replaced all the same).
//
// An object is present (1) when its instance row names a file inside the
// image store that holds the object's own image (its SOP Instance UID), or
// a temporary file of that name that a writer is committing; a temporary
// file that no writer holds any more is given its name when found. A row
// whose file was lost, or whose name another image's file took, comes to
// name the caller's new file, and the object is stored (0). When the
// object comes under another series, study or patient than its rows file it
// (a corrected header), it moves there, as a replacement would: its old
// image row goes, and the series, study and patient rows that it alone
// filled. Where its series (or study) stays under another study (or
// patient), that row follows the header with the images it holds, unless
// one of those keeps its file: then the object is refused (2).
//
// A text for a numeric column that is no decimal number is stored NULL; a
// text wider than its column is cut.
//
// A module is used by one thread at a time. It borrows a connection of the
// process to its database file and gives it back when it goes.

#include "platform/rtl/Classes.h"
#include "studydb/DicomDatabase.h"

#include <string>
#include <unordered_map>
#include <vector>

class DicomParser;

namespace studydb {

class TDBInsertModule : public plat::TComponent {
public:
  // Connects to the database file (the program's own DicomDB.ib is created
  // when missing); after five failed attempts, 100 ms apart, the last error
  // is "Could not establish a connection to the Dicom Database". A module
  // without a connection tries once more (and creates the file) at each
  // insertion and group.
  TDBInsertModule(plat::TComponent *owner, const std::string &databasePath, int openAttempts = 5);
  ~TDBInsertModule() override;

  // The parser must have been filled by ParseForInsert, and its instance
  // values hold the file's path relative to the image store (beginning with
  // a backslash) and its size. Kept only during the call.
  int InsertImage(DicomParser *parser, bool replace);
  std::string GetLastError() const { return fLastError; }
  // The image store that the paths of the caller's rows are relative to;
  // "" (the default) for the program's own (StoreRoot).
  void SetStoreRoot(const std::string &root) { fStoreRoot = root; }

  // Several insertions in one transaction, committed together (a group
  // commit): BeginGroup, GroupInsert per object, CommitGroup. GroupInsert
  // answers 0 or 1 as InsertImage does, or Redo: the insertion failed or met
  // another writer, and the whole group was taken back (so do the group's
  // later calls). Every object of such a group, and of a group whose
  // CommitGroup is false, is then to be inserted alone (InsertImage): rare,
  // and each call then gives its own result. An update that the group's
  // transaction, or a committed earlier group, made already with the same
  // values (the same second) is not made again.
  static constexpr int Redo = -1;
  bool BeginGroup();
  int GroupInsert(DicomParser *parser, bool replace);
  bool CommitGroup();
  bool InGroup() const { return fInGroup; }
  void setDBIsConnected(bool connect);
  bool getDBIsConnected() const;
  // How many statements its connection keeps prepared (each is prepared on
  // first use and reused by every later call, also of later modules).
  size_t PreparedStatements() const { return fConn ? fConn->PreparedStatements() : 0; }
  // The local time now, "yyyy.mm.dd hh:nn:ss".
  static std::string GetInsertDateTime();
  // Whether the text is a decimal number ('.' as separator; blanks around it
  // allowed).
  static bool containsNum(const std::string &text);

  // The steps of InsertImage; the virtual ones are specialised by the
  // receiving service.
  int checkInserts();
  virtual int checkInstanceInsert();
  int checkImageInsert();
  virtual int checkSeriesInsert();
  virtual int checkMRSeriesInsert();
  virtual int checkStudyInsert();
  int checkPatientInsert();
  int insertNeeded();
  int insertPatient();
  int updatePatientInsert();
  int insertStudy();
  virtual int updateStudyInsert();
  virtual int insertSeries();
  virtual int updateSeriesInsert();
  int insertMRSeries();
  int insertImage();
  int updateImageInsert();
  int insertInstance();
  void insertFailedCleanup();

protected:
  void connect();
  int runOnce(int attempt);
  void clearLevelFlags();
  void clearAllFlags();
  // Notes an engine failure that a redo of the call may overcome.
  void noteRedo(const plat::EIBError &e, bool keyTakenCounts = true);
  plat::TIBQuery &Sql(const char *sql);
  plat::TIBQuery &Sql(const std::string &sql);
  // The series row; the receiving service's also keeps the manufacturer.
  int insertSeriesRow(bool withManufacturer);
  void removeOldFile();
  std::string storeRoot() const;
  // Whether the instance row's file (`path`, relative to the store `root`)
  // is a file inside the store that holds the object's image (or a
  // temporary one that is being committed, or is named now), other than the
  // caller's new one.
  bool rowFileThere(const std::string &root, const std::string &path) const;
  // Where the rows file the image differ from the object's header: the
  // image row goes, with the rows above it that it alone filled, and the
  // object is inserted as a new image (0); 2 where it cannot be filed so.
  // `series` and `study`: what the rows file it under.
  int moveImage(int64_t instanceKey, const std::string &series, const std::string &study);

  bool fPatientNeeded = false;
  bool fStudyNeeded = false;
  bool fSeriesNeeded = false;
  bool fMRSeriesNeeded = false;
  bool fImageNeeded = false;
  bool fInstanceNeeded = false;
  bool fReplace = false;
  DicomParser *fParser = nullptr;
  std::string fLastError;
  std::string fInsertDateTime;

  std::string fDatabasePath;
  int fOpenAttempts = 5;
  // The first connection is tried fOpenAttempts times, a later one once.
  bool fConnectTried = false;
  studydb::DicomDatabase::Lease fConn;
  bool fRedo = false;
  std::string fStoreRoot;
  // The call moved an image: rows went and may come back.
  bool fMoved = false;
  // The old file of a replaced instance, removed once the call committed.
  std::string fOldFile;
  // What the instance check found of the image row, for the image check.
  bool fImageLooked = false;
  bool fImageRow = false;
  std::string fImageKey;
  // A group's transaction is open (and not taken back).
  bool fInGroup = false;
  bool fGroupBroken = false;
  std::vector<std::string> fGroupOldFiles;
  // Per row (table and key) the last update the group's transaction made
  // of it: its statement and values.
  std::unordered_map<std::string, std::string> fGroupUpdates;
  // The same of earlier groups, once committed (forgotten by a single
  // insertion or a replacement).
  std::unordered_map<std::string, std::string> fCommittedUpdates;
  // Runs the prepared update of `row` unless the last update of that row in
  // the group's transaction was this one (`change`: statement and values).
  void execUpdate(plat::TIBQuery &q, const std::string &row, const std::string &change);
};

} // namespace studydb
