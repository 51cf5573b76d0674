/*
 * Renders one image of a series as a grey thumbnail, computes the rectangles of the strip that
 * shows such pictures, and assigns windows to the roles of a domain. Picture drives the rendering:
 * it finds the image, has CropBox choose the part to show and GreyBytes turn that part into bytes.
 * The two Display functions ask AcceptPatientOf before they set anything in the domain.
 */
#include "plugins/mcshared/MCStripRules.h"

#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/SeriesPatient.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"

#include <algorithm>

namespace mcstrip {

// Returns the middle one of the images that have any contrast, so that blank slices at the ends of
// a series are not chosen. If images 4 to 7 of ten vary, varying[2] is 6. Without a varying image
// it is the middle of the series, without images -1.
int ChooseImage(const ImageList *images) {
  const int n = images ? images->Count() : 0;
  if (n <= 0)
    return -1;
  std::vector<int> varying;
  for (int i = 0; i < n; ++i)
    if (const nImage *im = images->getItem(i); im && im->imageMax > im->imageMin)
      varying.push_back(i);
  if (varying.empty())
    return n / 2;
  return varying[varying.size() / 2];
}

namespace {

// One side [start, end) of the box: the whole side when out of range.
void Side(int from, int to, int size, int &start, int &end) {
  // Only the length is checked. On a side of 256, 10 … 300 is too long and gives the whole side,
  // while 200 … 260 passes and is cut to the edge later.
  if (to - from < 1 || to - from > size) {
    start = 0;
    end = size;
  } else {
    start = from;
    end = to;
  }
}

// Grows [start, end) by (target - length) / 2 on both ends, inside [0, size).
void Grow(int &start, int &end, int target, int size) {
  // The halving truncates and an edge cuts growth off without moving it to the other end, so the
  // box may stay short of the target.
  const int d = (target - (end - start)) / 2;
  start = std::max(0, start - d);
  end = std::min(size, end + d);
}

} // namespace

// The box holds x from, x to, y from, y to. Its shorter side is grown towards a square: in a 100 ×
// 100 image {10, 30, 40, 80} becomes 40 × 40 with x 0 … 40, but {0, 20, 40, 80} only 30 × 40, as
// nothing lies left of 0.
Rect CropBox(int cols, int rows, const int *box) {
  if (!box)
    return {0, 0, cols, rows};
  int x0, x1, y0, y1;
  Side(box[0], box[1], cols, x0, x1);
  Side(box[2], box[3], rows, y0, y1);
  const int w = x1 - x0, h = y1 - y0;
  if (w < h)
    Grow(x0, x1, h, cols);
  else if (h < w)
    Grow(y0, y1, w, rows);
  // A box that starts inside but runs past the image edge is held to it.
  x0 = std::clamp(x0, 0, cols);
  y0 = std::clamp(y0, 0, rows);
  // The starts are clamped first because they are the lower bounds here; this keeps the width and
  // height from becoming negative.
  x1 = std::clamp(x1, x0, cols);
  y1 = std::clamp(y1, y0, rows);
  return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

// One row, free of aliasing so that the compiler runs it on vectors.
void GreyRow(const int16_t *__restrict row, uint8_t *__restrict out, int n, int lo, int vlo, int vhi,
             float scale) {
  for (int x = 0; x < n; ++x) {
    const int v = std::min(std::max(static_cast<int>(row[x]), vlo), vhi);
    // The added half rounds to nearest. v - lo and the scale have the same sign, or v - lo is 0,
    // so the product is never negative.
    out[x] = static_cast<uint8_t>(static_cast<int>(scale * static_cast<float>(v - lo) + 0.5f));
  }
}

} // namespace

// Maps lo … hi to 0 … 254. With lo above hi the scale is negative and the picture is inverted: for
// lo 100 and hi 0, pixel 0 gives 254 and pixel 100 gives 0.
std::vector<uint8_t> GreyBytes(const int16_t *pixels, int cols, const Rect &box, int lo, int hi) {
  std::vector<uint8_t> out(static_cast<size_t>(box.width) * static_cast<size_t>(box.height));
  // A window without width would divide by zero.
  if (hi == lo)
    hi = lo + 100;
  const float scale = 254.0f / static_cast<float>(hi - lo);
  const int vlo = std::min(lo, hi), vhi = std::max(lo, hi);
  for (int y = 0; y < box.height; ++y)
    GreyRow(pixels + static_cast<size_t>(box.top + y) * static_cast<size_t>(cols) + box.left,
            out.data() + static_cast<size_t>(y) * static_cast<size_t>(box.width), box.width, lo, vlo, vhi,
            scale);
  return out;
}

// Returns an untouched ThumbnailPixels if there is no series or no usable grey image.
ThumbnailPixels Picture(WinDomainInterface *series, TMCDomainInterface *domain) {
  ThumbnailPixels t;
  if (!series)
    return t;
  const bool derived = series->isDerivedWin();
  const int *box = nullptr;
  // Only derived series are cropped, and only when the analysis is limited to a part of the
  // volume.
  if (derived && domain && domain->getVOIAnalysisScope() != TMCDomainInterface::vsWholeVolume) {
    const int *voi = domain->getFuncTargetVOI();
    // A target never set (all bounds 0) gives the whole image.
    if (voi && (voi[0] | voi[1] | voi[2] | voi[3]) != 0)
      box = voi;
  }
  nImage *im = nullptr;
  // The image list depends on the selected scroll direction. Direction 0 is set to its first
  // position, the middle image is taken along direction 1, and the series is left on direction 0.
  if (series->isMultiDim()) {
    series->scrollComboChange(0u);
    series->scrollAndUpdate(0, true);
    series->scrollComboChange(1u);
    ImageList *images = series->getActiveImageArray();
    if (images && images->Count() > 0)
      im = images->getItem(images->Count() / 2);
    series->scrollComboChange(0u);
  } else {
    ImageList *images = series->getActiveImageArray();
    const int index = ChooseImage(images);
    im = index >= 0 ? images->getItem(index) : nullptr;
  }
  if (!im || !im->pixels || im->width <= 0 || im->height <= 0 || im->isColour)
    return t;
  const Rect r = CropBox(im->width, im->height, box);
  t.image = im;
  t.width = r.width;
  t.height = r.height;
  t.bytes = GreyBytes(im->pixels.get(), im->width, r, im->windowMin, im->windowMax);
  t.table = ThumbnailPalette(series);
  return t;
}

// The rectangles are stacked from the top, each taking its top from the bottom of the one before.
// A source box 370 high gives a derived box of 555.
Layout StripLayout(int parentHeight, short marginLeft, short marginWidth, short marginTop, short marginHeight,
                   int thumbWidth) {
  Layout l;
  const int w = marginWidth + 3 * thumbWidth + 10;
  const int h = parentHeight - marginHeight;
  l.strip = {marginLeft, marginTop, w, h};
  l.panel1 = {0, 12, w, 30};
  l.sourcePanel = {1, 1, w - 2, 30 - 2};
  l.sourceBox = {0, l.panel1.top + l.panel1.height, w, h / 2 - l.panel1.height};
  l.panel2 = {0, l.sourceBox.top + l.sourceBox.height, w, 30};
  l.derivedPanel = l.sourcePanel;
  l.derivedBox = {0, l.panel2.top + l.panel2.height, w, static_cast<int>(l.sourceBox.height * 1.5)};
  return l;
}

void DisplayMPRDomain(TMCDomainInterface *domain, WinDomainInterface *w) {
  if (!w || !domain)
    return;
  if (w->isDerivedWin()) {
    // A derived window becomes the overlay and is checked against the MPR series; any other
    // becomes the MPR series itself and is checked against the functional and ADC series.
    if (AcceptPatientOf(w, {domain->getMPRDomain()}))
      domain->setOvlDomain(w);
  } else if (AcceptPatientOf(w, {domain->getFuncDomain(), domain->getADCDomain()})) {
    domain->setMPRDomain(w, true);
  }
}

void DisplayNonMPRDomain(VLMHostInterface *host, TMCDomainInterface *domain, WinDomainInterface *w) {
  if (!w || !domain)
    return;
  auto refuse = [](const char *text) { showGeneralMessage(itInformation, dtOK, text, ""); };
  if (w == domain->getMPRDomain())
    return refuse("Sorry, cannot use same data for structural and functional series");
  if (!AcceptPatientOf(w, {domain->getMPRDomain()}))
    return;
  if (w->isMultiDim()) {
    w->scrollComboChange(0u);
    w->scrollAndUpdate(0, true);
    w->scrollComboChange(1u);
  } else {
    // A plain series is first turned into a 4D one. Asking isMultiDim() again tells whether that
    // worked.
    w->set4D(true, false);
    if (!w->isMultiDim())
      return refuse("Unable to create 4D dynamic series");
  }
  if (w->getImageGeometryImOrient() == 3)
    return refuse("Sorry, unable to determine image orientation for selected perfusion series.");
  // The series is set before the plugin's action runs, and it stays set if the plugin is not
  // found.
  domain->setFuncDomain(w);
  if (VLMPluginInstanceInterface *volumetrix = host ? host->getPlugin("Volumetrix") : nullptr)
    volumetrix->performAction(5);
  else
    refuse("3D module not found. Operation aborted");
}

} // namespace mcstrip
