// The service's job log on a database with forced writes on: a job of
// 10,000 UIDs registered, the send queue read over its 10,000 waiting
// images, and 1,000 images reported "Sent" one by one (each a durable
// commit); each with the connection kept and, for comparison, attached anew
// for every operation. Also the resident memory over 100 refills of the
// queue, and what the queue holds per waiting image.

#include "benchsupport/RatioReporter.h"
#include "platform/db/IBDatabase.h"
#include "receptor/joblog/TLogDBModule.h"
#include "receptor/tests/ServiceTestSupport.h"
#include "studydb/DicomDatabase.h"
#include "studydb/Statements.h"
#include "studydb/TDBInsertModule.h"
#include "studydb/bench/RawClient.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <ibase.h>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;
using receptor::LogStatus;
using receptor::TLogDBModule;

namespace {

// Must stay a multiple of kChunk: BM_AddJobToLogFloor reads whole chunks by index, with no bounds
// check for a short last one. 10,000 / 200 gives 50 chunks.
const int kImages = 10000;
const int kChunk = 200; // the module looks images up 200 at a time

std::vector<std::string> Uids() {
  std::vector<std::string> uids;
  // Spreads the images over 50 series of 200 each: i = 0 gives ...11.1.0.1 and i = 51 gives
  // ...11.1.1.52. The part before the last number has to equal the series UID that Template gives
  // image i.
  for (int i = 0; i < kImages; ++i)
    uids.push_back("1.2.826.0.1.11.1." + std::to_string(i % 50) + "." + std::to_string(i + 1));
  return uids;
}

// The images and one remote entity, forced writes on; copied for every run.
const std::string &Template() {
  // The initialiser of a local static runs once, at the first call, so the slow insertion of
  // 10,000 images is shared by the benchmarks and each run pays for a file copy instead.
  static const std::string db = [] {
    const std::string file = studydb_test::FreshDatabase();
    studydb::TDBInsertModule insert(nullptr, file);
    const std::vector<std::string> uids = Uids();
    for (int i = 0; i < kImages; ++i) {
      studydb_test::TestObject o;
      o.studyUID = "1.2.826.0.1.11";
      o.seriesUID = "1.2.826.0.1.11.1." + std::to_string(i % 50);
      o.sopUID = uids[size_t(i)];
      o.instanceNumber = i + 1;
      o.path = "\\P\\S\\" + std::to_string(i + 1) + ".dcm";
      auto p = studydb_test::Parse(o);
      insert.InsertImage(p.get(), false);
    }
    // This uid is the remote that the jobs are registered for. The queue is read through a join of
    // StudiesLog with RemoteEntities, so without this row the join would return no study.
    studydb_test::Rows(file, R"(INSERT INTO "RemoteEntities" ("uid", "name") VALUES (1, 'PACS'))");
    studydb::DicomDatabase::CloseIdle();
    plat::TIBDatabase d;
    d.DatabaseName = file;
    d.UserName = "SYSDBA";
    // Forced writes are a property kept in the database file itself, so a copy of the file has
    // them on without setting them again.
    d.ForcedWrites = true;
    d.Open();
    d.Close();
    return file;
  }();
  return db;
}

// A second call with the same name replaces the earlier file, so each run starts without the
// previous run's log rows. Idle connections are closed first, since they could still hold the
// template or the old copy open while the files are replaced.
std::string Copy(const std::string &name) {
  studydb::DicomDatabase::CloseIdle();
  const std::string file = studydb_test::Scratch() + name + ".ib";
  fs::remove(file);
  fs::copy_file(Template(), file);
  return file;
}

// The job of every image registered.
void WithJob(TLogDBModule &m) {
  std::vector<std::string> uids = Uids();
  m.AddJobToLog(uids, 1, 0, "bench");
}

// With attachEach the connection is given up after the operation, so the next one pays for a new
// attachment; otherwise this does nothing and the connection is kept.
void Detach(TLogDBModule &m, bool attachEach) {
  if (attachEach)
    m.setDBIsConnected(false);
}

void BM_AddJobToLog(benchmark::State &state) {
  for (auto _ : state) {
    // Copying the database and building the UIDs stay out of the measured time. Each iteration
    // takes a new copy, as a second registration would otherwise run against a log already holding
    // 10,000 image rows.
    state.PauseTiming();
    TLogDBModule m(Copy("addjob"));
    std::vector<std::string> uids = Uids();
    state.ResumeTiming();
    if (!m.AddJobToLog(uids, 1, 0, "bench"))
      state.SkipWithError("nothing registered");
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

void BM_GetPriorityList(benchmark::State &state) {
  TLogDBModule m(Copy("queue"));
  WithJob(m);
  for (auto _ : state) {
    // The images belong to one study and go to one remote, so the queue must hold exactly one
    // transfer with 10,000 keys. No reset is made between iterations: each read has to find the
    // whole job again.
    TransferQueue queue;
    m.GetPriorityList(queue);
    if (queue.size() != 1 || queue[0]->getImageList().size() != size_t(kImages))
      state.SkipWithError("not the job");
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

void BM_UpdateImageStatusSent(benchmark::State &state) {
  const bool attachEach = state.range(0) != 0;
  TLogDBModule m(Copy("sent"));
  WithJob(m);
  TransferQueue queue;
  m.GetPriorityList(queue);
  const std::vector<int> ids = queue.front()->getImageList();
  // Counts on across iterations, so that each report goes to an image not yet reported. One
  // iteration uses ids[0] to ids[999]; the modulo would start over after 10,000 reports.
  size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      m.UpdateImageStatus(ids[next++ % ids.size()], LogStatus::Sent, "Sent ok");
      Detach(m, attachEach);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// The same reports straight through the client library: attached once, the
// statements prepared once, a transaction and its commit per report.
void BM_UpdateImageStatusSentFloor(benchmark::State &state) {
  std::vector<int> ids;
  std::string file;
  {
    // The module registers the job and supplies the image keys, then goes out of scope. With the
    // idle connections closed as well, the raw attachment below does not share the file with the
    // module's connection.
    TLogDBModule m(Copy("sentfloor"));
    WithJob(m);
    TransferQueue queue;
    m.GetPriorityList(queue);
    ids = queue.front()->getImageList();
  }
  studydb::DicomDatabase::CloseIdle();
  file = studydb_test::Scratch() + "sentfloor.ib";
  isc_db_handle db = studydb_bench::Attach(file);
  isc_tr_handle tr = 0;
  // Preparing needs a transaction, but prepared statements belong to the attachment: they stay
  // valid after this one is committed and serve every later transaction.
  studydb_bench::Begin(db, tr);
  studydb_bench::Raw update, parent, waiting;
  update.Prepare(
      &db, &tr,
      R"(UPDATE "ImageLog" SET "status" = ?, "finish_datetime" = ?, "info" = ? WHERE "LogImUID" = ?)", 4);
  parent.Prepare(&db, &tr, R"(SELECT "LogSeUID" FROM "ImageLog" WHERE "LogImUID" = ?)", 1);
  // The count is fetched but its value is not used; the query is here for its cost.
  waiting.Prepare(&db, &tr, R"(SELECT COUNT(*) FROM "ImageLog" WHERE "LogSeUID" = ? AND "status" = ?)", 2);
  CHECK(isc_commit_transaction(st, &tr));
  const std::string sent = "Sent", now = TLogDBModule::NowText(), info = "Sent ok", waitingText = "Waiting";
  size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const int id = ids[next++ % ids.size()];
      studydb_bench::Begin(db, tr);
      update.Text(0, sent);
      update.Text(1, now);
      update.Text(2, info);
      update.Int(3, id);
      CHECK(isc_dsql_execute(st, &tr, &update.h, 1, update.In()));
      parent.Int(0, id);
      CHECK(isc_dsql_execute(st, &tr, &parent.h, 1, parent.In()));
      // A status array of its own for fetching and closing, whose results are not checked; st is
      // left to the calls under CHECK.
      ISC_STATUS_ARRAY fst;
      isc_dsql_fetch(fst, &parent.h, 1, parent.Out());
      const int series = parent.Returned();
      // DSQL_close ends the cursor but keeps the statement prepared. Without it the next execution
      // would meet a cursor that is still open. The series key is read from the output buffer
      // before this.
      isc_dsql_free_statement(fst, &parent.h, DSQL_close);
      waiting.Int(0, series);
      waiting.Text(1, waitingText);
      CHECK(isc_dsql_execute(st, &tr, &waiting.h, 1, waiting.In()));
      isc_dsql_fetch(fst, &waiting.h, 1, waiting.Out());
      isc_dsql_free_statement(fst, &waiting.h, DSQL_close);
      // The commit sits inside the loop, so 1,000 reports make 1,000 durable commits, which is
      // what the module is measured against.
      CHECK(isc_commit_transaction(st, &tr));
    }
  }
  ISC_STATUS_ARRAY fst;
  for (studydb_bench::Raw *r : {&update, &parent, &waiting})
    isc_dsql_free_statement(fst, &r->h, DSQL_drop);
  isc_detach_database(fst, &db);
  state.SetItemsProcessed(state.iterations() * 1000);
}

// The registration of the same job straight through the client library:
// attached once, the module's statements prepared once, one transaction.
void BM_AddJobToLogFloor(benchmark::State &state) {
  using studydb_bench::Raw;
  const std::vector<std::string> uids = Uids();
  for (auto _ : state) {
    // The file copy, the attachment and the start of the transaction are not timed. The
    // preparation of the statements is, once for each registration.
    state.PauseTiming();
    const std::string file = Copy("addjobfloor");
    isc_db_handle db = studydb_bench::Attach(file);
    isc_tr_handle tr = 0;
    studydb_bench::Begin(db, tr);
    const std::string now = TLogDBModule::NowText(), waiting = "Waiting", user = "bench";
    state.ResumeTiming();
    Raw findUser, addUser, find, findStudy, addStudy, findSeries, addSeries, addImage;
    findUser.Prepare(&db, &tr, studydb::sql::SelectLogUser, 1);
    addUser.Prepare(&db, &tr, studydb::sql::InsertLogUser, 1);
    // Builds "?, ?, ..., ?" with 200 marks, so one prepared statement serves every chunk. Its
    // parameter count is fixed, hence the need for full chunks.
    std::string marks;
    for (int i = 0; i < kChunk; ++i)
      marks += i ? ", ?" : "?";
    // An image UID unknown to ImageLevel returns no row and is not registered; the count compared
    // after the commit would show it.
    find.Prepare(&db, &tr,
                 R"(SELECT s."StuParent", s."SerInsUID", i."SOPInsUID", i."ImaNum" FROM "SeriesLevel" s )"
                 R"(JOIN "ImageLevel" i ON s."SerInsUID" = i."SerParent" WHERE i."SOPInsUID" IN ()" +
                     marks + R"() ORDER BY s."StuParent", s."SerInsUID", i."ImaNum")",
                 kChunk);
    // A study row is identified by its UID, start time and remote together, so the same study sent
    // in a job with another start time gets a row of its own.
    findStudy.Prepare(&db, &tr,
                      R"(SELECT "LogStUID" FROM "StudiesLog" WHERE "StuInsUID" = ? )"
                      R"(AND "start_datetime" = ? AND "RemoteUID" = ?)",
                      3);
    addStudy.Prepare(&db, &tr, studydb::sql::InsertStudiesLog, 7);
    findSeries.Prepare(&db, &tr,
                       R"(SELECT "LogSeUID" FROM "SeriesLog" WHERE "SerInsUID" = ? )"
                       R"(AND "start_datetime" = ? AND "LogStUID" = ?)",
                       3);
    addSeries.Prepare(&db, &tr, studydb::sql::InsertSeriesLog, 6);
    addImage.Prepare(&db, &tr, studydb::sql::InsertImageLog, 5);
    // -1 stands for "no row found" here and for the study and series keys below; the insert then
    // supplies the key.
    int64_t logUID = -1;
    findUser.Text(0, user);
    studydb_bench::Fetch(tr, findUser, [&] { logUID = findUser.Integer(0); });
    if (logUID == -1) {
      addUser.Text(0, user);
      // isc_dsql_execute2 hands the inserted row's key back in the same call, through the output
      // buffer, so no second query is needed.
      CHECK(isc_dsql_execute2(st, &tr, &addUser.h, 1, addUser.In(), addUser.Out()));
      logUID = addUser.Integer(0);
    }
    // Keys already looked up or inserted in this job. Images 0 to 199 touch all 50 series, four
    // images each, so the first chunk fills both maps and the other 49 chunks insert image rows
    // alone.
    std::map<std::string, int64_t> studies;
    std::map<std::pair<int64_t, std::string>, int64_t> series;
    size_t inserted = 0;
    for (size_t from = 0; from < uids.size(); from += kChunk) {
      for (int i = 0; i < kChunk; ++i)
        find.Text(i, uids[from + size_t(i)]);
      // The rows are copied out before anything is inserted, so the cursor of find is read to its
      // end first and the texts no longer depend on its buffers.
      std::vector<std::array<std::string, 3>> found;
      studydb_bench::Fetch(tr, find, [&] {
        found.push_back({find.Column(0), find.Column(1), find.Column(2)});
      });
      for (const auto &f : found) {
        auto study = studies.find(f[0]);
        if (study == studies.end()) {
          int64_t key = -1;
          findStudy.Text(0, f[0]);
          findStudy.Text(1, now);
          // The remote's uid, the one that Template inserted.
          findStudy.Int(2, 1);
          studydb_bench::Fetch(tr, findStudy, [&] { key = findStudy.Integer(0); });
          if (key == -1) {
            addStudy.Int(0, logUID);
            addStudy.Text(1, f[0]);
            addStudy.Int(2, 1);
            addStudy.Text(3, waiting);
            addStudy.Text(4, now);
            addStudy.Text(5, now);
            addStudy.Int(6, 0);
            CHECK(isc_dsql_execute2(st, &tr, &addStudy.h, 1, addStudy.In(), addStudy.Out()));
            key = addStudy.Integer(0);
          }
          study = studies.emplace(f[0], key).first;
        }
        // The study's log key is part of the map key, since a series row belongs to one study row:
        // findSeries asks for both as well.
        const auto seriesId = std::make_pair(study->second, f[1]);
        auto row = series.find(seriesId);
        if (row == series.end()) {
          int64_t key = -1;
          findSeries.Text(0, f[1]);
          findSeries.Text(1, now);
          findSeries.Int(2, study->second);
          studydb_bench::Fetch(tr, findSeries, [&] { key = findSeries.Integer(0); });
          if (key == -1) {
            addSeries.Int(0, study->second);
            addSeries.Text(1, f[1]);
            addSeries.Text(2, waiting);
            addSeries.Text(3, now);
            addSeries.Text(4, now);
            addSeries.NullParam(5);
            CHECK(isc_dsql_execute2(st, &tr, &addSeries.h, 1, addSeries.In(), addSeries.Out()));
            key = addSeries.Integer(0);
          }
          row = series.emplace(seriesId, key).first;
        }
        addImage.Int(0, row->second);
        addImage.Text(1, f[2]);
        addImage.Text(2, waiting);
        addImage.Text(3, now);
        addImage.Text(4, now);
        // Plain isc_dsql_execute, unlike for studies and series: nothing refers to the image row's
        // key later on.
        CHECK(isc_dsql_execute(st, &tr, &addImage.h, 1, addImage.In()));
        ++inserted;
      }
    }
    // One commit covers the whole job and lies within the measured time, so its forced write is
    // counted once for 10,000 images.
    CHECK(isc_commit_transaction(st, &tr));
    state.PauseTiming();
    if (inserted != uids.size())
      state.SkipWithError("not every image registered");
    ISC_STATUS_ARRAY fst;
    for (Raw *r : {&findUser, &addUser, &find, &findStudy, &addStudy, &findSeries, &addSeries, &addImage})
      isc_dsql_free_statement(fst, &r->h, DSQL_drop);
    isc_detach_database(fst, &db);
    // Ends the pause begun after the commit; the library expects a running timer when the
    // iteration ends.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

// The send queue read straight through the client library with the module's
// statements: the waiting studies, their waiting series, and the files and
// keys of each series' waiting images, in one transaction.
void BM_GetPriorityListFloor(benchmark::State &state) {
  using studydb_bench::Raw;
  const std::string file = Copy("queuefloor");
  {
    // The module lives just long enough to register the job, so that its connection is not in use
    // once the raw attachment is made.
    TLogDBModule m(file);
    WithJob(m);
  }
  studydb::DicomDatabase::CloseIdle();
  isc_db_handle db = studydb_bench::Attach(file);
  isc_tr_handle tr = 0;
  studydb_bench::Begin(db, tr);
  Raw studiesQuery, seriesQuery, imagesQuery;
  studiesQuery.Prepare(
      &db, &tr,
      R"(SELECT s."priority", r."storageSCPTitle", r."storageNode", r."storagePort", )"
      R"(s."finish_datetime", s."LogStUID", s."start_datetime" FROM "StudiesLog" s JOIN "RemoteEntities" r )"
      R"(ON s."RemoteUID" = r."uid" WHERE s."status" = ? ORDER BY s."priority" DESC, s."finish_datetime")",
      1);
  seriesQuery.Prepare(&db, &tr, R"(SELECT "LogSeUID" FROM "SeriesLog" WHERE "LogStUID" = ? AND "status" = ?)",
                      2);
  // ImageLog knows an image by its UID alone; the file's path comes from InstanceTable. Sorting by
  // the log key gives each series' files a fixed order.
  imagesQuery.Prepare(&db, &tr,
                      R"(SELECT t."Path", i."LogImUID" FROM "InstanceTable" t JOIN "ImageLog" i )"
                      R"(ON t."ImageUID" = i."SOPInsUID" WHERE i."LogSeUID" = ? AND i."status" = ? )"
                      R"(ORDER BY i."LogImUID")",
                      2);
  CHECK(isc_commit_transaction(st, &tr));
  const std::string waiting = "Waiting";
  for (auto _ : state) {
    studydb_bench::Begin(db, tr);
    struct Study {
      int64_t priority, port, key;
      std::string aeTitle, host, finish, start;
    };
    std::vector<Study> studies;
    studiesQuery.Text(0, waiting);
    studydb_bench::Fetch(tr, studiesQuery, [&] {
      auto &q = studiesQuery;
      // The values follow the members of Study, not the columns of the SELECT: priority, port and
      // key first, then the texts. A null priority or port becomes -1.
      studies.push_back({q.Null(0) ? -1 : q.Integer(0), q.Null(3) ? -1 : q.Integer(3), q.Integer(5),
                         q.Column(1), q.Column(2), q.Column(4), q.Column(6)});
    });
    size_t images = 0;
    for (const Study &study : studies) {
      // The series keys are collected before the image queries start. This job gives 50 keys,
      // hence 50 image queries of 200 rows each.
      std::vector<int64_t> seriesKeys;
      seriesQuery.Int(0, study.key);
      seriesQuery.Text(1, waiting);
      studydb_bench::Fetch(tr, seriesQuery, [&] { seriesKeys.push_back(seriesQuery.Integer(0)); });
      std::vector<std::string> files;
      std::vector<int> keys;
      for (int64_t key : seriesKeys) {
        imagesQuery.Int(0, key);
        imagesQuery.Text(1, waiting);
        studydb_bench::Fetch(tr, imagesQuery, [&] {
          files.push_back(imagesQuery.Column(0));
          keys.push_back(int(imagesQuery.Integer(1)));
        });
      }
      images += keys.size();
      // The paths are not used afterwards; this keeps the compiler from dropping the work of
      // building them. The keys need no such call, as their number goes into the check below.
      benchmark::DoNotOptimize(files.data());
    }
    CHECK(isc_commit_transaction(st, &tr));
    if (images != size_t(kImages))
      state.SkipWithError("not the job");
  }
  ISC_STATUS_ARRAY fst;
  for (Raw *r : {&studiesQuery, &seriesQuery, &imagesQuery})
    isc_dsql_free_statement(fst, &r->h, DSQL_drop);
  isc_detach_database(fst, &db);
  state.SetItemsProcessed(state.iterations() * kImages);
}

long ResidentKiB() { return receptor_test::StatusKb(::getpid(), "VmRSS"); }

// Compares the resident memory after the first fill with that after 100 more: memory kept by each
// refill would show as a difference between the two counters.
void BM_RefillMemory(benchmark::State &state) {
  TLogDBModule m(Copy("refill"));
  WithJob(m);
  for (auto _ : state) {
    TransferQueue queue;
    m.GetPriorityList(queue);
    const long afterOne = ResidentKiB();
    size_t bytes = 0;
    for (const auto &t : queue) {
      // Counts what is reserved, not what is used. A string of up to 15 characters is taken to lie
      // inside the string object; a longer one adds its heap block, capacity plus the final zero.
      // A stored path such as \P\S\10000.dcm has 14 characters and adds nothing.
      bytes += sizeof(Transfer) + t->getImageList().capacity() * sizeof(int);
      for (const std::string &f : t->getFilenames())
        bytes += sizeof(std::string) + (f.capacity() > 15 ? f.capacity() + 1 : 0);
    }
    for (int i = 0; i < 100; ++i) {
      // The old transfers are released before the next fill, so that two full queues do not add up
      // in the figure.
      m.resetSending(true);
      queue.clear();
      m.GetPriorityList(queue);
    }
    state.counters["queue_bytes_per_image"] = double(bytes) / kImages;
    state.counters["rss_after_1_KiB"] = double(afterOne);
    state.counters["rss_after_101_KiB"] = double(ResidentKiB());
  }
}

} // namespace

// The benchmarks are timed by the clock on the wall, because much of the work is waiting for the
// disk and CPU time would leave that out. The small fixed iteration counts keep the number of
// database copies and durable commits low.
BENCHMARK(BM_AddJobToLog)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddJobToLogFloor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetPriorityList)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetPriorityListFloor)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument 0 keeps the connection, 1 attaches anew after each report; main names the two variants
// by the suffixes /0 and /1.
BENCHMARK(BM_UpdateImageStatusSent)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UpdateImageStatusSentFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefillMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // The same reporter receives the runs and prints the ratios, so the PrintRatio calls have to
  // come after RunSpecifiedBenchmarks. The names given there must match the registered functions.
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("The job log / the same statements straight through the client library, forced writes on");
  rep.PrintRatio("AddJobToLog, 10,000 UIDs", "BM_AddJobToLog", "BM_AddJobToLogFloor", "goal: at most 1.2");
  rep.PrintRatio("GetPriorityList, 10,000 waiting images", "BM_GetPriorityList", "BM_GetPriorityListFloor",
                 "goal: at most 1.2");
  rep.PrintRatio("1,000 reports \"Sent\", each a durable commit", "BM_UpdateImageStatusSent/0",
                 "BM_UpdateImageStatusSentFloor", "goal: at most 1.2");
  // Printed for comparison, without a goal.
  rep.PrintRatio("the same, attached anew for every report", "BM_UpdateImageStatusSent/1",
                 "BM_UpdateImageStatusSentFloor");
  benchmark::Shutdown();
  return 0;
}
