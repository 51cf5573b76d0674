// AddJobToLog of 10,000 image UIDs (one study, 50 series) beside the same
// statements sent straight through the client library (prepared once, one
// transaction): the module's own cost. The two pauses after the commands are
// left out; the command server is a listener on loopback that reads and
// drops. Embedded engine, forced writes off; SQLite (WAL, synchronous FULL)
// runs the same rows for reference.

#include "benchsupport/RatioReporter.h"
#include "platform/db/IBDatabase.h"
#include "plugins/studybase/joblog/TLogDBModule.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"
#include "studydb/TDBInsertModule.h"
#include "studydb/bench/RawClient.h"
#include "tagkit/ReceptorAttrib.h"

#include <ibase.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// kImages has to be a whole multiple of kChunk: the chunk loops below read images[from + i] for
// every i under kChunk without checking the end of the list. Here 10,000 / 200 gives 50 full
// look-ups.
const int kImages = 10000;
// Equal to TLogDBModule::kChunk, so that the hand-written look-ups carry as many UIDs per query as
// the module's; change both together or the ratio compares different statements.
const int kChunk = 200;

// Everything before the last dot is the series UID, which Template and the SQLite set-up build in
// the same way. i = 57 gives series 7 and "1.2.826.0.1.11.1.7.58". Neighbouring images lie in
// different series, so each chunk of 200 touches all 50 series with four images apiece.
std::string Uid(int i) { return "1.2.826.0.1.11.1." + std::to_string(i % 50) + "." + std::to_string(i + 1); }

// One database with the images, copied for every run.
const std::string &Template() {
  // The lambda runs once, on the first call; later calls return the same path. main makes that
  // first call before the benchmarks run.
  static const std::string db = [] {
    const std::string file = studybase_test::FreshDatabase();
    studydb::TDBInsertModule insert(nullptr, file);
    for (int i = 0; i < kImages; ++i) {
      studybase_test::TestObject o;
      o.studyUID = "1.2.826.0.1.11";
      o.seriesUID = "1.2.826.0.1.11.1." + std::to_string(i % 50);
      o.sopUID = Uid(i);
      o.instanceNumber = i + 1;
      o.path = "\\P\\S\\" + std::to_string(i + 1) + ".dcm";
      auto p = studybase_test::Parse(o);
      insert.InsertImage(p.get(), false);
    }
    studydb::DicomDatabase::CloseIdle();
    return file;
  }();
  return db;
}

// Gives each run a database in the same starting state, with no job rows left by the run before.
// The remote entity with uid 1, which the jobs name as their destination, is added to the copy and
// not to the template.
std::string Copy() {
  const std::string file = studybase_test::FreshDatabase();
  // Without overwrite_existing, copy_file fails when the target is already there.
  fs::copy_file(Template(), file, fs::copy_options::overwrite_existing);
  studybase_test::Rows(file, "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\") VALUES (1, 'PACS')");
  return file;
}

std::vector<std::string> Images() {
  std::vector<std::string> v;
  for (int i = 0; i < kImages; ++i)
    v.push_back(Uid(i));
  return v;
}

// Local time in the layout the log columns use, such as "2024.03.05 14:07:09": 19 characters and
// the terminator, well within the buffer.
std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &local);
  return text;
}

// Reads and drops every command.
class Listener {
public:
  // The port in the zeroed address is 0, so the kernel picks a free one; getsockname reads it back
  // and it is published through quillPort, where the module looks for the command port. The
  // constructor returns only after listen, so a command sent afterwards finds the socket ready.
  Listener() {
    fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fSocket, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fSocket, reinterpret_cast<sockaddr *>(&a), &len);
    ReceptorAttrib::GetInstance()->quillPort = ntohs(a.sin_port);
    ::listen(fSocket, 8);
    fThread = std::thread([this] {
      while (!fStop) {
        pollfd p{fSocket, POLLIN, 0};
        // The 20 ms limit lets the thread look at fStop again when no one connects; a blocking
        // accept alone would keep the destructor's join waiting.
        if (::poll(&p, 1, 20) <= 0)
          continue;
        const int c = ::accept(fSocket, nullptr, nullptr);
        char buf[64];
        // Reads until the peer closes its end and sends no answer. Connections are served one
        // after the other.
        while (c >= 0 && ::read(c, buf, sizeof buf) > 0) {
        }
        ::close(c);
      }
    });
  }
  ~Listener() {
    // The order matters: raise the flag, wait for the thread, then close the socket, so the thread
    // never polls a descriptor that is closed or already reused.
    fStop = true;
    fThread.join();
    ::close(fSocket);
  }

private:
  int fSocket;
  // Written by the destroying thread and read by the listener thread, hence atomic.
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// Times the AddJobToLog call alone. Each iteration gets its own database copy, connection lease
// and module, all made and released with the clock stopped, so no rows or statements carry over
// from the iteration before.
void BM_AddJobToLog(benchmark::State &state) {
  Listener listener;
  // A static shared by all modules. Left at 250, the pauses after STOP and CONTINUE would add 500
  // ms to every iteration and hide the cost being measured.
  TLogDBModule::CommandWaitMs = 0;
  const auto images = Images();
  for (auto _ : state) {
    state.PauseTiming();
    studydb::DicomDatabase::CloseIdle();
    const std::string db = Copy();
    auto lease = studydb::DicomDatabase::Acquire(db);
    auto module = std::make_unique<TLogDBModule>(lease->Database());
    state.ResumeTiming();
    module->AddJobToLog(images, 1, 1, "bench");
    state.PauseTiming();
    // Guards against a fast but empty run: if the look-ups found nothing, the time would mean
    // little. SkipWithError does not leave the loop body, so the releases below still happen.
    if (studybase_test::Value(db, "SELECT COUNT(*) FROM \"ImageLog\"") != std::to_string(kImages))
      state.SkipWithError("rows missing");
    // The module works on the lease's connection, which must outlive it, so the module goes first.
    module.reset();
    lease.reset();
    state.ResumeTiming();
  }
  // Puts back the header's initial value for whatever uses the module next in this process.
  TLogDBModule::CommandWaitMs = 250;
}

// ---- the same statements straight through the client library

void BM_Floor(benchmark::State &state) {
  // Built once, outside the loop, so making the 10,000 strings is not timed. The timed part of
  // this benchmark runs from attaching to the database through preparing, look-ups, inserts and
  // commit to detaching.
  const auto images = Images();
  for (auto _ : state) {
    state.PauseTiming();
    studydb::DicomDatabase::CloseIdle();
    const std::string db = Copy();
    state.ResumeTiming();
    const std::string now = Now();
    isc_db_handle dbh = 0;
    // The client library expects a transaction handle to be zero before isc_start_transaction
    // fills it in.
    isc_tr_handle tr = 0;
    dbh = studydb_bench::Attach(db);
    // Read committed with record versions, waiting on lock conflicts for a limited time. The
    // timeout is a length byte, 4, and then the value with its lowest byte first: 10, 0, 0, 0 is
    // 10 seconds. The block has no terminator; its length is passed as sizeof.
    const char tpb[] = {isc_tpb_version3,
                        isc_tpb_write,
                        isc_tpb_read_committed,
                        isc_tpb_rec_version,
                        isc_tpb_wait,
                        isc_tpb_lock_timeout,
                        4,
                        10,
                        0,
                        0,
                        0};
    CHECK(isc_start_transaction(st, &tr, 1, &dbh, short(sizeof tpb), tpb));
    studydb_bench::Raw user, addUser, find, study, series, image;
    // All six statements are prepared once and reused with new values. The last argument of each
    // Prepare equals the number of question marks in its text, so adding a column means changing
    // both.
    user.Prepare(&dbh, &tr, "SELECT \"LogUID\" FROM \"Log\" WHERE \"user\" = ?", 1);
    addUser.Prepare(&dbh, &tr, "INSERT INTO \"Log\" (\"user\") VALUES (?) RETURNING \"LogUID\"", 1);
    // Builds "?, ?, ..." with kChunk markers; only the first goes without a comma.
    std::string in;
    for (int i = 0; i < kChunk; ++i)
      in += i ? ", ?" : "?";
    // The join finds the study and series of each image, so the job needs only image UIDs. A UID
    // that the database does not hold yields no row.
    find.Prepare(&dbh, &tr,
                 "SELECT s.\"StuParent\", s.\"SerInsUID\", i.\"SOPInsUID\" FROM \"ImageLevel\" i JOIN "
                 "\"SeriesLevel\" s "
                 "ON s.\"SerInsUID\" = i.\"SerParent\" WHERE i.\"SOPInsUID\" IN (" +
                     in + ") ORDER BY 1, 2",
                 kChunk);
    study.Prepare(&dbh, &tr,
                  "INSERT INTO \"StudiesLog\" (\"LogUID\", \"StuInsUID\", \"RemoteUID\", \"status\", "
                  "\"start_datetime\", \"finish_datetime\", \"priority\") VALUES (?, ?, ?, ?, ?, ?, ?) "
                  "RETURNING \"LogStUID\"",
                  7);
    series.Prepare(&dbh, &tr,
                   "INSERT INTO \"SeriesLog\" (\"LogStUID\", \"SerInsUID\", \"status\", \"start_datetime\", "
                   "\"finish_datetime\") VALUES (?, ?, ?, ?, ?) RETURNING \"LogSeUID\"",
                   5);
    image.Prepare(&dbh, &tr,
                  "INSERT INTO \"ImageLog\" (\"LogSeUID\", \"SOPInsUID\", \"status\", \"start_datetime\", "
                  "\"finish_datetime\") VALUES (?, ?, ?, ?, ?)",
                  5);
    const std::string name = "bench", waiting = "Waiting";
    user.Text(0, name);
    CHECK(isc_dsql_execute(st, &tr, &user.h, 1, user.In()));
    // Fetches and clean-up calls report into this separate array, leaving st to the calls under
    // CHECK.
    ISC_STATUS_ARRAY fst;
    int logUID = 0;
    // A fetch returns 0 for a row and a non-zero code at the end of the rows, so it is compared
    // here and not passed to CHECK. No row means the user is new and gets one.
    if (isc_dsql_fetch(fst, &user.h, 1, user.Out()) == 0) {
      logUID = user.Returned();
    } else {
      addUser.Text(0, name);
      CHECK(isc_dsql_execute2(st, &tr, &addUser.h, 1, addUser.In(), addUser.Out()));
      logUID = addUser.Returned();
    }
    // DSQL_close ends the cursor but keeps the statement prepared. It applies on both branches,
    // since the execute opened the cursor even when no row came.
    isc_dsql_free_statement(fst, &user.h, DSQL_close);
    // These maps live for the whole job, not for one chunk: every series turns up in all 50
    // chunks, yet must get one row. The job ends with 1 study insert, 50 series inserts and 10,000
    // image inserts.
    std::map<std::string, int> studies;
    std::map<std::pair<int, std::string>, int> seriesRows;
    for (int from = 0; from < kImages; from += kChunk) {
      for (int i = 0; i < kChunk; ++i)
        find.Text(i, images[size_t(from + i)]);
      CHECK(isc_dsql_execute(st, &tr, &find.h, 1, find.In()));
      std::vector<std::array<std::string, 3>> rows;
      while (isc_dsql_fetch(fst, &find.h, 1, find.Out()) == 0)
        rows.push_back({find.Column(0), find.Column(1), find.Column(2)});
      // The cursor must be closed before the same statement is executed for the next chunk. The
      // rows were copied out above, so the inserts do not depend on it.
      isc_dsql_free_statement(fst, &find.h, DSQL_close);
      for (const auto &r : rows) {
        auto s = studies.find(r[0]);
        if (s == studies.end()) {
          study.Int(0, logUID);
          study.Text(1, r[0]);
          study.Int(2, 1);
          study.Text(3, waiting);
          study.Text(4, now);
          study.Text(5, now);
          study.Int(6, 1);
          // execute2 runs the insert and brings back the RETURNING value in one call, with no
          // cursor to fetch from or close. The image insert returns nothing and uses the plain
          // execute.
          CHECK(isc_dsql_execute2(st, &tr, &study.h, 1, study.In(), study.Out()));
          s = studies.emplace(r[0], study.Returned()).first;
        }
        // Keyed by the study's log row as well as the series UID, so a series row always hangs
        // under the study row it was made for.
        const auto key = std::make_pair(s->second, r[1]);
        auto se = seriesRows.find(key);
        if (se == seriesRows.end()) {
          series.Int(0, s->second);
          series.Text(1, r[1]);
          series.Text(2, waiting);
          series.Text(3, now);
          series.Text(4, now);
          CHECK(isc_dsql_execute2(st, &tr, &series.h, 1, series.In(), series.Out()));
          se = seriesRows.emplace(key, series.Returned()).first;
        }
        image.Int(0, se->second);
        image.Text(1, r[2]);
        image.Text(2, waiting);
        image.Text(3, now);
        image.Text(4, now);
        CHECK(isc_dsql_execute(st, &tr, &image.h, 1, image.In()));
      }
    }
    // One commit for the whole job. It has to come before the detach, which the client library
    // refuses while a transaction is open.
    CHECK(isc_commit_transaction(st, &tr));
    for (studydb_bench::Raw *r : {&user, &addUser, &find, &study, &series, &image})
      isc_dsql_free_statement(fst, &r->h, DSQL_drop);
    isc_detach_database(fst, &dbh);
  }
}

// ---- SQLite, for reference

void Exec(sqlite3 *db, const char *sql) {
  char *error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // The message is copied before sqlite3_free releases SQLite's buffer; the fixed text stands in
    // when SQLite gives none.
    const std::string m = error ? error : "sqlite";
    sqlite3_free(error);
    throw std::runtime_error(m);
  }
}

// Runs the same look-ups and inserts on SQLite. Creating the tables and filling in the images
// happens with the clock stopped; the timed part runs from Now to the COMMIT.
void BM_Sqlite(benchmark::State &state) {
  const auto images = Images();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string file = studybase_test::Scratch() + "joblog-bench.sqlite";
    // Removing a file that is not there is no error, so the first run passes too. The log goes
    // with the database, so a new file never meets an old log.
    fs::remove(file);
    fs::remove(file + "-wal");
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // An INTEGER PRIMARY KEY column is SQLite's row id, which is why sqlite3_last_insert_rowid can
    // supply LogUID, LogStUID and LogSeUID below, in place of RETURNING.
    Exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE SeriesLevel (SerInsUID TEXT PRIMARY KEY, StuParent TEXT);"
        "CREATE TABLE ImageLevel (SOPInsUID TEXT PRIMARY KEY, SerParent TEXT);"
        "CREATE TABLE Log (LogUID INTEGER PRIMARY KEY, user TEXT);"
        "CREATE TABLE StudiesLog (LogStUID INTEGER PRIMARY KEY, LogUID INTEGER, StuInsUID TEXT, RemoteUID "
        "INTEGER, status TEXT, start_datetime TEXT, finish_datetime TEXT, priority INTEGER);"
        "CREATE TABLE SeriesLog (LogSeUID INTEGER PRIMARY KEY, LogStUID INTEGER, SerInsUID TEXT, status "
        "TEXT, "
        "start_datetime TEXT, finish_datetime TEXT);"
        "CREATE TABLE ImageLog (LogImUID INTEGER PRIMARY KEY, LogSeUID INTEGER, SOPInsUID TEXT, status TEXT, "
        "start_datetime TEXT, finish_datetime TEXT);");
    // One transaction for the filling; otherwise each of the 10,000 inserts would commit, and
    // sync, by itself.
    Exec(db, "BEGIN");
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ImageLevel VALUES (?, ?)", -1, &ins, nullptr);
    for (int i = 0; i < kImages; ++i) {
      const std::string uid = Uid(i), ser = "1.2.826.0.1.11.1." + std::to_string(i % 50);
      // SQLITE_TRANSIENT makes SQLite take its own copy, as uid and ser end with each pass.
      sqlite3_bind_text(ins, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 2, ser.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    for (int s = 0; s < 50; ++s)
      Exec(db,
           ("INSERT INTO SeriesLevel VALUES ('1.2.826.0.1.11.1." + std::to_string(s) + "', '1.2.826.0.1.11')")
               .c_str());
    Exec(db, "COMMIT");
    state.ResumeTiming();
    const std::string now = Now();
    Exec(db, "BEGIN");
    Exec(db, "INSERT INTO Log (user) VALUES ('bench')");
    // Read at once: the next insert on this connection replaces the value.
    const sqlite3_int64 logUID = sqlite3_last_insert_rowid(db);
    std::string in;
    for (int i = 0; i < kChunk; ++i)
      in += i ? ", ?" : "?";
    sqlite3_stmt *find = nullptr, *study = nullptr, *series = nullptr, *image = nullptr;
    sqlite3_prepare_v2(
        db,
        ("SELECT s.StuParent, s.SerInsUID, i.SOPInsUID FROM ImageLevel i JOIN SeriesLevel s ON "
         "s.SerInsUID = i.SerParent WHERE i.SOPInsUID IN (" +
         in + ") ORDER BY 1, 2")
            .c_str(),
        -1, &find, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO StudiesLog (LogUID, StuInsUID, RemoteUID, status, start_datetime, "
                       "finish_datetime, priority) VALUES (?, ?, 1, 'Waiting', ?, ?, 1)",
                       -1, &study, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO SeriesLog (LogStUID, SerInsUID, status, start_datetime, finish_datetime) "
                       "VALUES (?, ?, 'Waiting', ?, ?)",
                       -1, &series, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ImageLog (LogSeUID, SOPInsUID, status, start_datetime, finish_datetime) "
                       "VALUES (?, ?, 'Waiting', ?, ?)",
                       -1, &image, nullptr);
    std::map<std::string, sqlite3_int64> studies;
    std::map<std::pair<sqlite3_int64, std::string>, sqlite3_int64> seriesRows;
    for (int from = 0; from < kImages; from += kChunk) {
      // SQLite numbers parameters from 1, the client library wrapper above from 0. SQLITE_STATIC,
      // without a copy, is enough because images outlives the statement.
      for (int i = 0; i < kChunk; ++i)
        sqlite3_bind_text(find, i + 1, images[size_t(from + i)].c_str(), -1, SQLITE_STATIC);
      std::vector<std::array<std::string, 3>> rows;
      // The column pointers last only until the next step or reset, so each row is copied into
      // strings.
      while (sqlite3_step(find) == SQLITE_ROW)
        rows.push_back({reinterpret_cast<const char *>(sqlite3_column_text(find, 0)),
                        reinterpret_cast<const char *>(sqlite3_column_text(find, 1)),
                        reinterpret_cast<const char *>(sqlite3_column_text(find, 2))});
      // Needed before the parameters can be bound anew for the next chunk.
      sqlite3_reset(find);
      for (const auto &r : rows) {
        auto s = studies.find(r[0]);
        if (s == studies.end()) {
          sqlite3_bind_int64(study, 1, logUID);
          // Bindings survive a reset, while r ends with its chunk, so its texts are copied; now
          // lives until the statements are finalized and is bound without a copy.
          sqlite3_bind_text(study, 2, r[0].c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(study, 3, now.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(study, 4, now.c_str(), -1, SQLITE_STATIC);
          sqlite3_step(study);
          sqlite3_reset(study);
          s = studies.emplace(r[0], sqlite3_last_insert_rowid(db)).first;
        }
        const auto key = std::make_pair(s->second, r[1]);
        auto se = seriesRows.find(key);
        if (se == seriesRows.end()) {
          sqlite3_bind_int64(series, 1, s->second);
          sqlite3_bind_text(series, 2, r[1].c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(series, 3, now.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(series, 4, now.c_str(), -1, SQLITE_STATIC);
          sqlite3_step(series);
          sqlite3_reset(series);
          se = seriesRows.emplace(key, sqlite3_last_insert_rowid(db)).first;
        }
        sqlite3_bind_int64(image, 1, se->second);
        sqlite3_bind_text(image, 2, r[2].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(image, 3, now.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(image, 4, now.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(image);
        sqlite3_reset(image);
      }
    }
    Exec(db, "COMMIT");
    state.PauseTiming();
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    for (sqlite3_stmt *s : {find, study, series, image})
      sqlite3_finalize(s);
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

} // namespace

// Wall-clock time, because CPU time of this thread would leave out waits for the disk. Five fixed
// iterations keep the number of database copies small and equal for all three.
BENCHMARK(BM_AddJobToLog)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Template();
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("AddJobToLog time / the same statements straight through the client library");
  // The ratio finds its two runs by name, so the strings must match the registered functions. 120
  // ms beside 100 ms gives 1.2. The goal is only printed text: main returns 0 whatever the ratio.
  rep.PrintRatio("10,000 images, forced writes off", "BM_AddJobToLog", "BM_Floor", "goal: within 1.2");
  rep.PrintTitle("SQLite (WAL, synchronous FULL) time / the client library's, for reference");
  rep.PrintRatio("10,000 images", "BM_Sqlite", "BM_Floor");
  studydb::DicomDatabase::CloseIdle();
  benchmark::Shutdown();
  return 0;
}
