/*
 * Gives the tests a scratch folder, databases, image files and a database server of their own.
 * Before main runs, the folder is made, the environment is pointed into it and its path is
 * exported, so that helper processes started later share it; at exit a process not marked as a
 * helper removes it. New databases are copies of one template, built under a lock. Test objects
 * become toolkit messages, which are written to files or parsed for insertion, and results are
 * read back over separate connections that follow the current settings.
 */
#include "studydb/tests/StudyDbTestEnv.h"
#include "testsupport/FreePort.h"

#include "platform/db/FirebirdRoot.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBScript.h"
#include "platform/dicomtk/DicomToolkit.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "studydb/DicomDatabase.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"
#include "tagkit/ReceptorAttrib.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace studydb_test {

namespace {

// A variable that is set but empty counts as unset. The result ends in a slash. The template
// database and, by default, the engine's folder lie here and not in the scratch folder, so they
// outlast a single test process.
std::string RunFolder() {
  const char *base = std::getenv("VELM_TEST_TMP");
  std::string root = base && *base ? base : "/tmp/velm-testtmp";
  std::filesystem::create_directories(root);
  return root + "/";
}

std::string MakeScratch() {
  const std::string run = RunFolder();
  std::string tmpl = run + "studydb-XXXXXX";
  // mkdtemp writes the name it chose over the six X in place, which is why tmpl is read
  // afterwards.
  std::string dir = mkdtemp(tmpl.data()) ? tmpl + "/" : run;
  for (const char *sub : {"common", "config", "tmp", "docs"})
    std::filesystem::create_directories(dir + sub);
  // Never the user's own folders; one engine folder for the whole run, so
  // that helper processes share its lock files.
  setenv("VELM_COMMON_DIR", (dir + "common").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
  setenv("TMPDIR", (dir + "tmp").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (dir + "docs").c_str(), 1);
  // A folder chosen by the caller is respected, unlike the four settings above, which are
  // overwritten.
  if (!std::getenv("VELM_FIREBIRD_ROOT"))
    setenv("VELM_FIREBIRD_ROOT", (run + "firebird").c_str(), 1);
  return dir;
}

// Helper processes inherit the scratch folder of the test that starts them.
std::string Inherited() {
  const char *s = std::getenv("VELM_STUDYBASE_SCRATCH");
  return s && *s ? std::string(s) : std::string();
}

// Runs while static objects are set up, before any test reads these folders. A helper finds the
// variable already set and takes over the folder along with the rest of its parent's environment;
// otherwise a new folder is made and exported.
const std::string gScratch = [] {
  std::string s = Inherited();
  if (!s.empty())
    return s;
  s = MakeScratch();
  setenv("VELM_STUDYBASE_SCRATCH", s.c_str(), 1);
  return s;
}();

// Defined after gScratch in the same file, so it is destroyed first and can still read the path.
struct Sweeper {
  ~Sweeper() {
    // A helper must not remove the folder its parent is still using; Start sets the variable that
    // marks it.
    if (Inherited() != gScratch || std::getenv("VELM_STUDYDB_HELPER"))
      return;
    // Pooled connections are closed before the database files under them are deleted.
    studydb::DicomDatabase::CloseIdle();
    // With an error code remove_all does not throw, and an exception leaving a destructor would
    // end the program.
    std::error_code ec;
    std::filesystem::remove_all(gScratch, ec);
  }
} gSweeper;

// The schema's database of this run, made once for all test processes.
std::string Template() {
  const std::string script = studydb::DicomDatabase::SchemaScript();
  const std::string dir = RunFolder() + "dicomdb-template/";
  std::filesystem::create_directories(dir);
  // The name carries a hash of the schema script, so a changed schema gets a new template instead
  // of an outdated one.
  const std::string file = dir + "DicomDB-" + std::to_string(std::hash<std::string>()(script)) + ".ib";
  if (std::filesystem::exists(file))
    return file;
  // The lock file makes test processes take turns; flock blocks until the present holder is done.
  const int fd = ::open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
  ::flock(fd, LOCK_EX);
  // Looked up again under the lock, since another process may have made the file while this one
  // waited.
  if (!std::filesystem::exists(file))
    studydb::DicomDatabase::Create(file, false);
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return file;
}

void Put(int id, unsigned long tag, const std::string &value) {
  // An empty value removes the attribute. Message sets the extra values last, so a test can drop a
  // standard attribute by listing its tag with an empty text.
  if (value.empty()) {
    plat::MC_Delete_Attribute(id, tag);
    return;
  }
  const plat::MC_STATUS st = plat::MC_Set_Value_From_String(id, tag, value.c_str());
  // Two statuses about unfit values are accepted besides success, so objects with odd contents can
  // be built. A failed ASSERT leaves only this function; the caller goes on.
  ASSERT_TRUE(st == plat::MC_NORMAL_COMPLETION || st == plat::MC_INVALID_CHARS_IN_VALUE ||
              st == plat::MC_INVALID_VALUE_FOR_VR)
      << std::hex << tag << " " << value << " " << st;
}

// Links the item into the sequence first and then frees it. The handle is passed by value, so the
// caller's variable keeps the old number and must not be used again.
void AddItem(int parent, unsigned long sequence, int item) {
  ASSERT_EQ(plat::MC_Set_Next_Value_From_Int(parent, sequence, item), plat::MC_NORMAL_COMPLETION);
  ASSERT_EQ(plat::MC_Free_Item(&item), plat::MC_NORMAL_COMPLETION);
}

// Runs a program with the given environment changes; its exit code.
int Run(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &input,
        pid_t *background = nullptr) {
  std::vector<std::string> envs;
  for (char **e = environ; *e; ++e) {
    std::string kv = *e;
    bool replaced = false;
    // The compared part includes the equals sign, so that setting FIREBIRD does not also drop
    // FIREBIRD_LOCK: the first 9 characters are "FIREBIRD=" in one and "FIREBIRD_" in the other.
    for (const std::string &x : env)
      replaced = replaced || kv.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    if (!replaced)
      envs.push_back(kv);
  }
  envs.insert(envs.end(), env.begin(), env.end());
  // These arrays point into the strings of args and envs, which must stay unchanged until the
  // program is started. Both end with a null pointer, as the call requires.
  std::vector<char *> argv, envp;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string &e : envs)
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Without input the program reads from /dev/null and cannot wait for a terminal.
  std::string in = input.empty() ? "/dev/null" : input;
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  const std::string log = gScratch + "spawn.log";
  // Opened for appending, because all programs started by a test share this log.
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in the order they were added: standard error is copied from standard output
  // only after that points at the log.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  // The path is not searched, so the first argument must name the program's file. Failure is
  // reported by the return value.
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0)
    return -1;
  // In the background 0 means started, not succeeded, and the caller has to wait for the process
  // later.
  if (background) {
    *background = pid;
    return 0;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal gives -1, the same as one that could not be started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

const std::string &Scratch() { return gScratch; }

// Reads the folder setting at each call, so a test that changes it is followed. The folder is
// created if absent and the result ends in a slash, which Root in the store tests relies on.
std::string Store() {
  std::string s = ReceptorAttrib::GetInstance()->DBFolder;
  if (s.empty() || s.back() != '/')
    s += '/';
  std::filesystem::create_directories(s);
  return s;
}

// Drops the leading backslash and turns the others round: \P\1.dcm becomes P/1.dcm below the
// store. An empty path gives the store itself.
std::string OnDisk(const std::string &relative) {
  std::string p = relative.substr(relative.empty() ? 0 : 1);
  for (char &c : p)
    if (c == '\\')
      c = '/';
  return Store() + p;
}

std::string Write(const std::string &file) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // Only these four letters, with no attributes, for tests that need a file to be present but not
  // an image.
  std::ofstream(file) << "DICM";
  return file;
}

void Lose(const std::string &store, Loss loss) {
  namespace fs = std::filesystem;
  if (loss == Loss::StoreFolder) {
    fs::remove_all(store);
    return;
  }
  // The files are collected before any is removed, since deleting entries during the walk could
  // upset the iterator. The folders stay, unlike in the case above.
  std::vector<fs::path> files;
  for (const auto &e : fs::recursive_directory_iterator(store))
    if (e.path().extension() == ".dcm")
      files.push_back(e.path());
  for (const fs::path &f : files)
    fs::remove(f);
}

std::string FreshDatabase() {
  static int counter = 0;
  // The process number keeps helpers and parent apart in the shared scratch folder, the counter
  // the databases of one process.
  const std::string dir =
      gScratch + "db" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "/";
  std::filesystem::create_directories(dir);
  const std::string file = dir + studydb::DicomDatabase::FileName;
  std::filesystem::copy_file(Template(), file);
  // Sets the mode explicitly, as a copy would otherwise take over the template's.
  std::filesystem::permissions(file, std::filesystem::perms(0660));
  return file;
}

namespace {

// The object as a message of the toolkit (freed by the caller).
int Message(const TestObject &s) {
  int id = -1;
  EXPECT_EQ(plat::MC_Open_Empty_Message(&id), plat::MC_NORMAL_COMPLETION);
  // More than one frame makes the object an Enhanced MR image, otherwise it is a plain MR image.
  Put(id, 0x00080016, s.frames > 1 ? "1.2.840.10008.5.1.4.1.1.4.1" : "1.2.840.10008.5.1.4.1.1.4");
  Put(id, 0x00080018, s.sopUID);
  Put(id, 0x0020000D, s.studyUID);
  Put(id, 0x0020000E, s.seriesUID);
  Put(id, 0x00100010, s.patientName);
  Put(id, 0x00100020, s.patientID);
  Put(id, 0x00100030, "19700203");
  Put(id, 0x00080060, s.modality);
  Put(id, 0x00200013, std::to_string(s.instanceNumber));
  Put(id, 0x00280002, "1");
  Put(id, 0x00280004, "MONOCHROME2");
  Put(id, 0x00280010, "2");
  Put(id, 0x00280011, "2");
  Put(id, 0x00280100, "16");
  Put(id, 0x00280101, "12");
  Put(id, 0x00280102, "11");
  Put(id, 0x00280103, "0");
  Put(id, 0x00280030, "0.5\\0.75");
  Put(id, 0x00200032, "-10\\-20.5\\30");
  Put(id, 0x00200037, "1\\0\\0\\0\\1\\0");
  if (s.frames > 1) {
    Put(id, 0x00280008, std::to_string(s.frames));
    // Each frame gets an item with its own position, nested in a per-frame item. The inner one is
    // linked first, because AddItem frees the handle it is given. The frames lie 5 apart: three of
    // them at 0, 5 and 10.
    for (int k = 0; k < s.frames; ++k) {
      int position = -1, perFrame = -1;
      EXPECT_EQ(plat::MC_Open_Item(&position, "ITEM"), plat::MC_NORMAL_COMPLETION);
      Put(position, 0x00200032, "0\\0\\" + std::to_string(k * 5));
      EXPECT_EQ(plat::MC_Open_Item(&perFrame, "ITEM"), plat::MC_NORMAL_COMPLETION);
      AddItem(perFrame, 0x00209113, position);
      AddItem(id, 0x52009230, perFrame);
    }
  }
  // Comes last so that a test's own values win over the defaults above.
  for (const auto &[tag, value] : s.extra)
    Put(id, tag, value);
  return id;
}

} // namespace

std::string WriteObject(const std::string &file, const TestObject &s) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  int id = Message(s);
  DicomIO io;
  EXPECT_TRUE(io.WriteMessage(id, file, "TESTS")) << io.GetfLastError();
  // After writing, the id may be that of a file object or still of a message, so the second call
  // frees it when the first does not.
  if (plat::MC_Free_File(&id) != plat::MC_NORMAL_COMPLETION)
    plat::MC_Free_Message(&id);
  return file;
}

// Compares the database with the files it names and returns one line per disagreement; an empty
// result means that none was found. The joins leave out file rows without an image.
std::vector<std::string> Misfiled(const std::string &db, const std::string &store) {
  std::vector<std::string> found;
  const auto rows = Rows(db, R"(SELECT t."ImageUID", t."Path", i."SerParent", s."StuParent", u."PatParentID",
    u."PatParentName" FROM "InstanceTable" t JOIN "ImageLevel" i ON i."SOPInsUID" = t."ImageUID"
    JOIN "SeriesLevel" s ON s."SerInsUID" = i."SerParent" JOIN "StudyLevel" u ON u."StuInsUID" = s."StuParent"
    ORDER BY t."ImageUID")");
  // Strips the final slashes, because a stored path brings its own separator: the store /d/ and
  // \P\1.dcm give /d/P/1.dcm.
  std::string root = store;
  while (!root.empty() && root.back() == '/')
    root.pop_back();
  DicomIO io;
  for (const auto &row : rows) {
    std::string file = root + (row[1].empty() || row[1][0] != '\\' ? "/" : "") + row[1];
    std::replace(file.begin(), file.end(), '\\', '/');
    if (!std::filesystem::is_regular_file(file)) {
      found.push_back(row[0] + ": no file " + row[1]);
      continue;
    }
    std::string values[5];
    // In the order of the selected columns. As the path takes column 1, values[k] belongs to row[k
    // + 1] from the series on.
    const unsigned long tags[5] = {DicomTags::SOPInstanceUID, DicomTags::SeriesInstanceUID,
                                   DicomTags::StudyInstanceUID, DicomTags::PatientID, DicomTags::PatientName};
    for (int k = 0; k < 5; ++k)
      io.ReadAttribute(file, tags[k], values[k]);
    // The file holds another image or none, so comparing its series, study and patient would only
    // repeat the same fault.
    if (values[0] != row[0]) {
      found.push_back(row[0] + ": " + row[1] + " holds " + (values[0].empty() ? "no image" : values[0]));
      continue;
    }
    const char *levels[4] = {"series", "study", "patient ID", "patient"};
    for (int k = 1; k < 5; ++k)
      if (values[k] != row[k + 1])
        found.push_back(row[0] + ": filed under the " + levels[k - 1] + " " + row[k + 1] +
                        ", its file says " + values[k]);
  }
  return found;
}

std::unique_ptr<DicomParser> Parse(const TestObject &s) {
  int id = Message(s);
  auto p = std::make_unique<DicomParser>(id);
  EXPECT_EQ(p->ParseForInsert(), 1) << p->GetLastError();
  // The message is needed only for parsing and is freed before the parser is handed out.
  plat::MC_Free_Message(&id);
  // Path and size are not part of the message, so they are filled in by hand. A path longer than
  // the field is cut.
  std::snprintf(p->instance.FilePath, sizeof p->instance.FilePath, "%s", s.path.c_str());
  p->instance.FileSize = s.fileSize;
  return p;
}

// Depends on its arguments alone, so separate processes build identical objects for the same
// number. Number 47 falls in series 7 of patient C1, with study UID ending in .1 and instance
// number 47 / 20 + 1 = 3, and has one frame.
TestObject Corpus(int i, bool oneStudy) {
  TestObject s;
  const int series = i % 20;
  // Taken from the series and not from i, so that a series never spreads over two patients.
  const int patient = oneStudy ? 0 : series % 2;
  s.patientName = patient ? "CORPUS^TWO" : "CORPUS^ONE";
  s.patientID = "C" + std::to_string(patient);
  // Adding 10 keeps the single study apart from the studies 0 and 1 of the usual corpus.
  s.studyUID = "1.2.826.0.9." + std::to_string(patient + (oneStudy ? 10 : 0));
  s.seriesUID = s.studyUID + "." + std::to_string(series);
  s.sopUID = s.seriesUID + "." + std::to_string(i);
  s.instanceNumber = i / 20 + 1;
  s.frames = i % 10 == 0 ? 3 : 1;
  s.path = "\\C\\" + std::to_string(series) + "\\" + std::to_string(i) + ".dcm";
  return s;
}

// Works out the expected frames of a series among the first 1000 objects. Each series has 50
// images; multiples of 10 fall only in series 0 and 10, which get 50 * 3 = 150 frames, while the
// others get 50.
int CorpusFrames(int series) {
  int frames = 0;
  for (int i = series; i < 1000; i += 20)
    frames += i % 10 == 0 ? 3 : 1;
  return frames;
}

// Returns at once; the caller must pass the result to WaitFor. If the program cannot be started
// the result stays -1, which WaitFor reports as a failure.
pid_t Start(const std::vector<std::string> &args) {
  pid_t pid = -1;
  Run(args, {"VELM_STUDYDB_HELPER=1"}, "", &pid);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  // The first test matters: waitpid with -1 would wait for any child, such as a private server.
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::vector<std::string>> Rows(const std::string &db, const std::string &sql,
                                           const std::vector<std::string> &params) {
  studydb::DicomDatabase::UseEngine();
  // Loaded anew at each call, so a PrivateServer selected in between is used from the next query
  // on.
  const studydb::DBSettings settings = studydb::DBSettings::Load();
  plat::TIBDatabase conn;
  conn.DatabaseName = studydb::DicomDatabase::ConnectionName(db);
  // Without a server the administrator reads, so grants cannot hide rows. On a server the
  // programs' own login is used, which PrivateServer creates there.
  conn.UserName = settings.server.empty() ? "SYSDBA" : studydb::DicomDatabase::User;
  conn.Password = settings.password;
  conn.Open();
  plat::TIBTransaction tr(conn);
  plat::TIBQuery q(conn, tr);
  q.SetSQL(sql);
  for (size_t i = 0; i < params.size(); ++i)
    q.SetString(int(i), params[i]);
  std::vector<std::vector<std::string>> rows;
  // Only a statement whose first word is SELECT returns rows; other statements are executed and
  // give an empty result. The text must hold more than blanks and newlines, or substr throws.
  const bool select = plat::UpperCase(sql.substr(sql.find_first_not_of(" \n"), 6)) == "SELECT";
  if (select)
    q.Open();
  else
    q.ExecSQL();
  for (; q.Active() && !q.Eof(); q.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < q.FieldCount(); ++i)
      row.push_back(q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString());
    rows.push_back(row);
  }
  // Needed for changes to last as well, since the function also runs statements that write.
  tr.Commit();
  return rows;
}

std::string Value(const std::string &db, const std::string &sql, const std::vector<std::string> &params) {
  auto rows = Rows(db, sql, params);
  return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

PrivateServer::PrivateServer() {
  studydb::DicomDatabase::UseEngine();
  fPort = velm_test::FreePort();
  // The port is part of the name, so servers running at the same time have separate folders.
  fFolder = gScratch + "server" + std::to_string(fPort) + "/";
  for (const char *sub : {"intl", "lock", "tmp"})
    std::filesystem::create_directories(fFolder + sub);
  std::filesystem::copy_file(plat::FirebirdRoot::SystemIntlLibrary(), fFolder + "intl/libfbintl.so");
  fPassword = "pw" + std::to_string(fPort) + std::to_string(::getpid());
  const std::string security = fFolder + "security.fdb";
  {
    // The inner block closes the file, so its contents are on disk before a program reads it. The
    // same holds for the script below.
    std::ofstream conf(fFolder + "firebird.conf");
    conf << "ServerMode = Super\nRemoteServicePort = " << fPort << "\nRemoteBindAddress = 127.0.0.1\n"
         << "SecurityDatabase = " << security
         << "\nAuthServer = Srp\nUserManager = Srp\nWireCrypt = Enabled\n";
  }
  // The security database from the system's script, then the login of the programs.
  {
    std::ofstream sql(fFolder + "security.sql");
    sql << "CREATE DATABASE '" << security << "' USER 'SYSDBA';\n"
        << std::ifstream(VELM_FB_SECURITY_SQL).rdbuf() << "\nCREATE USER DICOM PASSWORD '" << fPassword
        << "' USING PLUGIN Srp;\nCOMMIT;\n";
  }
  // The last slash is cut from the root folder. These variables make both programs use the
  // configuration, locks and temporary files of this server alone.
  const std::vector<std::string> env = {"FIREBIRD=" + fFolder.substr(0, fFolder.size() - 1),
                                        "FIREBIRD_LOCK=" + fFolder + "lock",
                                        "FIREBIRD_TMP=" + fFolder + "tmp"};
  // Must finish before the server starts, which needs the security database made here. The -b
  // option stops at the first error, so a broken script shows in the exit code.
  if (Run({VELM_FB_ISQL, "-q", "-b"}, env, fFolder + "security.sql") != 0) {
    ADD_FAILURE() << "security database not made; see " << gScratch << "spawn.log";
    return;
  }
  Run({VELM_FB_SERVER}, env, "", &fPid);
  // Waits until the port answers, at most 200 times 25 ms, or 5 seconds.
  for (int i = 0; i < 200 && !velm_test::LoopbackAccepts(fPort); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(velm_test::LoopbackAccepts(fPort)) << "server did not start";
}

PrivateServer::~PrivateServer() {
  // The settings are turned back and idle connections closed while the server still runs, so
  // nothing is left pointing at it.
  Select(false);
  studydb::DicomDatabase::CloseIdle();
  // Guards the signal: kill with -1 would reach every process the user may signal.
  if (fPid > 0) {
    ::kill(fPid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(fPid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // If the loop above has already collected the process, this returns -1 and not 0, so no signal
    // goes to a number that may belong to another process. A result of 0 means it ignored SIGTERM
    // for 5 seconds.
    if (::waitpid(fPid, &status, WNOHANG) == 0) {
      ::kill(fPid, SIGKILL);
      ::waitpid(fPid, &status, 0);
    }
  }
}

std::string PrivateServer::Address() const { return "127.0.0.1/" + std::to_string(fPort); }

// Works through the stored settings, so it affects everything that loads them afterwards,
// including Rows and helper processes. Switching off clears the server and the password together,
// and the destructor does so in any case.
void PrivateServer::Select(bool on) const {
  const char *key = studydb::DBSettings::RegistryKey;
  plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "DBServer", on ? Address() : "");
  studydb::DBSettings::SavePassword(on ? fPassword : "");
}

} // namespace studydb_test
