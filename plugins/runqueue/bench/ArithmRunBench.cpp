// The batch downsampling run with factor 2 over 10 NIfTI case folders of
// 256 x 256 x 256 in the real main window (offscreen), beside a
// NumPy/NiBabel script doing the pairwise slice mean (load each case, mean
// of slices 2j and 2j + 1, save). Prints seconds and the ratio (goal:
// within 3x; image windows and per-image saving cost more than one array),
// and the resident memory at the start of each case: one case's series and
// one derived window are held at a time.

#include "app/host/TPluginManagerModule.h"
#include "app/ui/TMainForm.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "plugins/runqueue/tests/NiftiFiles.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 10, kN = 256;
std::string gBase;
// The peer's work on case c.
const char *const kPeerBody =
    "    img = nibabel.load(f'{base}/case{c}/FLAIR/flair.nii')\n"
    "    v = numpy.asarray(img.dataobj, dtype=numpy.float32)\n"
    "    n = v.shape[2] // 2 * 2\n"
    "    half = v[:, :, :n].reshape(v.shape[0], v.shape[1], n // 2, 2).mean(axis=3)\n"
    "    nibabel.save(nibabel.Nifti1Image(half.astype(numpy.int16), img.affine),\n"
    "                 f'{base}/case{c}/peer_flair.nii')\n";

batch_bench::CaseView gView;
BatchPluginInstance *gPlugin = nullptr;

void WriteCase(const std::string &folder, int caseNo) {
  std::filesystem::create_directories(folder);
  const std::vector<char> header = batch_files::Nifti16Header(kN, kN, kN);
  std::ofstream out(folder + "/flair.nii", std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  std::vector<int16_t> slice(size_t(kN) * kN);
  for (int z = 0; z < kN; ++z) {
    for (size_t i = 0; i < slice.size(); ++i)
      slice[i] = int16_t((i * 7 + size_t(z) * 13 + size_t(caseNo)) % 4000);
    out.write(reinterpret_cast<const char *>(slice.data()), std::streamsize(slice.size() * 2));
  }
}

std::string Saved(int c) { return gBase + "/case" + std::to_string(c) + "/out"; }

bool RunOurs() {
  gView.resident.clear();
  for (int c = 1; c <= kCases; ++c)
    std::filesystem::remove_all(Saved(c));
  gPlugin->executeArithmAnalysis();
  return batch_bench::EveryCase(kCases, [](int c) { return !std::filesystem::is_empty(Saved(c)); });
}

} // namespace

int main(int argc, char **argv) {
  batch_bench::Scratch scratch("runqueue-arithm-bench");
  gBase = scratch.path;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::filesystem::create_directories(gBase + "/modules");
  setenv("VELM_PLUGIN_DIR", (gBase + "/modules").c_str(), 1);
  QApplication app(argc, argv);
  batch_bench::WriteCases(gView, gBase, kCases, "FLAIR", WriteCase);
  TMessageBoxes::TestHook() = [](TMessageBoxes::Kind, const QString &) { return true; };
  GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.arithmIpFileType = 1;
  b.sArithmExt = ".nii";
  b.arithmOpFileType = 1;
  b.sArithmOpSubDir = "out";
  b.sArithmPrefix = "half_";
  b.iImAvg = 2;
  b.bDoMPRReformat = false;
  b.bRunning = true;
  int result = 0;
  {
    TMainForm form;
    form.definePlugins();
    batch_bench::BatchRig rig(TPluginManagerModule::peekInstance(), gView);
    gPlugin = &rig.plugin;
    batch_bench::Comparison comparison(
        "doArithmAnalysis", RunOurs, "a case has no saved series",
        batch_bench::CaseScriptPeer("NumPy", "BM_Numpy", gBase, kCases, kPeerBody),
        "batch downsampling (factor 2) / NumPy pairwise slice mean, 10 NIfTI cases of 256^3",
        "goal: at most 3.00");
    comparison.iterations = 3;
    result = batch_bench::Main(argc, argv, comparison, gView);
    form.closeAll();
    QApplication::processEvents();
  }
  return result;
}
