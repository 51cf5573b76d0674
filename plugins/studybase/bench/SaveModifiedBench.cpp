// SaveModifiedSeries of 200 images of 256 x 256 16-bit values into the image
// store and the database, uncompressed and JPEG lossless, beside DCMTK doing
// the same file work directly (load, new UIDs and pixels, chooseRepresentation,
// save) on the same sources. The insertion of the same 200 objects is timed
// apart, so that the file work of the save can be told from it.
//
// The peer of the whole save does both halves with the libraries straight,
// in one process: DCMTK's saveFile of the same data sets, and the client
// library's prepared inserts of the same rows (studybase_bench::RawInserter,
// the floor of the insert benchmark). Goals: uncompressed at most 1.5 times
// that peer, JPEG lossless at most 1.3 times.

#include "benchsupport/RatioReporter.h"
#include "io/CreateSCUnit.h"
#include "io/ImageRead.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/studybase/SaveModifiedUnit.h"
#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/bench/RawInserter.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/ReceptorAttrib.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int kImages = 200;
const int kSide = 256;

struct Sources {
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
};

Sources &TheSources() {
  static Sources s = [] {
    Sources out;
    const std::string folder = studybase_test::Scratch() + "bench-src/";
    fs::create_directories(folder);
    CreateSCUnit writer(1, 5, "12");
    for (int i = 0; i < kImages; ++i) {
      const std::string path = folder + std::to_string(i + 1) + ".dcm";
      nImage im(nullptr, path);
      im.width = im.height = kSide;
      im.pixelCount = kSide * kSide;
      im.Allocate();
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[size_t(k)] = int16_t((k * 7 + i * 13) % 4000);
      ImagePar &p = *im.GetImageParameters();
      p.patientName = "BENCH^PATIENT";
      p.studyId = "12";
      p.studyInstanceUid = "1.2.826.0.1.99.1";
      p.seriesNumber = 5;
      int id = writer.CreateSCImage(path, &im, i + 1, 5, "12");
      DicomIO io;
      io.WriteFile(id, "");
      io.CloseFile(id);
      StubWinDomain domain;
      auto loaded = std::make_unique<nImage>(nullptr, path);
      ImageList frames;
      bool multi = false;
      ImageRead::LoadDicomImage(loaded.get(), &frames, &domain, nullptr, multi, nullptr, nullptr);
      loaded->filePath = path;
      out.list.Add(loaded.get());
      out.images.push_back(std::move(loaded));
    }
    return out;
  }();
  return s;
}

class BenchDb : public TDBFormServices {
public:
  std::string db;
  std::string GetDBFile() override { return db; }
};

std::string FreshStore(const char *name) {
  static int n = 0;
  const std::string store = studybase_test::Scratch() + name + std::to_string(++n);
  fs::remove_all(store);
  fs::create_directories(store);
  return store;
}

void BM_SaveModified(benchmark::State &state) {
  Sources &s = TheSources();
  const int compression = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    BenchDb db;
    db.db = studybase_test::FreshDatabase();
    const std::string store = FreshStore("bench-store");
    ReceptorAttrib::GetInstance()->DBFolder = store;
    state.ResumeTiming();
    SaveModifiedUnit unit;
    if (unit.SaveModifiedSeries(&s.list, &db, 30, 1, false, compression) != 1)
      state.SkipWithError(unit.GetLastError().c_str());
    state.PauseTiming();
    fs::remove_all(store);
    fs::remove(db.db);
    state.ResumeTiming();
  }
}

// The rows of the files one save made, parsed as the save parses them.
struct SavedRows {
  std::vector<std::unique_ptr<DicomParser>> parsed;
  std::vector<int> ids;
  ~SavedRows() {
    DicomIO io;
    for (int &id : ids)
      io.CloseFile(id);
  }
};

SavedRows &RowsOf(int compression) {
  static std::unique_ptr<SavedRows> made[2];
  std::unique_ptr<SavedRows> &rows = made[compression ? 1 : 0];
  if (rows)
    return *rows;
  rows = std::make_unique<SavedRows>();
  Sources &s = TheSources();
  BenchDb db;
  db.db = studybase_test::FreshDatabase();
  const std::string store = FreshStore("bench-rows");
  ReceptorAttrib::GetInstance()->DBFolder = store;
  SaveModifiedUnit unit;
  unit.SaveModifiedSeries(&s.list, &db, 30, 1, false, compression);
  DicomIO io;
  for (int i = 1; i <= kImages; ++i) {
    const int id = io.OpenFile(store + "/BENCH^PA/12/30/" + std::to_string(i) + ".dcm");
    auto p = std::make_unique<DicomParser>(id);
    p->ParseForInsert();
    std::snprintf(p->instance.FilePath, sizeof p->instance.FilePath, "\\BENCH^PA\\12\\30\\%d.dcm", i);
    rows->parsed.push_back(std::move(p));
    rows->ids.push_back(id);
  }
  return *rows;
}

// The insertion alone of the files one save made.
void BM_InsertOnly(benchmark::State &state) {
  SavedRows &rows = RowsOf(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string db = studybase_test::FreshDatabase();
    state.ResumeTiming();
    for (auto &p : rows.parsed) {
      studydb::TDBInsertModule m(nullptr, db);
      m.InsertImage(p.get(), false);
    }
    state.PauseTiming();
    fs::remove(db);
    state.ResumeTiming();
  }
}

// DCMTK's file work of a save: load, new UIDs and pixels, the encoding, save.
// False (with the reason) when a step failed.
bool DcmtkSave(Sources &s, bool lossless, const std::string &store, const DJ_RPLossless &params,
               std::string &failed) {
  const E_TransferSyntax xfer = lossless ? EXS_JPEGProcess14SV1 : EXS_LittleEndianExplicit;
  char uid[100];
  const std::string series = dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT);
  for (int i = 0; i < kImages; ++i) {
    const nImage &im = *s.images[size_t(i)];
    DcmFileFormat file;
    if (!file.loadFile(im.filePath.c_str()).good()) {
      failed = "load";
      return false;
    }
    DcmDataset &ds = *file.getDataset();
    ds.putAndInsertString(DCM_SeriesInstanceUID, series.c_str());
    ds.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    ds.putAndInsertString(DCM_InstanceNumber, std::to_string(i + 1).c_str());
    ds.putAndInsertString(DCM_ImageType, "DERIVED\\SECONDARY");
    ds.putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<const Uint16 *>(im.pixels.get()),
                               unsigned(kSide * kSide));
    if (lossless && !ds.chooseRepresentation(xfer, &params).good()) {
      failed = "encode";
      return false;
    }
    const std::string out = store + "/" + std::to_string(i + 1) + ".dcm";
    if (!file.saveFile(out.c_str(), xfer).good()) {
      failed = "save";
      return false;
    }
  }
  return true;
}

void BM_Dcmtk(benchmark::State &state) {
  Sources &s = TheSources();
  const bool lossless = state.range(0) == 1;
  // The toolkit layer registered the codecs when it started (this is then a
  // no-op), and they stay: a cleanup here would take them from the saves
  // that run after.
  DJEncoderRegistration::registerCodecs();
  DJ_RPLossless params(1, 0);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string store = FreshStore("bench-dcmtk");
    state.ResumeTiming();
    std::string failed;
    if (!DcmtkSave(s, lossless, store, params, failed)) {
      state.SkipWithError(failed.c_str());
      break;
    }
    state.PauseTiming();
    fs::remove_all(store);
    state.ResumeTiming();
  }
}

// The whole save's peer: DCMTK's file work, then the same rows inserted
// straight through the client library (one attachment, statements prepared
// once, a transaction per image).
void BM_Peer(benchmark::State &state) {
  Sources &s = TheSources();
  const bool lossless = state.range(0) == 1;
  SavedRows &rows = RowsOf(int(state.range(0)));
  DJEncoderRegistration::registerCodecs();
  DJ_RPLossless params(1, 0);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string store = FreshStore("bench-peer");
    const std::string db = studybase_test::FreshDatabase();
    state.ResumeTiming();
    std::string failed;
    if (!DcmtkSave(s, lossless, store, params, failed)) {
      state.SkipWithError(failed.c_str());
      break;
    }
    try {
      studybase_bench::RawInserter raw(db);
      for (auto &p : rows.parsed)
        raw.Insert(*p, studydb::TDBInsertModule::GetInsertDateTime());
    } catch (const std::exception &e) {
      state.SkipWithError(e.what());
      break;
    }
    state.PauseTiming();
    fs::remove_all(store);
    fs::remove(db);
    state.ResumeTiming();
  }
}

// The process's peak resident memory after a save of n images (the 200
// sources over again), run in this order: a save that holds one file object at
// a time peaks no higher for 2,000 images than for 200.
void BM_PeakRss(benchmark::State &state) {
  Sources &s = TheSources();
  ImageList list;
  for (int i = 0; i < state.range(0); ++i)
    list.Add(s.list.getItem(i % kImages));
  for (auto _ : state) {
    BenchDb db;
    db.db = studybase_test::FreshDatabase();
    const std::string store = FreshStore("bench-rss");
    ReceptorAttrib::GetInstance()->DBFolder = store;
    SaveModifiedUnit unit;
    if (unit.SaveModifiedSeries(&list, &db, 30, 1, false, 0) != 1)
      state.SkipWithError(unit.GetLastError().c_str());
    fs::remove_all(store);
    fs::remove(db.db);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_mb"] = double(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(BM_SaveModified)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InsertOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Dcmtk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Peer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeakRss)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("SaveModifiedSeries of 200 images 256 x 256, 16 bits");
  for (int c : {0, 1}) {
    const std::string arg = "/" + std::to_string(c);
    const char *what = c ? "JPEG lossless" : "uncompressed";
    rep.PrintRatio(std::string(what) + ", save / DCMTK save + client inserts", "BM_SaveModified" + arg,
                   "BM_Peer" + arg, c ? "goal: at most 1.30" : "goal: at most 1.50");
    rep.PrintRatio(std::string(what) + ", save with insertion / DCMTK save", "BM_SaveModified" + arg,
                   "BM_Dcmtk" + arg);
    const double ours = rep.Get("BM_SaveModified" + arg) - rep.Get("BM_InsertOnly" + arg);
    const double peer = rep.Get("BM_Dcmtk" + arg);
    if (ours > 0 && peer > 0)
      std::printf("  %s, file work (save less insertion) / DCMTK save  %.2f\n", what, ours / peer);
  }
  const double small = rep.Get("BM_PeakRss/200:peak_mb"), large = rep.Get("BM_PeakRss/2000:peak_mb");
  if (small > 0 && large > 0)
    std::printf("  peak resident memory, 2,000 images against 200  %.2f  goal: within 1.10\n", large / small);
  return 0;
}
