// The batch FS-segmentation run over 10 NIfTI case folders of 256 x 256 x
// 256 label images through the headless host, beside a NumPy/NiBabel script
// making the same mask of three label ranges (load each case, mask, save).
// Prints seconds and the ratio (goal: within 3x; loading into an image
// window and saving it cost more than one array), and the resident memory
// at the start of each case: one case's series is held at a time.

#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "plugins/runqueue/tests/NiftiFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 10, kN = 256;
std::string gBase;

// Labels 0 ... 2099 in a pattern that differs per case.
void WriteCase(const std::string &folder, int caseNo) {
  std::filesystem::create_directories(folder);
  const std::vector<char> header = batch_files::Nifti16Header(kN, kN, kN);
  std::ofstream out(folder + "/aseg.nii", std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  std::vector<int16_t> slice(size_t(kN) * kN);
  for (int z = 0; z < kN; ++z) {
    for (size_t i = 0; i < slice.size(); ++i)
      slice[i] = int16_t((i * 7 + size_t(z) * 13 + size_t(caseNo)) % 2100);
    out.write(reinterpret_cast<const char *>(slice.data()), std::streamsize(slice.size() * 2));
  }
}

// The peer's work on case c.
const char *const kPeerBody =
    "    img = nibabel.load(f'{base}/case{c}/mask/aseg.nii')\n"
    "    v = numpy.floor(numpy.asarray(img.dataobj, dtype=numpy.float32) + 0.5)\n"
    "    m = ((v >= 17) & (v < 18)) | ((v >= 20) & (v < 25)) | ((v >= 1002) & (v < 1036))\n"
    "    nibabel.save(nibabel.Nifti1Image(m.astype(numpy.int16), img.affine),\n"
    "                 f'{base}/case{c}/mask/peer_mask.nii')\n";

batch_bench::CaseView gView;
BatchPluginInstance *gPlugin = nullptr;

std::string Case(int c) { return gBase + "/case" + std::to_string(c) + "/mask"; }

bool RunOurs() {
  gView.resident.clear();
  for (int c = 1; c <= kCases; ++c)
    std::filesystem::remove(Case(c) + "/out/Left-Hippocampus.nii");
  gPlugin->executeMiscAnalysis();
  return batch_bench::EveryCase(
      kCases, [](int c) { return std::filesystem::exists(Case(c) + "/out/Left-Hippocampus.nii"); });
}

} // namespace

int main(int argc, char **argv) {
  batch_bench::Scratch scratch("runqueue-misc-bench");
  gBase = scratch.path;
  batch_bench::WriteCases(gView, gBase, kCases, "mask", WriteCase);
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.sMiscIpFileName = "aseg";
  b.sMiscOpDir = "out";
  b.sMiscOpFileName = "Left-Hippocampus.nii";
  b.iRange1Min = 17;
  b.iRange1 = 1;
  b.bUseRange2 = b.bUseRange3 = true;
  b.iRange2Min = 20;
  b.iRange2 = 5;
  b.iRange3Min = 1002;
  b.iRange3 = 34;
  b.bMinimizeWin = false;
  b.bRunning = true;
  batch_bench::HeadlessBatch batch(gView);
  gPlugin = &batch.rig.plugin;
  return batch_bench::Main(argc, argv,
                           {"doMiscAnalysis", RunOurs, "a case has no saved mask",
                            batch_bench::CaseScriptPeer("NumPy", "BM_Numpy", gBase, kCases, kPeerBody),
                            "batch FS-segmentation run / NumPy range mask, 10 NIfTI cases of 256 x 256 x 256",
                            "goal: at most 3.00"},
                           gView);
}
