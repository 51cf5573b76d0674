#pragma once
// Dbamend brings the DICOM database file of an older installation up to the
// current schema: a fixed list of steps, each a sequence of units (an optional
// log heading, statements, the engine errors that count as success), written
// so that a second run on an up-to-date file changes nothing.
//
// A unit commits when all its statements ran. A failure with a tolerated error
// (the object or row is there already, or gone already) commits what ran
// before it and counts as success; any other failure rolls the unit back, so
// that half a unit never becomes permanent, and marks the run as failed.
//
// The log is kept only in the visible mode; the silent mode writes nothing.
#include "platform/db/IBQuery.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbamend {

// What the engine (Firebird 3) says in one situation: a failure is that
// situation when its text holds every fragment.
struct Situation {
  std::vector<std::string> fragments;
  bool Matches(const std::string &error) const;
};

namespace engine {
extern const Situation TableExists;
extern const Situation GeneratorExists;
extern const Situation TriggerExists;
extern const Situation ColumnExists;
extern const Situation RowExists;
extern const Situation TriggerMissing;
extern const Situation GeneratorMissing;
extern const Situation TableMissing;
extern const Situation ColumnGone;
extern const Situation ConstraintExists;
extern const Situation EmptyName;
extern const Situation AddressTableGone;
} // namespace engine

// The situations a unit counts as success (none: every failure is one).
using Tolerance = std::vector<Situation>;
bool IsTolerated(const std::string &error, const Tolerance &tolerance);

// How a failure is logged: "Failed" on a line of its own, or appended to the
// unit's heading line; the error text follows on a line in both.
enum class FailureStyle { Line, Heading };
enum class Outcome { Succeeded, Tolerated, Failed };

struct Unit {
  std::string heading;   // "" for none; ends with a tab
  bool blankLine = true; // an empty log line before the heading
  std::vector<std::string> statements;
  // Runs in place of the statements (units that read before they write);
  // a failure is raised as plat::EIBError.
  std::function<void()> body;
  Tolerance tolerance;
  std::string successText = "Success";
  std::string failureText = "Failed";
  FailureStyle style = FailureStyle::Line;
};

// Receives the log as it grows (the window shows it while the steps run).
class LogView {
public:
  virtual ~LogView() = default;
  virtual void LineAdded(const std::string &line) = 0;
  virtual void LineChanged(int index, const std::string &line) = 0;
};

struct RunResult {
  enum Kind { Completed, NotOpen, Error };
  Kind kind = Completed;
  std::string error;       // the engine's or the exception's text (Error)
  bool unitFailed = false; // a unit failed with an error it does not tolerate
  // 0 completed, 2 completed with a failed unit, 1 no connection or an error
  // that escaped a step.
  int ExitCode() const;
};

// The message box text for a run that did not complete.
std::string FailureMessage(const RunResult &result);
inline constexpr const char *FailureCaption = "UPDATE ERROR";

// "/S" or "-S" in any letter case, as a parameter of its own.
bool SilentSwitch(const std::vector<std::string> &args);
// Whether the command line asks for the usage: "-h", "--help", or any
// parameter but the silent switch. The program then prints Usage and ends
// with 2, without opening the database.
bool UsageWanted(const std::vector<std::string> &args);
inline constexpr const char *Usage = "Usage: dbamend [/S]\n"
                                     "Brings the DICOM database file up to the current schema.\n"
                                     "  /S, -S  silent: no window; the exit code tells the outcome\n"
                                     "          (0 done, 2 done with a failed step, 1 not done)\n";

// The database file: DicomDB.ib in the product's database folder. The engine
// folder, the connection name, the registry key and the password files are
// the database layer's (studydb/DicomDatabase.h), as for every program on
// the file.
std::string DatabaseFile();

// How the run reaches the file: embedded as SYSDBA without a password, or,
// when the registry value DBServer names a server, "host/port:path" with the
// installation's administrator password (Config/DBAdminPassword, used only
// while other users cannot read it; none when missing).
struct Login {
  std::string databaseName;
  std::string user = "SYSDBA";
  std::string password;
};
Login DefaultLogin(const std::string &file);

// The default designs that the installation ships (file, UID, name, volumes).
struct DefaultDesign {
  const char *file;
  const char *uid;
  const char *name;
  int volumes;
};
const std::vector<DefaultDesign> &DefaultDesigns();

class Upgrade {
public:
  explicit Upgrade(bool show, LogView *view = nullptr);
  ~Upgrade();
  Upgrade(const Upgrade &) = delete;
  Upgrade &operator=(const Upgrade &) = delete;

  // The whole run on the installation's file: engine folder, connection,
  // steps, closing the connection and the end of the log. `opened` is
  // called once the connection is open, before the first step.
  RunResult Run(const std::function<void()> &opened = {});
  // The same on another connection (the folders stay the installation's).
  RunResult Run(const Login &login, const std::function<void()> &opened = {});

  // Pieces of the run, for a run of chosen steps.
  void Open(const Login &login);
  void Close(); // commits an active transaction first
  bool Connected() const { return fDb.Connected(); }
  void RunSteps();

  Outcome RunUnit(const Unit &unit);
  // One statement as a unit without heading, logged "Success" or "Failed".
  bool RunQuery(const std::vector<std::string> &lines, const Tolerance &tolerance);

  // Steps 1 to 9.
  void AddRetrieveLogTable();
  void AddTypesTable();
  void AddTypeRecognitionTable();
  void AddDesignFileTable();
  void AddDesignFileUIDColumn();
  void AddSeriesSettingsTable();
  void AddTypeColumn();
  void AddManufacturerColumn();
  void AddPatColumns();
  void DropProjectLog();

  // Steps 10 to 23. The boolean ones decide whether the steps that depend
  // on them run.
  bool AddSessionFileTable(); // true when it made the table
  void AddDSCColumToSession();
  void AddDCEColumToSession();
  void AddImageFramesTable();
  bool CopyImageFrameInfo(); // true when the frame values were copied
  void DropImageLevelColumns();
  void AddSessionColumn();
  void AddSessionLogTable();
  void AddDesignLogTable();
  void AddFilesLogTable();
  void AddSessionLogColumn();
  bool AlterRemoteEntitiesTable(); // true when the old address table may go
  void DropApplicationEntity();
  void CleanImageFrameTable();

  bool Show() const { return fShow; }
  const std::vector<std::string> &Log() const { return fLog; }
  bool UnitFailed() const { return fUnitFailed; }

private:
  void Add(const std::string &line);
  void AppendToLine(int index, const std::string &text);
  void Execute(const std::string &sql);
  void StartIfIdle();
  void CommitAndRestart();
  void RollbackAndRestart();
  // A heading alone before a group of units without one.
  void HeadingOnly(const std::string &heading, bool blankLine = true);
  // The foreign keys of RemoteEntities, dropped by name from the catalogue.
  void DropRemoteEntityKeys();
  void UpdateDesignPaths();
  void InsertDefaultDesigns();
  bool TableEmpty(const std::string &table);

  bool fShow;
  LogView *fView;
  bool fUnitFailed = false;
  std::vector<std::string> fLog;
  plat::TIBDatabase fDb;
  plat::TIBTransaction fTr{fDb};
  std::unique_ptr<plat::TIBQuery> fSQL;
};

} // namespace dbamend
