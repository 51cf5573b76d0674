// The service's insertion beside the same rows written by plain prepared
// INSERTs through the client library (one transaction per image, same
// database, forced writes on and off), and the command connection's reads
// beside a bare asio loop of the same 1,024-byte receives. Also the resident
// memory over 10,000 insertions.

#include "benchsupport/RatioReporter.h"
#include "receptor/commands/NServerSocket.h"
#include "receptor/insert/ReceptorDBInsertModule.h"
#include "receptor/tests/InsertFixture.h"
#include "studydb/DicomDatabase.h"
#include "studydb/bench/RawClient.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include "platform/db/IBDatabase.h"

#include <boost/asio.hpp>
#include <ibase.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace studydb_test;

namespace {

// Items per second are computed from this count, and Many() starts numbering where it ends. The
// report lines in main spell out 1,000 as text, so they have to change along with it.
const int kImages = 1000;
// 8,388,608 bytes, exactly 128 of the 65,536-byte blocks that Push writes. With a size that is no
// multiple of the block, Push would send more than the readers count.
const size_t kSocketBytes = size_t(8) << 20;

// Builds and parses images first to first + count - 1 up front, so that the benchmarks measure
// insertion and not parsing.
std::vector<std::unique_ptr<DicomParser>> ParseSeries(int first, int count) {
  std::vector<std::unique_ptr<DicomParser>> v;
  for (int i = first; i < first + count; ++i) {
    TestObject s = receptor_test::Image(i);
    s.extra = {{0x00280010, "256"}, {0x00280011, "256"}, {0x00080070, "ACME"}, {0x00180080, "2000"}};
    v.push_back(Parse(s));
  }
  return v;
}

// Parsed on the first call and kept until the program ends. main makes that first call before any
// benchmark runs, which keeps the parsing out of the timed parts.
std::vector<std::unique_ptr<DicomParser>> &Series() {
  static auto parsed = ParseSeries(0, kImages);
  return parsed;
}

// Opens the fresh database once with the wanted ForcedWrites and closes it again, so that the
// setting is applied before the code being measured attaches. The callers get or use nothing but
// the file, so this is the one place where forced writes are chosen.
std::string NewServiceDatabase(bool forcedWrites) {
  const std::string file = receptor_test::FreshServiceDatabase();
  plat::TIBDatabase db;
  db.DatabaseName = file;
  db.UserName = "SYSDBA";
  db.ForcedWrites = forcedWrites;
  db.Open();
  db.Close();
  return file;
}

// The argument is the forced-writes switch, 0 or 1. Creating the database is not timed, but
// GetInstance and ReleaseInstance are, whereas BM_PlainInserts attaches, prepares and detaches
// with the timer paused. An insertion that fails ends the loop over the images, and the instance
// is still released.
void BM_Service(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    NewServiceDatabase(state.range(0) != 0);
    state.ResumeTiming();
    ReceptorDBInsertModule *m = ReceptorDBInsertModule::GetInstance();
    std::string error;
    for (auto &p : Series())
      if (m->InsertImage(p.get(), error) != 0) {
        state.SkipWithError(error.c_str());
        break;
      }
    ReceptorDBInsertModule::ReleaseInstance();
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

// The same images in groups of five, each group one transaction and one
// commit, as the store's commit runs them for five associations.
void BM_ServiceGroups(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    NewServiceDatabase(state.range(0) != 0);
    state.ResumeTiming();
    ReceptorDBInsertModule *m = ReceptorDBInsertModule::GetInstance();
    std::string error;
    auto &series = Series();
    for (size_t first = 0; first < series.size(); first += 5) {
      // Held from BeginGroup to CommitGroup, so that no other user of this section can come
      // between the images of a group; it is released between groups.
      std::lock_guard<std::recursive_mutex> g(ReceptorDBInsertModule::DBInsertSection());
      m->BeginGroup();
      // The minimum keeps a last, shorter group inside the series. 1,000 images give 200 full
      // groups; with 1,002 the last group would hold images 1000 and 1001 only.
      for (size_t i = first; i < std::min(series.size(), first + 5); ++i)
        if (m->GroupInsert(series[i].get(), error) != 0)
          state.SkipWithError(error.c_str());
      if (!m->CommitGroup(error))
        state.SkipWithError(error.c_str());
    }
    ReceptorDBInsertModule::ReleaseInstance();
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

// ---- the peer: the rows by plain prepared INSERTs

// One prepared INSERT whose parameters are all bound as texts (NULL for none).
struct PreparedInsert {
  isc_stmt_handle h = 0;
  // Raw bytes rather than an XSQLDA, because the structure ends in an array whose real length is
  // chosen at allocation.
  std::unique_ptr<char[]> da;
  // NULL indicators, one per parameter. Exec stores pointers to these elements, so the vector must
  // keep its size once Prepare has set it.
  std::vector<short> ind;
  XSQLDA *In() { return reinterpret_cast<XSQLDA *>(da.get()); }
  // Runs once per statement and before any Exec. The statement has to be prepared before its
  // parameters can be described. The 20 slots are an upper bound on parameters: the longest
  // statement, the one for ImageFrame, uses 14, and a statement with more than 20 needs a larger
  // area and indicator vector.
  void Prepare(isc_db_handle *db, isc_tr_handle *tr, const char *sql) {
    CHECK(isc_dsql_allocate_statement(st, db, &h));
    CHECK(isc_dsql_prepare(st, tr, &h, 0, sql, 3, nullptr));
    da.reset(new char[XSQLDA_LENGTH(20)]());
    In()->version = SQLDA_VERSION1;
    In()->sqln = 20;
    CHECK(isc_dsql_describe_bind(st, &h, 1, In()));
    ind.assign(20, 0);
  }
  // Binds each value in place and lets the engine convert the text to the column's type. "256"
  // goes in with length 3 and indicator 0, the NULL marker with length 0 and indicator -1, and an
  // empty string stays an empty text, not NULL. Nothing is copied: sqldata points into values,
  // which must live until the execute returns. The length is a short, so a value may have at most
  // 32,767 bytes.
  void Exec(isc_tr_handle *tr, const std::vector<std::string> &values) {
    for (size_t i = 0; i < values.size(); ++i) {
      XSQLVAR &v = In()->sqlvar[i];
      // Replaces the type found by the describe; the low bit marks the parameter as nullable,
      // without which the indicator would not be looked at.
      v.sqltype = SQL_TEXT | 1;
      v.sqlsubtype = 4;
      v.sqlind = &ind[i];
      ind[i] = values[i] == "\x01" ? -1 : 0;
      v.sqllen = short(ind[i] ? 0 : values[i].size());
      v.sqldata = const_cast<char *>(values[i].data());
    }
    CHECK(isc_dsql_execute(st, tr, &h, 1, In()));
  }
};

// The marker for NULL. Exec compares with the same literal, so both must change together.
const std::string kNull = "\x01";
// PlainWriter::Insert addresses these statements by position, 0 to 6, and passes the values in the
// order of the question marks. Reordering statements or columns here means changing the calls
// there.
const char *kRaw[] = {
    R"(INSERT INTO "PatientLevel" ("PatNam", "PatID", "PatBirDat", "PatSex", "InsertDateTime") VALUES (?, ?, ?, ?, ?))",
    R"(INSERT INTO "StudyLevel" ("StuDat", "StuInsUID", "InsertDateTime", "PatParentID", "PatParentName")
       VALUES (?, ?, ?, ?, ?))",
    R"(INSERT INTO "SeriesLevel" ("Modality", "SerInsUID", "Manufacturer", "InsertDateTime", "StuParent")
       VALUES (?, ?, ?, ?, ?))",
    R"(INSERT INTO "MRSeries" ("SerInsUID", "RepTime", "StuParent") VALUES (?, ?, ?))",
    R"(INSERT INTO "ImageLevel" ("ImaNum", "SOPInsUID", "SOPClaUID", "NumOfFrames", "InsertDateTime", "SerParent")
       VALUES (?, ?, ?, ?, ?, ?))",
    R"(INSERT INTO "ImageFrame" ("FrameNum", "SOPInsUID", "SamPerPix", "PhoInt", "Row", "Col", "BitAll", "BitSto",
       "PixRep", "ImaPosx", "ImaPosy", "ImaPosz", "PixelSpacingR", "PixelSpacingC")
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
    R"(INSERT INTO "InstanceTable" ("InstanceUID", "ImageUID", "SourceAE", "Path", "FileSize", "Transfer")
       VALUES (0, ?, ?, ?, ?, ?))",
};

// The peer's connection and statements; Insert writes one image's rows in
// a transaction of its own (the patient, study and series rows with the first).
class PlainWriter {
public:
  // Prepares all statements in one transaction and commits it. Prepared statements outlive the
  // transaction, so Insert can execute them again in each of its own.
  explicit PlainWriter(const std::string &file) {
    db = studydb_bench::Attach(file);
    CHECK(isc_start_transaction(st, &tr, 1, &db, 0, nullptr));
    for (size_t i = 0; i < ins.size(); ++i)
      ins[i].Prepare(&db, &tr, kRaw[i]);
    CHECK(isc_commit_transaction(st, &tr));
  }
  // Statements are dropped while the connection still exists, then it is detached. The status goes
  // to a local array and is not checked, as a destructor has no way to report it.
  ~PlainWriter() {
    ISC_STATUS_ARRAY st;
    for (auto &i : ins)
      isc_dsql_free_statement(st, &i.h, DSQL_drop);
    isc_detach_database(st, &db);
  }
  // One timestamp serves all rows of the image. The first call writes seven rows and each later
  // one three, so 1,000 images come to 3,004 rows in 1,000 commits.
  void Insert(const DicomParser &p) {
    const std::string now = studydb::TDBInsertModule::GetInsertDateTime();
    CHECK(isc_start_transaction(st, &tr, 1, &db, 0, nullptr));
    // The parent rows are written once per writer, so a writer must be given images of a single
    // series.
    if (first) {
      ins[0].Exec(&tr, {p.patient.PatientName, p.patient.PatientID,
                        std::to_string(p.patient.PatientBirthDate), p.patient.PatientSex, now});
      ins[1].Exec(&tr, {std::to_string(p.study.StudyDate), p.study.StudyInstanceUID, now, p.patient.PatientID,
                        p.patient.PatientName});
      ins[2].Exec(&tr, {p.series.Modality, p.series.SeriesInstanceUID, p.series.Manufacturer, now,
                        p.study.StudyInstanceUID});
      ins[3].Exec(&tr, {p.series.SeriesInstanceUID, p.mrSeries.RepetitionTime, p.study.StudyInstanceUID});
      first = false;
    }
    ins[4].Exec(&tr, {std::to_string(p.image.InstanceNumber), p.image.SOPInstanceUID, p.image.SOPClassUID,
                      "1", now, p.series.SeriesInstanceUID});
    const frameInfo &f = p.frame;
    ins[5].Exec(&tr, {std::to_string(f.FrameNumber), p.image.SOPInstanceUID, "1", f.PhotometricInterpretation,
                      std::to_string(f.Rows), std::to_string(f.Columns), "16", "12", "0",
                      f.ImagePositionPatient[0], f.ImagePositionPatient[1], f.ImagePositionPatient[2],
                      f.PixelSpacing[0], f.PixelSpacing[1]});
    ins[6].Exec(&tr, {p.image.SOPInstanceUID, kNull, p.instance.FilePath, std::to_string(p.instance.FileSize),
                      kNull});
    CHECK(isc_commit_transaction(st, &tr));
  }

private:
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  // Sized from kRaw, which keeps the constructor's loop in step with the list of statements.
  std::vector<PreparedInsert> ins = std::vector<PreparedInsert>(std::size(kRaw));
  bool first = true;
};

void BM_PlainInserts(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    studydb::DicomDatabase::CloseIdle();
    const std::string file = NewServiceDatabase(state.range(0) != 0);
    try {
      // Held by pointer so that it can be destroyed at a chosen point below, with the timer
      // paused.
      auto writer = std::make_unique<PlainWriter>(file);
      state.ResumeTiming();
      for (auto &p : Series())
        writer->Insert(*p);
      state.PauseTiming();
      writer.reset();
      state.ResumeTiming();
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

// The first two fields of statm are the total and the resident size in pages. With 4,096-byte
// pages, 512 resident pages give 2,048 KiB. The result is 0 when the file cannot be opened or
// read.
long ResidentKiB() {
  FILE *f = std::fopen("/proc/self/statm", "r");
  long pages = 0, rss = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2)
      rss = 0;
    std::fclose(f);
  }
  return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

// Resident memory over 10,000 insertions after 1,000 to warm up (all parsed
// before), the service's and the peer's: the engine's page cache grows with
// the database in both.
std::vector<std::unique_ptr<DicomParser>> &Many() {
  // Images 1000 to 11999, so none shares its number with those of Series().
  static auto parsed = ParseSeries(kImages, 11000);
  return parsed;
}

void BM_ServiceRss(benchmark::State &state) {
  for (auto _ : state) {
    studydb::DicomDatabase::CloseIdle();
    NewServiceDatabase(false);
    ReceptorDBInsertModule *m = ReceptorDBInsertModule::GetInstance();
    std::string error;
    long before = 0;
    for (size_t i = 0; i < Many().size(); ++i) {
      // Reached after images 0 to 999 have gone in, which leaves exactly 10,000 insertions between
      // the two readings.
      if (i == 1000)
        before = ResidentKiB();
      m->InsertImage(Many()[i].get(), error);
    }
    // Read before the instance is released, so that what the module still holds counts as growth.
    state.counters["rss_growth_MB"] = double(ResidentKiB() - before) / 1024.0;
    ReceptorDBInsertModule::ReleaseInstance();
  }
}

void BM_PlainRss(benchmark::State &state) {
  for (auto _ : state) {
    studydb::DicomDatabase::CloseIdle();
    PlainWriter writer(NewServiceDatabase(false));
    long before = 0;
    for (size_t i = 0; i < Many().size(); ++i) {
      if (i == 1000)
        before = ResidentKiB();
      writer.Insert(*Many()[i]);
    }
    state.counters["rss_growth_MB"] = double(ResidentKiB() - before) / 1024.0;
  }
}

// ---- 8 MB through a command connection and through a bare asio loop

void Push(unsigned short port) {
  // Sends from a thread of its own, because the caller has yet to accept and read: 8 MB written on
  // the caller's thread would block once the socket buffers were full. The port is captured by
  // value, as Push returns while the detached thread is still running.
  std::thread([port] {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    std::vector<char> block(65536, 'x');
    for (size_t sent = 0; sent < kSocketBytes; sent += block.size())
      boost::asio::write(s, boost::asio::buffer(block));
  }).detach();
}

void BM_NClientSocket(benchmark::State &state) {
  for (auto _ : state) {
    // Declared before the server, whose handler refers to it, and therefore destroyed after it.
    std::promise<size_t> got;
    // Port 0 lets the system pick a free one, which Push then gets from Port().
    NServerSocket server(0, [&](std::shared_ptr<NClientSocket> c) {
      // The protocol takes a byte run of known length as it is buffered.
      std::vector<char> area(65536);
      size_t total = 0;
      while (total < kSocketBytes) {
        // ReceiveBuf never waits. It returns 0 while nothing is buffered, and the loop then yields
        // to let the connection's reader thread fill the buffer.
        const int n = c->ReceiveBuf(area.data(), int(area.size()));
        if (n == 0)
          std::this_thread::yield();
        total += size_t(n);
      }
      got.set_value(total);
    });
    Push(server.Port());
    got.get_future().get();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kSocketBytes));
}

void BM_AsioLoop(benchmark::State &state) {
  for (auto _ : state) {
    boost::asio::io_context io;
    // Already listening once constructed, so Push may connect before accept is called.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::tcp::v4(), 0});
    Push(acceptor.local_endpoint().port());
    boost::asio::ip::tcp::socket s(io);
    acceptor.accept(s);
    // Each receive blocks for at least one byte and takes at most 1,024, so the loop makes 8,192
    // receives or more. This overload throws if the connection ends early.
    char area[1024];
    size_t total = 0;
    while (total < kSocketBytes)
      total += s.receive(boost::asio::buffer(area));
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kSocketBytes));
}

} // namespace

// The arguments become the /0 and /1 suffixes by which main names the results. One iteration
// already covers the whole series on a new database; the three repetitions give several
// measurements.
BENCHMARK(BM_Service)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ServiceGroups)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainInserts)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ServiceRss)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRss)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NClientSocket)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsioLoop)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Both sets are parsed here, ahead of all benchmarks, so that neither the timings nor the memory
  // readings include it.
  Series();
  Many();
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("The service's InsertImage / the same rows by plain prepared INSERTs");
  // The names must match the registered benchmarks, with the argument as suffix where there is
  // one. The measured code comes first and what it is compared with second.
  rep.PrintRatio("1,000 images of one series, forced writes on", "BM_Service/1", "BM_PlainInserts/1",
                 "goal: within 1.5");
  rep.PrintRatio("1,000 images of one series, forced writes off", "BM_Service/0", "BM_PlainInserts/0");
  rep.PrintTitle("The service's insertion in groups of five / one image per commit");
  rep.PrintRatio("1,000 images of one series, forced writes on", "BM_ServiceGroups/1", "BM_Service/1");
  rep.PrintRatio("1,000 images of one series, forced writes off", "BM_ServiceGroups/0", "BM_Service/0");
  rep.PrintTitle("8 MB read through NClientSocket / a bare asio loop of 1,024-byte receives");
  rep.PrintRatio("8 MB", "BM_NClientSocket", "BM_AsioLoop", "goal: within 1.5");
  std::printf("\nImages per second: items_per_second above; resident memory growth over 10,000 insertions: "
              "rss_growth_MB above (goal: within 2 MB; the peer's for reference).\n");
  return 0;
}
