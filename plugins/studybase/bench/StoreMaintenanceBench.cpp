// The image store's copy and clean-up on the build disk: CopyAll of 10,000
// files of 131 KB beside cp -r of the same tree (goal: at most 0.8) and a
// bare copy_file_range loop over the same paths (its floor, about 0.5 of
// cp); DeleteInstances of 10,000 image-less rows with their files beside
// find -delete on an identical tree (both cp -a of one source; goal: within
// 1.3).

#include "benchsupport/RatioReporter.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "plugins/studybase/maintenance/TDBDeletion.h"
#include "plugins/studybase/storecopy/TStoreCopy.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/DicomDatabase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The files are dealt out by i % kFolders, so each of the 100 folders gets 100 files. The floor
// case rebuilds the same names from these constants, so the layout there and in Data() must change
// together.
constexpr int kFiles = 10000;
constexpr int kFolders = 100;
constexpr size_t kFileSize = 131 * 1024;

struct Setup {
  std::string source, db;
  std::vector<std::string> paths; // relative, with '\\'
};

Setup &Data() {
  static Setup s = [] {
    Setup d;
    d.source = studybase_test::Scratch() + "bench-source";
    const std::string block(kFileSize, 'x');
    for (int i = 0; i < kFiles; ++i) {
      const std::string folder = "P" + std::to_string(i % kFolders);
      fs::create_directories(d.source + "/" + folder + "/1/1");
      const std::string rel = "\\" + folder + "\\1\\1\\" + std::to_string(i) + ".dcm";
      // The stream is a temporary, so the file is written out and closed at the end of this
      // statement and no descriptors pile up over the 10,000 files.
      std::ofstream(d.source + "/" + folder + "/1/1/" + std::to_string(i) + ".dcm", std::ios::binary)
          << block;
      d.paths.push_back(rel);
    }
    d.db = studybase_test::FreshDatabase();
    return d;
  }();
  return s;
}

// A non-zero status is only reported on stderr; the run goes on.
void Shell(const std::string &cmd) {
  if (std::system(cmd.c_str()) != 0)
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

// Image-less instance rows for every path of the source.
void FillRows(plat::TIBDatabase &conn) {
  // The table is emptied first, so calling this again restores the same 10,000 rows instead of
  // adding to them. Everything is committed at the end, which makes the rows visible to the
  // transaction a case opens afterwards.
  plat::TIBTransaction tr(conn);
  tr.ExecuteImmediate("DELETE FROM \"InstanceTable\"");
  plat::TIBQuery q(conn, tr);
  q.SetSQL("INSERT INTO \"InstanceTable\" (\"InstanceUID\", \"Path\") VALUES (0, ?)");
  for (const std::string &p : Data().paths) {
    q.SetString(0, p);
    q.ExecSQL();
  }
  tr.Commit();
}

plat::TIBDatabase &Connection() {
  // The connection is opened once and shared by the cases that need a database. The object is
  // never deleted, so it stays open until the process ends.
  static plat::TIBDatabase *conn = [] {
    auto *c = new plat::TIBDatabase;
    studydb::DicomDatabase::UseEngine();
    c->DatabaseName = Data().db;
    c->UserName = "SYSDBA";
    c->Open();
    FillRows(*c);
    return c;
  }();
  return *conn;
}

// Wall time from a steady clock, so waiting for the disk counts and a change of the system time
// does not.
template <class F> double Seconds(F &&f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string Target() { return studybase_test::Scratch() + "bench-target"; }

void BM_CopyAll_Ours(benchmark::State &s) {
  plat::TIBDatabase &conn = Connection();
  FillRows(conn);
  for (auto _ : s) {
    fs::remove_all(Target());
    // Flushing here keeps the writes left by earlier cases from being charged to the timed copy.
    Shell("sync");
    studybase::TStoreCopy copy(conn, Data().source, Target());
    s.SetIterationTime(Seconds([&] {
      if (!copy.CopyAll())
        s.SkipWithError("copy failed");
    }));
  }
}

void BM_CopyAll_Cp(benchmark::State &s) {
  for (auto _ : s) {
    fs::remove_all(Target());
    Shell("sync");
    // The target must be gone at this point: given an existing directory, cp would put the source
    // inside it instead of making the target the copy.
    s.SetIterationTime(Seconds([&] { Shell("cp -r " + Data().source + " " + Target()); }));
  }
}

// The floor: the same folders and files, one copy_file_range loop each.
void BM_CopyAll_CopyFileRange(benchmark::State &s) {
  for (auto _ : s) {
    fs::remove_all(Target());
    Shell("sync");
    s.SetIterationTime(Seconds([&] {
      // The folders come first because open creates files but not their parent directories. O_EXCL
      // also relies on the target having been removed above.
      for (int f = 0; f < kFolders; ++f)
        fs::create_directories(Target() + "/P" + std::to_string(f) + "/1/1");
      for (int i = 0; i < kFiles; ++i) {
        const std::string rel = "/P" + std::to_string(i % kFolders) + "/1/1/" + std::to_string(i) + ".dcm";
        const int in = ::open((Data().source + rel).c_str(), O_RDONLY);
        const int out = ::open((Target() + rel).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        // One call may copy less than asked, so the loop goes on with what is left of the 134,144
        // bytes. With null offsets both descriptors advance by themselves. Zero (end of input) or
        // an error ends the loop.
        for (size_t left = kFileSize; left > 0;) {
          const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, left, 0);
          if (n <= 0)
            break;
          left -= size_t(n);
        }
        ::close(out);
        ::close(in);
      }
    }));
  }
}

// The deletion uses up both the files and the rows, so each pass copies the tree and refills the
// table before the clock starts.
void BM_DeleteInstances_Ours(benchmark::State &s) {
  plat::TIBDatabase &conn = Connection();
  for (auto _ : s) {
    const std::string store = studybase_test::Scratch() + "bench-store";
    fs::remove_all(store);
    Shell("cp -a " + Data().source + " " + store + " && sync");
    FillRows(conn);
    plat::TIBTransaction tr(conn);
    s.SetIterationTime(Seconds([&] { studybase::DeleteInstances(conn, tr, store); }));
  }
}

void BM_DeleteInstances_Find(benchmark::State &s) {
  for (auto _ : s) {
    const std::string tree = studybase_test::Scratch() + "bench-find";
    fs::remove_all(tree);
    Shell("cp -a " + Data().source + " " + tree + " && sync");
    // The store folder itself stays, as the clean-up leaves it.
    s.SetIterationTime(Seconds([&] { Shell("find " + tree + " -mindepth 1 -delete"); }));
  }
}

// Manual time makes the library take what SetIterationTime was given, which leaves the preparation
// out. Each repetition is a single pass, since every pass needs its own fresh state.
#define VELM_STORE_CASE(fn)                                                                                  \
  BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)
VELM_STORE_CASE(BM_CopyAll_Ours);
VELM_STORE_CASE(BM_CopyAll_Cp);
VELM_STORE_CASE(BM_CopyAll_CopyFileRange);
VELM_STORE_CASE(BM_DeleteInstances_Ours);
VELM_STORE_CASE(BM_DeleteInstances_Find);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Data();
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Image store, 10,000 files of 131 KB");
  // The cases are looked up by function name, so renaming one means changing it here too.
  rep.PrintRatio("CopyAll against cp -r", "BM_CopyAll_Ours", "BM_CopyAll_Cp", "goal: at most 0.8");
  rep.PrintRatio("copy_file_range loop against cp -r", "BM_CopyAll_CopyFileRange", "BM_CopyAll_Cp",
                 "floor, about 0.5");
  rep.PrintRatio("DeleteInstances against find -delete", "BM_DeleteInstances_Ours", "BM_DeleteInstances_Find",
                 "goal: within 1.3");
  fs::remove_all(Target());
  fs::remove_all(Data().source);
  return 0;
}
