// The DCE input series (Mo and R2 fitted from the echoes of the functional
// series) and the functional VOI mask.
#include "plugins/volumetrix/multichannel/DynamicAnalyzer.h"

#include "parameters/MCAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// Stores a map as 16-bit values: 20000 steps over the range from min(0, lowest)
// to the highest value; `passed` tells whether any pixel was fitted.
void Quantise(const std::vector<float> &values, float lowest, float highest, bool passed, nImage *image) {
  // The range includes zero, and zero itself is stored as 0 because lo only widens the range and
  // is never subtracted. For values from -1 to 4, f is 20000 / 5 = 4000, so the map is stored as
  // -4000 to 16000.
  const float lo = std::min(0.0f, lowest);
  // With no fitted pixel the caller passes 1000 as lowest and -1000 as highest; lo is then 0, the
  // test fails and f stays 1, which avoids a negative scale. An all-zero map ends here too,
  // without a division by zero.
  const float f = highest > lo ? 20000.0f / (highest - lo) : 1.0f;
  int storedMax = -1000, storedMin = 1000;
  int16_t *out = image->pixels.get();
  for (size_t p = 0; p < values.size(); ++p) {
    const int v = static_cast<int>(std::floor(values[p] * f + 0.5f));
    out[p] = static_cast<int16_t>(v);
    storedMax = std::max(storedMax, v);
    storedMin = std::min(storedMin, v);
  }
  if (!passed)
    storedMax = storedMin = 0;
  // The inverse of f, so stored value times pixelScale gives the fitted value back to within half
  // a step. With f = 4000, a value of 2.5 is stored as 10000 and reads back as 10000 * 0.00025.
  image->pixelScale = 1.0f / f;
  image->imageMax = static_cast<int16_t>(storedMax);
  image->imageMin = static_cast<int16_t>(storedMin);
}

} // namespace

// Needs both series bound and the functional volumes sorted, else it returns without creating
// anything. Images are added slice by slice within each dynamic, so image s of dynamic d is the (d
// * S + s)-th one added, counting from 0.
void DynamicAnalyzer::makeDCEInputDomainData() {
  WinDomainInterface *func = domains[0];
  if (!func || !domains[1] || !mcDomain)
    return;
  nImage *current = func->getCurrentImage();
  ImageList *funcImages = func->getActiveImageArray();
  if (!current || !funcImages || !volumes[0])
    return;
  const int P = current->pixelCount;
  const int S = func->getSliceCount();
  const int D = dynScanCount[0];

  std::unique_ptr<RunProgress> progress = RunFeedback::CreateProgress();
  if (progress) {
    progress->setMax(D);
    progress->setPos(0);
    progress->setStep(1);
    progress->setCancelVisible(false);
    progress->setStatText("Reordering multidimensional data...");
    progress->Show();
  }

  const ImageFileType format =
      current->GetImageParameters() ? current->GetImageParameters()->fileType : FT_DICOM;
  MCAttrib *mc = MCAttrib::GetInstance();
  // A null domain marks a map that is not wanted: make() then answers null, getMoR2Data skips that
  // output and the closing loop passes over it.
  WinDomainInterface *r2Domain = mc->numR2Maps > 0 ? func->newContainedDomainIF() : nullptr;
  WinDomainInterface *moDomain = mc->numDCEMaps > 0 ? func->newContainedDomainIF() : nullptr;
  std::string moText = "MoImage", r2Text = "R2Image";
  lastFitSeconds = 0.0;
  for (int d = 0; d < D; ++d) {
    for (int s = 0; s < S; ++s) {
      // This image only lends its file path to the new ones. The index stops at the last image, so
      // with 10 images in the list slice 12 takes its path from image 9.
      nImage *named = funcImages->getItem(std::min(s, funcImages->Count() - 1));
      auto make = [&](WinDomainInterface *domain, const std::string &text) -> std::unique_ptr<nImage> {
        if (!domain)
          return nullptr;
        auto image = std::make_unique<nImage>(nullptr, named->filePath);
        image->width = current->width;
        image->height = current->height;
        image->pixelCount = P;
        image->Allocate();
        image->GetImageParameters()->seriesDescription = text;
        return image;
      };
      std::unique_ptr<nImage> mo = make(moDomain, moText), r2 = make(r2Domain, r2Text);
      const auto start = std::chrono::steady_clock::now();
      getMoR2Data(d, s, mo.get(), r2.get());
      // Adds up the time spent in getMoR2Data alone; allocating the images and adding them to the
      // series is not counted.
      lastFitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The unique_ptrs keep ownership across addImage and free both images at the end of each
      // pass.
      if (mo)
        moDomain->addImage(mo.get(), nullptr, &moText, true);
      if (r2)
        r2Domain->addImage(r2.get(), nullptr, &r2Text, true);
    }
    if (progress)
      progress->Step();
  }

  for (auto [domain, description] : {std::pair{moDomain, "MoSeries"}, std::pair{r2Domain, "R2Series"}}) {
    if (!domain)
      continue;
    if (format == FT_NIFTI)
      domain->setNifti4D(S, D);
    else
      domain->set4D(true, false);
    // The active list is refreshed from the full list only when the two are separate objects, so a
    // list is never copied onto itself.
    if (ImageList *all = domain->getAllImageArray())
      if (ImageList *shown = domain->getActiveImageArray(); shown && shown != all)
        shown->copyList(all, 0);
    domain->setSeriesDescription(description);
  }
  mc->setDomain(func);
}

void DynamicAnalyzer::getMoR2Data(int dynamic, int slice, nImage *mo, nImage *r2) {
  MCVolumeList *vols = volumes[0].get();
  if (!mcDomain || !vols || vols->empty() || (!mo && !r2))
    return;
  const int e = echoCount[0];
  const int D = dynScanCount[0];
  const bool seq = mcDomain->isSeqEchoes(false);
  std::vector<float> te = teVector();
  // LinFit gets arrays with the first echo at index 1, the way yy is filled below, hence e + 1
  // entries. Missing echo times are padded with 0 so that the fit never reads past the end.
  te.resize(static_cast<size_t>(e) + 1, 0.0f);

  const nImage *reference = (*vols)[static_cast<size_t>(seq ? e * dynamic : dynamic)]->getItem(slice);
  const int P = reference->pixelCount;
  for (nImage *out : {mo, r2})
    if (out) {
      if (reference->GetImageParameters())
        out->CopyAttributes(reference->GetImageParameters(), false);
      out->copyImageParams(reference, false);
      if (!out->pixels || out->pixelCount != P) {
        out->pixelCount = P;
        out->Allocate();
      }
    }

  // Scope 0 limits the fit to the lesion mask and scope 1 to the functional VOI mask; other scopes
  // take the whole slice. If the chosen mask does not exist, no pixel passes and both maps stay
  // zero.
  const int scope = mcDomain->getVOIAnalysisScope();
  const bool *lesion = scope == 0 ? mcDomain->getResampledLesionMask() : nullptr;
  const char *voi = scope == 1 ? funcVoiMask.get() : nullptr;
  const bool masked = scope == 0 || scope == 1;
  // Both masks hold one entry per voxel, slice after slice, so this is the entry of the slice's
  // first pixel.
  const size_t maskBase = static_cast<size_t>(P) * slice;

  std::vector<const nImage *> echoes(static_cast<size_t>(e));
  // Sequential echoes lie next to each other within a dynamic; otherwise all dynamics of one echo
  // come before the next echo. With 3 echoes and 10 dynamics, echo 1 of dynamic 4 is volume 13 in
  // the first order and volume 14 in the second.
  for (int j = 0; j < e; ++j)
    echoes[static_cast<size_t>(j)] =
        (*vols)[static_cast<size_t>(seq ? e * dynamic + j : j * D + dynamic)]->getItem(slice);
  const int noise = mcDomain->getNoiseLevel();

  std::vector<float> moValues(mo ? static_cast<size_t>(P) : 0, 0.0f),
      r2Values(r2 ? static_cast<size_t>(P) : 0, 0.0f);
  float moMin = 1000.0f, moMax = -1000.0f, r2Min = 1000.0f, r2Max = -1000.0f;
  bool passed = false;
  // Room for 16 echoes plus the unused slot 0; longer echo trains use the heap buffer instead.
  float y[17] = {};
  std::vector<float> yHeap;
  float *yy = y;
  if (e + 1 > 17) {
    yHeap.assign(static_cast<size_t>(e) + 1, 0.0f);
    yy = yHeap.data();
  }
  for (int p = 0; p < P; ++p) {
    if (masked) {
      const size_t m = maskBase + static_cast<size_t>(p);
      if (!(lesion ? lesion[m] : voi ? voi[m] != 0 : false))
        continue;
    }
    // The noise level is compared with the stored value of the first echo, before pixelScale. At a
    // level of 20, a stored 20 is skipped and 21 is fitted. Skipped pixels keep 0 in both maps and
    // do not count towards the range.
    if (echoes[0]->pixels[p] <= noise)
      continue;
    passed = true;
    float moV = 0.0f, r2V = 0.0f;
    if (e >= 2) {
      for (int j = 0; j < e; ++j) {
        const float v =
            echoes[static_cast<size_t>(j)]->pixels[p] * echoes[static_cast<size_t>(j)]->pixelScale;
        // A signal of zero or less has no logarithm. It enters as 0, as if the signal were 1, so
        // the fit keeps its e points and no infinity or NaN gets in.
        yy[j + 1] = v > 0.0f ? std::log(v) : 0.0f;
      }
      float a = 0.0f, b = 0.0f;
      MathUtils::LinFit(te.data(), yy, a, b, e);
      r2V = -1000.0f * b;
      // Mo stays 0 when a is not positive, that is when the fitted value would be 1 or less.
      if (mo && a > 0.0f)
        moV = std::exp(a);
    } else {
      // One echo: Mo is the signal itself; no relaxation rate is defined.
      moV = echoes[0]->pixels[p] * echoes[0]->pixelScale;
    }
    // A signal that rises with echo time gives a negative rate, which is cut off at -2: a slope of
    // 0.005 would give -5 and is kept as -2. This stops a few noisy pixels from stretching the
    // stored range.
    r2V = std::max(r2V, -2.0f);
    if (mo) {
      moValues[static_cast<size_t>(p)] = moV;
      moMin = std::min(moMin, moV);
      moMax = std::max(moMax, moV);
    }
    if (r2) {
      r2Values[static_cast<size_t>(p)] = r2V;
      r2Min = std::min(r2Min, r2V);
      r2Max = std::max(r2Max, r2V);
    }
  }
  if (mo)
    Quantise(moValues, moMin, moMax, passed, mo);
  if (r2)
    Quantise(r2Values, r2Min, r2Max, passed, r2);
}

// Carries each voxel of the target VOI into the functional grid, takes the box around those that
// land inside it, reports that box to the multi-channel domain and marks it in funcVoiMask.
// getMoR2Data reads the mask in scope 1, so this has to run before it.
void DynamicAnalyzer::getFuncVoi() {
  WinDomainInterface *func = domains[0];
  if (!func || !mcDomain)
    return;
  // A structural series taken from the MPR domain stays bound for later calls.
  if (!domains[1])
    domains[1] = mcDomain->getMPRDomain();
  if (!domains[1]) {
    showGeneralMessage(itWarning, dtOK, "Missing link to structural image domain!", "");
    return;
  }
  WinDomainInterface *structuralDomain = domains[1];
  nImage *current = func->getCurrentImage();
  if (!current)
    return;
  const int W = current->width, H = current->height, Z = func->getSliceCount();
  const size_t count = static_cast<size_t>(W) * H * Z;
  funcVoiMask = std::make_unique<char[]>(count);
  std::memset(funcVoiMask.get(), 0, count);

  const ImageFileType format =
      current->GetImageParameters() ? current->GetImageParameters()->fileType : FT_DICOM;
  utilities::WorkMatrix4 funcMatrix, map;
  float **source = func->getImageGeometry_M();
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) {
      // WorkMatrix4 is indexed from 1. Without a geometry the functional matrix falls back to the
      // identity.
      funcMatrix[r][c] = source ? source[r][c] : (r == c ? 1.0f : 0.0f);
      map[r][c] = r == c ? 1.0f : 0.0f;
    }
  nImage *structuralImage = structuralDomain->getCurrentImage();
  structuralDomain->copyOverlayGeometry(structuralImage ? structuralImage->fileName : std::string(),
                                        funcMatrix.get(), map.get(), format != FT_NIFTI);

  int b[6] = {};
  mcDomain->getTargetVOIinImgCoords(b, true);
  int lo[3] = {1000, 1000, 1000}, hi[3] = {-1000, -1000, -1000};
  const bool reordered = reorderedSlices[0];
  for (int z = b[4]; z < b[5]; ++z)
    for (int y = b[2]; y < b[3]; ++y)
      for (int x = b[0]; x < b[1]; ++x) {
        int f[3];
        // Applies the matrix to the voxel indices and rounds to the nearest functional voxel, so
        // 4.6 becomes 5 and -0.6 becomes -1, which the next test drops.
        for (int r = 0; r < 3; ++r)
          f[r] = static_cast<int>(
              std::floor(map[r + 1][1] * x + map[r + 1][2] * y + map[r + 1][3] * z + map[r + 1][4] + 0.5f));
        if (f[0] < 0 || f[0] >= W || f[1] < 0 || f[1] >= H || f[2] < 0 || f[2] >= Z)
          continue;
        // Slices are counted from the other end unless the functional series is reordered: with 20
        // slices, slice 3 becomes 16.
        const int k = reordered ? f[2] : Z - 1 - f[2];
        const int v[3] = {f[0], f[1], k};
        for (int a = 0; a < 3; ++a) {
          lo[a] = std::min(lo[a], v[a]);
          hi[a] = std::max(hi[a], v[a]);
        }
      }
  int bounds[6];
  for (int a = 0; a < 3; ++a) {
    // An axis still at its start value means that no voxel landed in the functional grid. Its
    // bounds become 0 and 0, and the loop below then marks nothing.
    bounds[2 * a] = lo[a] == 1000 ? 0 : lo[a];
    bounds[2 * a + 1] = hi[a] == -1000 ? 0 : hi[a];
  }
  mcDomain->setFuncTargetVOI(bounds);
  for (int z = bounds[4]; z < bounds[5]; ++z)
    for (int y = bounds[2]; y < bounds[3]; ++y)
      for (int x = bounds[0]; x < bounds[1]; ++x)
        funcVoiMask[x + static_cast<size_t>(W) * (y + static_cast<size_t>(H) * z)] = 1;
}

void DynamicAnalyzer::sortNiftiDomain(WinDomainInterface *domain, int slices, int dynamics) {
  domain->setNifti4D(slices, dynamics);
  if (ImageList *all = domain->getAllImageArray())
    if (ImageList *shown = domain->getActiveImageArray(); shown && shown != all)
      shown->copyList(all, 0);
}
