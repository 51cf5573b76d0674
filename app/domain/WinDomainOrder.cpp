// Putting a loaded series in order: by instance number or image time, the
// detection of its slices and dynamic scans, the layout of NIfTI volumes,
// and the Look-Locker test.

#include "app/domain/WinDomain.h"

#include "parameters/GeneralSettings.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// These texts are returned by sortImages and set4D for the caller to show. An empty string means
// that no problem was reported, which includes the cases where there was nothing to do.
const char *const kMultiDim = "This series is multidimensional.";
const char *const kNoPosition = "One of the images does not have a valid image position.";
const char *const kInconsistent =
    "Inconsistent number of dynamics/slices detected.\nUnable to extract 4D dynamic info";
const char *const kNoDynamics = "Unable to extract dynamic 4D information from data";

using Compare = int (*)(void *, void *);

std::vector<nImage *> Items(const ImageList &list) {
  std::vector<nImage *> v;
  for (int i = 0; i < list.Count(); ++i)
    v.push_back(list.getItem(i));
  return v;
}

// Refills the list from pointers taken out of it earlier, so it relies on Clear emptying the list
// without destroying the images.
void Store(ImageList &list, const std::vector<nImage *> &v) {
  list.Clear();
  for (nImage *im : v)
    list.Add(im);
}

void SortRange(std::vector<nImage *>::iterator first, std::vector<nImage *>::iterator last, Compare compare) {
  // The sort is stable: images that compare equal, such as those sharing one time, keep their
  // previous order.
  std::stable_sort(first, last, [compare](nImage *a, nImage *b) { return compare(a, b) < 0; });
}

void SortList(ImageList &list, Compare compare) {
  std::vector<nImage *> v = Items(list);
  SortRange(v.begin(), v.end(), compare);
  Store(list, v);
}

// Null for an absent as well as an empty position, so callers need one test only.
const OptText *PositionText(const nImage *im) {
  const ImagePar *p = im->GetImageParameters();
  return p && p->imagePositionText && !p->imagePositionText->empty() ? &p->imagePositionText : nullptr;
}

// The time of an image as the run of equal times counts it; false when the
// image has none to give (the caller keeps the previous one).
bool RunTime(const nImage *im, int ident, double &t) {
  const ImagePar *p = im->GetImageParameters();
  // With ident 3 the trigger time is used, and 0 counts as no time given.
  if (ident == 3) {
    if (!p)
      return false;
    t = p->triggerTime;
    return p->triggerTime != 0;
  }
  if (ident == 0 || ident == 1) {
    const OptText *text = p ? (ident == 0 ? &p->acquisitionTime : &p->contentTime) : nullptr;
    return text && *text && plat::TryStrToFloat(**text, t);
  }
  // Any other ident gives each image the same time 0. The run in set4D then spans all images,
  // which makes one dynamic scan and ends in kNoDynamics.
  t = 0;
  return true;
}

// Each block of `slices` images from i x slices is one dynamic scan: sorted
// by instance number and numbered along slices and scans.
void Regroup(std::vector<nImage *> &v, int dynamics, int slices) {
  // The vector must hold at least dynamics x slices images. With three slices, i = 1 covers
  // entries 3 to 5, which become slices 1 to 3 of scan 2.
  for (int i = 0; i < dynamics; ++i) {
    const auto first = v.begin() + ptrdiff_t(i) * slices;
    SortRange(first, first + slices, CompareInstanceNo_here);
    for (int j = 0; j < slices; ++j) {
      first[j]->sliceNo = j + 1;
      first[j]->dynamicNo = i + 1;
    }
  }
}

} // namespace

std::string WinDomain::sortImages(bool byInstance) {
  // A multi-dimensional series is refused, since a plain sort would break up its slice and scan
  // layout.
  if (multiDim)
    return kMultiDim;
  ImageList *active = imageSeries.activeImageArray.get();
  if (!active)
    return {};
  SortList(*active, byInstance ? CompareInstanceNo_here : CompareImageTime);
  for (int i = 0; i < active->Count(); ++i)
    active->getItem(i)->imageNo = i + 1;
  return {};
}

// Sorts the series, measures the length d of the first run in the sorted order, and derives the
// slice and scan counts from it. Then it regroups the images scan by scan and rebuilds the sorted
// arrays, geometry and scrolling. Fewer than two images, or none loaded, is no error.
std::string WinDomain::set4D(bool byInstance, bool onlyWhenMultiDim) {
  ImageSeries &s = imageSeries;
  if (!s.activeImageArray)
    return {};
  // A multi-dimensional series works on all its images, not on the part shown.
  if (s.allImageArray && s.allImageArray->Count() != s.activeImageArray->Count())
    s.activeImageArray->copyList(s.allImageArray.get(), 0);
  ImageList &active = *s.activeImageArray;
  const int b = active.Count();
  if (b < 2)
    return {};
  const int ident = GeneralSettings::GetInstance()->tempResIdent;
  if (byInstance) {
    SortList(active, CompareInstanceNo_here);
  } else {
    // Setting 2 has no time to sort by here, so the series is left unsorted.
    if (ident == 2)
      return {};
    SortList(active, CompareImageTime);
  }
  // In this mode a series that is not yet multi-dimensional is only sorted, renumbered from 1 and
  // given fresh geometry; no scans are looked for.
  if (onlyWhenMultiDim && !multiDim) {
    for (int i = 0; i < b; ++i)
      active.getItem(i)->imageNo = i + 1;
    extractDicomImageGeometry();
    return {};
  }

  std::vector<nImage *> v = Items(active);
  int d = 1;
  bool slicesFirst = true; // slices vary fastest in the sorted order
  if (byInstance) {
    const OptText *p0 = PositionText(v[0]);
    if (!p0 || !PositionText(v[1]))
      return kNoPosition;
    // The first two positions tell which dimension varies fastest. For A B C A B C they differ,
    // and the run ends when A returns: d = 3, so three slices and two scans. For A A B B C C they
    // match, and the run ends when A is left: d = 2, so two scans and again three slices.
    slicesFirst = **p0 != **PositionText(v[1]);
    for (; d < b; ++d) {
      const OptText *p = PositionText(v[size_t(d)]);
      if (!p)
        return kNoPosition;
      if ((**p == **p0) == slicesFirst)
        break;
    }
  } else {
    double t0 = 0, g;
    if (!RunTime(v[0], ident, t0))
      t0 = 0;
    g = t0;
    for (; d < b; ++d) {
      double t;
      // An image without a time takes over the previous one, so it does not end the run. Times 10,
      // 10, none, 20, 20, 20 give d = 3, the number of slices.
      if (RunTime(v[size_t(d)], ident, t))
        g = t;
      if (g != t0)
        break;
    }
  }
  // Only the first run was measured, so the total must be a multiple of it: seven images with a
  // run of three cannot be divided.
  if (b % d != 0)
    return kInconsistent;
  const int dynamics = slicesFirst ? b / d : d;
  const int slices = slicesFirst ? d : b / d;
  // The counts and sorted arrays are still untouched when this returns; only the active list may
  // have been refilled and reordered.
  if (dynamics == 1 || slices == 1)
    return kNoDynamics;
  s.imageCount = b;
  s.teCount = 1;
  s.dynScanCount = dynamics;
  s.sliceCount = slices;
  if (!slicesFirst) {
    // The scans of one position lie together: scan i is every d-th image from i.
    std::vector<nImage *> gathered;
    // With d = 2, A1 A2 B1 B2 C1 C2 becomes A1 B1 C1 A2 B2 C2, the consecutive blocks that Regroup
    // expects.
    for (int i = 0; i < dynamics; ++i)
      for (int k = 0; k < slices; ++k)
        gathered.push_back(v[size_t(i + k * d)]);
    v.swap(gathered);
  }
  Regroup(v, dynamics, slices);
  // The new order must be stored before allImageArray is copied from the active list below.
  Store(active, v);

  s.dynScanSortImageArray = std::make_unique<ImageList>();
  s.sliceSortImageArray = std::make_unique<ImageList>();
  setMultiDim(SERIES_SLICE, SERIES_DYNSCAN);
  s.allImageArray = std::make_unique<ImageList>(active);
  s.seqSlices = true;
  s.seqDynScans = false;
  updateSortedArray();
  // A failure in these steps becomes the returned text. The counts, the order and the
  // multi-dimensional state set above stay, while the geometry and scroll bar updates after the
  // block are skipped.
  try {
    s.setupSeqParameters();
    s.assignEchoSliceDynScanNo();
    s.updateSortedArray(active.First());
    s.extractDynamicScanTimeParameter();
    s.updateImageGeometry();
  } catch (const std::exception &e) {
    return e.what();
  }
  extractDicomImageGeometry();
  setScrollComboEnabled(true);
  updateScrollBar();
  return {};
}

void WinDomain::timeSortImageArray() {
  ImageSeries &s = imageSeries;
  if (!s.activeImageArray)
    return;
  if (s.allImageArray && s.allImageArray->Count() != s.activeImageArray->Count())
    s.activeImageArray->copyList(s.allImageArray.get(), 0);
  ImageList &active = *s.activeImageArray;
  // Unlike set4D, this detects nothing: it sorts by time and then uses the slice and scan counts
  // the series already has. Without an allImageArray the sort is all that happens.
  SortList(active, CompareImageTime);
  if (!s.allImageArray)
    return;
  std::vector<nImage *> v = Items(active);
  // Blocks beyond the images (counts that do not fit) are left as they are.
  const int dynamics = s.sliceCount > 0 ? std::min(s.dynScanCount, active.Count() / s.sliceCount) : 0;
  // With 4 slices, 5 scans and 18 images, dynamics is min(5, 18 / 4) = 4: sixteen images are
  // regrouped and the last two stay in time order.
  Regroup(v, dynamics, s.sliceCount);
  Store(active, v);
  // Both lists must have the same order before the scrolling and the sorted arrays are rebuilt
  // from them.
  s.allImageArray->copyList(&active, 0);
  s.seqSlices = true;
  s.seqDynScans = false;
  scrollAndUpdate(0, true);
  updateSortedArray();
  s.setupSeqParameters();
  s.assignEchoSliceDynScanNo();
  s.updateSortedArray(active.First());
  s.extractDynamicScanTimeParameter();
  s.updateImageGeometry();
}

// Takes the order and both counts as given, with no sorting and no check against the number of
// images. The images must already lie volume by volume with the slices running fastest, as
// seqSlices states.
void WinDomain::setNifti4D(int slices, int dynamics) {
  ImageSeries &s = imageSeries;
  if (!s.activeImageArray)
    return;
  s.dynScanSortImageArray = std::make_unique<ImageList>();
  s.sliceSortImageArray = std::make_unique<ImageList>();
  s.dynScanCount = dynamics;
  s.sliceCount = slices;
  setMultiDim(SERIES_SLICE, SERIES_DYNSCAN);
  s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
  s.seqSlices = true;
  s.seqDynScans = false;
  s.assignEchoSliceDynScanNo();
  updateSortedArray();
  s.updateImageGeometry();
}

bool WinDomain::isLookLocker() {
  // A multi-dimensional series is judged by its list sorted along the dynamic scans, another by
  // all its active images.
  const ImageList *list =
      multiDim ? imageSeries.dynScanSortImageArray.get() : imageSeries.activeImageArray.get();
  if (!list || list->Count() == 0)
    return false;
  const ImagePar *first = list->First()->GetImageParameters();
  if (!first || !first->manufacturer)
    return false;
  const std::string &maker = *first->manufacturer;
  // An empty maker, or one containing "blank", passes like the named one; an absent maker was
  // already turned down above.
  if (maker.find("Philips") == std::string::npos && !maker.empty() &&
      maker.find("blank") == std::string::npos)
    return false;
  // One trigger time that differs from the first is enough: 0, 0, 50 gives true. Images without
  // attributes are passed over, and a single image gives false.
  for (int i = 1; i < list->Count(); ++i) {
    const ImagePar *p = list->getItem(i)->GetImageParameters();
    if (p && p->triggerTime != first->triggerTime)
      return true;
  }
  return false;
}
