// SaveModifiedSeries of 200 images of 256 x 256 16-bit values into the image
// store and the database, uncompressed and JPEG lossless, beside DCMTK doing
// the same file work directly (load, new UIDs and pixels, chooseRepresentation,
// save) on the same sources. The insertion of the same 200 objects is timed
// apart, so that the file work of the save can be told from it.

#include "benchsupport/RatioReporter.h"
#include "io/CreateSCUnit.h"
#include "io/ImageRead.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/studybase/SaveModifiedUnit.h"
#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/db/TDBInsertModule.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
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

// The insertion alone of the files one save made.
void BM_InsertOnly(benchmark::State &state) {
  Sources &s = TheSources();
  BenchDb made;
  made.db = studybase_test::FreshDatabase();
  const std::string store = FreshStore("bench-insert");
  ReceptorAttrib::GetInstance()->DBFolder = store;
  SaveModifiedUnit unit;
  unit.SaveModifiedSeries(&s.list, &made, 30, 1, false, int(state.range(0)));
  std::vector<std::unique_ptr<DicomParser>> parsed;
  std::vector<int> ids;
  DicomIO io;
  for (int i = 1; i <= kImages; ++i) {
    const int id = io.OpenFile(store + "/BENCH^PA/12/30/" + std::to_string(i) + ".dcm");
    auto p = std::make_unique<DicomParser>(id);
    p->ParseForInsert();
    std::snprintf(p->instance.FilePath, sizeof p->instance.FilePath, "\\BENCH^PA\\12\\30\\%d.dcm", i);
    parsed.push_back(std::move(p));
    ids.push_back(id);
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::string db = studybase_test::FreshDatabase();
    state.ResumeTiming();
    for (auto &p : parsed) {
      TDBInsertModule m(nullptr, db);
      m.InsertImage(p.get(), false);
    }
    state.PauseTiming();
    fs::remove(db);
    state.ResumeTiming();
  }
  for (int &id : ids)
    io.CloseFile(id);
}

void BM_Dcmtk(benchmark::State &state) {
  Sources &s = TheSources();
  const bool lossless = state.range(0) == 1;
  DJEncoderRegistration::registerCodecs();
  DJ_RPLossless params(1, 0);
  const E_TransferSyntax xfer = lossless ? EXS_JPEGProcess14SV1 : EXS_LittleEndianExplicit;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string store = FreshStore("bench-dcmtk");
    state.ResumeTiming();
    char uid[100];
    const std::string series = dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT);
    for (int i = 0; i < kImages; ++i) {
      const nImage &im = *s.images[size_t(i)];
      DcmFileFormat file;
      if (!file.loadFile(im.filePath.c_str()).good()) {
        state.SkipWithError("load");
        break;
      }
      DcmDataset &ds = *file.getDataset();
      ds.putAndInsertString(DCM_SeriesInstanceUID, series.c_str());
      ds.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
      ds.putAndInsertString(DCM_InstanceNumber, std::to_string(i + 1).c_str());
      ds.putAndInsertString(DCM_ImageType, "DERIVED\\SECONDARY");
      ds.putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<const Uint16 *>(im.pixels.get()),
                                 unsigned(kSide * kSide));
      if (lossless && !ds.chooseRepresentation(xfer, &params).good()) {
        state.SkipWithError("encode");
        break;
      }
      const std::string out = store + "/" + std::to_string(i + 1) + ".dcm";
      if (!file.saveFile(out.c_str(), xfer).good()) {
        state.SkipWithError("save");
        break;
      }
    }
    state.PauseTiming();
    fs::remove_all(store);
    state.ResumeTiming();
  }
  DJEncoderRegistration::cleanup();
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
    rep.PrintRatio(std::string(what) + ", save with insertion", "BM_SaveModified" + arg, "BM_Dcmtk" + arg);
    const double ours = rep.Get("BM_SaveModified" + arg) - rep.Get("BM_InsertOnly" + arg);
    const double peer = rep.Get("BM_Dcmtk" + arg);
    if (ours > 0 && peer > 0)
      std::printf("  %s, file work (save less insertion)  %.2f  goal: within 1.3\n", what, ours / peer);
  }
  const double small = rep.Get("BM_PeakRss/200:peak_mb"), large = rep.Get("BM_PeakRss/2000:peak_mb");
  if (small > 0 && large > 0)
    std::printf("  peak resident memory, 2,000 images against 200  %.2f  goal: within 1.10\n", large / small);
  return 0;
}
