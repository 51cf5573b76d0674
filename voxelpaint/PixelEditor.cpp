/*
 * Edits the first overlay plane of the images in a domain as a mask, by brush, region growing,
 * erosion and dilation. PrepareMask records the mask found at opening and picks the value that
 * painting writes. Each edit first stores a zero/nonzero picture of the plane for Undo, then
 * changes the plane values and repaints. RefreshMaskDomain copies the planes into a contained
 * duplicate of the domain, which has to be made anew to follow later edits. Mouse positions pass
 * through the scale facts, which are read again from the domain before they are used. The finished
 * mask is read back as statistics or as region buffer entries.
 */
#include "voxelpaint/PixelEditor.h"

#include "pixstore/TAttWin.h"
#include "pixstore/TMorphology.h"
#include "pixstore/TPixelVol.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

// Image width and pixel count are taken once, from the image current at construction; the scale
// facts and the opening mask rows rest on them. Regions stay switched off in the domain until the
// destructor switches them on again.
PixelEditor::PixelEditor(WinDomainInterface *domain) : domain(domain) {
  nImage *current = domain ? domain->getCurrentImage() : nullptr;
  if (current) {
    imageCols = current->width;
    imagePixels = current->pixelCount;
  }
  ImageList *active = domain ? domain->getActiveImageArray() : nullptr;
  imageCount = active ? active->Count() : 0;
  getScaleFacts();
  if (domain)
    domain->setCanRoi(false);
}

PixelEditor::~PixelEditor() {
  if (domain)
    domain->setCanRoi(true);
}

// ---- Coordinates

void PixelEditor::getScaleFacts() {
  if (!domain)
    return;
  const int shown = domain->getDisplayedImageSize();
  // Image pixels per window pixel: 256 columns shown 512 wide give 0.5. Without a usable size the
  // scale falls back to 1, which avoids a division by zero.
  zoomScale = shown > 0 && imageCols > 0 ? static_cast<float>(imageCols) / shown : 1.0f;
  TRect *zoom = domain->getZoomRect();
  if (zoom && imageCols > 0) {
    zoomLeft = static_cast<float>(zoom->left);
    zoomTop = static_cast<float>(zoom->top);
    // The part of the image width in view: a zoom rectangle 128 wide on 256 columns gives 0.5.
    // Multiplied by a zoomScale of 0.5, one window pixel then covers 0.25 image pixels.
    zoomFraction = static_cast<float>(zoom->right - zoom->left) / imageCols;
  } else {
    zoomLeft = zoomTop = 0;
    zoomFraction = 1;
  }
}

// Adding 0.5 and taking the floor rounds to the nearest pixel, also left of or above the image,
// where a plain cast would round towards zero. At a combined scale of 0.5 without zoom offset,
// window x 101 gives 50.5 and so image x 51.
plat::TPoint PixelEditor::WinToImage(plat::TPoint p) const {
  const float s = zoomFraction * zoomScale;
  return {static_cast<int>(std::floor(p.X * s + zoomLeft + 0.5f)),
          static_cast<int>(std::floor(p.Y * s + zoomTop + 0.5f))};
}

// The inverse of WinToImage up to rounding: at a combined scale of 0.5, image x 51 goes to window
// x 102, although window x 101 also led to 51.
plat::TPoint PixelEditor::ImageToWin(plat::TPoint p) const {
  const float s = zoomFraction * zoomScale;
  return {static_cast<int>(std::floor((p.X - zoomLeft) / s + 0.5f)),
          static_cast<int>(std::floor((p.Y - zoomTop) / s + 0.5f))};
}

// Overwrites x and y: the window point goes to its image pixel and back, so it lands on the window
// position of that pixel (101 becomes 102 at a scale of 0.5).
void PixelEditor::GetNearestImagePixelPoint(int &x, int &y, int &imageX, int &imageY) {
  getScaleFacts();
  const plat::TPoint image = WinToImage({x, y});
  imageX = image.X, imageY = image.Y;
  const plat::TPoint window = ImageToWin(image);
  x = window.X, y = window.Y;
}

// ---- Helpers

OverlayStruct *PixelEditor::Plane(nImage *image) const {
  // The plane returned may still have no values, so callers test both the pointer and its values.
  if (!image || !image->overlays || image->overlays->empty())
    return nullptr;
  return (*image->overlays)[0].get();
}

void PixelEditor::Repaint() {
  if (domain)
    domain->notifyUpdateBitmap();
}

// The order is that of the active array. Masks covering several images are laid out in this order,
// so position k here is also block k there.
std::vector<nImage *> PixelEditor::Targets(bool all) const {
  std::vector<nImage *> out;
  if (!domain)
    return out;
  if (all) {
    if (ImageList *active = domain->getActiveImageArray())
      for (int i = 0; i < active->Count(); ++i)
        out.push_back(active->getItem(i));
  } else if (nImage *current = domain->getCurrentImage()) {
    out.push_back(current);
  }
  return out;
}

// The result points into openingMask and holds only until PrepareMask fills that again. An image
// outside the active array, or whose row would run past the end, has no row: index 2 needs at
// least three full rows.
const uint8_t *PixelEditor::OpeningRow(nImage *image) const {
  if (openingMask.empty() || !image || imagePixels <= 0 || !domain || !domain->getActiveImageArray())
    return nullptr;
  // Rows were made one per active image in the order of the active array.
  const int index = domain->getActiveImageArray()->IndexOf(image);
  if (index < 0 || static_cast<size_t>(index + 1) * imagePixels > openingMask.size())
    return nullptr;
  return openingMask.data() + static_cast<size_t>(index) * imagePixels;
}

void PixelEditor::SetBrushOutline(int cx, int cy) {
  BaseWinInterface *win = domain ? domain->getBaseWinIF() : nullptr;
  if (!win)
    return;
  const float s = zoomFraction * zoomScale;
  const plat::TPoint w = ImageToWin({cx, cy});
  // Half the outline in window pixels: brush size 5 at scale 0.5 is 10 window pixels, so h is 5.
  // Around image x 50 (window 100) the corners 95 and 106 snap to 96 and 106, which enclose image
  // pixels 48 to 52, the ones the brush sets.
  const int h = static_cast<int>(std::floor((settings.brushSize / s - 1) * 0.5 + 0.5));
  // The point comes in by value because GetNearestImagePixelPoint writes the snapped position back
  // into its arguments.
  auto snap = [&](int x, int y) {
    int ix, iy;
    GetNearestImagePixelPoint(x, y, ix, iy);
    return plat::TPoint{x, y};
  };
  const plat::TPoint a = snap(w.X - h, w.Y - h), b = snap(w.X + h + 1, w.Y + h + 1);
  win->setActiveRect(a.X, a.Y, b.X, b.Y);
}

// ---- Opening and the mask domain

void PixelEditor::PrepareMask() {
  maskValue = 1;
  maskScale = 1.0f;
  if (!domain)
    return;
  if (domain->hasOverlaySpecList()) {
    const std::vector<nImage *> images = Targets(true);
    // One zeroed row per active image, also for those without a plane, so that a row's index stays
    // equal to the image's index in OpeningRow.
    openingMask.assign(images.size() * static_cast<size_t>(std::max(imagePixels, 0)), 0);
    for (size_t k = 0; k < images.size(); ++k) {
      OverlayStruct *plane = Plane(images[k]);
      if (!plane)
        continue;
      // The trailing parentheses zero the new array, so a plane without values starts as an empty
      // mask.
      if (!plane->values && imagePixels > 0)
        plane->values.reset(new int16_t[imagePixels]());
      // The largest maximum of all planes becomes the painting value, together with the scale of
      // its own plane. Maxima of 1, 3 and 2 give 3; when none exceeds 1, value and scale stay at
      // 1.
      if (plane->maxValue > maskValue) {
        maskValue = plane->maxValue;
        maskScale = plane->scale;
      }
      for (int i = 0; i < imagePixels && i < images[k]->pixelCount; ++i)
        openingMask[k * imagePixels + i] = plane->values[i] != 0;
    }
  } else {
    domain->createEmptyOverlay();
  }
  if (OverlaySpecList *specs = domain->getOverlaySpecList(); specs && !specs->empty()) {
    (*specs)[0]->paletteType = ptSegment;
    domain->setOverlayPalette((*specs)[0]);
  }
  Repaint();
  RefreshMaskDomain();
}

// The contained domain holds a copy, not a view, of the mask, so this must run after the plane
// values change. The previous contained domains are cleared before the new duplicate is made, and
// maskDomain is null when no duplicate could be had.
void PixelEditor::RefreshMaskDomain() {
  if (!domain)
    return;
  domain->clearContainedDomains();
  WinDomainInterface *copy = domain->duplicateDomain();
  if (copy) {
    ImageList *mine = domain->getActiveImageArray();
    ImageList *theirs = copy->getActiveImageArray();
    for (int i = 0; mine && theirs && i < mine->Count() && i < theirs->Count(); ++i) {
      nImage *src = mine->getItem(i), *dst = theirs->getItem(i);
      OverlayStruct *plane = Plane(src);
      if (!dst || !dst->pixels || !plane || !plane->values)
        continue;
      // The mask values replace the pixels of the duplicated image; the smaller pixel count bounds
      // the copy.
      std::copy(plane->values.get(), plane->values.get() + std::min(src->pixelCount, dst->pixelCount),
                dst->pixels.get());
      dst->pixelScale = 1.0f;
      dst->imageMax = 1;
      dst->imageMin = 0;
    }
    domain->addContainedDomainIF(copy);
  }
  maskDomain = copy;
  domain->updateAfterPixelEdit();
}

// ---- Brush

void PixelEditor::updatePixels(int x, int y, bool ctrl, bool dragging) {
  if (settings.seedGrowingMode) {
    // Growing starts on the click alone; moves with the button down would otherwise grow again
    // from each position.
    if (!dragging)
      doSeedGrowing(x, y);
    return;
  }
  nImage *image = domain ? domain->getCurrentImage() : nullptr;
  if (!image)
    return;
  lastEditedImage = image;
  OverlayStruct *plane = Plane(image);
  // The undo picture is taken only at the start of a stroke, so Undo takes back the whole stroke
  // and not just its last step.
  if (!dragging) {
    undoMask.assign(image->pixelCount, 0);
    if (plane && plane->values)
      for (int i = 0; i < image->pixelCount; ++i)
        undoMask[i] = plane->values[i] != 0;
  }
  getScaleFacts();
  const plat::TPoint c = WinToImage({x, y});
  // Ctrl swaps the two modes: edit mode 0 paints without it and erases with it, edit mode 1 the
  // other way round.
  const bool paint = settings.editMode == (ctrl ? 1 : 0);
  if (image->pixels && plane && plane->values) {
    plane->scale = maskScale;
    const int r = (settings.brushSize - 1) / 2;
    for (int i = -r; i <= r; ++i)
      for (int j = -r; j <= r; ++j) {
        const int px = c.X + j, py = c.Y + i;
        // This must come before the index is formed: a column of -1 would otherwise hit the last
        // pixel of the row above.
        if (px < 0 || px >= image->width || py < 0 || py >= image->height)
          continue;
        // For size 5, r is 2: an offset of (2, 2) lies 2.83 away and (1, 2) lies 2.24 away, so
        // both are left out and 13 of the 25 pixels remain.
        if (settings.roundBrush && std::sqrt(static_cast<double>(i * i + j * j)) > r)
          continue;
        const int index = py * image->width + px;
        int16_t value = 0;
        // With copyFromUnderlay the image's own pixel value is written, so an underlay pixel of 0
        // stays outside the mask.
        if (paint)
          value = settings.copyFromUnderlay ? image->pixels[index] : maskValue;
        plane->values[index] = value;
      }
    Repaint();
  }
  SetBrushOutline(c.X, c.Y);
}

// During a brush stroke only the bitmap is repainted, and the contained mask catches up here. Seed
// growing has already refreshed it by itself.
void PixelEditor::UpdateAfterDraw() {
  if (!settings.seedGrowingMode)
    RefreshMaskDomain();
}

// ---- Seed growing

void PixelEditor::doSeedGrowing(int x, int y) {
  nImage *current = domain ? domain->getCurrentImage() : nullptr;
  if (!current)
    return;
  const bool threeD = settings.threeD;
  const std::vector<nImage *> images = Targets(threeD);
  const size_t n = static_cast<size_t>(current->pixelCount) * (threeD ? images.size() : 1);
  getScaleFacts();
  const plat::TPoint c = WinToImage({x, y});
  // The grower is kept between calls, since Regrow grows again from the seed set here without
  // setting a new one.
  if (!seedGrower)
    seedGrower = std::make_unique<SeedGrowing>(domain);
  // Image and slice numbers count from 1 while the grower takes an index from 0: slice 5 is passed
  // as 4.
  const int slice = (domain->isMultiDim() ? current->sliceNo : current->imageNo) - 1;
  // A seed outside the image's pixels is refused: the mask stays as it was.
  if (!seedGrower->setRef(slice, c.X, c.Y, (settings.brushSize - 1) / 2))
    return;
  const size_t needed = static_cast<size_t>(threeD ? seedGrower->volumeSize : seedGrower->sliceSize);
  // The grower writes as many flags as its own slice or volume size, which need not equal the
  // count from the images, so the larger of the two is allocated.
  std::vector<uint8_t> grown(std::max(n, needed), 0);
  seedGrower->seed_growing(reinterpret_cast<bool *>(grown.data()), settings.range, settings.threshold, threeD,
                           settings.sensitivity);
  seedMask = grown;
  undoMask.assign(n, 0);
  // After growth in 3D no single image counts as edited last, so Undo in 2D finds no match and
  // does not spread a volume's undo mask over one slice.
  lastEditedImage = threeD ? nullptr : current;
  for (size_t k = 0; k < images.size(); ++k) {
    nImage *image = images[k];
    OverlayStruct *plane = Plane(image);
    if (!plane || !plane->values)
      continue;
    plane->maxValue = 1, plane->minValue = 0, plane->windowMax = 1, plane->windowMin = 0;
    plane->scale = maskScale;
    const size_t base = threeD ? k * image->pixelCount : 0;
    for (int i = 0; i < image->pixelCount && base + i < seedMask.size(); ++i) {
      int16_t &m = plane->values[i];
      const bool was = m != 0, got = seedMask[base + i] != 0;
      undoMask[base + i] = was;
      // Adding joins the old mask and the grown region, and brings pixels set earlier to maskValue
      // as well. Replacing drops whatever was not grown. Removing clears the grown pixels and
      // leaves the others with their values.
      switch (settings.mergeMode) {
      case smAdd:
        m = was || got ? maskValue : 0;
        break;
      case smReplace:
        m = got ? maskValue : 0;
        break;
      case smRemove:
        if (got)
          m = 0;
        break;
      }
    }
  }
  Repaint();
  SetBrushOutline(c.X, c.Y);
  RefreshMaskDomain();
}

// Grows again from the last seed with the present settings. Growth in 3D waits for the end of the
// scroll. The result replaces the mask whatever the merge mode is, and undoMask is left alone, so
// Undo still returns to the state before the earlier edit.
void PixelEditor::Regrow(bool endOfScroll) {
  if (!seedGrower)
    return;
  const bool threeD = settings.threeD;
  if (threeD && !endOfScroll)
    return;
  nImage *current = domain ? domain->getCurrentImage() : nullptr;
  if (!current)
    return;
  const std::vector<nImage *> images = Targets(threeD);
  const size_t needed = static_cast<size_t>(threeD ? seedGrower->volumeSize : seedGrower->sliceSize);
  std::vector<uint8_t> grown(std::max(needed, static_cast<size_t>(current->pixelCount)), 0);
  // When growing fails, the function returns before any plane is touched and the mask on show
  // stays.
  if (!seedGrower->seed_growing(reinterpret_cast<bool *>(grown.data()), settings.range, settings.threshold,
                                threeD, settings.sensitivity))
    return;
  for (size_t k = 0; k < images.size(); ++k) {
    OverlayStruct *plane = Plane(images[k]);
    if (!plane || !plane->values)
      continue;
    const uint8_t *opening = OpeningRow(images[k]);
    const size_t base = threeD ? k * imagePixels : 0;
    for (int i = 0; i < imagePixels && i < images[k]->pixelCount && base + i < grown.size(); ++i) {
      int16_t m = grown[base + i] ? maskValue : 0;
      // Pixels set when the editor opened are put back in, so regrowing cannot shrink the mask
      // below the opening one.
      if (opening && opening[i])
        m = static_cast<int16_t>(m | maskValue);
      plane->values[i] = m;
    }
  }
  lastEditedImage = threeD ? nullptr : current;
  Repaint();
  RefreshMaskDomain();
}

// An undo mask of one image cannot be laid over a volume, so switching to 3D drops it. Switching
// back to 2D needs no clearing, because Undo then asks for the last edited image.
void PixelEditor::SetThreeD(bool threeD) {
  settings.threeD = threeD;
  if (threeD) {
    undoMask.clear();
    lastEditedImage = nullptr;
  }
}

// ---- Morphology

bool PixelEditor::doMorphOp(MorhologyOp op) {
  nImage *current = domain ? domain->getCurrentImage() : nullptr;
  if (!current)
    return false;
  const bool threeD = settings.threeD;
  const std::vector<nImage *> images = Targets(threeD);
  const int k = threeD ? static_cast<int>(images.size()) : 1;
  std::unique_ptr<TPixelVol> volume;
  // The volume is allocated before the undo mask or any plane changes, so running out of memory
  // leaves the editor as it was.
  try {
    volume = std::make_unique<TPixelVol>(current->width, current->height, k);
  } catch (const std::bad_alloc &) {
    showGeneralMessage(itError, dtOK, "Sorry! Out of memory!", "");
    return false;
  }
  for (int z = 0; z < k; ++z) {
    OverlayStruct *plane = Plane(images[z]);
    // Images without values, or shorter than the current one, fill their part of the volume with
    // zeros, so that slice z still starts at z times the pixel count.
    for (int i = 0; i < current->pixelCount; ++i)
      volume->setPxAtIdx(z * current->pixelCount + i,
                         plane && plane->values && i < images[z]->pixelCount ? plane->values[i] : 0.0f);
  }
  volume->maxValue = 1.0f;
  volume->minValue = 0.0f;
  TMorphology morphology(volume.get(), 0);
  undoMask.assign(static_cast<size_t>(current->pixelCount) * k, 0);
  lastEditedImage = threeD ? nullptr : current;
  if (op == moErode)
    morphology.erode(threeD);
  else
    morphology.dilate(threeD);
  for (int z = 0; z < k; ++z) {
    OverlayStruct *plane = Plane(images[z]);
    if (!plane || !plane->values)
      continue;
    for (int i = 0; i < current->pixelCount && i < images[z]->pixelCount; ++i) {
      const size_t at = static_cast<size_t>(z) * current->pixelCount + i;
      // The old state has to be saved before the next statement overwrites it with the result.
      undoMask[at] = plane->values[i] != 0;
      plane->values[i] = morphology.mask[at];
    }
  }
  Repaint();
  if (op == moDilate)
    RefreshMaskDomain();
  return true;
}

// ---- Other buttons

void PixelEditor::CopyUnderlay() {
  // Works on all active images whatever the 3D setting is, and takes no undo picture.
  for (nImage *image : Targets(true)) {
    OverlayStruct *plane = Plane(image);
    if (!plane || !image->pixels)
      continue;
    if (!plane->values)
      plane->values.reset(new int16_t[image->pixelCount]());
    std::copy(image->pixels.get(), image->pixels.get() + image->pixelCount, plane->values.get());
    plane->maxValue = image->imageMax;
    plane->minValue = image->imageMin;
  }
  Repaint();
}

// Clears every active image, not just the current one. Scale and display range are reset even for
// a plane that has no values yet.
void PixelEditor::ClearMask() {
  for (nImage *image : Targets(true)) {
    OverlayStruct *plane = Plane(image);
    if (!plane)
      continue;
    if (plane->values)
      std::fill(plane->values.get(), plane->values.get() + image->pixelCount, 0);
    plane->maxValue = 1, plane->minValue = 0, plane->scale = 1.0f, plane->windowMax = 1, plane->windowMin = 0;
  }
  Repaint();
  RefreshMaskDomain();
}

void PixelEditor::Undo() {
  if (undoMask.empty())
    return;
  std::vector<nImage *> images;
  // A volume is restored only in seed growing mode with 3D on. Otherwise the current image must be
  // the one edited last, so scrolling to another slice makes Undo do nothing.
  if (settings.seedGrowingMode && settings.threeD && seedGrower) {
    images = Targets(true);
  } else {
    nImage *current = domain ? domain->getCurrentImage() : nullptr;
    if (!current || current != lastEditedImage)
      return;
    images.push_back(current);
  }
  for (size_t k = 0; k < images.size(); ++k) {
    OverlayStruct *plane = Plane(images[k]);
    if (!plane || !plane->values)
      continue;
    const uint8_t *opening = OpeningRow(images[k]);
    const size_t base = k * images[k]->pixelCount;
    for (int i = 0; i < images[k]->pixelCount && base + i < undoMask.size(); ++i) {
      // The undo mask knows only 0 and 1, so painted values come back as 1. Pixels of the opening
      // mask come back set even if they had been erased before the step.
      int16_t v = undoMask[base + i];
      if (opening && opening[i])
        v = static_cast<int16_t>(v | maskValue);
      plane->values[i] = v;
    }
  }
  Repaint();
  RefreshMaskDomain();
}

// ---- Statistics and the region buffer

PixelEditor::VolumeStats PixelEditor::MaskStatistics() const {
  VolumeStats st;
  double sum = 0, sumSq = 0;
  unsigned n = 0;
  const std::vector<nImage *> images = Targets(true);
  for (nImage *image : images) {
    OverlayStruct *plane = Plane(image);
    if (!plane || !plane->values || !image->pixels)
      continue;
    PxScl px{};
    // When the image supplies its own scaling, the stored value is taken back through it: 110 with
    // integer intercept 10, slope 2, float intercept 0 and scale 5 gives (100 / 2 - 0) / 5 = 10.
    // Otherwise pixelScale alone applies.
    const bool vendor = image->setPxlScls(&px);
    for (int i = 0; i < image->pixelCount; ++i) {
      if (!plane->values[i])
        continue;
      const float v = static_cast<float>(image->pixels[i]);
      const double value =
          vendor ? ((v - px.intIntercept) / px.slope - px.floatIntercept) / px.scale : v * image->pixelScale;
      sum += value;
      sumSq += value * value;
      ++n;
    }
  }
  st.voxels = n;
  if (n >= 2) {
    st.mean = static_cast<float>(sum / n);
    // Sample variance from running sums: 2, 4 and 6 have sum 12 and squares 56, so (56 - 48) / 2 =
    // 4 and the deviation is 2.
    const double var = (sumSq - sum * sum / n) / (n - 1);
    // Rounding can leave the variance of equal values slightly below zero; it is then stored as it
    // is, since the square root would give NaN.
    st.sd = static_cast<float>(var > 0 ? std::sqrt(var) : var);
  } else {
    // With one voxel the mean is its value, and with none it is 0; the deviation keeps its
    // default.
    st.mean = static_cast<float>(sum);
  }
  const ImagePar *par = images.empty() ? nullptr : images.front()->GetImageParameters();
  // Spacings in millimetres give cubic millimetres, and a thousand of them make a millilitre: 500
  // voxels of 1 x 1 x 5 are 2.5. The first image's spacing is used for all images.
  st.millilitres =
      par ? n / 1000.0 * (par->pixelSpacingRow * par->pixelSpacingColumn * par->sliceSpacing) : 0.0;
  return st;
}

// The largest float has 39 digits before the point, so with sign, point and three decimals it fits
// the buffer.
std::string PixelEditor::MeanText(float v) {
  char b[48];
  std::snprintf(b, sizeof b, "%.3f", static_cast<double>(v));
  return b;
}

std::string PixelEditor::VolumeText(double ml) {
  char b[48];
  std::snprintf(b, sizeof b, "%.2f", ml);
  return b;
}

void PixelEditor::MaskToBufferOne(nImage *image) {
  OverlayStruct *plane = Plane(image);
  // Reset before the early returns, so an image without a mask does not keep the figures of the
  // one before.
  maskStats = {};
  if (!plane || !plane->values || !image->pixels)
    return;
  getScaleFacts();
  auto points = std::make_unique<TPointList>();
  double sum = 0, sumSq = 0;
  float maxV = 0, minV = 0;
  long long n = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const int i = y * image->width + x;
      if (!plane->values[i])
        continue;
      // Points are stored in window coordinates, at the zoom read just above.
      points->Add(new plat::TPoint(ImageToWin({x, y})));
      const float v = image->pixels[i] * image->pixelScale;
      // The first masked pixel sets both extremes; starting from 0 would give a region of negative
      // values a maximum of 0.
      maxV = n ? std::max(maxV, v) : v;
      minV = n ? std::min(minV, v) : v;
      sum += v, sumSq += static_cast<double>(v) * v, ++n;
    }
  if (n == 0)
    return;
  maskStats.mean = static_cast<float>(sum / n);
  // A single pixel divides by 1 instead of 0 and gets a variance of 0.
  const double var = (sumSq - sum * sum / n) / (n > 1 ? n - 1 : 1);
  maskStats.sd = static_cast<float>(var > 0 ? std::sqrt(var) : var);
  maskStats.max = maxV, maskStats.min = minV;
  const ImagePar *par = image->GetImageParameters();
  // 200 pixels of 0.5 x 0.5 have an area of 50; without image parameters the area is the pixel
  // count.
  maskStats.area = static_cast<float>(n) * (par ? par->pixelSpacingRow * par->pixelSpacingColumn : 1.0f);
  auto item = std::make_unique<RoiBufferItem>();
  item->roiType = 4;
  item->stats[0] = maskStats.mean, item->stats[1] = maskStats.max, item->stats[2] = maskStats.min;
  item->stats[3] = maskStats.area, item->stats[4] = maskStats.sd;
  item->pointCount = points->Count();
  item->points = std::make_unique<plat::TPoint[]>(item->pointCount);
  for (int i = 0; i < points->Count(); ++i)
    item->points[i] = *points->getItem(i);
  // The list holds points made with new, so they are deleted here, after their values have been
  // copied into the item.
  points->deleteItems();
  // The image's own region is set aside while the mask's takes its place, and the image is made
  // current for the call to roiToBuffer. Both are put back afterwards; if there was no earlier
  // region, the new one stays.
  std::unique_ptr<RoiBufferItem> earlier = std::move(image->currentRoi);
  image->currentRoi = std::move(item);
  nImage *keptCurrent = domain->getCurrentImage();
  if (keptCurrent != image)
    domain->setCurrentImage(image);
  domain->roiToBuffer(16777215);
  if (keptCurrent != image)
    domain->setCurrentImage(keptCurrent);
  if (earlier)
    image->currentRoi = std::move(earlier);
}

// For a single slice the buffer is not cleared here. For all slices it is emptied first, each
// image is scrolled to before its mask is read, and the image current before is restored at the
// end. maskStats then describes the last image handled.
void PixelEditor::MaskToBuffer() {
  if (!domain)
    return;
  if (!settings.allSlicesToBuffer) {
    if (nImage *current = domain->getCurrentImage())
      MaskToBufferOne(current);
    return;
  }
  domain->clearRoiBuffer();
  nImage *before = domain->getCurrentImage();
  const std::vector<nImage *> images = Targets(true);
  for (size_t i = 0; i < images.size(); ++i) {
    domain->scrollAndUpdate(static_cast<int>(i), true);
    MaskToBufferOne(images[i]);
  }
  if (before)
    domain->setCurrentImage(before);
}
