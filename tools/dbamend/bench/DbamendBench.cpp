// A second dbamend run on an up-to-date database (every unit committed on
// its own) beside isql-fb running the same statements with a commit after
// each, with the file's forced writes on (the commits' syncs dominate) and
// off; and the frame steps (the frame table, the copy of the frame values,
// the drop of the image table's 32 columns, the trigger swap with the
// recount, the clean-up) on an older database of 100,000 images, beside
// isql-fb running the same statements, forced writes on.
#include "benchsupport/RatioReporter.h"

#include "platform/db/FirebirdRoot.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBScript.h"
#include "tools/dbamend/Dbamend.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The static is filled on the first call, and the common folder and the engine root are redirected
// in that same step. Every database path here is built through this function, so the redirection
// is in place before any file is created or opened. mkdtemp writes the unique name into tmpl
// itself, which is why tmpl is read again after the call.
std::string Folder() {
  static const std::string folder = [] {
    std::string tmpl = fs::temp_directory_path().string() + "/dbamend-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl.data()) ? tmpl + "/" : std::string("/tmp/");
    setenv("VELM_COMMON_DIR", (dir + "common").c_str(), 1);
    plat::FirebirdRoot::Use(dir + "firebird");
    return dir;
  }();
  return folder;
}

std::string Read(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An up-to-date database with forced writes on or off.
std::string Database(bool forcedWrites) {
  // One file per setting, kept between calls: repetitions and the isql-fb counterpart find it and
  // skip the set-up.
  const std::string file = Folder() + (forcedWrites ? "sync.ib" : "nosync.ib");
  if (!fs::exists(file)) {
    plat::TIBDatabase::CreateDatabase(file, "SYSDBA", "", 8192, "UTF8", false);
    plat::TIBDatabase db;
    db.DatabaseName = file;
    db.UserName = "SYSDBA";
    db.Open();
    plat::TIBScript::Run(db, Read(DBAMEND_SCHEMA));
    db.Close();
    db.ForcedWrites = forcedWrites;
    db.Open();
    db.Close();
    // The first upgrade happens here, outside any timed loop, so that the benchmarks measure only
    // later runs.
    dbamend::Upgrade first(false);
    dbamend::Login login;
    login.databaseName = file;
    first.Run(login);
  }
  return file;
}

constexpr int kImages = 100000;

// The oldest layout holding kImages images in 100 series, forced writes on.
std::string OldImages() {
  const std::string file = Folder() + "old-images.ib";
  if (fs::exists(file))
    return file;
  plat::TIBDatabase::CreateDatabase(file, "SYSDBA", "", 8192, "UTF8", false);
  plat::TIBDatabase db;
  db.DatabaseName = file;
  db.UserName = "SYSDBA";
  db.Open();
  plat::TIBScript::Run(db, Read(DBAMEND_OLD0));
  // The terminator is switched to ^ because the block's body contains semicolons. The series go in
  // before the images that name them as parents. For i = 12345 the image gets ImaNum 346,
  // SOPInsUID 2.45.12345, parent series 2.45 and ImaPosz 6172.5. Ending the UID in i keeps it
  // unique, and each series receives 1,000 images.
  plat::TIBScript::Run(
      db, "SET TERM ^ ;\n"
          "EXECUTE BLOCK AS\n"
          "DECLARE i INTEGER = 0;\n"
          "BEGIN\n"
          "  WHILE (i < 100) DO BEGIN\n"
          "    INSERT INTO \"SeriesLevel\" (\"SerInsUID\", \"StuParent\") VALUES ('2.' || :i, '1.9');\n"
          "    i = i + 1;\n"
          "  END\n"
          "  i = 0;\n"
          "  WHILE (i < " +
              std::to_string(kImages) +
              ") DO BEGIN\n"
              "    INSERT INTO \"ImageLevel\" (\"ImaNum\", \"SOPInsUID\", \"NumOfFrames\", \"SerParent\", "
              "\"SamPerPix\", \"PhoInt\", \"Row\", \"Col\", \"BitAll\", \"BitSto\", \"PixRep\", "
              "\"ImageType\", \"AcqTim\", \"SliceThickness\", \"ImaPosx\", \"ImaPosy\", \"ImaPosz\", "
              "\"ImaOriRx\", \"ImaOriCy\", \"bValue\", \"SliceLoc\", \"PixelSpacingR\", \"PixelSpacingC\") "
              "VALUES (MOD(:i, 1000) + 1, '2.' || MOD(:i, 100) || '.' || :i, 1, '2.' || MOD(:i, 100), 1, "
              "'MONOCHROME2', 256, 256, 16, 12, 0, 'ORIGINAL\\PRIMARY', 101500.5, 2.5, -120.25, -98.5, "
              ":i * 0.5, 1, 1, 1000, :i * 0.5, 0.875, 0.875);\n"
              "    i = i + 1;\n"
              "  END\n"
              "END^\n"
              "SET TERM ; ^\n"
              "COMMIT;\n");
  db.Close();
  db.ForcedWrites = true;
  db.Open();
  db.Close();
  return file;
}

// A fresh copy of the older database for one round.
std::string OldImagesCopy() {
  // The frame steps change the database they run on, so each round needs an untouched copy. The
  // previous copy is removed first because copy_file reports an error when the target exists.
  const std::string copy = Folder() + "old-images-run.ib";
  fs::remove(copy);
  fs::copy_file(OldImages(), copy);
  return copy;
}

void BM_FrameSteps_Ours(benchmark::State &state) {
  for (auto _ : state) {
    // Copying the file, and building the original on the first call, stays out of the measured
    // time. Constructing the upgrade and opening the database are inside it, as isql-fb's start
    // and connection are on the other side.
    state.PauseTiming();
    dbamend::Login login;
    login.databaseName = OldImagesCopy();
    state.ResumeTiming();
    dbamend::Upgrade upgrade(false);
    upgrade.Open(login);
    upgrade.AddImageFramesTable();
    // The image table's columns are the source of the copied values, so they are dropped only when
    // the copy reports success. The clean-up runs in either case.
    if (upgrade.CopyImageFrameInfo())
      upgrade.DropImageLevelColumns();
    upgrade.CleanImageFrameTable();
    upgrade.Close();
    if (upgrade.UnitFailed())
      state.SkipWithError("a frame step failed");
  }
}

void BM_FrameSteps_Isql(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    // With -bail isql-fb stops at the first failing statement and returns a non-zero status, which
    // the check below relies on. The database copy is also made while this string is built, inside
    // the pause.
    const std::string command =
        "isql-fb -q -bail -user SYSDBA -i " DBAMEND_FRAMES_SCRIPT " " + OldImagesCopy() + " >/dev/null 2>&1";
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0)
      state.SkipWithError("isql-fb failed");
  }
}

// One iteration per repetition, as a round uses up its copy of the database. Real time is compared
// because isql-fb works in a child process, whose processor time is not part of this process's
// own.
BENCHMARK(BM_FrameSteps_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FrameSteps_Isql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

// The argument picks the database: 1 for forced writes on, 0 for off. Each iteration makes a new
// Upgrade, so opening and closing the database count towards the result.
void BM_SecondRun_Ours(benchmark::State &state) {
  dbamend::Login login;
  login.databaseName = Database(state.range(0) != 0);
  for (auto _ : state) {
    dbamend::Upgrade upgrade(false);
    const dbamend::RunResult r = upgrade.Run(login);
    if (r.ExitCode() != 0)
      state.SkipWithError(r.error.c_str());
  }
}

void BM_SecondRun_Isql(benchmark::State &state) {
  // The same file as BM_SecondRun_Ours uses for this argument, so both sides work on one database.
  const std::string file = Database(state.range(0) != 0);
  const std::string command =
      "isql-fb -q -user SYSDBA -i " DBAMEND_BENCH_SCRIPT " " + file + " >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) == -1)
      state.SkipWithError("isql-fb did not start");
}

// The arguments become the /1 and /0 endings of the names that main passes to PrintRatio; changing
// them here means changing them there.
BENCHMARK(BM_SecondRun_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_SecondRun_Isql)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // The reporter collects the results while the benchmarks run, so the ratios can be printed only
  // afterwards.
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Second run on an up-to-date database");
  rep.PrintRatio("forced writes on, against isql-fb", "BM_SecondRun_Ours/1", "BM_SecondRun_Isql/1",
                 "goal: within 1.1");
  rep.PrintRatio("forced writes off, against isql-fb", "BM_SecondRun_Ours/0", "BM_SecondRun_Isql/0",
                 "goal: within 1.1");
  rep.PrintTitle("Frame steps on an older database of 100,000 images");
  rep.PrintRatio("forced writes on, against isql-fb", "BM_FrameSteps_Ours", "BM_FrameSteps_Isql",
                 "goal: within 1.1");
  fs::remove_all(Folder());
  return 0;
}
