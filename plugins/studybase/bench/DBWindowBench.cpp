// The database page's reads on a generated database of 200,000 frame rows
// (2,000 patients): the patient list under a modality filter, the first
// chunk and the whole of a 20,000-frame image level, each beside isql-fb
// running the same SELECT (values inlined) on the same file, with the same
// engine folder and lock folder, timed by its own SET STATS elapsed time.
// isql also formats and writes every row; the goal is at most 1.1 each.

#include "benchsupport/RatioReporter.h"
#include "platform/db/IBQuery.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "plugins/studybase/window/DBQueryText.h"
#include "studydb/DicomDatabase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace studybase;

namespace {

constexpr int kPatients = 2000;
constexpr int kFramesPerImage = 10;
constexpr int kBigImages = 2000; // 20,000 frames in one series
// Patient 0 has 2,000 images of 10 frames, 20,000 in all; the other 1,999 have 9 images each,
// 179,910 frames. Together that is 199,910, the round 200,000 of the titles.
constexpr int kImagesPerPatient = 9;
// Cannot clash with a generated UID: the studies start at 9.9.1 and the other series add ".1" to
// their study's UID.
const char *const kBigSeries = "9.9.0";

// Fills a fresh database and returns its path. Six statements are set up once and rebound for each
// row. Parents go in before their children, so no row names a parent that is not there yet.
std::string MakeDatabase() {
  const std::string db = studybase_test::FreshDatabase();
  plat::TIBDatabase conn;
  conn.DatabaseName = studydb::DicomDatabase::ConnectionName(db);
  conn.UserName = "SYSDBA";
  conn.Open();
  plat::TIBTransaction tr(conn);
  plat::TIBQuery patient(conn, tr), study(conn, tr), series(conn, tr), image(conn, tr), frame(conn, tr),
      instance(conn, tr);
  patient.SetSQL(R"(INSERT INTO "PatientLevel" ("PatNam", "PatID", "InsertDateTime") VALUES (?, ?, ?))");
  study.SetSQL(R"(INSERT INTO "StudyLevel" ("StuInsUID", "PatParentID", "PatParentName", "StuDat", "StuID"))"
               R"( VALUES (?, ?, ?, ?, '1'))");
  series.SetSQL(
      R"(INSERT INTO "SeriesLevel" ("SerInsUID", "StuParent", "Modality", "SerNum") VALUES (?, ?, ?, 1))");
  image.SetSQL(R"(INSERT INTO "ImageLevel" ("SOPInsUID", "SerParent", "SOPClaUID", "NumOfFrames"))"
               R"( VALUES (?, ?, '1.2.840.10008.5.1.4.1.1.4.1', ?))");
  frame.SetSQL(R"(INSERT INTO "ImageFrame" ("SOPInsUID", "FrameNum", "SamPerPix", "PhoInt", "Row", "Col",)"
               R"( "BitAll", "BitSto", "PixRep", "Echo", "ImaPosz", "AcqTim"))"
               R"( VALUES (?, ?, 1, 'MONOCHROME2', 256, 256, 16, 12, 0, 1, ?, ?))");
  instance.SetSQL(R"(INSERT INTO "InstanceTable" ("ImageUID", "Path") VALUES (?, ?))");
  tr.StartTransaction();
  // Runs on across images and patients and is never reset. Patient 0 comes first, so the big
  // series holds 1 to 20,000 without repeats and sorting it by FrameNum has no ties.
  int frameNo = 0;
  for (int p = 0; p < kPatients; ++p) {
    const std::string id = "P" + std::to_string(p), name = "PATIENT^" + std::to_string(p);
    const std::string stu = "9.9." + std::to_string(p + 1), ser = p == 0 ? kBigSeries : stu + ".1";
    patient.SetString(0, name);
    patient.SetString(1, id);
    char inserted[32];
    // Days stay within 1 to 28, so every month gives a valid date: p = 27 becomes 2020.04.28.
    std::snprintf(inserted, sizeof inserted, "2020.%02d.%02d 10:00:00", p % 12 + 1, p % 28 + 1);
    patient.SetString(2, inserted);
    patient.ExecSQL();
    study.SetString(0, stu);
    study.SetString(1, id);
    study.SetString(2, name);
    // Yields 20000101 to 20000128, all real January days.
    study.SetInteger(3, 20000101 + p % 28);
    study.ExecSQL();
    series.SetString(0, ser);
    series.SetString(1, stu);
    // Odd patients are CT, so the CT filter keeps 1,000 of the 2,000. Patient 0, with the big
    // series, is MR.
    series.SetString(2, p % 2 ? "CT" : "MR");
    series.ExecSQL();
    const int images = p == 0 ? kBigImages : kImagesPerPatient;
    for (int i = 0; i < images; ++i) {
      const std::string sop = ser + "." + std::to_string(i);
      image.SetString(0, sop);
      image.SetString(1, ser);
      image.SetInteger(2, kFramesPerImage);
      image.ExecSQL();
      for (int f = 0; f < kFramesPerImage; ++f) {
        frame.SetString(0, sop);
        frame.SetInteger(1, ++frameNo);
        frame.SetDouble(2, f * 2.5);
        frame.SetDouble(3, 36000.0 + i);
        frame.ExecSQL();
      }
      instance.SetString(0, sop);
      // The escaped backslashes give a path such as \P5\3.dcm. Only the row is made; no such file
      // is written here.
      instance.SetString(1, "\\P" + std::to_string(p) + "\\" + std::to_string(i) + ".dcm");
      instance.ExecSQL();
    }
    // Commits after patients 199, 399 and so on, which bounds the size of a transaction. The last
    // patient, 1999, also meets the test, so the commit after the loop closes an empty
    // transaction.
    if (p % 200 == 199) {
      tr.Commit();
      tr.StartTransaction();
    }
  }
  tr.Commit();
  return db;
}

// Built on the first call and shared afterwards. main calls it before any benchmark runs, which
// keeps the filling out of the timings.
const std::string &Database() {
  static const std::string db = MakeDatabase();
  return db;
}

// The statements of the page as the window runs them.
SqlText PatientList() {
  FilterPanel panel;
  // Lies after every date the generator writes, so the upper bound removes no row.
  panel.to = Date(std::chrono::year{2100}, std::chrono::January, std::chrono::day{1});
  panel.modalities[1] = true; // CT
  return PatientListStatement(BuildFilters(panel), {"InsertDateTime", "DESC"});
}
SqlText ImageLevel() { return ImageStatement(kBigSeries, {"FrameNum", "ASC"}); }

// The statement with its parameters written in as literals.
std::string Inlined(const SqlText &s) {
  // Each question mark takes the next parameter in order, so the statement text may hold none
  // inside a literal. With fewer parameters than marks, at() throws.
  std::string out;
  size_t p = 0;
  for (char c : s.text) {
    if (c != '?') {
      out += c;
      continue;
    }
    const plat::TIBValue &v = s.params.at(p++);
    if (const auto *t = std::get_if<std::string>(&v)) {
      out += '\'';
      // A quote inside a string is doubled: O'NEIL becomes 'O''NEIL'.
      for (char ch : *t)
        out += ch == '\'' ? std::string("''") : std::string(1, ch);
      out += '\'';
    } else if (const auto *n = std::get_if<int64_t>(&v)) {
      out += std::to_string(*n);
    } else if (const auto *d = std::get_if<double>(&v)) {
      out += std::to_string(*d);
    } else {
      out += "NULL";
    }
  }
  return out;
}

// One open connection with its transaction and query. The member order matters: tr is built on db
// and q on both, and they are destroyed in the reverse order.
struct Ours {
  plat::TIBDatabase db;
  plat::TIBTransaction tr{db};
  plat::TIBQuery q{db, tr};
  Ours() {
    db.DatabaseName = studydb::DicomDatabase::ConnectionName(Database());
    db.UserName = studydb::DicomDatabase::User;
    db.Open();
  }
};

// Hands out the pointer itself, so that RunIsql can drop the connection and Connection can make a
// new one later.
std::unique_ptr<Ours> &Held() {
  static std::unique_ptr<Ours> ours;
  return ours;
}

Ours &Connection() {
  if (!Held())
    Held() = std::make_unique<Ours>();
  return *Held();
}

// rows: 0 every row, else that many.
void RunOurs(benchmark::State &state, const SqlText &statement, int64_t rows) {
  // Fetched before the loop, so reconnecting after an isql run is not timed.
  Ours &o = Connection();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    o.q.Close();
    Apply(o.q, statement);
    o.q.Open();
    if (rows > 0) {
      // Going to record 1,000 makes the query read that far, and First returns to the start as a
      // grid would show it. RecordCount below then tells how many rows were really held.
      o.q.SetRecNo(rows);
      o.q.First();
    } else {
      o.q.FetchAll();
    }
    // The clock stops before the count, the close and the commit, so these are not part of the
    // result.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["rows_held"] = double(o.q.RecordCount());
    o.q.Close();
    // Ends the read's transaction so that the next pass starts without one.
    if (o.tr.InTransaction())
      o.tr.Commit();
  }
}

// isql-fb's own elapsed time for the SELECT; the rows go to a file.
double IsqlSeconds(const std::string &select) {
  const std::string dir = studybase_test::Scratch();
  const std::string script = dir + "bench.sql", out = dir + "bench.out";
  {
    std::ofstream s(script);
    // SET STATS ON makes isql print its statistics, among them the elapsed time, after the rows of
    // the SELECT.
    s << "SET STATS ON;\n" << select << ";\nQUIT;\n";
  }
  // Errors go into the same file as the rows, so a failed run can be quoted from it.
  const std::string cmd =
      std::string(VELM_FB_ISQL) + " -q -user SYSDBA -i " + script + " " + Database() + " > " + out + " 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(out);
  if (rc != 0) {
    std::stringstream text;
    text << in.rdbuf();
    std::fprintf(stderr, "isql-fb: %s\n", text.str().substr(0, 2000).c_str());
    return -1;
  }
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("Elapsed time");
    if (at != std::string::npos) {
      // From "Elapsed time= 0.123 sec" the text after the equals sign is parsed, giving 0.123;
      // atof skips the blank and stops at the unit. A missing line or sign yields -1, which the
      // caller treats as failure.
      const size_t eq = line.find('=', at);
      return eq == std::string::npos ? -1 : std::atof(line.c_str() + eq + 1);
    }
  }
  return -1;
}

// Reports the time isql states, so starting the process and opening the file are not counted
// against it.
void RunIsql(benchmark::State &state, const std::string &select) {
  // isql's engine wants the file to itself.
  Held().reset();
  studydb::DicomDatabase::CloseIdle();
  for (auto _ : state) {
    const double s = IsqlSeconds(select);
    if (s < 0) {
      state.SkipWithError("isql-fb failed");
      return;
    }
    state.SetIterationTime(s);
  }
}

void BM_PatientList_Ours(benchmark::State &s) { RunOurs(s, PatientList(), 0); }
void BM_PatientList_Isql(benchmark::State &s) { RunIsql(s, Inlined(PatientList())); }
void BM_ImageChunk_Ours(benchmark::State &s) { RunOurs(s, ImageLevel(), 1000); }
// The engine stops after the chunk as the grid's first read does.
void BM_ImageChunk_Isql(benchmark::State &s) {
  std::string select = Inlined(ImageLevel());
  // Swaps the first six characters, so the statement must begin with SELECT itself, without
  // leading blanks. The 1,000 matches the row count given to RunOurs.
  RunIsql(s, select.replace(0, 6, "SELECT FIRST 1000"));
}
void BM_ImageAll_Ours(benchmark::State &s) { RunOurs(s, ImageLevel(), 0); }
void BM_ImageAll_Isql(benchmark::State &s) { RunIsql(s, Inlined(ImageLevel())); }

// Manual time makes the library use the value passed to SetIterationTime instead of its own clock.
// Each case makes 3 repetitions of 5 passes.
#define VELM_DB_CASE(fn)                                                                                     \
  BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)
VELM_DB_CASE(BM_PatientList_Ours);
VELM_DB_CASE(BM_PatientList_Isql);
VELM_DB_CASE(BM_ImageChunk_Ours);
VELM_DB_CASE(BM_ImageChunk_Isql);
VELM_DB_CASE(BM_ImageAll_Ours);
VELM_DB_CASE(BM_ImageAll_Isql);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Database();
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Database page reads, 200,000 frames, against isql-fb (goal: at most 1.1)");
  rep.PrintRatio("patient list, CT filter", "BM_PatientList_Ours", "BM_PatientList_Isql");
  rep.PrintRatio("image level, first chunk", "BM_ImageChunk_Ours", "BM_ImageChunk_Isql");
  rep.PrintRatio("image level, every row", "BM_ImageAll_Ours", "BM_ImageAll_Isql");
  const double held = rep.Get("BM_ImageChunk_Ours:rows_held");
  // Stays silent when the chunk benchmark gave no figure, for instance when a command-line filter
  // left it out.
  if (held > 0)
    std::printf("  rows held by an unfetched image level  %.0f  goal: one chunk (1000)\n", held);
  return 0;
}
