// The statistical, beta and design-matrix images of a process, and the
// windowless map domains that show them.

#include "plugins/actmap/CBOLDProcess.h"

#include "matrixkit/TMatrixD.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/CBOLDGeneralLinearModel.h"
#include "plugins/actmap/CBOLDStatisticalMethods.h"
#include "utilities/math/StoredPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using utilities::RoundToShort;

namespace {

// Replaces the whole list instead of appending, so UpdateStatWinSeriesDescription can run again on
// a shown image without piling up old lines.
void SetAnnotation(nImage &image, const std::vector<std::string> &lines) {
  image.infoLines = std::make_unique<plat::TStringList>();
  for (const std::string &line : lines)
    image.infoLines->Add(line);
}

// Creates the parameter block when the image has none, so code that runs after this call may read
// parameters without a null test.
void SetDescription(nImage &image, const std::string &description) {
  if (!image.parameters)
    image.parameters = std::make_unique<ImagePar>();
  image.parameters->seriesDescription = description;
}

// 30000 over the largest magnitude, so the stored values use the 16-bit
// range; 1 when every value is 0 (the t range then only holds its start
// value, the smallest normal double, and the quotient overflows).
double ScaleFor(double largest) {
  // The factor is rounded to a whole number: a largest value of 7.5 gives 30000 / 7.5 = 4000, and
  // 7.5 is then stored as 30000.
  const double scale = largest > 0.0 ? std::floor(30000.0 / largest + 0.5) : 1.0;
  return std::isfinite(scale) ? scale : 1.0;
}

} // namespace

// Stores a matrix as a 16-bit image, one column per pixel of width and one row per pixel of
// height. The reference supplies the attributes; minimum and maximum are in the matrix's own units
// and set the window, not the stored values.
void CBOLDProcess::Matrix2Image(const TMatrixD &m, nImage &image, const nImage &reference,
                                const short &decimals, const double &scale, const double &minimum,
                                const double &maximum) {
  const int n = m.GetNoElements();
  const double *values = m.GetMatrixArray();
  std::vector<int16_t> stored(n);
  for (int i = 0; i < n; ++i)
    stored[i] = RoundToShort(values[i] * scale);
  // The copies from the reference come first, so that the size, scale and window set below replace
  // whatever they brought along.
  if (reference.GetImageParameters())
    image.CopyAttributes(reference.GetImageParameters(), true);
  image.copyImageParams(&reference, true);
  image.width = m.GetNcols();
  image.height = m.GetNrows();
  image.pixelCount = n;
  image.isColour = false;
  // The inverse of the storing factor: with a scale of 4000, a stored 30000 stands for 7.5.
  image.pixelScale = static_cast<float>(1.0 / scale);
  image.decimals = decimals;
  // The limits pass through the same factor and rounding as the pixels. With scale 4000, minimum
  // -2 and maximum 7.5, lo is -8000, hi 30000, the width 38000 and the level 11000.
  const int16_t hi = RoundToShort(scale * maximum);
  const int16_t lo = RoundToShort(minimum * scale);
  image.imageMax = image.windowMax = hi;
  image.imageMin = image.windowMin = lo;
  // Kept as int because the difference of two 16-bit limits may not fit in 16 bits: 30000 -
  // (-30000) is 60000.
  const int width = hi - lo;
  const int level = lo + static_cast<int>(width * 0.5);
  image.windowWidth = image.defaultWindowWidth = width;
  image.windowLevel = image.defaultWindowLevel = level;
  if (!image.parameters)
    image.parameters = std::make_unique<ImagePar>();
  image.parameters->windowWidth = width;
  image.parameters->windowCenter = level;
  // Comes after the dimensions are set and before the copy, which needs room for n 16-bit values.
  image.Allocate();
  if (n > 0)
    std::memcpy(image.pixels.get(), stored.data(), sizeof(int16_t) * n);
}

// Returns null when there is no design matrix or no current image. The current image gives the
// attributes and the folder of the new image's path; the caller owns the result.
std::unique_ptr<nImage> CBOLDProcess::CreateDesignMatrix() {
  const TMatrixD *m = fDesign ? fDesign->GetDesignMatrix() : nullptr;
  const nImage *current = fWinDomain ? fWinDomain->getCurrentImage() : nullptr;
  if (!m || !current)
    return nullptr;
  const double lo = m->Min(), hi = m->Max();
  auto image = std::make_unique<nImage>(nullptr, plat::ExtractFilePath(current->filePath) + "Design Matrix");
  // The larger of hi and |lo| is used because a regressor may reach further below 0 than above it:
  // for -2 to 1 the scale is 15000, and -2 is stored as -30000.
  Matrix2Image(*m, *image, *current, 5, ScaleFor(std::max(hi, std::fabs(lo))), lo, hi);
  SetAnnotation(*image, {"Design Matrix"});
  return image;
}

// Takes no contrast index, so maps of different contrasts made from the same results share one
// stored unit.
double CBOLDProcess::StatScale() const { return ScaleFor(GetMaxFabsStat()); }

// Gives the same lines as CreateStatImgList, but goes by the threshold kept for contrast k instead
// of one passed in.
std::vector<std::string> CBOLDProcess::StatAnnotation(const int &k) const {
  std::vector<std::string> lines{"BOLD Statistical Map (T-Value). "};
  if (GetTvalueThreshold(k) > 0.0)
    lines.push_back("Map has been thresholded.");
  lines.push_back("Contrast: " + GetContrastTitle(k));
  return lines;
}

// Appends one image per slice of the t map to the list. The threshold affects just the annotation
// here; the t values are stored as they are. The list receives raw pointers, so the caller must
// delete its items.
void CBOLDProcess::CreateStatImgList(const int &k, const double &threshold, const int &, const bool &absolute,
                                     ImageList &list) {
  const CBOLDStatisticalMethods *statistics = GetStatistics(k);
  if (!statistics)
    throw plat::Exception("CBOLDProcess::CreateStatImgList : Could not locate stat map of contrast" +
                          plat::IntToStr(k));
  const double scale = StatScale();
  // Without absolute the window starts at 0: negative t values are still stored, but lie below the
  // window.
  const double minimum = absolute ? fTMin : 0.0;
  const double maximum = fTMax;
  const std::string title = GetContrastTitle(k);
  ImageList *all = fWinDomain->getAllImageArray();
  const int d = fWinDomain->getDynScanCount();
  const bool seqSlices = fWinDomain->getSeqSlices();
  const std::vector<TMatrixD> &maps = statistics->GetTMap();
  for (std::size_t s = 0; s < maps.size(); ++s) {
    // Picks an image of the same slice as reference. In sequential slice order that is item s;
    // otherwise the d scans of a slice lie together, so with d = 100 slice 2 starts at item 200.
    const nImage *reference = all->getItem(seqSlices ? static_cast<int>(s) : static_cast<int>(s) * d);
    auto image = std::make_unique<nImage>(nullptr, reference->filePath);
    Matrix2Image(maps[s], *image, *reference, 3, scale, minimum, maximum);
    std::vector<std::string> lines{"BOLD Statistical Map (T-Value). "};
    if (threshold > 0.0)
      lines.push_back("Map has been thresholded.");
    lines.push_back("Contrast: " + title);
    SetAnnotation(*image, lines);
    SetDescription(*image, title);
    list.Add(image.release());
  }
}

// With update the existing window and its images stay, and its slice is selected again; without
// it, new images are built and a new window takes the slot. A contrast without a valid map is
// ignored.
void CBOLDProcess::DisplayStatisticalMap(const int &k, const double &threshold, const int &,
                                         const bool &absolute, const bool &update) {
  if (!IsValidStatMap(k))
    return;
  if (update) {
    if (!fStatWinList)
      throw plat::Exception(
          "CBOLDProcess::DisplayStatisticalMap() : Calling update maps, but statWinList has yet "
          "to be crated...");
    // Covers both the range of k and an empty slot, so the window can be used below without
    // another test.
    if (!CheckStatWinList(k))
      return;
  }
  if (!fStatWinList)
    fStatWinList = std::make_unique<WindowList>(GetNoOfContrasts(), nullptr);
  WinDomainInterface *window;
  int index = 0;
  if (update) {
    window = (*fStatWinList)[k];
    const nImage *current = window->getCurrentImage();
    // sliceNo counts from 1 and the index from 0, so slice 5 gives index 4.
    index = current ? current->sliceNo - 1 : 0;
  } else {
    ImageList images;
    // Built before the old window is closed, so an exception here leaves that window in place.
    CreateStatImgList(k, threshold, 0, absolute, images);
    // Contrasts may have been added since the list was made; their new slots start out null.
    if (static_cast<int>(fStatWinList->size()) < GetNoOfContrasts())
      fStatWinList->resize(GetNoOfContrasts(), nullptr);
    // A window shown before for this contrast would be left behind unowned.
    if (WinDomainInterface *old = (*fStatWinList)[k])
      CloseWindow(old);
    // The list is tested again after CloseWindow, as in CloseStatWin, because the last statement
    // writes through it.
    if (!fStatWinList)
      fStatWinList = std::make_unique<WindowList>(GetNoOfContrasts(), nullptr);
    window = fWinDomain->newDerivedDomainIF(false, false, true, nullptr);
    if (!window) {
      images.deleteItems();
      return;
    }
    window->getObservable()->attach(this);
    for (int i = 0; i < images.Count(); ++i) {
      nImage *image = images.getItem(i);
      // addImage takes a pointer to the text, so a local string holds it for the call; it is empty
      // when the image has no description.
      std::string description = image->parameters && image->parameters->seriesDescription
                                    ? *image->parameters->seriesDescription
                                    : std::string();
      window->addImage(image, nullptr, &description, true);
    }
    window->setContainerName("", false);
    images.deleteItems();
  }
  window->setCurrentImage(index);
  (*fStatWinList)[k] = window;
}

// Writes the current title and annotation into the images of an open window, for instance after
// the contrast or its threshold has changed. Does nothing when contrast k has no window.
void CBOLDProcess::UpdateStatWinSeriesDescription(const int &k) {
  if (!CheckStatWinList(k))
    return;
  WinDomainInterface *window = (*fStatWinList)[k];
  ImageList *images = window->getActiveImageArray();
  if (!images)
    return;
  const std::vector<std::string> lines = StatAnnotation(k);
  const std::string title = GetContrastTitle(k);
  for (int i = 0; i < images->Count(); ++i) {
    nImage *image = images->getItem(i);
    SetAnnotation(*image, lines);
    SetDescription(*image, title);
  }
  // SetDescription has run on the first image by now, so its parameters exist.
  if (images->Count() > 0)
    window->setSeriesDescription(images->First()->parameters->seriesDescription.value_or(""));
}

// With remove the slot goes too, and later windows move down one: after removing 1, the window of
// contrast 2 is found at 1. Without it a null slot stays, so the other indices still match their
// contrasts.
void CBOLDProcess::CloseStatWin(const int &k, bool remove) {
  if (!CheckStatWinList(k))
    return;
  CloseWindow((*fStatWinList)[k]);
  if (fStatWinList && k < static_cast<int>(fStatWinList->size())) {
    fStatWinList->erase(fStatWinList->begin() + k);
    if (!remove)
      fStatWinList->insert(fStatWinList->begin() + k, nullptr);
  }
}

// The order of the tests matters: the list must exist before its size is read, and k must be in
// range before the slot is.
bool CBOLDProcess::CheckStatWinList(const int &k) const {
  return fStatWinList && k >= 0 && k < static_cast<int>(fStatWinList->size()) && (*fStatWinList)[k];
}

// The value is in stored units, not in t: at a scale of 4000 a lower limit of t = 3 is passed as
// 12000.
void CBOLDProcess::SetMapWinMin(int k, int value) {
  if (!CheckStatWinList(k))
    return;
  ImageList *images = (*fStatWinList)[k]->getActiveImageArray();
  for (int i = 0; images && i < images->Count(); ++i) {
    nImage *image = images->getItem(i);
    image->windowMin = static_cast<int16_t>(value);
    image->recalculateWL();
  }
}

// Shows the images of beta j, counted from 0 here and from 1 in the titles. A beta that already
// has a window is left as it is.
void CBOLDProcess::DisplayBetaMap(const int &j) {
  const TMatrixD *design = fDesign ? fDesign->GetDesignMatrix() : nullptr;
  const int p = design ? design->GetNcols() : 0;
  if (j < 0 || j >= p)
    throw plat::Exception("CBOLDProcess::DisplayBetaMap() :: Input beta nr out of bounce.");
  if (!fModel)
    throw plat::Exception(
        "CBOLDProcess::DisplayBetaMap() :: GLM should be estimated prior to displaying beta "
        "maps.");
  if (!fBetaWinList)
    fBetaWinList = std::make_unique<WindowList>(p, nullptr);
  if (static_cast<int>(fBetaWinList->size()) < p)
    fBetaWinList->resize(p, nullptr);
  if ((*fBetaWinList)[j])
    return;
  // One image serves as reference for all slices, unlike in the t maps, so the slice numbers are
  // set by hand below.
  const nImage *reference = fWinDomain->getCurrentImage();
  const std::vector<TMatrixD> &betas = fModel->GetGivenBeta(j);
  const betaStruct range = fModel->GetBetaRange(j);
  const std::string number = plat::IntToStr(j + 1);
  ImageList images;
  for (std::size_t f = 0; f < betas.size(); ++f) {
    auto image = std::make_unique<nImage>(nullptr, "Beta#" + number);
    // Scale 1 stores betas as whole numbers, so 12.6 becomes 13.
    Matrix2Image(betas[f], *image, *reference, 1, 1.0, range.min, range.max);
    image->imageNo = image->sliceNo = static_cast<int>(f) + 1;
    SetAnnotation(*image, {"Beta value #" + number});
    images.Add(image.release());
  }
  WinDomainInterface *window = fWinDomain->newDerivedDomainIF(false, false, true, nullptr);
  // The list does not free its items by itself here, so they are deleted on this early return as
  // well.
  if (!window) {
    images.deleteItems();
    return;
  }
  window->getObservable()->attach(this);
  for (int i = 0; i < images.Count(); ++i)
    window->addImage(images.getItem(i), nullptr, nullptr, true);
  images.deleteItems();
  (*fBetaWinList)[j] = window;
}
