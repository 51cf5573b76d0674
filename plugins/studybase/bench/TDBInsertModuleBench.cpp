// InsertImage beside the same statements sent straight through the client
// library (prepared once, one transaction per image): the floor that the
// module's own cost is measured against. Embedded engine, forced writes off
// (where the module's cost shows) and on (where the engine's commit
// dominates); SQLite (WAL, synchronous FULL) runs the same rows for reference.
// Cases: 1,000 single-frame objects in 20 series, one 500-frame object, and
// the resident memory over 10,000 inserts after a warm-up.

#include "benchsupport/RatioReporter.h"
#include "platform/db/FirebirdRoot.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/studybase/bench/RawInserter.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"
#include "studydb/TDBInsertModule.h"

#include <ibase.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using namespace studybase_test;
using namespace studybase_bench;

namespace {

// Also the period after which the memory cases start over with the same corpus objects.
const int kImages = 1000;
const int kBigFrames = 500;

// Parsed once and kept for the whole run. Main calls this and Big() before the first case, so
// parsing stays out of the insert times.
std::vector<std::unique_ptr<DicomParser>> &Singles() {
  static std::vector<std::unique_ptr<DicomParser>> parsed = [] {
    std::vector<std::unique_ptr<DicomParser>> v;
    for (int i = 0; i < kImages; ++i) {
      TestObject s = Corpus(i, false);
      s.frames = 1;
      v.push_back(Parse(s));
    }
    return v;
  }();
  return parsed;
}

// The first corpus object again, but with 500 frames. A pass inserts either this one or the
// singles, never both into one database.
DicomParser &Big() {
  static std::unique_ptr<DicomParser> p = [] {
    TestObject s = Corpus(0, false);
    s.frames = kBigFrames;
    return Parse(s);
  }();
  return *p;
}

// A fresh database with forced writes as asked.
std::string NewDatabase(bool forcedWrites) {
  // Forced writes is a setting kept in the database file itself. Opening the file once with it and
  // closing again is therefore enough, and the code that opens it later needs only the file name.
  const std::string file = FreshDatabase();
  plat::TIBDatabase db;
  db.DatabaseName = file;
  db.UserName = "SYSDBA";
  db.ForcedWrites = forcedWrites;
  db.Open();
  db.Close();
  return file;
}

// ---- the module

void BM_Module(benchmark::State &state) {
  // The first argument selects forced writes, the second the 500-frame object instead of the 1,000
  // singles.
  const bool fw = state.range(0) != 0;
  const bool big = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    studydb::DicomDatabase::CloseIdle();
    const std::string db = NewDatabase(fw);
    state.ResumeTiming();
    if (big) {
      studydb::TDBInsertModule m(nullptr, db);
      if (m.InsertImage(&Big(), false) != 0)
        state.SkipWithError(m.GetLastError().c_str());
    } else {
      // A new module is built for each image inside the timed part, so its set-up and tear-down
      // count towards the module's cost. Any result other than 0 is a failure.
      for (auto &p : Singles()) {
        studydb::TDBInsertModule m(nullptr, db);
        if (m.InsertImage(p.get(), false) != 0) {
          state.SkipWithError(m.GetLastError().c_str());
          // SkipWithError marks the case as failed but does not leave the loop, hence the break.
          break;
        }
      }
    }
  }
  // One item for the big object, 1,000 for the singles, so the item rate reads as images per
  // second.
  state.SetItemsProcessed(state.iterations() * (big ? 1 : kImages));
}

// ---- the floor: the client library straight

void BM_Floor(benchmark::State &state) {
  const bool fw = state.range(0) != 0;
  const bool big = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string db = NewDatabase(fw);
    state.ResumeTiming();
    try {
      // One inserter serves all images of the pass, and building it is timed as well. Unlike the
      // module, it reports failure by throwing, so one handler covers both branches.
      RawInserter raw(db);
      if (big) {
        raw.Insert(Big(), studydb::TDBInsertModule::GetInsertDateTime());
      } else {
        for (auto &p : Singles())
          raw.Insert(*p, studydb::TDBInsertModule::GetInsertDateTime());
      }
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
    }
  }
  state.SetItemsProcessed(state.iterations() * (big ? 1 : kImages));
}

// ---- SQLite, for reference: the same rows, counts kept by triggers

const char *kSqliteSchema = R"(
CREATE TABLE PatientLevel (PatNam TEXT NOT NULL, PatID TEXT NOT NULL, PatBirDat INTEGER, PatBirTim TEXT,
  PatSex TEXT, InsertDateTime TEXT, NumPatRelStu INTEGER, NumPatRelSer INTEGER, NumPatRelIma INTEGER,
  PRIMARY KEY (PatID, PatNam));
CREATE TABLE StudyLevel (StuInsUID TEXT PRIMARY KEY, PatParentID TEXT, PatParentName TEXT, StuDes TEXT,
  InsertDateTime TEXT, NumStuRelSer INTEGER, NumStuRelIma INTEGER);
CREATE TABLE SeriesLevel (SerInsUID TEXT PRIMARY KEY, StuParent TEXT, Modality TEXT, InsertDateTime TEXT,
  NumSerRelIma INTEGER);
CREATE TABLE ImageLevel (SOPInsUID TEXT PRIMARY KEY, SerParent TEXT, NumOfFrames INTEGER, InsertDateTime TEXT);
CREATE TABLE ImageFrame (SOPInsUID TEXT, FrameNum INTEGER, Row INTEGER, Col INTEGER, ImaPosx REAL, ImaPosy REAL,
  ImaPosz REAL, PixelSpacingR REAL, PixelSpacingC REAL, PRIMARY KEY (SOPInsUID, FrameNum));
CREATE TABLE InstanceTable (InstanceUID INTEGER PRIMARY KEY, ImageUID TEXT UNIQUE, Path TEXT, FileSize INTEGER);
CREATE TRIGGER ImageCount AFTER INSERT ON ImageLevel BEGIN
  UPDATE SeriesLevel SET NumSerRelIma = NumSerRelIma + NEW.NumOfFrames WHERE SerInsUID = NEW.SerParent; END;
CREATE TRIGGER SeriesCount AFTER UPDATE OF NumSerRelIma ON SeriesLevel BEGIN
  UPDATE StudyLevel SET NumStuRelIma = NumStuRelIma + NEW.NumSerRelIma - OLD.NumSerRelIma
  WHERE StuInsUID = NEW.StuParent; END;
)";

// Triggers do the counting here. Inserting an image of 500 frames raises its series' NumSerRelIma
// by 500, and that update fires SeriesCount, which adds the difference between new and old, again
// 500, to the study.
void BM_Sqlite(benchmark::State &state) {
  // Only the second argument is read. The first is fixed at 1 on registration, so that the names
  // line up with the floor's cases with forced writes on.
  const bool big = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string file = Scratch() + "bench.sqlite";
    // The write-ahead log and its shared-memory index belong to the old database file and have to
    // go with it, or the new file would start out beside a stale log.
    for (const char *ext : {"", "-wal", "-shm"})
      std::filesystem::remove(file + ext);
    sqlite3 *db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // With synchronous FULL the log is synced at every commit, so each image pays for its own trip
    // to the disk.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kSqliteSchema, nullptr, nullptr, nullptr);
    // The code below addresses these by position: 0 to 4 are the lookups, 5/6, 7/8 and 9/10 the
    // insert and update of patient, study and series, and 11 to 13 the inserts of image, frame and
    // instance. A statement added in the middle shifts all later numbers. Within a pair a
    // parameter number means the same value, which is why the patient insert lists ?2 before ?1:
    // the table has the name first.
    const char *sql[] = {
        "SELECT InstanceUID FROM InstanceTable WHERE ImageUID = ?1",
        "SELECT SOPInsUID FROM ImageLevel WHERE SOPInsUID = ?1",
        "SELECT NumSerRelIma FROM SeriesLevel WHERE SerInsUID = ?1",
        "SELECT NumStuRelSer FROM StudyLevel WHERE StuInsUID = ?1",
        "SELECT NumPatRelStu FROM PatientLevel WHERE PatID = ?1 AND PatNam = ?2",
        "INSERT INTO PatientLevel VALUES (?2, ?1, 19700203, NULL, 'unknown', ?3, 0, 0, 0)",
        "UPDATE PatientLevel SET InsertDateTime = ?3 WHERE PatID = ?1 AND PatNam = ?2",
        "INSERT INTO StudyLevel VALUES (?1, ?2, ?3, NULL, ?4, 0, 0)",
        "UPDATE StudyLevel SET InsertDateTime = ?4 WHERE StuInsUID = ?1",
        "INSERT INTO SeriesLevel VALUES (?1, ?2, 'MR', ?3, 0)",
        "UPDATE SeriesLevel SET InsertDateTime = ?3 WHERE SerInsUID = ?1",
        "INSERT INTO ImageLevel VALUES (?1, ?2, ?3, ?4)",
        "INSERT INTO ImageFrame VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        "INSERT INTO InstanceTable (ImageUID, Path, FileSize) VALUES (?1, ?2, ?3)",
    };
    std::vector<sqlite3_stmt *> s(std::size(sql));
    for (size_t i = 0; i < s.size(); ++i)
      sqlite3_prepare_v2(db, sql[i], -1, &s[i], nullptr);
    // SQLITE_STATIC means SQLite keeps the pointer and makes no copy. The text must stay alive and
    // unchanged until the statement has run; the parsed objects and the string now both outlast
    // the steps that use them.
    auto text = [](sqlite3_stmt *q, int i, const char *t) { sqlite3_bind_text(q, i, t, -1, SQLITE_STATIC); };
    auto found = [](sqlite3_stmt *q) {
      const bool row = sqlite3_step(q) == SQLITE_ROW;
      // Without the reset the statement would still be active, and binding new values for the next
      // image would be refused.
      sqlite3_reset(q);
      return row;
    };
    auto run = [](sqlite3_stmt *q) {
      sqlite3_step(q);
      sqlite3_reset(q);
    };
    // The pointers are gathered while the clock is stopped; Big() and Singles() keep ownership.
    std::vector<DicomParser *> objects;
    if (big)
      objects.push_back(&Big());
    else
      for (auto &p : Singles())
        objects.push_back(p.get());
    state.ResumeTiming();
    for (DicomParser *p : objects) {
      const std::string now = studydb::TDBInsertModule::GetInsertDateTime();
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      text(s[0], 1, p->image.SOPInstanceUID);
      // An image that is already there is left alone: the transaction ends without a write and the
      // next object follows.
      if (found(s[0])) {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        continue;
      }
      text(s[1], 1, p->image.SOPInstanceUID);
      // The answer is not used; the lookup is there as part of the measured work.
      found(s[1]);
      text(s[2], 1, p->series.SeriesInstanceUID);
      const bool series = found(s[2]);
      text(s[3], 1, p->study.StudyInstanceUID);
      const bool study = found(s[3]);
      text(s[4], 1, p->patient.PatientID);
      text(s[4], 2, p->patient.PatientName);
      const bool patient = found(s[4]);
      // A known patient takes statement 6, which only renews the insert time, a new one takes 5.
      // Both use the same three parameters, so the binding needs no branch.
      sqlite3_stmt *pq = s[patient ? 6 : 5];
      text(pq, 1, p->patient.PatientID);
      text(pq, 2, p->patient.PatientName);
      text(pq, 3, now.c_str());
      run(pq);
      sqlite3_stmt *sq = s[study ? 8 : 7];
      text(sq, 1, p->study.StudyInstanceUID);
      // The update contains only ?1 and ?4; the parent's ID and name matter to the insert alone.
      if (!study) {
        text(sq, 2, p->patient.PatientID);
        text(sq, 3, p->patient.PatientName);
      }
      text(sq, 4, now.c_str());
      run(sq);
      sqlite3_stmt *eq = s[series ? 10 : 9];
      text(eq, 1, p->series.SeriesInstanceUID);
      if (!series)
        text(eq, 2, p->study.StudyInstanceUID);
      text(eq, 3, now.c_str());
      run(eq);
      // The image goes in after its series and study. The triggers work by UPDATE, and an UPDATE
      // that finds no parent row would change nothing and lose the count.
      text(s[11], 1, p->image.SOPInstanceUID);
      text(s[11], 2, p->series.SeriesInstanceUID);
      sqlite3_bind_int(s[11], 3, p->image.NumberOfFrames);
      text(s[11], 4, now.c_str());
      run(s[11]);
      int n = 0;
      // The first frame is embedded in the parser object and the others hang off it by next. The
      // walk ends at the end of the chain or at NumberOfFrames, whichever comes first.
      for (const frameInfo *f = &p->frame; f && n < p->image.NumberOfFrames; f = f->next, ++n) {
        text(s[12], 1, p->image.SOPInstanceUID);
        sqlite3_bind_int(s[12], 2, f->FrameNumber);
        sqlite3_bind_int(s[12], 3, f->Rows);
        sqlite3_bind_int(s[12], 4, f->Columns);
        // The three coordinates go to parameters 5, 6 and 7. A text that is not a number is stored
        // as 0 by atof.
        for (int k = 0; k < 3; ++k)
          sqlite3_bind_double(s[12], 5 + k, std::atof(f->ImagePositionPatient[k]));
        sqlite3_bind_double(s[12], 8, std::atof(f->PixelSpacing[0]));
        sqlite3_bind_double(s[12], 9, std::atof(f->PixelSpacing[1]));
        run(s[12]);
      }
      text(s[13], 1, p->image.SOPInstanceUID);
      text(s[13], 2, p->instance.FilePath);
      sqlite3_bind_int64(s[13], 3, p->instance.FileSize);
      run(s[13]);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.PauseTiming();
    // The statements must be finalized before the close, because sqlite3_close refuses a
    // connection that still has some.
    for (sqlite3_stmt *q : s)
      sqlite3_finalize(q);
    sqlite3_close(db);
    // The library stops the clock itself when the loop ends, so it has to be running again by
    // then.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (big ? 1 : kImages));
}

// ---- memory over many inserts

long RssKiB() {
  // The line looks like "VmRSS:   12345 kB". The number is read from after the six characters of
  // the label, with atol skipping the blanks. If there is no such line the result is 0.
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atol(line.c_str() + 6);
  return 0;
}

void BM_ModuleRss(benchmark::State &state) {
  for (auto _ : state) {
    studydb::DicomDatabase::CloseIdle();
    const std::string db = NewDatabase(false);
    int next = 0;
    // The counter next runs on from the warm-up into the measured batch, so no UID comes twice
    // although the corpus repeats: insert number 1000 takes object 0 again, with ".1000" added to
    // its UID.
    auto insert = [&](int count) {
      for (int k = 0; k < count; ++k, ++next) {
        TestObject s = Corpus(next % kImages, false);
        s.frames = 1;
        s.sopUID += "." + std::to_string(next);
        auto p = Parse(s);
        studydb::TDBInsertModule m(nullptr, db);
        if (m.InsertImage(p.get(), false) != 0) {
          state.SkipWithError(m.GetLastError().c_str());
          return;
        }
      }
    };
    insert(int(state.range(0)));
    // Taken after the warm-up, so that memory acquired once, such as caches and the first
    // connection, is not counted as growth.
    const long before = RssKiB();
    insert(10000);
    state.counters["rss_growth_MB"] = double(RssKiB() - before) / 1024.0;
  }
}

// Building and parsing the objects alone, which both cases above do too.
void BM_ParseRss(benchmark::State &state) {
  for (auto _ : state) {
    int next = 0;
    auto parse = [&](int count) {
      for (int k = 0; k < count; ++k, ++next) {
        TestObject s = Corpus(next % kImages, false);
        s.frames = 1;
        s.sopUID += "." + std::to_string(next);
        // The parsed object is dropped at the end of the statement; DoNotOptimize keeps the
        // compiler from removing the work.
        benchmark::DoNotOptimize(Parse(s));
      }
    };
    parse(int(state.range(0)));
    const long before = RssKiB();
    parse(10000);
    state.counters["rss_growth_MB"] = double(RssKiB() - before) / 1024.0;
  }
}

// The same for the client library straight: what the engine itself grows by.
void BM_FloorRss(benchmark::State &state) {
  for (auto _ : state) {
    const std::string db = NewDatabase(false);
    try {
      // The one inserter lives through warm-up and measurement. The objects are built and parsed
      // as in the module's case, so the two growth figures can be compared directly.
      RawInserter raw(db);
      int next = 0;
      auto insert = [&](int count) {
        for (int k = 0; k < count; ++k, ++next) {
          TestObject s = Corpus(next % kImages, false);
          s.frames = 1;
          s.sopUID += "." + std::to_string(next);
          auto p = Parse(s);
          raw.Insert(*p, studydb::TDBInsertModule::GetInsertDateTime());
        }
      };
      insert(int(state.range(0)));
      const long before = RssKiB();
      insert(10000);
      state.counters["rss_growth_MB"] = double(RssKiB() - before) / 1024.0;
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
    }
  }
}

} // namespace

// The product gives four cases, named by their arguments: BM_Module/1/0 is forced writes on with
// the single-frame images. Real time is used because waiting for a commit to reach the disk takes
// hardly any CPU time.
BENCHMARK(BM_Module)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Floor)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Sqlite)
    ->ArgsProduct({{1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Two lengths of warm-up: growth that shrinks after the longer one points to caches still filling,
// while steady growth points to memory kept per insert.
BENCHMARK(BM_ModuleRss)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseRss)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorRss)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Singles();
  Big();
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("InsertImage time / the same statements straight through the client library");
  rep.PrintRatio("1,000 images, forced writes off", "BM_Module/0/0", "BM_Floor/0/0", "goal: within 1.15");
  rep.PrintRatio("500-frame image, forced writes off", "BM_Module/0/1", "BM_Floor/0/1", "goal: within 1.15");
  rep.PrintRatio("1,000 images, forced writes on", "BM_Module/1/0", "BM_Floor/1/0",
                 "the engine's commit dominates");
  rep.PrintRatio("500-frame image, forced writes on", "BM_Module/1/1", "BM_Floor/1/1");
  rep.PrintTitle("SQLite (WAL, synchronous FULL) time / the floor with forced writes on, for reference");
  rep.PrintRatio("1,000 images", "BM_Sqlite/1/0", "BM_Floor/1/0");
  rep.PrintRatio("500-frame image", "BM_Sqlite/1/1", "BM_Floor/1/1");
  std::printf("\nImages per second: 1,000 / the times above; resident memory growth over 10,000 inserts: "
              "rss_growth_MB above (goal: within 2 MB).\n");
  // Idle connections are closed while the program is still fully alive, before the tear-down at
  // exit.
  studydb::DicomDatabase::CloseIdle();
  benchmark::Shutdown();
  return 0;
}
