// The batch DCE run over 10 NIfTI case folders of 128 x 128 x 20 x 60
// through the headless host, with a stand-in for Ktransmap that makes one
// mean-over-time map per case, beside a NiBabel script doing the same
// (load each case, mean over time, save). Prints seconds and the ratio
// (goal: within 3x; loading into image windows costs more than an array
// read), and the resident memory at the start of each case: one case's
// series and its result window are held at a time.

#include "app/domain/WinDomain.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/nImage.h"
#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/bench/BatchBenchSupport.h"
#include "plugins/runqueue/tests/NiftiFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCases = 10, kX = 128, kY = 128, kZ = 20, kT = 60;
std::string gBase;

void WriteCase(const std::string &folder, int caseNo) {
  std::filesystem::create_directories(folder);
  const std::vector<char> header = batch_files::Nifti16Header(kX, kY, kZ, kT, 1.0f, 2.0f);
  std::ofstream out(folder + "/dce.nii", std::ios::binary);
  out.write(header.data(), std::streamsize(header.size()));
  std::vector<int16_t> volume(size_t(kX) * kY * kZ);
  for (int t = 0; t < kT; ++t) {
    for (size_t i = 0; i < volume.size(); ++i)
      volume[i] = int16_t((i * 7 + size_t(t) * 13 + size_t(caseNo)) % 4000);
    out.write(reinterpret_cast<const char *>(volume.data()), std::streamsize(volume.size() * 2));
  }
}

// "Ktransmap" of a program without windows: one derived map, the mean over
// the dynamics of each slice of the case's series.
void MeanMap(batch_bench::HeadlessMainForm &form) {
  WinDomain *current = form.windows.empty() ? nullptr : form.windows.front().get();
  ImageList *images = current ? current->getActiveImageArray() : nullptr;
  if (!images)
    return;
  std::unique_ptr<WinDomain> derived(
      dynamic_cast<WinDomain *>(current->newDerivedDomainIF(false, false, true, nullptr)));
  const int slices = current->getSliceCount(), dynamics = current->getDynScanCount();
  for (int s = 0; s < slices; ++s) {
    nImage *reference = images->getItem(s);
    auto image = std::make_unique<nImage>(nullptr, "MeanMap");
    image->copyImageParams(reference, false);
    if (reference->GetImageParameters())
      image->CopyAttributes(reference->GetImageParameters(), false);
    image->Allocate();
    std::vector<int32_t> sum(size_t(image->pixelCount), 0);
    for (int t = 0; t < dynamics; ++t) {
      const nImage *frame = images->getItem(t * slices + s);
      for (int i = 0; i < image->pixelCount; ++i)
        sum[size_t(i)] += frame->pixels[i];
    }
    for (int i = 0; i < image->pixelCount; ++i)
      image->pixels[i] = int16_t(sum[size_t(i)] / dynamics);
    std::string caption = "MeanMap";
    derived->addImage(image.release(), nullptr, &caption, false);
  }
  derived->setSeriesDescription("MeanMap");
  form.windows.resize(1);
  form.windows.push_back(std::move(derived));
}

// The peer's work on case c.
const char *const kPeerBody =
    "    img = nibabel.load(f'{base}/case{c}/DCE/dce.nii')\n"
    "    mean = numpy.asarray(img.dataobj).mean(axis=3).astype(numpy.int16)\n"
    "    nibabel.save(nibabel.Nifti1Image(mean, img.affine), f'{base}/case{c}/peer_MeanMap.nii')\n";

batch_bench::CaseView gView;
BatchPluginInstance *gPlugin = nullptr;

bool RunOurs() {
  gView.resident.clear();
  gPlugin->executeDCEAnalysis();
  return batch_bench::EveryCase(kCases, [](int c) {
    return std::filesystem::exists(gBase + "/case" + std::to_string(c) + "/out/dce_MeanMap.nii");
  });
}

} // namespace

int main(int argc, char **argv) {
  batch_bench::Scratch scratch("runqueue-dce-bench");
  gBase = scratch.path;
  batch_bench::WriteCases(gView, gBase, kCases, "DCE", WriteCase);
  GeneralSettings::GetInstance()->CreateMultiFiles4D = false;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.dceIpFileType = 1;
  b.sDCEExt = ".nii";
  b.dceOpFileType = 1;
  b.sDCEOpSubDir = "out";
  b.sDCEPrefix = "dce_";
  b.bGaussSmooth = false;
  b.bRunning = true;
  // The series stays the active window beside its map.
  batch_bench::HeadlessBatch batch(gView, batch_bench::HeadlessFrame::Shown::first);
  batch.frame.mainForm.ktransmap = MeanMap;
  gPlugin = &batch.rig.plugin;
  return batch_bench::Main(argc, argv,
                           {"doDCEAnalysis", RunOurs, "a case has no saved map",
                            batch_bench::CaseScriptPeer("NiBabel", "BM_Nibabel", gBase, kCases, kPeerBody),
                            "batch DCE run / NiBabel mean map, 10 NIfTI cases of 128 x 128 x 20 x 60",
                            "goal: at most 3.00"},
                           gView);
}
