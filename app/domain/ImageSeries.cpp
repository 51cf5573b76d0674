/*
 * Arranges the loaded images of a window domain as one list or along two of the dimensions echo,
 * slice and dynamic scan. setupScrollParameters drives the loading path: it tests the counts
 * against the image total, copies the active list into the all-image list, reads the stored order
 * from the first two images, numbers the images and cuts the sorted lists through the current one.
 * The lists share the same image pointers, so a single list does the deleting at the end. The
 * order flags must be set before the numbers, and the numbers before updateSortedArray, because
 * each step computes from the one before. The affine-matrix methods and relabel serve series whose
 * layout or orientation is given from outside.
 */
#include "app/domain/ImageSeries.h"

#include "app/domain/ImageGeometryOps.h"
#include "app/domain/WinDomain.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathArrays.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const char *const kMissingPosition = "Missing Image Position parameter in Dicom Header";
const char *const kMissingTime = "Missing dynamic time parameter in Dicom Header";
const char *const kLayoutMismatch =
    "The numbers of echoes, slices and dynamic scans do not match the number of images";

bool HasText(const OptText &t) { return t && !t->empty(); }

// The list's entry i, or null outside it.
nImage *ItemOrNull(const ImageList *list, int i) {
  return list && i >= 0 && i < list->Count() ? list->getItem(i) : nullptr;
}

// One row of the sorted-array table: `list` gets `entries` images
// all[base + k * step], k = 0 ...; nothing changes when one would lie outside.
void Refill(ImageList *list, const ImageList &all, int base, int step, int entries) {
  if (!list)
    return;
  // The range is tested before Clear, so a refused refill keeps the old entries. With base 1, step
  // 3 and 2 entries the list gets images 1 and 4, which needs at least five images.
  const int n = all.Count();
  if (entries <= 0 || base < 0 || base + (entries - 1) * step >= n)
    return;
  list->Clear();
  for (int k = 0; k < entries; ++k)
    list->Add(all.getItem(base + k * step));
}

} // namespace

ImageSeries::ImageSeries() = default;

ImageSeries::~ImageSeries() {
  // The all-image array, when there is one, holds every image once.
  if (allImageArray)
    activeImageArray = std::move(allImageArray);
  // The sorted lists hold the same pointers and are dropped without deleteItems; calling it on a
  // second list would delete the images twice.
  if (activeImageArray)
    activeImageArray->deleteItems();
  ImageGeometryOps::freeMatrices(geometry);
}

void ImageSeries::setupScrollParameters(WinDomain *domain) {
  // Set before anything else because setupSeqParameters looks at the owner when it decides the
  // dynamic order.
  owner = domain;
  const int E = teCount, S = sliceCount, D = dynScanCount, n = imageCount;
  std::string dim1, dim2;
  // A pair of dimensions counts only when both have at least 2 entries and their product is
  // exactly the image count: 20 slices and 3 dynamics need 60 images. Echo by slice is tried
  // first.
  if (E >= 2 && S >= 2 && E * S == n) {
    dim1 = WinDomain::SERIES_ECHO;
    dim2 = WinDomain::SERIES_SLICE;
  } else if ((S >= 2 && D >= 2 && D * S == n) || (E >= 2 && D >= 2 && D * E == n)) {
    if (E < 2) {
      dim1 = WinDomain::SERIES_SLICE;
      dim2 = WinDomain::SERIES_DYNSCAN;
    } else if (S < 2) {
      dim1 = WinDomain::SERIES_ECHO;
      dim2 = WinDomain::SERIES_DYNSCAN;
    } else {
      dim1 = WinDomain::SERIES_ECHO;
      dim2 = WinDomain::SERIES_SLICE;
    }
  }
  if (dim1.empty()) {
    domain->setSingleDim();
  } else {
    domain->setMultiDim(dim1, dim2);
    try {
      auto all = std::make_unique<ImageList>();
      if (activeImageArray)
        all->copyList(activeImageArray.get(), n);
      // Stored before the sorting, which reads it, and kept if the sorting throws; from here on
      // this list owns the images.
      allImageArray = std::move(all);
      setupSortedImageArrays();
      // A layout whose counts pass the products but whose sorted arrays would
      // reach past the images is read as one list.
      if (!sortedArraysFit())
        throw plat::Exception(kLayoutMismatch);
      updateSortedArray(domain->getCurrentImage());
    } catch (const std::exception &e) {
      // A batch run hears of it as the case's refusal, without a dialog.
      RunFeedback::Tell(itError, e.what());
      // With every count at 1, updateSortedArray matches none of its branches, so sorted lists
      // left from the failed attempt are not filled later.
      teCount = sliceCount = dynScanCount = 1;
      domain->setSingleDim();
    }
  }

  // Timing values, whatever the layout.
  GeneralAttrib *attrib = GeneralAttrib::GetInstance();
  // The counts as the layout left them: a failed layout counts one of each.
  const int t = dynScanCount > 1 ? dynScanCount : n;
  // Without a dynamic dimension every image counts as one time point: 60 images in one list give
  // numDynamics 60 and lastDynamic 59.
  attrib->numDynamics = t;
  attrib->lastDynamic = t - 1;
  nImage *first = allImageArray ? ItemOrNull(allImageArray.get(), 0) : ItemOrNull(activeImageArray.get(), 0);
  if (first && first->GetImageParameters()) {
    const ImagePar *p = first->GetImageParameters();
    // Values that are zero or negative leave the earlier setting in place; the same holds for the
    // flip angle and the repetition time.
    if (p->echoTime > 0)
      attrib->TE = p->echoTime;
    if (p->flipAngle > 0)
      attrib->flipAngle = static_cast<int32_t>(p->flipAngle);
    if (p->repetitionTime > 0)
      attrib->TR = p->repetitionTime;
  }
  // Runs last because it reads the dynamic-sorted list that updateSortedArray filled. A series
  // with one image per slice has no time step to measure.
  if (sliceCount != n)
    extractDynamicScanTimeParameter();
}

// Creates empty lists only for dimensions with more than one entry; a list for a dimension of 1 is
// left as it was.
void ImageSeries::setupSortedLists() {
  if (teCount > 1)
    teSortImageArray = std::make_unique<ImageList>();
  if (sliceCount > 1)
    sliceSortImageArray = std::make_unique<ImageList>();
  if (dynScanCount > 1)
    dynScanSortImageArray = std::make_unique<ImageList>();
}

// Finds which dimension varies fastest by comparing the first two stored images: whatever differs
// between them is the consecutive one. With fewer than two images the flags stay as they are.
void ImageSeries::setupSeqParameters() {
  nImage *a = ItemOrNull(allImageArray.get(), 0);
  nImage *b = ItemOrNull(allImageArray.get(), 1);
  if (!a || !b)
    return;
  static const ImagePar kNone;
  const ImagePar &pa = a->GetImageParameters() ? *a->GetImageParameters() : kNone;
  const ImagePar &pb = b->GetImageParameters() ? *b->GetImageParameters() : kNone;
  const int E = teCount, S = sliceCount, D = dynScanCount;
  if (E >= 2)
    seqEchoes = pa.echoNumber != pb.echoNumber ||
                (pa.philipsPhaseNumber != 0 && pa.philipsPhaseNumber != pb.philipsPhaseNumber);
  // For other modalities seqSlices keeps its present value, and no position text is required.
  if (S >= 2 && a->GetImageParameters() &&
      (pa.modality == MOD_CT || pa.modality == MOD_MR || pa.modality == MOD_NM)) {
    if (!HasText(pa.imagePositionText) || !HasText(pb.imagePositionText))
      throw plat::Exception(kMissingPosition);
    seqSlices = *pa.imagePositionText != *pb.imagePositionText;
  }
  if (D >= 2) {
    if (S >= 2) {
      // A descriptor containing "(split)", in any letter case, overrides the position comparison
      // and declares the slices consecutive.
      if (owner && plat::LowerCase(descriptor).find("(split)") != std::string::npos) {
        seqDynScans = false;
        seqSlices = true;
      } else {
        // Of two dimensions only one can vary fastest, so the dynamic flag is the opposite of the
        // other one.
        seqDynScans = !seqSlices;
      }
    } else if (E >= 2) {
      seqDynScans = !seqEchoes;
    } else {
      const int ident = GeneralSettings::GetInstance()->tempResIdent;
      if (ident == 3) {
        // Equal trigger times give false here, while the time texts below need only differ, in
        // either direction.
        seqDynScans = pb.triggerTime > pa.triggerTime;
      } else if (ident >= 0 && ident <= 2) {
        const OptText &ta = ident == 0 ? pa.acquisitionTime : pa.contentTime;
        const OptText &tb = ident == 0 ? pb.acquisitionTime : pb.contentTime;
        if (!HasText(ta) || !HasText(tb))
          throw plat::Exception(kMissingTime);
        seqDynScans = *ta != *tb;
      } else {
        throw plat::Exception(kMissingTime);
      }
    }
  }
}

// Turns the stored position into numbers from 1: the fastest dimension takes the remainder, the
// other the quotient. With 20 consecutive slices, image 45 gets slice 45 % 20 + 1 = 6 and echo or
// dynamic 45 / 20 + 1 = 3.
void ImageSeries::assignEchoSliceDynScanNo() {
  if (!allImageArray)
    return;
  const int E = teCount, S = sliceCount, D = dynScanCount;
  // imageCount and the list's length are separate values, so the smaller one bounds the loop.
  const int n = std::min(imageCount, allImageArray->Count());
  for (int i = 0; i < n; ++i) {
    nImage *im = allImageArray->getItem(i);
    if (E >= 2 && S >= 2) {
      if (seqSlices) {
        im->sliceNo = i % S + 1;
        im->echoNo = i / S + 1;
      } else {
        im->echoNo = i % E + 1;
        im->sliceNo = i / E + 1;
      }
    }
    // The three blocks run one after another, so when all three counts are 2 or more a later block
    // overwrites numbers set by an earlier one.
    if (S >= 2 && D >= 2) {
      if (seqSlices) {
        im->sliceNo = i % S + 1;
        im->dynamicNo = i / S + 1;
      } else {
        im->dynamicNo = i % D + 1;
        im->sliceNo = i / D + 1;
      }
    }
    if (D >= 2 && E >= 2) {
      if (seqDynScans) {
        im->dynamicNo = i % D + 1;
        im->echoNo = i / D + 1;
      } else {
        im->echoNo = i % E + 1;
        im->dynamicNo = i / E + 1;
      }
    }
  }
}

// The order is fixed: the numbering reads the flags. When setupSeqParameters throws, the new lists
// stay empty and the images keep their old numbers.
void ImageSeries::setupSortedImageArrays() {
  setupSortedLists();
  setupSeqParameters();
  assignEchoSliceDynScanNo();
}

bool ImageSeries::sortedArraysFit() const {
  if (!allImageArray || allImageArray->Count() == 0)
    return false;
  const int E = teCount, S = sliceCount, D = dynScanCount, n = allImageArray->Count();
  int minE = 1, maxE = 1, minS = 1, maxS = 1, minD = 1, maxD = 1;
  for (int i = 0; i < n; ++i) {
    const nImage *im = allImageArray->getItem(i);
    if (i == 0) {
      // The ranges start from the first image rather than from 1, so a number below 1 is seen as a
      // negative index.
      minE = maxE = im->echoNo;
      minS = maxS = im->sliceNo;
      minD = maxD = im->dynamicNo;
    }
    minE = std::min(minE, im->echoNo), maxE = std::max(maxE, im->echoNo);
    minS = std::min(minS, im->sliceNo), maxS = std::max(maxS, im->sliceNo);
    minD = std::min(minD, im->dynamicNo), maxD = std::max(maxD, im->dynamicNo);
  }
  // Every index below grows with the number and with k, so the smallest and
  // largest numbers bound them all.
  auto fits = [n](int number0, int number1, int stepBase, int step, int entries) {
    // Computed in 64 bits so that large counts cannot wrap. With 2 echoes of 3 consecutive slices
    // the highest index is (2 - 1) * 3 + (3 - 1) * 1 = 5: six images fit, five do not.
    const int64_t low = int64_t(number0 - 1) * stepBase;
    const int64_t high = int64_t(number1 - 1) * stepBase + int64_t(entries - 1) * step;
    return low >= 0 && high < n;
  };
  // These branches repeat the bases and steps of updateSortedArray; a change to either method has
  // to be made in both.
  if (E >= 2 && S >= 2)
    return (seqSlices ? fits(minE, maxE, S, 1, S) : fits(minE, maxE, 1, E, S)) &&
           (seqEchoes ? fits(minS, maxS, E, 1, E) : fits(minS, maxS, 1, S, E));
  if (S >= 2 && D >= 2)
    return (seqDynScans ? fits(minS, maxS, D, 1, D) : fits(minS, maxS, 1, S, D)) &&
           (seqSlices ? fits(minD, maxD, S, 1, S) : fits(minD, maxD, 1, D, S));
  if (E >= 2 && D >= 2)
    return (seqDynScans ? fits(minE, maxE, D, 1, D) : fits(minE, maxE, 1, E, D)) &&
           (seqEchoes ? fits(minD, maxD, E, 1, E) : fits(minD, maxD, 1, D, E));
  return true;
}

// Each sorted list runs along one dimension while the current image's number in the other stays
// fixed. With 3 consecutive slices, 2 dynamics and the current image at slice 2, dynamic 1, the
// slice list gets images 0, 1, 2 and the dynamic list images 1 and 4.
void ImageSeries::updateSortedArray(nImage *current) {
  if (!current || !allImageArray)
    return;
  const ImageList &all = *allImageArray;
  const int E = teCount, S = sliceCount, D = dynScanCount;
  const int e = current->echoNo, s = current->sliceNo, d = current->dynamicNo;
  if (E >= 2 && S >= 2) {
    if (seqSlices)
      Refill(sliceSortImageArray.get(), all, (e - 1) * S, 1, S);
    else
      Refill(sliceSortImageArray.get(), all, e - 1, E, S);
    if (seqEchoes)
      Refill(teSortImageArray.get(), all, (s - 1) * E, 1, E);
    else
      Refill(teSortImageArray.get(), all, s - 1, S, E);
  } else if (E < 2 && S >= 2 && D >= 2) {
    if (seqDynScans)
      Refill(dynScanSortImageArray.get(), all, (s - 1) * D, 1, D);
    else
      Refill(dynScanSortImageArray.get(), all, s - 1, S, D);
    if (seqSlices)
      Refill(sliceSortImageArray.get(), all, (d - 1) * S, 1, S);
    else
      Refill(sliceSortImageArray.get(), all, d - 1, D, S);
  } else if (E >= 2 && S < 2 && D >= 2) {
    if (seqDynScans)
      Refill(dynScanSortImageArray.get(), all, (e - 1) * D, 1, D);
    else
      Refill(dynScanSortImageArray.get(), all, e - 1, E, D);
    if (seqEchoes)
      Refill(teSortImageArray.get(), all, (d - 1) * E, 1, E);
    else
      Refill(teSortImageArray.get(), all, d - 1, D, E);
  }
}

void ImageSeries::setupActiveArray(const std::string &which) {
  ImageList *source = nullptr;
  if (which == "All")
    source = allImageArray.get();
  else if (which == WinDomain::SERIES_ECHO)
    source = teSortImageArray.get();
  else if (which == WinDomain::SERIES_DYNSCAN)
    source = dynScanSortImageArray.get();
  else if (which == WinDomain::SERIES_SLICE)
    source = sliceSortImageArray.get();
  // A dimension without a list leaves the active list unchanged.
  if (!source)
    return;
  if (!activeImageArray)
    activeImageArray = std::make_unique<ImageList>();
  activeImageArray->copyList(source, 0);
}

// Here start counts from 1. With start 2 and count 3, the contiguous form takes images 3, 4, 5,
// the second block of three; the other form with stride 4 takes 1, 5, 9. The arguments must keep
// every index inside the all-image list, since they go straight to getItem.
void ImageSeries::generateImageArray(int start, int count, int stride, bool contiguous, ImageList *out) {
  if (!out)
    return;
  out->Clear();
  if (!allImageArray)
    return;
  for (int k = 0; k < count; ++k)
    out->Add(allImageArray->getItem(contiguous ? count * (start - 1) + k : start - 1 + k * stride));
}

void ImageSeries::extractDynamicScanTimeParameter() {
  if (sliceCount == imageCount)
    return;
  // A dynamic list that exists but is still empty, as after relabel, gives no first image and
  // leaves tempRes alone; the active list is used only when there is no dynamic list.
  const ImageList *list = dynScanSortImageArray ? dynScanSortImageArray.get() : activeImageArray.get();
  nImage *first = ItemOrNull(list, 0), *second = ItemOrNull(list, 1);
  if (!first || !second)
    return;
  const float delta = second->GetDeltaImTime(first);
  if (delta > 0)
    GeneralAttrib::GetInstance()->tempRes = delta;
}

void ImageSeries::addAffineMatrix(float **m) {
  if (!m)
    return;
  if (!affineMatrices)
    affineMatrices = std::make_unique<std::vector<utilities::WorkMatrix4>>();
  utilities::WorkMatrix4 &copy = affineMatrices->emplace_back();
  // Reads 16 floats in one run from m[1][1], so the caller's rows must lie one after another in
  // memory. The series keeps its own copy.
  std::copy(&m[1][1], &m[1][1] + 16, &copy[1][1]);
}

// The matrix index i counts from 0, although rows and columns inside the matrix count from 1.
float **ImageSeries::getAffineMatrix(int i) {
  if (!affineMatrices || i < 0 || i >= static_cast<int>(affineMatrices->size()))
    return nullptr;
  return (*affineMatrices)[static_cast<size_t>(i)].get();
}

void ImageSeries::updateImageGeometry() {
  nImage *first = ItemOrNull(activeImageArray.get(), 0);
  if (!first)
    return;
  if (const ImagePar *p = first->GetImageParameters()) {
    geometry.xdim = p->pixelSpacingRow;
    geometry.ydim = p->pixelSpacingColumn;
    geometry.zdim = p->sliceSpacing;
  }
  // Without a matrix only the spacings are renewed; orientation and captions stay.
  float **A = getAffineMatrix(0);
  if (!A)
    return;
  ImageGeometryOps::initTransformation(geometry, A);
  const float dims[3] = {geometry.xdim, geometry.ydim, geometry.zdim};
  // R = A x diag(xdim, ydim, zdim, 1)^-1: columns are the volume's axes.
  auto counts = [&](int row, int column) {
    // An axis counts as aligned when its scaled entry exceeds 0.9 in size, within about 26 degrees
    // of a unit axis. An entry of -1.9 at spacing 2 gives 0.95 and passes, as the sign is ignored.
    const float r = A[row][column] / dims[column - 1];
    return std::fabs(static_cast<double>(r)) > static_cast<double>(0.9f);
  };
  int label = 6;
  if (counts(1, 1) && counts(2, 2) && counts(3, 3)) {
    geometry.ImOrient = ioAxial;
    geometry.isAxial_H_F_slice_order = false;
    // The labels are OrientationLabel codes: 0 is olL and 2 is olP.
    label = 0;
  } else if (counts(1, 3) && counts(2, 1) && counts(3, 2)) {
    geometry.ImOrient = ioSagittal;
    geometry.isSag_L_R_slice_order = true;
    label = 2;
  } else if (counts(1, 1) && counts(2, 3) && counts(3, 2)) {
    geometry.ImOrient = ioCoronal;
    geometry.isCor_A_P_slice_order = true;
    label = 0;
  } else {
    geometry.ImOrient = ioOblique;
  }
  geometry.uniformOrientation = true;
  // Oblique images keep the captions they have, so the initial 6 is never written.
  if (geometry.ImOrient != ioOblique)
    for (int i = 0; i < activeImageArray->Count(); ++i)
      activeImageArray->getItem(i)->positionCaption = label;
}

// Sets the layout without looking at image parameters. The images keep their numbers and the
// sorted lists stay empty until assignEchoSliceDynScanNo and updateSortedArray run; the echo
// count, flag and list are not touched.
void ImageSeries::relabel(int slices, int dynamics, SeriesOrder order, AllImages all) {
  if (!allImageArray && !activeImageArray)
    return;
  if (all == AllImages::FromActive) {
    auto fresh = std::make_unique<ImageList>();
    if (activeImageArray)
      fresh->copyList(activeImageArray.get(), 0);
    allImageArray = std::move(fresh);
  } else if (!allImageArray) {
    // The sorted arrays are cut from the all-image array; a one-list series
    // hands its images to one, which then owns them as in any other layout.
    allImageArray = std::make_unique<ImageList>(*activeImageArray);
  }
  const ImageList &images = *allImageArray;
  auto emptyList = [](int capacity) {
    auto list = std::make_unique<ImageList>();
    ImageList none;
    list->copyList(&none, std::max(capacity, 0));
    return list;
  };
  imageCount = images.Count();
  sliceCount = slices;
  dynScanCount = dynamics;
  // Both flags come from one order value, so they are never both true.
  seqSlices = order == SeriesOrder::SlicesConsecutive;
  seqDynScans = order == SeriesOrder::DynamicsConsecutive;
  sliceSortImageArray = emptyList(slices);
  dynScanSortImageArray = emptyList(dynamics);
  if (!activeImageArray)
    activeImageArray = std::make_unique<ImageList>();
  activeImageArray->copyList(allImageArray.get(), 0);
}

// Echo data, the image count, the image numbers and all lists of this series stay as they are.
void ImageSeries::copyLayout(const ImageSeries &from) {
  sliceCount = from.sliceCount;
  dynScanCount = from.dynScanCount;
  seqSlices = from.seqSlices;
  seqDynScans = from.seqDynScans;
}
