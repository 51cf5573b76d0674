#pragma once
// A batch run over generated DICOM case folders through a headless host,
// timed beside dcm2niix converting the same folders: each case's series is
// found, loaded into a real window domain and handed to a fixture module
// that makes one float volume per map, which the run saves. Prints seconds,
// files per second, the ratio and the resident memory at the start of each
// case, which stays flat from case 2 on since one case is held at a time.

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "modloader/MainFormInterface.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/tests/StubWinDomain.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "testsupport/FakeHost.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/oflog/oflog.h>

#include <cstdint>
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

struct State {
  std::string base;
  batch_bench::CaseView view;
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
  return batch_bench::EveryCase(spec.cases, [&spec](int c) {
    return std::filesystem::exists(CaseFolder(c) + "/" + spec.outputFolder + "/" + spec.lastSaved + ".raw");
  });
}

// dcm2niix converting each case's series folder below `base`, without
// compression or sidecar, as a user runs it.
inline bool RunDcm2niix(const std::string &base, const Spec &spec) {
  for (int c = 1; c <= spec.cases; ++c) {
    const std::string folder = base + "/case" + std::to_string(c);
    const std::string in = folder + "/" + spec.seriesFolder, out = folder + "/peer";
    const std::string command = "rm -rf '" + out + "' && mkdir '" + out + "' && " + VELM_DCM2NIIX +
                                " -z n -b n -f conv -o '" + out + "' '" + in + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
      return false;
  }
  return true;
}

inline int Main(int argc, char **argv, const Spec &spec) {
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  batch_bench::Scratch scratch(spec.scratch.c_str());
  State &s = state();
  s.base = scratch.path;
  batch_bench::WriteCases(s.view, s.base, spec.cases, spec.seriesFolder,
                          [&spec](const std::string &folder, int c) { WriteCase(spec, folder, c); });
  setupFileHandlers();
  int result = 0;
  {
    HeadlessProgram program(spec);
    batch_bench::BatchRig rig(&program, s.view);
    s.plugin = &rig.plugin;
    TBatchAttrib::GetInstance()->bRunning = true;
    batch_bench::Comparison comparison(
        spec.runName, [&spec] { return RunOurs(spec); }, "a case's maps were not saved",
        batch_bench::Dcm2niixPeer([&spec] { return RunDcm2niix(state().base, spec); }), spec.title,
        "goal: at most 2.00");
    comparison.cases = spec.cases;
    comparison.files = spec.cases * spec.slices * spec.dynamics;
    comparison.memoryGoal = true;
    result = batch_bench::Main(argc, argv, comparison, s.view);
    program.closeAll();
  }
  FileIOFactory::clearInstance();
  return result;
}

} // namespace case_run_bench
