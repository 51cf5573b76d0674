/*
 * Upgrades a Firebird database through a fixed series of steps, and also reads the command-line
 * switches and turns the outcome into an exit code and a message. Run opens the connection,
 * RunSteps goes through the steps, and RunUnit executes one unit of work in the shared transaction
 * and commits it or rolls it back. An engine error that matches one of the unit's situations
 * counts as done already, which lets a step meet a database that has its change. Other engine
 * errors in a unit are logged and remembered in fUnitFailed, and the run goes on.
 */
#include "tools/dbamend/Dbamend.h"

#include "studydb/DicomDatabase.h"
#include "utilities/filesFolders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace dbamend {

// Every fragment must occur in the error, in any order. A situation without fragments matches
// nothing; otherwise it would tolerate every error.
bool Situation::Matches(const std::string &error) const {
  for (const std::string &f : fragments)
    if (error.find(f) == std::string::npos)
      return false;
  return !fragments.empty();
}

// Firebird 3.0 texts, one per situation. A generator that exists is reported
// as "Sequence ... already exists"; a trigger or a column that exists as a
// duplicate in the catalogue table that lists them.
namespace engine {
const Situation TableExists{{"already exists"}};
const Situation GeneratorExists{{"already exists"}};
// The catalogue table's name narrows this down: RowExists, with the first fragment alone, also
// matches a duplicate trigger or column.
const Situation TriggerExists{{"violation of PRIMARY or UNIQUE KEY constraint", "RDB$TRIGGERS"}};
const Situation ColumnExists{{"violation of PRIMARY or UNIQUE KEY constraint", "RDB$RELATION_FIELDS"}};
const Situation RowExists{{"violation of PRIMARY or UNIQUE KEY constraint"}};
const Situation TriggerMissing{{"not found"}};
const Situation GeneratorMissing{{"is not defined"}};
const Situation TableMissing{{"does not exist"}};
const Situation ColumnGone{{"Column unknown"}};
// A constraint whose name is taken: "Index <name> already exists".
const Situation ConstraintExists{{"Index", "already exists"}};
// An identifier "" (no foreign key found to drop).
const Situation EmptyName{{"Zero length identifiers are not allowed"}};
const Situation AddressTableGone{{"Table unknown", "ApplicationEntity"}};
} // namespace engine

bool IsTolerated(const std::string &error, const Tolerance &tolerance) {
  for (const Situation &s : tolerance)
    if (s.Matches(error))
      return true;
  return false;
}

// A run that did not complete gives 1 even if a unit had failed before; 2 means the run reached
// its end with at least one failed unit.
int RunResult::ExitCode() const {
  if (kind != Completed)
    return 1;
  return unitFailed ? 2 : 0;
}

std::string FailureMessage(const RunResult &result) {
  std::string text = "Failed to connect to and update DICOM Database tables.";
  if (result.kind == RunResult::Error)
    text += "\n\nError:\n" + result.error;
  return text;
}

namespace {
bool IsSilentSwitch(const std::string &a) {
  // Exactly two characters, so "/s" and "-S" pass while "-silent" does not.
  return a.size() == 2 && (a[0] == '/' || a[0] == '-') && (a[1] == 's' || a[1] == 'S');
}
} // namespace

bool SilentSwitch(const std::vector<std::string> &args) {
  return std::any_of(args.begin(), args.end(), IsSilentSwitch);
}

// No arguments at all give false, as all_of holds for an empty list; {"-s", "-x"} gives true
// because of the second.
bool UsageWanted(const std::vector<std::string> &args) {
  // A mistyped switch must not run the upgrade on the installed database.
  return !std::all_of(args.begin(), args.end(), IsSilentSwitch);
}

std::string DatabaseFile() { return filesFolders::getDBFolder() + studydb::DicomDatabase::FileName; }

Login DefaultLogin(const std::string &file) {
  using studydb::DBSettings;
  Login login;
  const std::string server = DBSettings::Server();
  login.databaseName = studydb::DicomDatabase::ConnectionName(server, file);
  // The password file is read only when a server is named; without one the login keeps its default
  // password.
  if (!server.empty())
    login.password = DBSettings::ReadPasswordFile(DBSettings::AdminPasswordFile());
  return login;
}

Upgrade::Upgrade(bool show, LogView *view) : fShow(show), fView(view) {}

Upgrade::~Upgrade() { Close(); }

void Upgrade::Add(const std::string &line) {
  if (!fShow)
    return;
  fLog.push_back(line);
  if (fView)
    fView->LineAdded(line);
}

// The log stays empty when nothing is shown, and an index of -1 stands for no line, so both cases
// return here.
void Upgrade::AppendToLine(int index, const std::string &text) {
  if (!fShow || index < 0 || index >= int(fLog.size()))
    return;
  fLog[index] += text;
  if (fView)
    fView->LineChanged(index, fLog[index]);
}

void Upgrade::Open(const Login &login) {
  Close();
  fDb.DatabaseName = login.databaseName;
  fDb.UserName = login.user;
  fDb.Password = login.password;
  fDb.Open();
  fSQL = std::make_unique<plat::TIBQuery>(fDb, fTr);
}

// Commits what is still pending, or rolls it back if the commit fails, before the query and the
// connection go. Open calls this first, so an open connection is given up before the login
// changes.
void Upgrade::Close() {
  if (fTr.InTransaction()) {
    try {
      fTr.Commit();
    } catch (const plat::EIBError &) {
      fTr.Rollback();
    }
  }
  fSQL.reset();
  fDb.Close();
}

RunResult Upgrade::Run(const std::function<void()> &opened) {
  RunResult result;
  try {
    // Every process on the file must share the engine's lock folder.
    studydb::DicomDatabase::UseEngine();
  } catch (const std::exception &e) {
    result.kind = RunResult::Error;
    result.error = e.what();
    return result;
  }
  return Run(DefaultLogin(DatabaseFile()), opened);
}

RunResult Upgrade::Run(const Login &login, const std::function<void()> &opened) {
  RunResult result;
  try {
    Open(login);
    if (!Connected()) {
      result.kind = RunResult::NotOpen;
      return result;
    }
    if (opened)
      opened();
    RunSteps();
    Close();
  } catch (const std::exception &e) {
    Close();
    result.kind = RunResult::Error;
    result.error = e.what();
    result.unitFailed = fUnitFailed;
    return result;
  }
  result.unitFailed = fUnitFailed;
  Add("");
  Add("");
  Add("*** Finished ***");
  return result;
}

// The order matters where a step depends on another's result: the image-level columns are dropped
// only after CopyImageFrameInfo returns true, and DropApplicationEntity runs only after
// AlterRemoteEntitiesTable does.
void Upgrade::RunSteps() {
  AddRetrieveLogTable();
  AddTypesTable();
  AddTypeRecognitionTable();
  AddDesignFileTable();
  AddSeriesSettingsTable();
  AddTypeColumn();
  AddManufacturerColumn();
  AddPatColumns();
  DropProjectLog();
  if (!AddSessionFileTable()) {
    AddDSCColumToSession();
    AddDCEColumToSession();
  }
  AddImageFramesTable();
  if (CopyImageFrameInfo())
    DropImageLevelColumns();
  AddSessionColumn();
  AddSessionLogTable();
  AddDesignLogTable();
  AddFilesLogTable();
  AddSessionLogColumn();
  if (AlterRemoteEntitiesTable())
    DropApplicationEntity();
  CleanImageFrameTable();
}

void Upgrade::StartIfIdle() {
  if (!fTr.InTransaction())
    fTr.StartTransaction();
}

void Upgrade::CommitAndRestart() {
  fTr.Commit();
  fTr.StartTransaction();
}

// The query is closed before its transaction ends. Work since the last commit is lost, and a new
// transaction is left running for the next unit.
void Upgrade::RollbackAndRestart() {
  if (fSQL)
    fSQL->Close();
  fTr.Rollback();
  fTr.StartTransaction();
}

void Upgrade::Execute(const std::string &sql) {
  fSQL->SetSQL(sql);
  fSQL->Prepare();
  fSQL->ExecSQL();
}

void Upgrade::HeadingOnly(const std::string &heading, bool blankLine) {
  if (blankLine)
    Add("");
  Add(heading);
}

// A body, when set, runs in place of the statements. The first error ends the unit: with three
// statements and a tolerated error in the second, the first is committed and the third never runs.
Outcome Upgrade::RunUnit(const Unit &unit) {
  int headingLine = -1;
  if (!unit.heading.empty()) {
    if (unit.blankLine)
      Add("");
    Add(unit.heading);
    // With the log switched off this is 0 - 1 = -1, so a failure below does not look for a heading
    // line.
    headingLine = int(fLog.size()) - 1;
  }
  StartIfIdle();
  std::string error;
  try {
    if (unit.body)
      unit.body();
    else
      for (const std::string &s : unit.statements)
        Execute(s);
    // Deferred work (most of a DDL statement) is done at the commit, which
    // may fail as well.
    CommitAndRestart();
    Add(unit.successText);
    return Outcome::Succeeded;
  } catch (const plat::EIBError &e) {
    error = e.Message();
  }
  if (IsTolerated(error, unit.tolerance)) {
    // What ran before the tolerated statement is kept.
    try {
      if (fSQL)
        fSQL->Close();
      CommitAndRestart();
      Add(unit.successText);
      return Outcome::Tolerated;
    } catch (const plat::EIBError &e) {
      // The commit after a tolerated error can fail too; its error then replaces the tolerated
      // one, and the unit ends as failed.
      error = e.Message();
    }
  }
  RollbackAndRestart();
  fUnitFailed = true;
  if (unit.style == FailureStyle::Heading && headingLine >= 0) {
    AppendToLine(headingLine, "Failed");
  } else {
    Add(unit.failureText);
  }
  Add(error);
  return Outcome::Failed;
}

// The lines form one statement: {"A", "B"} is sent as "A\nB". A tolerated error also returns true.
bool Upgrade::RunQuery(const std::vector<std::string> &lines, const Tolerance &tolerance) {
  Unit u;
  std::string sql;
  for (const std::string &l : lines)
    sql += (sql.empty() ? "" : "\n") + l;
  u.statements = {sql};
  u.tolerance = tolerance;
  return RunUnit(u) != Outcome::Failed;
}

// False means either that a row was found or that the table could not be read, so a caller cannot
// take it as proof of rows. A failed read also rolls back uncommitted work in the shared
// transaction.
bool Upgrade::TableEmpty(const std::string &table) {
  StartIfIdle();
  try {
    plat::TIBQuery q(fDb, fTr);
    q.SetSQL("SELECT FIRST 1 1 FROM \"" + table + "\"");
    q.Open();
    const bool empty = q.Eof();
    q.Close();
    return empty;
  } catch (const plat::EIBError &) {
    RollbackAndRestart();
    return false;
  }
}

} // namespace dbamend
