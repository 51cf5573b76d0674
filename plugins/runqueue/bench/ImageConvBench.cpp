// The batch image conversion over 10 case folders of 200 DICOM files
// (128 x 128, 10 slices x 20 dynamics) to NIfTI through the headless host,
// beside dcm2niix converting the same folders (no compression, no sidecar)
// as a user runs it. Prints seconds, files per second and the ratio (goal:
// within 2x), and the resident memory at the start of each case: one case's
// series is held at a time, so it stays flat from case 2 on.

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/host/TPluginManagerModule.h"
#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "modloader/MainFormInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"

#include <benchmark/benchmark.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/oflog/oflog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 10, kSlices = 10, kDynamics = 20, kSize = 128;
std::string gBase;

void WriteCase(const std::string &folder, int caseNo) {
  std::filesystem::create_directories(folder);
  std::vector<uint16_t> pixels(size_t(kSize) * kSize);
  char uid[100];
  for (int n = 0; n < kSlices * kDynamics; ++n) {
    const int slice = n % kSlices, dynamic = n / kSlices;
    DcmFileFormat file;
    DcmDataset &d = *file.getDataset();
    auto put = [&](const DcmTagKey &key, const std::string &v) { d.putAndInsertString(key, v.c_str()); };
    put(DCM_SOPClassUID, UID_MRImageStorage);
    put(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    put(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.8." + std::to_string(caseNo));
    put(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.9.8." + std::to_string(caseNo) + ".1");
    put(DCM_Modality, "MR");
    put(DCM_PatientName, "Case^" + std::to_string(caseNo));
    put(DCM_PatientID, "P" + std::to_string(caseNo));
    put(DCM_SeriesNumber, "1");
    put(DCM_AcquisitionNumber, std::to_string(dynamic + 1));
    put(DCM_InstanceNumber, std::to_string(n + 1));
    put(DCM_AcquisitionTime, std::to_string(100000 + dynamic * 2) + ".00");
    put(DCM_EchoTime, "30");
    put(DCM_RepetitionTime, "1500");
    put(DCM_ImagePositionPatient, "0\\0\\" + std::to_string(slice * 5));
    put(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    put(DCM_PixelSpacing, "1.8\\1.8");
    put(DCM_SliceThickness, "5");
    put(DCM_SamplesPerPixel, "1");
    put(DCM_PhotometricInterpretation, "MONOCHROME2");
    put(DCM_Rows, std::to_string(kSize));
    put(DCM_Columns, std::to_string(kSize));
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

// The main form of a program without windows: each load replaces the
// previous case's series, as closing a case's window does.
class HeadlessMainForm : public MainFormInterface {
public:
  QWidget *getComponent() override { return nullptr; }
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool, LoadProgressCallback,
                  void *, bool) override {
    current.reset();
    current = std::make_unique<WinDomain>();
    current->loadImages(files, echoes, slices, dynamics, nullptr, nullptr);
    current->setContainerName("", true);
    files->Clear();
  }
  void runBolusflow() override {}
  void runKtransmap() override {}
  void runDecayfit(bool) override {}
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override { current.reset(); }
  void runMPRReformat() override {}
  std::unique_ptr<WinDomain> current;
};

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return &mainForm; }
  WinDomainInterface *getActiveChildDomainIF() override { return nullptr; }
  WinDomainInterface *getChildDomainIF(int) override { return nullptr; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  HeadlessMainForm mainForm;
};

Frame gFrame;
batch_bench::CaseView gView;
BatchPluginInstance *gPlugin = nullptr;

bool ConvertOurs() {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.imgConvIpFileType = 0;
  b.imgConvOpFileType = 1;
  b.sImgConvExt = ".dcm";
  b.sImgConvOpSubDir = "../nii";
  b.sImgConvPrefix = "conv";
  gView.resident.clear();
  gPlugin->executeImgConv();
  for (int c = 1; c <= kCases; ++c)
    if (!std::filesystem::exists(gBase + "/case" + std::to_string(c) + "/nii/conv.nii"))
      return false;
  return true;
}

bool RunDcm2niix() {
  for (int c = 1; c <= kCases; ++c) {
    const std::string in = gBase + "/case" + std::to_string(c) + "/dicom";
    const std::string out = gBase + "/case" + std::to_string(c) + "/peer";
    const std::string command = "rm -rf '" + out + "' && mkdir '" + out + "' && " + VELM_DCM2NIIX +
                                " -z n -b n -f conv -o '" + out + "' '" + in + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
      return false;
  }
  return true;
}

void BM_DoImageConv(benchmark::State &state) {
  for (auto _ : state)
    if (!ConvertOurs())
      state.SkipWithError("a case was not converted");
  state.counters["files_per_s"] =
      benchmark::Counter(double(kCases * kSlices * kDynamics), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Dcm2niix(benchmark::State &state) {
  batch_bench::TimePeer(state, RunDcm2niix, "dcm2niix failed or is not installed");
}

BENCHMARK(BM_DoImageConv)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Dcm2niix)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv) {
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  gBase = velm_bench::ScratchFolder("runqueue-conv-bench");
  for (int c = 1; c <= kCases; ++c) {
    WriteCase(gBase + "/case" + std::to_string(c) + "/dicom", c);
    gView.cases.Add(gBase + "/case" + std::to_string(c) + "/dicom");
  }
  setupFileHandlers();
  GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
  TPluginManagerModule *host = TPluginManagerModule::getInstance(&gFrame);
  BatchSettingsView::setMaker([](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
    return static_cast<BatchSettingsView *>(&gView);
  });
  auto plugin = std::make_unique<BatchPluginInstance>();
  plugin->init(host);
  plugin->performAction(0);
  gPlugin = plugin.get();
  TBatchAttrib::GetInstance()->bRunning = true;

  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const double ours = rep.Get("BM_DoImageConv"), peer = rep.Get("BM_Dcm2niix");
  const int files = kCases * kSlices * kDynamics;
  rep.PrintTitle("batch image conversion / dcm2niix, 10 cases of 200 files of 128 x 128");
  std::printf("  doImageConv  %.3f s  %.0f files/s\n  dcm2niix     %.3f s  %.0f files/s\n", ours,
              ours > 0 ? files / ours : 0.0, peer, peer > 0 ? files / peer : 0.0);
  rep.PrintRatio("doImageConv vs dcm2niix", "BM_DoImageConv", "BM_Dcm2niix", "goal: at most 2.00");
  ConvertOurs();
  if (gView.resident.size() == size_t(kCases))
    std::printf(
        "  resident memory at case 2: %ld KiB, at case 10: %ld KiB (change %+ld KiB, goal: within 4096)\n",
        gView.resident[1], gView.resident[kCases - 1], gView.resident[kCases - 1] - gView.resident[1]);
  benchmark::Shutdown();
  TBatchAttrib::GetInstance()->bRunning = false;
  gFrame.mainForm.closeAll();
  BatchSettingsView::setMaker({});
  plugin.reset();
  TPluginManagerModule::deleteInstance();
  FileIOFactory::clearInstance();
  std::system(("rm -rf '" + gBase + "'").c_str());
  return 0;
}
