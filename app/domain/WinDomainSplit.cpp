// Splitting a multi-dimensional series into a primary volume and contained
// domains holding the other volumes, merging them back, resampling the
// contained volumes, and releasing the domain's images.

#include "app/domain/WinDomain.h"

#include "app/domain/ImageGeometryOps.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelPlane3D.h"
#include "utilities/geometry/TGeomTransformation.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns a dynamic series into a primary volume plus contained domains for other volumes, and
// merges such domains back. Split serves three kinds: AllVolumes moves out every volume but the
// primary, AlternateVolumes every second one after it, FirstTwo volume 1. It picks a volume by
// setting currentImage and calling updateSortedArray, copies the slices then listed, and frees the
// originals last. Merging appends the contained images to the primary ones, renumbers them and
// rebuilds the lists. Freeing goes through clearImages, which deletes what the active array holds
// and strikes it from the other lists.
enum class SplitKind { AllVolumes, AlternateVolumes, FirstTwo };

// Appends a copy of every image of `from` to `to`.
void AddCopies(WinDomain &to, ImageList *from, std::string *description, bool notify) {
  // A null list copies nothing, so callers may pass an array that was not built.
  for (int i = 0; from && i < from->Count(); ++i)
    to.addImage(from->getItem(i), nullptr, description, notify);
}

std::string DescriptionOf(const nImage *image) {
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  return p && p->seriesDescription ? *p->seriesDescription : std::string();
}

// Every image the series owns, once.
std::vector<nImage *> OwnedImages(ImageSeries &s) {
  // The active array usually repeats images of the full list; the search keeps each pointer once,
  // since a second entry would be deleted twice.
  std::vector<nImage *> out;
  for (ImageList *l : {s.allImageArray.get(), s.activeImageArray.get()})
    for (int i = 0; l && i < l->Count(); ++i)
      if (std::find(out.begin(), out.end(), l->getItem(i)) == out.end())
        out.push_back(l->getItem(i));
  return out;
}

// Frees every image of the series, those outside the active array too. The
// arrays that referred to them go: the copies added afterwards are owned
// through the active array alone.
void ReleaseAll(WinDomain &d) {
  ImageSeries &s = d.imageSeries;
  // Collected before the next line destroys the active array. clearImages deletes only what that
  // array holds, so all owned images are put into a fresh one first.
  const std::vector<nImage *> former = OwnedImages(s);
  s.activeImageArray = std::make_unique<ImageList>();
  for (nImage *img : former)
    s.activeImageArray->Add(img);
  d.clearImages();
  s.allImageArray.reset();
  s.teSortImageArray.reset();
  s.sliceSortImageArray.reset();
  s.dynScanSortImageArray.reset();
}

void EmptyOrCreate(std::unique_ptr<ImageList> &list) {
  if (list)
    list->Clear();
  else
    list = std::make_unique<ImageList>();
}

// Checks its preconditions before it touches the series. The primary volume waits in a temporary
// domain while the originals are freed, and then comes back as the sole content of d.
void Split(WinDomain &d, SplitKind kind, int index) {
  ImageSeries &s = d.imageSeries;
  if (!d.isMultiDim())
    throw plat::Exception("Only dynamic series may be split.");
  if (kind == SplitKind::FirstTwo) {
    // Refused before anything changes, with the error the list would raise.
    if (s.dynScanCount < 2 || !s.allImageArray || s.allImageArray->Count() < 2)
      throw EListError("List index out of bounds (1)");
  } else {
    // With 5 volumes the index may be 0 to 4.
    if (index < 0 || index >= s.dynScanCount)
      throw plat::Exception("The primary volume index is out of bounds.");
    if (!s.sliceSortImageArray)
      throw plat::Exception("Unable to split dynamic multi-echo series.");
  }
  auto temporary = std::make_unique<WinDomain>();
  const unsigned savedItem = d.getSelectedItem();
  const int savedIndex = d.currentIndex;
  // Must come before the switch: the AllVolumes case reads the active array as one image per
  // volume.
  d.setSelectedItem(2);
  s.setupActiveArray(d.getSelectedItemText());

  ImageList *all = s.allImageArray.get();
  nImage *primary = nullptr;
  int primaryVolume = 0;
  switch (kind) {
  case SplitKind::AllVolumes:
    primary = s.activeImageArray->getItem(index);
    primaryVolume = index;
    break;
  case SplitKind::AlternateVolumes:
    // With 20 slices and index 1, a series stored volume by volume starts volume 1 at item 20; one
    // stored slice by slice has it at item 1.
    primary = all->getItem(s.seqSlices ? index * s.sliceCount : index);
    primaryVolume = index;
    break;
  case SplitKind::FirstTwo:
    primary = all->getItem(0);
    break;
  }
  d.currentImage = primary;
  // Taken as a string now, because the image it comes from is deleted by ReleaseAll below.
  std::string kept = DescriptionOf(primary);
  // Refills the sorted lists around currentImage, so the slice list copied next belongs to the
  // primary volume.
  d.updateSortedArray();
  AddCopies(*temporary, s.sliceSortImageArray.get(), nullptr, true);
  if (float **m = s.getAffineMatrix(primaryVolume))
    temporary->imageSeries.addAffineMatrix(m);
  temporary->imageSeries.updateImageGeometry();

  std::vector<int> others;
  if (kind == SplitKind::AllVolumes) {
    for (int i = 0; i < s.activeImageArray->Count(); ++i)
      if (i != index)
        others.push_back(i);
  } else if (kind == SplitKind::AlternateVolumes) {
    // Index 0 of 8 volumes gives 2, 4 and 6; index 1 gives 3, 5 and 7. Volumes before the index go
    // to no domain.
    for (int i = index + 2; i < s.dynScanCount; i += 2)
      others.push_back(i);
  } else {
    others.push_back(1);
  }
  for (int i : others) {
    ImageList *from =
        kind == SplitKind::AllVolumes ? s.activeImageArray.get() : s.dynScanSortImageArray.get();
    if (!from || i >= from->Count())
      continue;
    // The slice list is rebuilt for volume i in each pass; without this every child would receive
    // the slices of the previous selection.
    d.currentImage = from->getItem(i);
    d.updateSortedArray();
    WinDomain *child = new WinDomain();
    d.addContainedDomain(child);
    AddCopies(*child, s.sliceSortImageArray.get(), nullptr, true);
    child->currentIndex = 0;
    ImageList *childActive = child->getActiveImageArray();
    child->imageSeries.imageCount = childActive ? childActive->Count() : 0;
    child->currentImage = childActive && childActive->Count() > 0 ? childActive->First() : nullptr;
    float **m = s.getAffineMatrix(i);
    // A volume without a matrix of its own takes the geometry of the series being split.
    child->imageSeries.addAffineMatrix(m ? m : d.getImageGeometry_M());
    child->imageSeries.updateImageGeometry();
    // Carried over because saving reads this flag to decide whether the slices are written in
    // reverse.
    child->imageSeries.geometry.needSliceReordering = s.geometry.needSliceReordering;
  }

  d.setSelectedItem(savedItem);
  s.setupActiveArray(d.getSelectedItemText());
  d.setCurrentImage(savedIndex);
  s.imageCount = s.activeImageArray ? s.activeImageArray->Count() : 0;
  d.updateSortedArray();

  // The originals may go only now: the children and the temporary domain hold their own copies.
  ReleaseAll(d);
  AddCopies(d, temporary->getActiveImageArray(), &kept, false);
  d.setSingleDim();
  // The copies in the temporary domain are freed explicitly, after d has made its own from them.
  temporary->clearImages();
}

} // namespace

// Deletes the images of the active array and the array itself. Images that only the other lists
// refer to stay alive, which is why ReleaseAll gathers them first.
void WinDomain::clearImages() {
  setRoi(false);
  ImageSeries &s = imageSeries;
  if (ImageList *active = s.activeImageArray.get()) {
    for (int i = 0; i < active->Count(); ++i) {
      nImage *gone = active->getItem(i);
      // No other list may keep a freed image.
      for (ImageList *list : {s.allImageArray.get(), s.teSortImageArray.get(), s.sliceSortImageArray.get(),
                              s.dynScanSortImageArray.get()})
        if (list)
          for (int k = list->IndexOf(gone); k >= 0; k = list->IndexOf(gone))
            list->Delete(k);
      // Runs before the delete, while the pointer is still valid for the lookup.
      dropFromRoiBuffer(gone);
      delete gone;
    }
  }
  s.activeImageArray.reset();
  // The pointer may stay only if it names one of the lists that survive; if it named the active
  // array just destroyed, it would dangle.
  if (roiCurveImages && roiCurveImages != s.allImageArray.get() &&
      roiCurveImages != s.teSortImageArray.get() && roiCurveImages != s.sliceSortImageArray.get() &&
      roiCurveImages != s.dynScanSortImageArray.get())
    roiCurveImages = nullptr;
  currentImage = nullptr;
  s.imageCount = 0;
  currentIndex = 0;
}

void WinDomain::splitMultiDim(int primary) { Split(*this, SplitKind::AllVolumes, primary); }

void WinDomain::splitMultiDimASL(int start) { Split(*this, SplitKind::AlternateVolumes, start); }

void WinDomain::splitFirstASL() { Split(*this, SplitKind::FirstTwo, 0); }

void WinDomain::mergeMultiDim() {
  ImageSeries &s = imageSeries;
  if (multiDim)
    throw plat::Exception("The primary series is already dynamic and may not be merged.");
  if (getNumberOfContainedDomains() == 0)
    throw plat::Exception("No contained series to be merged.");
  const int savedIndex = currentIndex;
  // The slices per volume, counted before the contained images are appended.
  const int n = s.activeImageArray ? s.activeImageArray->Count() : 0;
  std::string description = DescriptionOf(currentImage);
  for (int c = 0; c < getNumberOfContainedDomains(); ++c)
    AddCopies(*this, getContainedDomain(c)->getActiveImageArray(), &description, false);
  ImageList *active = s.activeImageArray.get();
  for (int k = 0; active && k < active->Count(); ++k) {
    nImage *img = active->getItem(k);
    // With 20 slices per volume, k 0 to 19 get dynamic 1 and k 20 to 39 get dynamic 2. An empty
    // primary series gives 1 throughout.
    img->dynamicNo = n > 0 ? k / n + 1 : 1;
    img->imageNo = k + 1;
  }
  setCurrentImage(savedIndex);
  s.imageCount = active ? active->Count() : 0;
  EmptyOrCreate(s.dynScanSortImageArray);
  EmptyOrCreate(s.sliceSortImageArray);
  EmptyOrCreate(s.allImageArray);
  setMultiDim(SERIES_SLICE, SERIES_DYNSCAN);
  // The images were appended one whole volume after another, so slices run fastest.
  s.seqSlices = true;
  s.seqDynScans = false;
  s.sliceCount = n;
  // Has to be read before the contained domains are cleared below.
  s.dynScanCount = getNumberOfContainedDomains() + 1;
  if (active)
    s.allImageArray->copyList(active, 0);
  updateSortedArray();
  clearContainedDomains();
  containedDomains.reset();
}

// Replaces the contents with copies of the source's active images and takes over its counts and
// ordering. The source must be another domain, as this one's images are released before the source
// is read.
void WinDomain::mergeMultiDimASL(WinDomainInterface *source) {
  ImageSeries &s = imageSeries;
  if (!source)
    return;
  clearContainedDomains();
  containedDomains.reset();
  ReleaseAll(*this);
  std::string description = DescriptionOf(source->getCurrentImage());
  AddCopies(*this, source->getActiveImageArray(), &description, false);
  EmptyOrCreate(s.dynScanSortImageArray);
  EmptyOrCreate(s.sliceSortImageArray);
  EmptyOrCreate(s.allImageArray);
  s.seqSlices = source->getSeqSlices();
  s.seqDynScans = source->getSeqDynScans();
  s.sliceCount = source->getSliceCount();
  s.dynScanCount = source->getDynScanCount();
  setCurrentImage(0);
  currentIndex = 0;
  if (s.activeImageArray)
    s.allImageArray->copyList(s.activeImageArray.get(), 0);
  setMultiDim(SERIES_SLICE, SERIES_DYNSCAN);
  updateSortedArray();
}

void WinDomain::resampleContainedDomains() {
  if (getNumberOfContainedDomains() == 0)
    return;
  for (int c = 0; c < getNumberOfContainedDomains(); ++c) {
    WinDomain *d = getContainedDomain(c);
    ImageList *images = d->getActiveImageArray();
    if (!images || images->Count() == 0)
      continue;
    // Each contained domain is resampled from its own volume, with linear interpolation between
    // voxels.
    TImageVolume volume(d, nullptr, false);
    volume.SetInterpolState(TImageVolume::eTriLinear);
    TGeomTransformation unitScale(volume.GetTransformation(), 0.001);
    unitScale.UnitScale();
    TGeomTransformation inverse(volume.GetTransformation(), 0.001);
    inverse.Invert();
    TGeomTransformation step(nullptr, nullptr, nullptr, nullptr, false, 0.001);
    for (int i = 0; i < images->Count(); ++i) {
      nImage *img = images->getItem(i);
      TPixelPlane3D plane(img);
      plane.SetTransformation(unitScale);
      const double dim = plane.GetPixelDimension(2);
      const TVectorD &n = plane.GetN();
      // Slice i lies i slice distances along the plane's normal: with dim 5, slice 3 is shifted by
      // 15.
      step.SetTranslation(
          TGeomTransformationUtils::GetTranslationMatrix(n(0) * i * dim, n(1) * i * dim, n(2) * i * dim));
      plane.AddTransformations(step, inverse);
      volume.Intersect(plane);
      plane.FillNImageBuffer(img);
    }
    // The new pixels lie on the primary series' grid, so the domain takes over that geometry.
    ImageGeometryOps::initTransformation(d->imageSeries.geometry, getImageGeometry_M());
    if (d->baseWin)
      d->notifyUpdateBitmap();
  }
  notifyAspect(aspStatusText);
}
