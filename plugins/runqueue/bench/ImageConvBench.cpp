// The batch image conversion over 10 case folders of 200 DICOM files
// (128 x 128, 10 slices x 20 dynamics) to NIfTI through the headless host,
// beside dcm2niix converting the same folders (no compression, no sidecar)
// as a user runs it. Prints seconds, files per second and the ratio (goal:
// within 2x), and the resident memory at the start of each case: one case's
// series is held at a time, so it stays flat from case 2 on.

#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "plugins/runqueue/bench/CaseRunBench.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/oflog/oflog.h>

#include <filesystem>
#include <string>

namespace {

// The case folders: 200 files of 128 x 128 each, 10 slices x 20 dynamics.
case_run_bench::Spec Cases() {
  case_run_bench::Spec cases;
  cases.slices = 10;
  cases.dynamics = 20;
  cases.size = 128;
  cases.uidRoot = "1.2.826.0.1.3680043.9.8.";
  cases.seriesFolder = "dicom";
  cases.attributes = [](DcmDataset &d, int dynamic) {
    d.putAndInsertString(DCM_AcquisitionTime, (std::to_string(100000 + dynamic * 2) + ".00").c_str());
    d.putAndInsertString(DCM_EchoTime, "30");
    d.putAndInsertString(DCM_RepetitionTime, "1500");
  };
  return cases;
}

const case_run_bench::Spec kCases = Cases();
std::string gBase;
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
  return batch_bench::EveryCase(kCases.cases, [](int c) {
    return std::filesystem::exists(gBase + "/case" + std::to_string(c) + "/nii/conv.nii");
  });
}

} // namespace

int main(int argc, char **argv) {
  OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
  batch_bench::Scratch scratch("runqueue-conv-bench");
  gBase = scratch.path;
  batch_bench::WriteCases(
      gView, gBase, kCases.cases, kCases.seriesFolder,
      [](const std::string &folder, int c) { case_run_bench::WriteCase(kCases, folder, c); });
  GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
  TBatchAttrib::GetInstance()->bRunning = true;
  // Each load replaces the previous case's series, as closing a case's
  // window does; the host sees no image window.
  batch_bench::HeadlessBatch batch(gView, batch_bench::HeadlessFrame::Shown::none);
  gPlugin = &batch.rig.plugin;
  batch_bench::Comparison comparison(
      "doImageConv", ConvertOurs, "a case was not converted",
      batch_bench::Dcm2niixPeer([] { return case_run_bench::RunDcm2niix(gBase, kCases); }),
      "batch image conversion / dcm2niix, 10 cases of 200 files of 128 x 128", "goal: at most 2.00");
  comparison.files = kCases.cases * kCases.slices * kCases.dynamics;
  comparison.memoryGoal = true;
  return batch_bench::Main(argc, argv, comparison, gView);
}
