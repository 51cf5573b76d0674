/*
 * Splits a dynamic, possibly multi-echo image series into volumes, derives intensity curves from
 * cursor or lesion pixels, and computes map statistics and the time axis. Control runs in order:
 * setInterface binds a domain and finds the session object mcDomain, setupSortedImageArray builds
 * the volumes and counts echoes, and updateSliceIdx picks one slice from each volume. Cursor
 * curves and updateTempRes read that slice list, whereas mask curves read whole volumes. State is
 * kept twice, indexed by the structural flag, and results go to mcDomain as pointers, so lists
 * have to be withdrawn there before they are freed.
 */
#include "plugins/volumetrix/multichannel/DynamicAnalyzer.h"

#include "parameters/GeneralSettings.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Returns the pointer by reference, so that creating and deleting the instance change the same
// variable.
DynamicAnalyzer *&Instance() {
  static DynamicAnalyzer *instance = nullptr;
  return instance;
}

// Applies the image's own scale and does not check the index, so callers must keep it within
// pixelCount.
float ValueAt(const nImage *image, int index) { return image->pixels[index] * image->pixelScale; }

// An image without parameters, or no image, counts as DICOM.
ImageFileType FormatOf(const nImage *image) {
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  return p ? p->fileType : FT_DICOM;
}

void Warn(const std::string &text) { showGeneralMessage(itWarning, dtOK, text, ""); }

} // namespace

DynamicAnalyzer *DynamicAnalyzer::getInstance() {
  if (!Instance())
    Instance() = new DynamicAnalyzer();
  return Instance();
}

void DynamicAnalyzer::deleteInstance() {
  delete Instance();
  Instance() = nullptr;
}

// The list holds plain arrays made with new[], which the smart pointer around the list would not
// free.
DynamicAnalyzer::~DynamicAnalyzer() { clearVAICurves(); }

void DynamicAnalyzer::VolumeListDeleter::operator()(MCVolumeList *list) const {
  for (ImageList *volume : *list)
    delete volume;
  delete list;
}

// Frees the arrays but keeps the list object, so its address stays the same for later curves.
void DynamicAnalyzer::clearVAICurves() {
  if (!vaiCurves)
    return;
  for (float *values : *vaiCurves)
    delete[] values;
  vaiCurves->clear();
}

// ---- Binding and sorting

void DynamicAnalyzer::setInterface(WinDomainInterface *domain, bool reordered, bool structural) {
  domains[structural] = domain;
  // The session object is looked up once, through the first domain bound, and serves both sets
  // from then on.
  if (!mcDomain) {
    mcDomain = static_cast<TMCDomainInterface *>(domain ? domain->getCookie("MCDomainInterface") : nullptr);
    if (!mcDomain)
      throw plat::Exception("DynamicAnalyzer::setInterface():\tTMCDomain interface not found.");
  }
  reorderedSlices[structural] = reordered;
  mcDomain->setIsSliceReodered(reordered, structural);
}

void DynamicAnalyzer::cleanUp() {
  if (mcDomain) {
    mcDomain->setDynScanList(nullptr, true);
    mcDomain->set4DScanList(nullptr, true);
    // The session must not keep lists that point into the volumes freed below.
    for (bool set : {false, true}) {
      MCVolumeList *freed = volumes[set].get();
      if (!freed)
        continue;
      // Withdraws only what is about to be freed. A list that the session got from elsewhere is
      // left in place.
      if (mcDomain->get4DScanList(set) == freed)
        mcDomain->set4DScanList(nullptr, set);
      ImageList *shown = mcDomain->getImgVolList(set);
      if (shown && std::find(freed->begin(), freed->end(), shown) != freed->end())
        mcDomain->setImgVolList(nullptr, set);
    }
  }
  volumes[1].reset();
  volumes[0].reset();
}

// Sorts the flat image array of one set into n volumes of s slices and works out how many echoes
// they contain. It throws when there is no domain or when image sizes, echoes or dynamics do not
// fit.
void DynamicAnalyzer::setupSortedImageArray(bool structural) {
  // One list serves both sets, so it holds the times of the set sorted last.
  echoTimes.clear();
  WinDomainInterface *d = domains[structural];
  if (!d)
    throw plat::Exception("Failed to get pointer to valid windomain in DynamicAnalyser");
  const int n = d->getDynScanCount();
  const int s = d->getSliceCount();
  const bool seqSlices = d->getSeqSlices();
  ImageList *all = d->getAllImageArray();
  nImage *first = all && all->Count() > 0 ? all->First() : nullptr;
  // The curves and masks index every volume's images with the current
  // image's pixels: a data set of mixed sizes is refused before its lists
  // replace the ones shown.
  if (const nImage *current = d->getCurrentImage() ? d->getCurrentImage() : first; all && current)
    for (int i = 0; i < std::min(all->Count(), n * s); ++i)
      if (all->getItem(i)->pixelCount != current->pixelCount)
        throw plat::Exception(kSizesDiffer);
  volumes[structural].reset(new MCVolumeList());
  MCVolumeList &vols = *volumes[structural];
  echoCount[structural] = 1;

  // Echo times come from the image headers for structural data, or if the settings ask for it and
  // the files are not NIfTI. Otherwise the session's own list is used.
  const bool fromImages = structural || (MCAttrib::GetInstance()->useDicomPar && FormatOf(first) != FT_NIFTI);
  for (int v = 0; v < n; ++v) {
    auto *volume = new ImageList();
    // Stored at once, so the list's deleter frees it. With n = 3 and s = 4, slice 2 of volume 1 is
    // image 1 * 4 + 2 = 6 in slice-first order and 1 + 2 * 3 = 7 otherwise.
    vols.push_back(volume);
    for (int slice = 0; slice < s; ++slice)
      volume->Add(all->getItem(seqSlices ? v * s + slice : v + slice * n));
    if (fromImages && volume->Count() > 0)
      echoTimes.push_back(volume->First()->GetImageParameters()->echoTime);
  }
  mcDomain->set4DScanList(&vols, structural);

  if (!fromImages)
    if (std::list<float> *te = mcDomain->getTEValues(false))
      echoTimes.insert(echoTimes.end(), te->begin(), te->end());
  // unique drops only neighbouring equals, hence the sort first: 30, 10, 30, 10 becomes 10, 30.
  // Times must match exactly to count as one echo.
  echoTimes.sort();
  echoTimes.unique();
  const int echoes = std::max(1, static_cast<int>(echoTimes.size()));
  echoCount[structural] = echoes;
  dynScanCount[structural] = n;

  if (echoes > 1) {
    if (n % echoes != 0)
      throw plat::Exception("Inconsistency between number of dynamic scans and number of echoes");
    // Until here the count included every echo: six volumes with two echoes are three dynamics.
    // Four volumes would leave two, which is refused for a non-structural set.
    dynScanCount[structural] = n / echoes;
    if (!structural && dynScanCount[structural] <= 2)
      throw plat::Exception("Insufficient number of dynamic scans (" +
                            std::to_string(dynScanCount[structural]) + " ) detected");
    if (fromImages) {
      mcDomain->setTEValues(&echoTimes, structural);
      const float te0 = vols[0]->First()->GetImageParameters()->echoTime;
      const float te1 = vols[1]->First()->GetImageParameters()->echoTime;
      // Different times in the first two volumes mean that the echoes of one dynamic lie side by
      // side (10, 30, 10, 30). Equal times mean that all dynamics of one echo come first (10, 10,
      // 30, 30).
      mcDomain->setSeqEchoes(te0 != te1, structural);
    }
  } else {
    mcDomain->setTEValues(&echoTimes, structural);
  }

  mcDomain->setImgVolList(vols.empty() ? nullptr : vols[0], structural);
  // A session's echo times and timing go to the vessel analysis's own
  // perfusion settings, never to the user's.
  if (echoTimes.size() == 2) {
    PerfusionAttrib &perfusion = VAIAttrib::Perfusion();
    // The list is sorted, so the front is the shorter echo time.
    perfusion.fTE = echoTimes.front();
    perfusion.fTE2 = echoTimes.back();
  }
  mcDomain->setDynScansCount(structural, dynScanCount[structural]);
}

// Collects the same slice from every volume, in volume order. It needs the 4D list to be set and
// does nothing without it. A reordered set counts from the other end: slice 3 of 20 is item 16.
void DynamicAnalyzer::updateSliceIdx(int slice, bool structural, bool reordered) {
  if (!domains[structural] || !mcDomain || !mcDomain->get4DScanList(structural))
    return;
  if (!slices[structural])
    slices[structural] = std::make_unique<MCSliceList>();
  MCSliceList &list = *slices[structural];
  list.clear();
  for (ImageList *volume : *mcDomain->get4DScanList(structural))
    list.push_back(volume->getItem(reordered ? volume->Count() - 1 - slice : slice));
  mcDomain->setDynScanList(&list, structural);
}

// For three dynamics and two echoes, dynamic 1 at echo 1 is volume 1 * 2 + 1 = 3 when echoes lie
// side by side and 1 * 3 + 1 = 4 when they follow in blocks.
int DynamicAnalyzer::volumeIndex(int dynamic, int echo, bool structural) const {
  return mcDomain->isSeqEchoes(structural) ? dynamic * echoCount[structural] + echo
                                           : echo * dynScanCount[structural] + dynamic;
}

// Returns the position for the echo currently chosen in the session, or the argument itself if
// there is no session.
int DynamicAnalyzer::updateDynScanIdx(int dynamic, bool structural) {
  if (!mcDomain)
    return dynamic;
  const int index = volumeIndex(dynamic, mcDomain->getTEidx(structural), structural);
  MCVolumeList *list = mcDomain->get4DScanList(structural);
  if (list && dynamic >= 0 && dynamic < static_cast<int>(list->size()))
    mcDomain->setImgVolList((*list)[static_cast<size_t>(dynamic)], structural);
  return index;
}

// ---- Curves

void DynamicAnalyzer::extractCoordsAtCursor(double *pos, bool structural) {
  // The slice list supplies the image size, so updateSliceIdx has to run first.
  if (!mcDomain || !slices[structural] || slices[structural]->empty())
    return;
  const nImage *image = slices[structural]->front();
  const int w = image->width, h = image->height, count = image->pixelCount;
  const int x = static_cast<int>(pos[0]), y = static_cast<int>(pos[1]);
  // The cursor counts rows from the bottom, the pixels from the top. In a 128 x 128 image the
  // position (10.7, 2.2) becomes column 10, row 125 and index 16010.
  const int r = h - 1 - y;
  const int c = x + w * r;
  const int k = mcDomain->getRoiCursorSize();
  std::list<int> pixels;
  // Leaves out indexes before the first or past the last pixel, as for the row above the top one.
  auto add = [&](int index) {
    if (index >= 0 && index < count)
      pixels.push_back(index);
  };
  add(c);
  // A size above 1 adds the four direct neighbours, and above 5 the diagonal ones too, for nine
  // pixels in all.
  if (k > 1) {
    add(c + 1);
    add(c - 1);
    add(x + w * (r + 1));
    add(x + w * (r - 1));
  }
  if (k > 5) {
    add(x + w * (r + 1) + 1);
    add(x + w * (r + 1) - 1);
    add(x + w * (r - 1) + 1);
    add(x + w * (r - 1) - 1);
  }
  mcDomain->setRoiCoords(&pixels, structural);
}

// Uses the pixels stored by extractCoordsAtCursor. The active module decides between one averaged
// value per dynamic and a separate value for each echo.
void DynamicAnalyzer::updateRoiIntensityValues(bool structural) {
  if (!mcDomain)
    return;
  std::list<int> *pixels = mcDomain->getRoiCoords(structural);
  if (!pixels)
    return;
  if (mcDomain->getActiveModule() == TMCDomainInterface::amMultiChannel)
    getRoiIntensityValues(structural, pixels);
  else
    getVAIIntensityValues(structural, pixels);
}

std::vector<float> DynamicAnalyzer::teVector() const {
  // 1-based, as the fit reads it.
  std::vector<float> te(1, 0.0f);
  if (std::list<float> *values = mcDomain->getTEValues(false))
    te.insert(te.end(), values->begin(), values->end());
  return te;
}

// Fits a line to the logarithm of the values over echo time; a is the intercept and b the slope.
// Mode 1 returns the decay rate -1000 * b, other modes the signal at time zero. Values 100 and 50
// at times 10 and 30 give a rate of about 34.7 and a signal of about 141.4. Both arrays are
// 1-based, so te needs an unused first element.
float DynamicAnalyzer::fitEchoes(const float *te, const float *values, int echoes, int mode) const {
  float y[16] = {};
  std::vector<float> heap;
  float *yy = y;
  // The fixed buffer holds up to 15 echoes beside the unused slot 0. As this runs for each pixel
  // of each dynamic, the heap is used only beyond that.
  if (echoes + 1 > 16) {
    heap.assign(static_cast<size_t>(echoes) + 1, 0.0f);
    yy = heap.data();
  }
  // The logarithm does not exist for zero or negative values, so they enter the fit as 0.
  for (int j = 0; j < echoes; ++j)
    yy[j + 1] = values[j] > 0.0f ? std::log(values[j]) : 0.0f;
  float a = 0.0f, b = 0.0f;
  MathUtils::LinFit(const_cast<float *>(te), yy, a, b, echoes);
  return mode == 1 ? -1000.0f * b : std::exp(a);
}

void DynamicAnalyzer::getRoiIntensityValues(bool structural, std::list<int> *pixels) {
  MCSliceList *list = slices[structural].get();
  if (!list)
    return;
  if (!mcCurve)
    mcCurve = std::make_unique<std::list<float>>();
  mcCurve->clear();
  const int e = echoCount[structural];
  const int D = static_cast<int>(list->size()) / e;
  const int t = e > 1 ? mcDomain->getTEidx(structural) : 0;
  // A single echo cannot be fitted, so the display type is ignored and plain intensities are
  // shown.
  const int mode = e == 1 ? 0 : mcDomain->getMEDisplayType();
  const bool seq = mcDomain->isSeqEchoes(structural);
  auto image = [&](int dynamic, int echo) {
    return (*list)[static_cast<size_t>(seq ? dynamic * e + echo : dynamic + D * echo)];
  };
  std::vector<float> te = teVector(), values(static_cast<size_t>(e));
  for (int i = 0; i < D; ++i) {
    double sum = 0.0;
    if (mode == 0) {
      const nImage *im = image(i, t);
      for (int p : *pixels)
        sum += ValueAt(im, p);
    } else {
      for (int p : *pixels) {
        for (int j = 0; j < e; ++j)
          values[static_cast<size_t>(j)] = ValueAt(image(i, j), p);
        // The fit is made for each pixel and then averaged. Fitting the averaged intensities would
        // give another result, because the logarithm is not linear.
        sum += fitEchoes(te.data(), values.data(), e, mode);
      }
    }
    // Without pixels each dynamic still gets a 0, which keeps the curve as long as the time axis.
    mcCurve->push_back(pixels->empty() ? 0.0f
                                       : static_cast<float>(sum / static_cast<double>(pixels->size())));
  }
  mcDomain->setMCDynVoxelList(mcCurve.get(), structural, true);
}

// Stores one small array per dynamic with a mean for each echo, and gives up beyond two echoes.
// The arrays belong to vaiCurves and are freed by clearVAICurves when the next curve is made or
// the analyzer is destroyed.
void DynamicAnalyzer::getVAIIntensityValues(bool structural, std::list<int> *pixels) {
  MCSliceList *list = slices[structural].get();
  const int e = echoCount[structural];
  if (!list || e > 2)
    return;
  if (!vaiCurves)
    vaiCurves = std::make_unique<std::list<float *>>();
  clearVAICurves();
  const int D = static_cast<int>(list->size()) / e;
  const bool seq = mcDomain->isSeqEchoes(structural);
  // Avoids dividing zero by zero when there are no pixels; the means are then 0.
  const double divisor = pixels->empty() ? 1.0 : static_cast<double>(pixels->size());
  for (int i = 0; i < D; ++i) {
    auto *values = new float[static_cast<size_t>(e)];
    const int base = seq ? i * e : i;
    for (int k = 0; k < e; ++k) {
      const nImage *im = (*list)[static_cast<size_t>(seq ? base + k : base + k * D)];
      double sum = 0.0;
      for (int p : *pixels)
        sum += ValueAt(im, p);
      values[k] = static_cast<float>(sum / divisor);
    }
    vaiCurves->push_back(values);
  }
  mcDomain->setVAIDynVoxelLists(vaiCurves.get(), structural, true);
}

void DynamicAnalyzer::updateRoiIntensityValuesFromLesionMask(bool structural) {
  if (!mcDomain)
    return;
  // Takes over the list that the callee allocates. Null means there is no mask; a mask without set
  // voxels gives an empty list and still leads to a curve.
  std::unique_ptr<std::list<PtStruct>> voxels(getRoiCoordsFromLesionMask(structural));
  if (!voxels)
    return;
  if (mcDomain->getActiveModule() == TMCDomainInterface::amMultiChannel)
    getMCMaskIntensityValues(structural, voxels.get());
  else
    getVAIMaskIntensityValues(false, voxels.get());
}

// Lists the set voxels in image coordinates, slice by slice. The caller owns the result.
std::list<PtStruct> *DynamicAnalyzer::getRoiCoordsFromLesionMask(bool structural) {
  if (!mcDomain)
    return nullptr;
  const unsigned char *bytes = structural ? mcDomain->getLesionMask() : nullptr;
  const bool *flags = structural ? nullptr : mcDomain->getResampledLesionMask();
  if (!bytes && !flags)
    return nullptr;
  const int *d = mcDomain->getImageVolumeDimensions(structural);
  const int nx = d[0], ny = d[1], nz = d[2];
  const bool reordered = mcDomain->getIsSliceReodered(true);
  auto *voxels = new std::list<PtStruct>();
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        bool set;
        if (structural) {
          // The structural mask has its rows in reverse, and its slices too if the set is
          // reordered. In a 4 x 3 x 5 reordered mask, voxel (2, 0, 0) is read at 2 + 4 * (2 + 3 *
          // 4) = 58. The resampled mask below needs no such turn.
          const int zz = reordered ? nz - 1 - z : z;
          set = bytes[x + static_cast<size_t>(nx) * ((ny - 1 - y) + static_cast<size_t>(ny) * zz)] != 0;
        } else {
          set = flags[x + static_cast<size_t>(nx) * (y + static_cast<size_t>(ny) * z)];
        }
        if (set)
          voxels->push_back({x, y, z});
      }
  return voxels;
}

// Mask voxels may lie in any slice, so images come from the 4D list rather than from the slice
// list of updateSliceIdx.
void DynamicAnalyzer::getMCMaskIntensityValues(bool structural, std::list<PtStruct> *voxels) {
  MCVolumeList *vols = mcDomain->get4DScanList(structural);
  if (!vols)
    return;
  if (!mcCurve)
    mcCurve = std::make_unique<std::list<float>>();
  mcCurve->clear();
  const int e = echoCount[structural];
  const int D = static_cast<int>(vols->size()) / e;
  const int t = e > 1 ? mcDomain->getTEidx(structural) : 0;
  const int mode = e == 1 ? 0 : mcDomain->getMEDisplayType();
  const bool seq = mcDomain->isSeqEchoes(structural);
  const bool exclZeros = MCAttrib::GetInstance()->exclZeroValPx;
  const int nx = mcDomain->getImageVolumeDimensions(structural)[0];
  auto image = [&](int dynamic, int echo, int z) {
    return (*vols)[static_cast<size_t>(seq ? dynamic * e + echo : dynamic + D * echo)]->getItem(z);
  };
  std::vector<float> te = teVector(), values(static_cast<size_t>(e));
  for (int i = 0; i < D; ++i) {
    double sum = 0.0;
    int n = 0;
    for (const PtStruct &v : *voxels) {
      const int p = v.x + nx * v.y;
      float value;
      if (mode == 0) {
        value = ValueAt(image(i, t, v.z), p);
      } else {
        for (int j = 0; j < e; ++j)
          values[static_cast<size_t>(j)] = ValueAt(image(i, j, v.z), p);
        value = fitEchoes(te.data(), values.data(), e, mode);
      }
      // In a fitted mode the test is on the fitted value, not on the pixels. Skipped voxels leave
      // the divisor as well, so n can change from one dynamic to the next.
      if (exclZeros && value == 0.0f)
        continue;
      sum += value;
      ++n;
    }
    mcCurve->push_back(n == 0 ? 0.0f : static_cast<float>(sum / n));
  }
  mcDomain->setMCDynVoxelList(mcCurve.get(), structural, true);
}

void DynamicAnalyzer::getVAIMaskIntensityValues(bool structural, std::list<PtStruct> *voxels) {
  MCVolumeList *vols = mcDomain->get4DScanList(structural);
  const int e = echoCount[structural];
  if (!vols || e > 2)
    return;
  if (!vaiCurves)
    vaiCurves = std::make_unique<std::list<float *>>();
  clearVAICurves();
  const int D = static_cast<int>(vols->size()) / e;
  const bool seq = mcDomain->isSeqEchoes(structural);
  // Each module has its own setting for zero pixels, so the active one decides.
  const bool exclZeros = mcDomain->getActiveModule() == TMCDomainInterface::amMultiChannel
                             ? MCAttrib::GetInstance()->exclZeroValPx
                             : VAIAttrib::GetInstance()->exclZeroValPx;
  const int nx = mcDomain->getImageVolumeDimensions(structural)[0];
  for (int i = 0; i < D; ++i) {
    auto *values = new float[static_cast<size_t>(e)];
    const int base = seq ? i * e : i;
    for (int k = 0; k < e; ++k) {
      ImageList *volume = (*vols)[static_cast<size_t>(seq ? base + k : base + k * D)];
      double sum = 0.0;
      int n = 0;
      for (const PtStruct &v : *voxels) {
        const float value = ValueAt(volume->getItem(v.z), v.x + nx * v.y);
        if (exclZeros && value == 0.0f)
          continue;
        sum += value;
        ++n;
      }
      // If every voxel was skipped, the sum is 0 and the divisor 1, giving 0 instead of an invalid
      // number.
      values[k] = static_cast<float>(sum / std::max(1, n));
    }
    vaiCurves->push_back(values);
  }
  mcDomain->setVAIDynVoxelLists(vaiCurves.get(), structural, true);
}

// ---- Lesion statistics

void DynamicAnalyzer::updateLesionStats() {
  if (!mcDomain)
    return;
  // Statistics cover the parameter map currently selected in the session; without a valid index or
  // images the earlier results stay.
  MCDomainList *maps = mcDomain->getParDomains();
  const int index = mcDomain->getCurrentParMapIdx();
  if (!maps || index < 0 || index >= static_cast<int>(maps->size()))
    return;
  WinDomainInterface *map = (*maps)[static_cast<size_t>(index)];
  ImageList *images = map ? map->getActiveImageArray() : nullptr;
  if (!images || images->Count() == 0)
    return;
  // Scope 0 limits the statistics to the lesion mask and scope 1 to funcVoiMask; other values take
  // the whole map.
  const int scope = mcDomain->getVOIStatsScope();
  const bool *lesion = scope == 0 ? mcDomain->getResampledLesionMask() : nullptr;
  const char *voi = scope == 1 ? funcVoiMask.get() : nullptr;
  const bool masked = scope == 0 || scope == 1;
  const nImage *current = map->getCurrentImage() ? map->getCurrentImage() : images->First();
  const ImagePar *par = current->GetImageParameters();
  const float vx = par ? par->pixelSpacingRow : 1.0f, vy = par ? par->pixelSpacingColumn : 1.0f,
              vz = par ? par->sliceSpacing : 1.0f;
  const bool exclZeros = MCAttrib::GetInstance()->exclZeroValPx;

  std::list<double> values;
  float sum = 0.0f, sumSq = 0.0f, maxV = -10000.0f, minV = 10000.0f;
  for (int k = 0; k < images->Count(); ++k) {
    const nImage *im = images->getItem(k);
    const size_t wh = static_cast<size_t>(im->width) * im->height;
    for (size_t p = 0; p < wh; ++p) {
      if (masked) {
        // Masks cover the whole volume, slice after slice. If the mask for the chosen scope is
        // absent, no pixel counts and all results become 0.
        const size_t m = k * wh + p;
        if (!(lesion ? lesion[m] : voi ? voi[m] != 0 : false))
          continue;
      }
      const float v = ValueAt(im, static_cast<int>(p));
      if (exclZeros && v == 0.0f)
        continue;
      values.push_back(v);
      sum += v;
      sumSq += v * v;
      maxV = std::max(maxV, v);
      minV = std::min(minV, v);
    }
  }

  const int n = static_cast<int>(values.size());
  const double mean = n > 0 ? sum / n : 0.0;
  // Sum of squared deviations without a second pass: 1, 2, 3, 4 give 30 - 4 * 2.5 * 2.5 = 5. From
  // that, sd divides by n - 1 (about 1.291) and sigma by n (about 1.118).
  const double ss = sumSq - n * mean * mean;
  double sd = 0.0, sigma = 0.0;
  if (n >= 2) {
    const double q = ss / (n - 1);
    // Rounding can push q slightly below zero, where the square root would be NaN.
    sd = q > 0 ? std::sqrt(q) : q;
  }
  if (n > 0) {
    const double q = ss / n;
    sigma = q > 0 ? std::sqrt(q) : q;
  }
  double skewness = 0.0, kurtosis = 0.0;
  // Equal values have no spread, so skewness and kurtosis stay 0 rather than dividing by zero.
  if (sigma > 0) {
    double d3 = 0.0, d4 = 0.0;
    for (double v : values) {
      const double d = v - mean;
      d3 += d * d * d;
      d4 += d * d * d * d;
    }
    // The factors n - 2 and n - 3 would be zero at n = 2 and n = 3, so the corrections are
    // replaced by 1 for such small samples.
    const double c1 = n >= 3 ? static_cast<double>(n - 1) * (n - 2) : 1.0;
    const double c2 = n >= 4 ? (n - 3) * c1 : 1.0;
    const double s3 = sigma * sigma * sigma, s4 = s3 * sigma;
    skewness = (n / c1) * (s3 > 0 ? d3 / s3 : d3);
    const double first = (static_cast<double>(n) * (n + 1) / c2) * (s4 > 0 ? d4 / s4 : d4);
    kurtosis =
        n >= 4 ? first - 3.0 * (n - 1) * (n - 1) / (static_cast<double>(n - 2) * (n - 3)) : first - 3.0;
  }
  const double median = n > 0 ? MathUtils::GetMedianValue(&values) : 0.0;

  if (!lesionStats)
    lesionStats = std::make_unique<ROIstruct>();
  ROIstruct &r = *lesionStats;
  r.mean = static_cast<float>(mean);
  // With no values, the starting limits of -10000 and 10000 must not show as results.
  r.max = n > 0 ? maxV : 0.0f;
  r.min = n > 0 ? minV : 0.0f;
  r.area = 0.0f;
  r.sd = static_cast<float>(sd);
  r.median = static_cast<float>(median);
  // Turns cubic millimetres into millilitres: 500 voxels of 1 x 1 x 3 give 1.5.
  r.volume = static_cast<float>(n * static_cast<double>(vx) * vy * vz / 1000.0);
  r.count = n;
  r.kurtosis = static_cast<float>(kurtosis);
  r.skewness = static_cast<float>(skewness);
  mcDomain->setRoiPxls(&values);
  mcDomain->setLesionStats(&r, true);
}

// ---- Time axis

void DynamicAnalyzer::setDefaultAxis(TFloatPtrList &axis, int count, float delta) {
  // Evenly spaced times from zero: four points at 1.5 give 0, 1.5, 3 and 4.5.
  axis.clear();
  for (int i = 0; i < count; ++i)
    axis.push_back(std::make_unique<float>(static_cast<float>(i) * delta));
}

// Builds the time axis for the curves from the slice list, so updateSliceIdx has to run first. For
// the multi-channel module without usable header timing it returns and leaves the session's axis
// as it is.
void DynamicAnalyzer::updateTempRes(bool structural) {
  MCSliceList *list = slices[structural].get();
  if (!list || list->empty() || !mcDomain)
    return;
  const bool multiChannel = mcDomain->getActiveModule() == TMCDomainInterface::amMultiChannel;
  nImage *first = list->front();
  // Relies on the order of the enumeration: formats before FT_RAW count as carrying header times.
  const bool dicomTiming = FormatOf(first) < FT_RAW && (structural || MCAttrib::GetInstance()->useDicomPar);
  if (!dicomTiming && multiChannel)
    return;

  const int e = echoCount[structural];
  const bool seq = mcDomain->isSeqEchoes(structural);
  const int T = static_cast<int>(list->size()) / e;
  // The next dynamic at the same echo is e images on when echoes lie side by side, otherwise the
  // next image.
  const size_t secondIndex = seq ? static_cast<size_t>(e) : 1;
  nImage *second = secondIndex < list->size() ? (*list)[secondIndex] : first;
  const float fallback =
      multiChannel ? PermeabilityAttrib::GetInstance()->fDelT : VAIAttrib::Perfusion().fDelT;
  const int ident = GeneralSettings::GetInstance()->tempResIdent;

  float delta = fallback;
  bool usedDefault = !dicomTiming;
  if (dicomTiming) {
    if (ident == 2) {
      const ImagePar *p = first->GetImageParameters();
      // Repetition time is in milliseconds, so 2000 becomes 2.0 s. Missing parameters give -1,
      // which leads to the default below.
      delta = p ? p->repetitionTime / 1000.0f : -1.0f;
    } else {
      delta = second->GetDeltaImTime(first);
    }
    if (delta <= 0.0f) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "Unable to extract temporal resolution for image series.\nDefault value %.2f s used.\n"
                    "Temp. res dicom identifier can be changed in <Parameters> Parameters",
                    static_cast<double>(fallback));
      Warn(text);
      delta = fallback;
      usedDefault = true;
    }
  }

  TFloatPtrList axis;
  setDefaultAxis(axis, T, delta);
  // These cases have a single step for the whole series, so the even axis stands. The step also
  // goes into both modules' settings, where the next call finds it as its fallback.
  if (!multiChannel || usedDefault || ident == 2) {
    mcDomain->setTempXaxisData(&axis, structural);
    VAIAttrib::Perfusion().fDelT = delta;
    PermeabilityAttrib::GetInstance()->fDelT = delta;
    return;
  }
  float previous = 0.0f;
  for (int i = 1; i < T; ++i) {
    nImage *image = (*list)[static_cast<size_t>(seq ? i * e : i)];
    const float dt = image->GetDeltaImTime(first);
    const bool unusable = dt <= 0.0f;
    // Times must keep rising from the first image. For i = 1 a repeat would be 0 and is caught by
    // the first test. With times 0, 2, 2 the loop stops at i = 2, and the whole axis becomes 0, 2,
    // 4, so measured and default times are not mixed.
    if (unusable || (i >= 2 && dt == previous)) {
      Warn(unusable
               ? "Unable to extract temporal resolution.\nDefault value used.\nTemp res dicom identifier "
                 "can be set in <Parameters> Parameters"
               : "Unable to extract temporal resolution.\nDefault value used.\nTemporal resolution can be "
                 "set in <Parameters> Parameters");
      setDefaultAxis(axis, T, delta);
      break;
    }
    *axis[static_cast<size_t>(i)] = dt;
    previous = dt;
  }
  // On this path the settings keep their step, as the times come from the individual images.
  mcDomain->setTempXaxisData(&axis, structural);
}
