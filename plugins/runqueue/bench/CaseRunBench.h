#pragma once
// A batch run over generated DICOM case folders through a headless host,
// timed beside dcm2niix converting the same folders: each case's series is
// found, loaded into a real window domain and handed to a fixture module
// that makes one float volume per map, which the run saves. Prints seconds,
// files per second, the ratio and the resident memory at the start of each
// case, which stays flat from case 2 on since one case is held at a time.

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "modloader/MainFormInterface.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/tests/StubWinDomain.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "testsupport/FakeHost.h"

#include <benchmark/benchmark.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/oflog/oflog.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace case_run_bench {

// What a benchmark of one run sets.
struct Spec {
  int cases = 10, slices = 1, dynamics = 1, size = 128;
  std::string uidRoot, seriesFolder, scratch;
  // Attributes of the file of (slice, dynamic) beyond the common ones.
  std::function<void(DcmDataset &, int dynamic)> attributes;
  // The module the run calls ("Bolusflow" or "Decayfit") and the maps it makes;
  // `ready` (when set) must hold for it to make them.
  std::string module;
  std::vector<std::string> maps;
  std::function<bool()> ready;
  std::function<void(TBatchAttrib &)> settings; // before each run
  std::function<void(BatchPluginInstance &)> run;
  std::string outputFolder, lastSaved; // e.g. "maps", "prefix_rBV"
  std::string runName, title;          // "doPerfusionAnalysis", the printed title
};

inline const Spec *&current() {
  static const Spec *spec = nullptr;
  return spec;
}

inline void WriteCase(const Spec &spec, const std::string &folder, int caseNo) {
  std::filesystem::create_directories(folder);
  std::vector<uint16_t> pixels(size_t(spec.size) * spec.size);
  char uid[100];
  for (int n = 0; n < spec.slices * spec.dynamics; ++n) {
    const int slice = n % spec.slices, dynamic = n / spec.slices;
    DcmFileFormat file;
    DcmDataset &d = *file.getDataset();
    auto put = [&](const DcmTagKey &key, const std::string &v) { d.putAndInsertString(key, v.c_str()); };
    put(DCM_SOPClassUID, UID_MRImageStorage);
    put(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    put(DCM_StudyInstanceUID, spec.uidRoot + std::to_string(caseNo));
    put(DCM_SeriesInstanceUID, spec.uidRoot + std::to_string(caseNo) + ".1");
    put(DCM_Modality, "MR");
    put(DCM_PatientName, "Case^" + std::to_string(caseNo));
    put(DCM_PatientID, "P" + std::to_string(caseNo));
    put(DCM_SeriesNumber, "1");
    put(DCM_AcquisitionNumber, std::to_string(dynamic + 1));
    put(DCM_InstanceNumber, std::to_string(n + 1));
    if (spec.attributes)
      spec.attributes(d, dynamic);
    put(DCM_ImagePositionPatient, "0\\0\\" + std::to_string(slice * 5));
    put(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    put(DCM_PixelSpacing, "1.8\\1.8");
    put(DCM_SliceThickness, "5");
    put(DCM_SamplesPerPixel, "1");
    put(DCM_PhotometricInterpretation, "MONOCHROME2");
    put(DCM_Rows, std::to_string(spec.size));
    put(DCM_Columns, std::to_string(spec.size));
    put(DCM_BitsAllocated, "16");
    put(DCM_BitsStored, "12");
    put(DCM_HighBit, "11");
    put(DCM_PixelRepresentation, "0");
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = uint16_t((i * 7 + size_t(n) * 13) % 4000);
    d.putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
    file.saveFile((folder + "/im" + std::to_string(n + 1) + ".dcm").c_str(), EXS_LittleEndianExplicit);
  }
}

inline long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A map the fixture module made: one float volume, written raw on saving.
class MapWindow : public StubWinDomain {
public:
  MapWindow(std::string description, size_t voxels)
      : description(std::move(description)), voxels(voxels, 1.0f) {}
  bool isDerivedWin() override { return true; }
  std::string getSeriesDescription() override { return description; }
  void saveStdImages(bool, std::string name) override {
    std::ofstream(name + ".raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(voxels.data()), std::streamsize(voxels.size() * sizeof(float)));
  }
  std::string description;
  std::vector<float> voxels;
};

// A program without windows: each load replaces the previous case's series
// and maps, as closing a case's window does; the fixture module makes the maps.
class HeadlessProgram : public velm_test::FakeHost, public MainFormInterface {
public:
  explicit HeadlessProgram(const Spec &spec) : spec(spec) { mainFormIF = this; }
  WinDomainInterface *getDomainIF(int index) override {
    return index >= 0 && index < int(maps.size()) ? maps[size_t(index)].get() : nullptr;
  }
  int getNumberOfDomains() override { return int(maps.size()); }
  QWidget *getComponent() override { return nullptr; }
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool, LoadProgressCallback,
                  void *, bool) override {
    closeAll();
    current = std::make_unique<WinDomain>();
    current->loadImages(files, echoes, slices, dynamics, nullptr, nullptr);
    current->setContainerName("", true);
    active = current.get();
  }
  void runBolusflow() override { Module("Bolusflow"); }
  void runKtransmap() override {}
  void runDecayfit(bool) override { Module("Decayfit"); }
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override {
    maps.clear();
    active = nullptr;
    current.reset();
  }
  void runMPRReformat() override {}
  std::unique_ptr<WinDomain> current;
  std::vector<std::unique_ptr<MapWindow>> maps;

private:
  void Module(const std::string &name) {
    if (name != spec.module || (spec.ready && !spec.ready()))
      return;
    for (const std::string &map : spec.maps)
      maps.push_back(std::make_unique<MapWindow>(map, size_t(spec.size) * spec.size * spec.slices));
  }
  const Spec &spec;
};

// The case list, noting the memory as each case starts.
class CaseView : public BatchSettingsView {
public:
  plat::TStringList *getDirList() override { return &cases; }
  plat::TStringList *getImgList() override { return &images; }
  BatchProgressBar *getProgressBar() override { return nullptr; }
  BatchStatusLabel *getStatusLabel() override { return nullptr; }
  void updateListIndex(int) override { resident.push_back(ResidentKiB()); }
  void showWindow() override {}
  plat::TStringList cases, images;
  std::vector<long> resident;
};

struct State {
  std::string base;
  CaseView view;
  BatchPluginInstance *plugin = nullptr;
};
inline State &state() {
  static State s;
  return s;
}

inline std::string CaseFolder(int c) { return state().base + "/case" + std::to_string(c); }

inline bool RunOurs(const Spec &spec) {
  spec.settings(*TBatchAttrib::GetInstance());
  state().view.resident.clear();
  spec.run(*state().plugin);
  for (int c = 1; c <= spec.cases; ++c)
    if (!std::filesystem::exists(CaseFolder(c) + "/" + spec.outputFolder + "/" + spec.lastSaved + ".raw"))
      return false;
  return true;
}

inline bool RunDcm2niix(const Spec &spec) {
  for (int c = 1; c <= spec.cases; ++c) {
    const std::string in = CaseFolder(c) + "/" + spec.seriesFolder;
    const std::string out = CaseFolder(c) + "/peer";
    const std::string command = "rm -rf '" + out + "' && mkdir '" + out + "' && " + VELM_DCM2NIIX +
                                " -z n -b n -f conv -o '" + out + "' '" + in + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
      return false;
  }
  return true;
}

inline int Main(int argc, char **argv, const Spec &spec) {
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  State &s = state();
  s.base = velm_bench::ScratchFolder(spec.scratch.c_str());
  for (int c = 1; c <= spec.cases; ++c) {
    WriteCase(spec, CaseFolder(c) + "/" + spec.seriesFolder, c);
    s.view.cases.Add(CaseFolder(c) + "/" + spec.seriesFolder);
  }
  setupFileHandlers();
  auto program = std::make_unique<HeadlessProgram>(spec);
  BatchSettingsView::setMaker([](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
    return static_cast<BatchSettingsView *>(&state().view);
  });
  auto plugin = std::make_unique<BatchPluginInstance>();
  plugin->init(program.get());
  plugin->performAction(0);
  s.plugin = plugin.get();
  TBatchAttrib::GetInstance()->bRunning = true;

  const std::string ours =
      "BM_" + std::string(1, char(std::toupper(spec.runName[0]))) + spec.runName.substr(1);
  const int files = spec.cases * spec.slices * spec.dynamics;
  benchmark::RegisterBenchmark(ours.c_str(),
                               [&spec, files](benchmark::State &st) {
                                 for (auto _ : st)
                                   if (!RunOurs(spec))
                                     st.SkipWithError("a case's maps were not saved");
                                 st.counters["files_per_s"] = benchmark::Counter(
                                     double(files), benchmark::Counter::kIsIterationInvariantRate);
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(3.0);
  benchmark::RegisterBenchmark(
      "BM_Dcm2niix",
      [&spec](benchmark::State &st) {
        for (auto _ : st) {
          const auto t0 = std::chrono::steady_clock::now();
          if (!RunDcm2niix(spec)) {
            st.SkipWithError("dcm2niix failed or is not installed");
            return;
          }
          st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
      })
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->MinTime(3.0);

  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const double timeOurs = rep.Get(ours), peer = rep.Get("BM_Dcm2niix");
  rep.PrintTitle(spec.title);
  std::printf("  %-20s %.3f s  %.0f files/s\n  %-20s %.3f s  %.0f files/s\n", spec.runName.c_str(), timeOurs,
              timeOurs > 0 ? files / timeOurs : 0.0, "dcm2niix", peer, peer > 0 ? files / peer : 0.0);
  rep.PrintRatio(spec.runName + " vs dcm2niix", ours, "BM_Dcm2niix", "goal: at most 2.00");
  RunOurs(spec);
  const std::vector<long> &resident = s.view.resident;
  if (resident.size() == size_t(spec.cases) && spec.cases >= 2)
    std::printf(
        "  resident memory at case 2: %ld KiB, at case %d: %ld KiB (change %+ld KiB, goal: within 4096)\n",
        resident[1], spec.cases, resident.back(), resident.back() - resident[1]);
  benchmark::Shutdown();
  TBatchAttrib::GetInstance()->bRunning = false;
  program->closeAll();
  BatchSettingsView::setMaker({});
  plugin.reset();
  program.reset();
  FileIOFactory::clearInstance();
  std::system(("rm -rf '" + s.base + "'").c_str());
  return 0;
}

} // namespace case_run_bench
