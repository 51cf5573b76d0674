/*
 * Gives each test a real database to work on and the means to look into it. Environment variables
 * are pointed at a scratch folder while statics are initialised, before main runs. Install then
 * empties the common folder and copies in a template database, which is built once per script text
 * under a file lock and shared between processes. The query helpers open a connection of their own
 * to dbamend::DatabaseFile(), so they need an earlier Install and see only committed data.
 * Catalogue, Shape and RowCounts turn a database into text that can be compared before and after
 * an upgrade, and RunProgram starts the real program in the same environment.
 */
#include "tools/dbamend/tests/DbamendTestEnv.h"

#include "platform/db/IBQuery.h"
#include "platform/db/IBScript.h"
#include "studydb/DicomDatabase.h"
#include "tools/dbamend/Dbamend.h"
#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace dbamend_test {

namespace {

// An empty VELM_TEST_TMP counts as unset. Processes with the same setting get the same folder,
// which is how they share templates and the engine.
std::string RunFolder() {
  const char *base = std::getenv("VELM_TEST_TMP");
  std::string root = base && *base ? base : "/tmp/velm-testtmp";
  std::filesystem::create_directories(root);
  return root + "/";
}

const std::string gScratch = [] {
  const std::string run = RunFolder();
  std::string tmpl = run + "dbamend-XXXXXX";
  std::string dir = mkdtemp(tmpl.data()) ? tmpl + "/" : run;
  for (const char *sub : {"common", "config", "tmp"})
    std::filesystem::create_directories(dir + sub);
  // Never the user's own folders; one engine folder for the whole run.
  setenv("VELM_COMMON_DIR", (dir + "common").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
  setenv("TMPDIR", (dir + "tmp").c_str(), 1);
  // An engine folder chosen by the caller is kept. The default lies in the run folder, not in this
  // process's scratch folder, so other processes can use it and the Sweeper leaves it in place.
  if (!std::getenv("VELM_FIREBIRD_ROOT"))
    setenv("VELM_FIREBIRD_ROOT", (run + "firebird").c_str(), 1);
  return dir;
}();

// Defined after gScratch and therefore destroyed before it, while the path is still valid. The
// error_code form keeps a failed removal from throwing out of a destructor at exit.
struct Sweeper {
  ~Sweeper() {
    std::error_code ec;
    std::filesystem::remove_all(gScratch, ec);
  }
} gSweeper;

std::string ReadFile(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void UseEngine() { studydb::DicomDatabase::UseEngine(); }

// The database made from the scripts, once per run for every test process.
std::string Template(const std::vector<std::string> &scripts) {
  // The file name comes from a hash of all the script text joined together, so a script changed by
  // Install's edit gets a template of its own instead of reusing the plain one.
  std::string all;
  for (const std::string &s : scripts)
    all += s;
  const std::string dir = RunFolder() + "dbamend-templates/";
  std::filesystem::create_directories(dir);
  const std::string file = dir + std::to_string(std::hash<std::string>()(all)) + ".ib";
  // No lock is needed for this check: the final name appears only through the rename below, when
  // the database is complete.
  if (std::filesystem::exists(file))
    return file;
  const int fd = ::open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
  ::flock(fd, LOCK_EX);
  // Checked again under the lock, since another process may have built the template while this one
  // waited.
  if (!std::filesystem::exists(file)) {
    const std::string temp = file + ".new";
    // A process that stopped halfway can leave its .new file behind, so it is cleared before the
    // database is created.
    std::filesystem::remove(temp);
    plat::TIBDatabase::CreateDatabase(temp, "SYSDBA", "", 8192, "UTF8", false);
    plat::TIBDatabase db;
    db.DatabaseName = temp;
    db.UserName = "SYSDBA";
    db.Open();
    for (const std::string &s : scripts)
      plat::TIBScript::Run(db, s);
    db.Close();
    // The rename comes after Close, so the finished database appears under its final name in one
    // step. Both names are in the same folder, which keeps the rename within one file system.
    std::filesystem::rename(temp, file);
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return file;
}

plat::TIBDatabase &Connect(plat::TIBDatabase &db, const std::string &user) {
  UseEngine();
  db.DatabaseName = dbamend::DatabaseFile();
  db.UserName = user;
  db.Open();
  return db;
}

// Empties the product's common folder (always a scratch folder of this
// process, set above or by the widget tests' set-up): no design files, no
// server setting or password file, the database folder a folder again,
// whatever an earlier case of the run left there.
void FreshInstallation() {
  // Removes the entries but keeps the folder itself. VELM_COMMON_DIR must be set, as gScratch's
  // initialiser does.
  for (const auto &entry : std::filesystem::directory_iterator(std::getenv("VELM_COMMON_DIR")))
    std::filesystem::remove_all(entry.path());
}

// Parameters are numbered from 0 in the order of the question marks, and each is passed as text;
// NULL cannot be expressed this way.
void Bind(plat::TIBQuery &q, const std::vector<std::string> &params) {
  for (size_t i = 0; i < params.size(); ++i)
    q.SetString(int(i), params[i]);
}

} // namespace

const std::string &Scratch() { return gScratch; }

std::string Install(Kind kind, const std::function<std::string(std::string)> &edit) {
  UseEngine();
  std::vector<std::string> scripts;
  if (kind == Kind::Current) {
    scripts.push_back(ReadFile(DBAMEND_SCHEMA));
  } else {
    // The later fixture is applied on top of the oldest one, so Old1 runs both scripts in this
    // order.
    scripts.push_back(ReadFile(std::string(DBAMEND_FIXTURES) + "old0.sql"));
    if (kind == Kind::Old1)
      scripts.push_back(ReadFile(std::string(DBAMEND_FIXTURES) + "old1.sql"));
  }
  if (edit)
    for (std::string &s : scripts)
      s = edit(s);
  // Has to come before the copy: it clears away the database of an earlier test, and copy_file
  // would throw if that file were still there.
  FreshInstallation();
  const std::string file = dbamend::DatabaseFile();
  std::filesystem::copy_file(Template(scripts), file);
  // copy_file carries over the template's mode, so owner and group access are set explicitly.
  std::filesystem::permissions(file, std::filesystem::perms(0660));
  return file;
}

std::string NarrowKeywords(std::string script) {
  // The pattern reaches into the next line's constraint name, so a Keyword column elsewhere in the
  // script does not match. At 12 characters "Fingertapping", which has 13, no longer fits. A
  // script without this exact text, spacing included, comes back unchanged.
  const std::string wide = "\"Keyword\"      VARCHAR(16) DEFAULT NULL,\n  CONSTRAINT \"PK_TypeRecognition\"";
  const size_t at = script.find(wide);
  if (at != std::string::npos)
    script.replace(at, wide.size(),
                   "\"Keyword\"      VARCHAR(12) DEFAULT NULL,\n  CONSTRAINT \"PK_TypeRecognition\"");
  return script;
}

std::vector<std::vector<std::string>> Rows(const std::string &sql, const std::vector<std::string> &params,
                                           const std::string &user) {
  plat::TIBDatabase db;
  Connect(db, user);
  plat::TIBTransaction tr(db);
  plat::TIBQuery q(db, tr);
  q.SetSQL(sql);
  Bind(q, params);
  q.Open();
  std::vector<std::vector<std::string>> rows;
  for (; !q.Eof(); q.Next()) {
    std::vector<std::string> row;
    // "<null>" keeps NULL distinct from an empty string in the results.
    for (int i = 0; i < q.FieldCount(); ++i)
      row.push_back(q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString());
    rows.push_back(row);
  }
  q.Close();
  tr.Commit();
  return rows;
}

// First column of the first row. No row at all gives an empty string, the same as an empty value,
// while NULL gives "<null>".
std::string Value(const std::string &sql, const std::vector<std::string> &params) {
  const auto rows = Rows(sql, params);
  return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

void Execute(const std::string &sql, const std::vector<std::string> &params, const std::string &user) {
  plat::TIBDatabase db;
  Connect(db, user);
  plat::TIBTransaction tr(db);
  plat::TIBQuery q(db, tr);
  q.SetSQL(sql);
  Bind(q, params);
  q.ExecSQL();
  // Without the commit, the separate connection of a later Rows call would not see the change.
  tr.Commit();
}

std::string Catalogue() {
  // Names are trimmed because the system tables pad them with blanks, and each query is ordered so
  // that equal databases give equal text. Constraint names are included, so names generated by the
  // engine can differ between two databases that Shape finds equal.
  static const char *queries[] = {
      "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1",
      "SELECT TRIM(f.RDB$RELATION_NAME), TRIM(f.RDB$FIELD_NAME), f.RDB$FIELD_POSITION, s.RDB$FIELD_TYPE, "
      "s.RDB$CHARACTER_LENGTH, f.RDB$NULL_FLAG, CAST(f.RDB$DEFAULT_SOURCE AS VARCHAR(200)) "
      "FROM RDB$RELATION_FIELDS f JOIN RDB$FIELDS s ON s.RDB$FIELD_NAME = f.RDB$FIELD_SOURCE "
      "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = f.RDB$RELATION_NAME WHERE r.RDB$SYSTEM_FLAG = 0 "
      "ORDER BY 1, 3",
      "SELECT TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
      "RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1",
      "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1",
      "SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$CONSTRAINT_TYPE), TRIM(RDB$RELATION_NAME) "
      "FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME NOT STARTING WITH 'RDB$' "
      "AND RDB$RELATION_NAME NOT STARTING WITH 'MON$' AND RDB$RELATION_NAME NOT STARTING WITH 'SEC$' "
      "ORDER BY 1",
      "SELECT TRIM(RDB$USER), TRIM(RDB$PRIVILEGE), TRIM(RDB$RELATION_NAME), RDB$USER_TYPE, RDB$OBJECT_TYPE, "
      "RDB$GRANT_OPTION FROM RDB$USER_PRIVILEGES WHERE RDB$USER <> 'SYSDBA' ORDER BY 1, 3, 2",
  };
  std::string text;
  for (const char *q : queries) {
    for (const auto &row : Rows(q)) {
      // Each value is followed by a bar and each query's rows by a line of dashes, so an empty
      // result still leaves its mark.
      for (const std::string &v : row)
        text += v + "|";
      text += "\n";
    }
    text += "--\n";
  }
  return text;
}

std::vector<std::string> Shape() {
  // Each row starts with its kind, which tells lines of different queries apart. Field positions
  // only set the order and are not printed, so gaps left by dropped columns make no difference;
  // COALESCE likewise makes a NULL flag equal to 0. The key query pairs the columns of both
  // indexes by position, giving one line per column of a foreign key.
  static const char *queries[] = {
      "SELECT 'field', TRIM(f.RDB$RELATION_NAME), TRIM(f.RDB$FIELD_NAME), s.RDB$FIELD_TYPE, "
      "s.RDB$CHARACTER_LENGTH, COALESCE(f.RDB$NULL_FLAG, 0), CAST(f.RDB$DEFAULT_SOURCE AS VARCHAR(200)) "
      "FROM RDB$RELATION_FIELDS f JOIN RDB$FIELDS s ON s.RDB$FIELD_NAME = f.RDB$FIELD_SOURCE "
      "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = f.RDB$RELATION_NAME WHERE r.RDB$SYSTEM_FLAG = 0 "
      "ORDER BY f.RDB$RELATION_NAME, f.RDB$FIELD_POSITION",
      "SELECT 'trigger', TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, "
      "RDB$TRIGGER_SEQUENCE, COALESCE(RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS "
      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 2",
      "SELECT 'generator', TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
      "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 2",
      "SELECT 'key', TRIM(c.RDB$RELATION_NAME), TRIM(s.RDB$FIELD_NAME), s.RDB$FIELD_POSITION, "
      "TRIM(u.RDB$RELATION_NAME), TRIM(t.RDB$FIELD_NAME), TRIM(k.RDB$UPDATE_RULE), TRIM(k.RDB$DELETE_RULE) "
      "FROM RDB$RELATION_CONSTRAINTS c JOIN RDB$REF_CONSTRAINTS k ON k.RDB$CONSTRAINT_NAME = "
      "c.RDB$CONSTRAINT_NAME JOIN RDB$RELATION_CONSTRAINTS u ON u.RDB$CONSTRAINT_NAME = k.RDB$CONST_NAME_UQ "
      "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
      "JOIN RDB$INDEX_SEGMENTS t ON t.RDB$INDEX_NAME = u.RDB$INDEX_NAME AND t.RDB$FIELD_POSITION = "
      "s.RDB$FIELD_POSITION WHERE c.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' ORDER BY 2, 3, 5, 6",
  };
  std::vector<std::string> lines;
  for (const char *q : queries)
    for (const auto &row : Rows(q)) {
      std::string line;
      for (const std::string &v : row)
        line += (line.empty() ? "" : "|") + v;
      lines.push_back(line);
    }
  return lines;
}

std::string RowCounts() {
  std::string text;
  // Table names are put in double quotes because the engine would otherwise fold mixed-case names
  // to upper case.
  for (const auto &row :
       Rows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"))
    text += row[0] + " " + Value("SELECT COUNT(*) FROM \"" + row[0] + "\"") + "\n";
  return text;
}

// The name is compared exactly as stored, case included; an unknown table gives an empty list.
std::vector<std::string> Columns(const std::string &table) {
  std::vector<std::string> names;
  for (const auto &row :
       Rows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
            "ORDER BY RDB$FIELD_POSITION",
            {table}))
    names.push_back(row[0]);
  return names;
}

std::vector<std::string> After(const std::vector<std::string> &log, const std::string &heading) {
  // rfind with position 0 tests only the start of the line, so a heading may be given without its
  // tail. The first match wins.
  auto it =
      std::find_if(log.begin(), log.end(), [&](const std::string &l) { return l.rfind(heading, 0) == 0; });
  std::vector<std::string> lines;
  // A missing heading yields a marker line naming it, so a failed comparison shows what was looked
  // for.
  if (it == log.end())
    return {"<no heading " + heading + ">"};
  lines.push_back(*it);
  for (++it; it != log.end() && !it->empty(); ++it)
    lines.push_back(*it);
  return lines;
}

void InstallDesigns(const std::vector<std::string> &files) {
  const std::string folder = filesFolders::GetBOLDDesignFileFolder();
  // The temporary stream closes at the end of the statement, so each file is written out before
  // the next one is made.
  for (const std::string &f : files)
    std::ofstream(folder + f) << "design\n";
}

int RunProgram(const std::vector<std::string> &args, std::string *output) {
  std::vector<std::string> all = {DBAMEND_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // The pointers lead into the strings of `all`, which must not change or go away before the
  // spawn; the list ends with a null pointer as posix_spawn requires.
  for (std::string &a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string log = gScratch + "program.out";
  // Removed first so that output from an earlier run cannot be taken for this one's.
  std::filesystem::remove(log);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the order they were added: descriptor 1 must already be the log file when 2
  // is made a copy of it. Sharing one descriptor also keeps both streams in the order written.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  // posix_spawn takes argv[0] as a path and does not search PATH. Passing environ hands the child
  // the scratch folders set at start-up.
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0)
    return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output)
    *output = ReadFile(log);
  // -1 stands for a program ended by a signal as well as for a failed start; in the latter case
  // `output` is left untouched.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace dbamend_test
