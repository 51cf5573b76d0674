/*
 * Holds an image's 16-bit pixels in one plane, or three for colour, with its window, scaling and
 * ImagePar, and adds a list type over such images. pixelCount and isColour steer the storage: they
 * are set first, then an allocator builds planes to match, and copyImageValues and
 * copyOverlayImageValues follow that order. Both give the derived image its own buffers, so later
 * edits do not reach the source. Time differences and pixel scaling are worked out from ImagePar
 * as GeneralSettings directs. ImageList stores bare pointers and deletes images in deleteItems
 * alone.
 */
#include "pixstore/nImage.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const char *const kNoMemory = "Out of program memory. Image can not be added.";

// Does nothing when either plane is missing, so callers can pass the green and blue planes of a
// grey image without a test. Both planes must hold at least count values.
void CopyPlane(std::unique_ptr<int16_t[]> &dst, const std::unique_ptr<int16_t[]> &src, int count) {
  if (dst && src && count > 0)
    std::memcpy(dst.get(), src.get(), static_cast<size_t>(count) * sizeof(int16_t));
}

// Seconds of the day of a DICOM time HHMMSS.fraction; false when the text has
// no fraction or a piece is no number.
bool SplitDicomTime(const std::string &t, int &hours, int &minutes, double &seconds) {
  if (t.size() < 7)
    return false;
  const size_t dot = t.rfind('.');
  if (dot == std::string::npos || dot < 6)
    return false;
  const size_t n = t.size() - dot - 1;
  // With "142530.25" the dot is at 6 and n = 2, so the seconds are the 5 characters from position
  // 4, "30.25": two digits, the dot and the fraction.
  return plat::TryStrToInt(t.substr(0, 2), hours) && plat::TryStrToInt(t.substr(2, 2), minutes) &&
         plat::TryStrToFloat(t.substr(4, n + 3), seconds);
}

// Returns later minus earlier in seconds, or -1 when a text is missing, blank or unreadable, or
// when both are equal. "142530.25" against "142428.00" gives 60 + 2.25 = 62.25.
float DeltaFromTexts(const OptText &later, const OptText &earlier) {
  if (!later || !earlier)
    return -1.0f;
  const std::string a = plat::Trim(*later), b = plat::Trim(*earlier);
  if (a.empty() || b.empty() || a == b)
    return -1.0f;
  int ha, ma, hb, mb;
  double sa, sb;
  if (!SplitDicomTime(a, ha, ma, sa) || !SplitDicomTime(b, hb, mb, sb))
    return -1.0f;
  return static_cast<float>((ha - hb) * 60 * 60 + (ma - mb) * 60 + (sa - sb));
}

} // namespace

// Copies the window, range and scale but not the values buffer, which copyImageValues duplicates
// itself.
void OverlayStruct::copyParameters(OverlayStruct *source) {
  windowMax = source->windowMax;
  windowMin = source->windowMin;
  maxValue = source->maxValue;
  minValue = source->minValue;
  scale = source->scale;
}

nImage::nImage(plat::TComponent *owner, const std::string &path)
    : plat::TComponent(owner), fileName(plat::ExtractFileName(path)), filePath(path),
      parameters(std::make_unique<ImagePar>()) {}

// Leaves parameters null, unlike the constructor with a path. Methods that write to it therefore
// create it on demand or skip the step.
nImage::nImage(plat::TComponent *owner)
    : plat::TComponent(owner), rescaleSlope(0), pixelScale(0), decimals(0), imageNo(0), sliceNo(0),
      dynamicNo(0), echoNo(0), positionCaption(0) {}

nImage::~nImage() = default;

const char *nImage::ImplementationClassUid() { return PIXSTORE_IMPLEMENTATION_CLASS_UID; }

namespace {

// The planes of an image, zeroed or as the allocator hands them over.
void AllocatePlanes(nImage &im, bool zeroed) {
  // Releasing the old planes first keeps old and new from being in memory together. It also means
  // the previous pixels are gone even if the allocation fails.
  im.Deallocate();
  auto plane = [&] {
    return std::unique_ptr<int16_t[]>(zeroed ? new int16_t[im.pixelCount]() : new int16_t[im.pixelCount]);
  };
  try {
    im.pixels = plane();
    if (im.isColour) {
      im.greenPixels = plane();
      im.bluePixels = plane();
    }
  } catch (const std::bad_alloc &) {
    // A failure on the second or third plane drops the earlier ones too, so a colour image is not
    // left half allocated. A negative pixelCount also ends here, since bad_array_new_length
    // derives from bad_alloc.
    im.Deallocate();
    throw plat::Exception(kNoMemory);
  }
}

} // namespace

void nImage::Allocate() { AllocatePlanes(*this, true); }

// The pixels are indeterminate until written, so this suits callers that fill the planes
// completely.
void nImage::AllocateForOverwrite() { AllocatePlanes(*this, false); }

// Frees the planes but keeps pixelCount and the dimensions, so a null pixels pointer is what marks
// an empty image.
void nImage::Deallocate() {
  pixels.reset();
  greenPixels.reset();
  bluePixels.reset();
}

// Out-of-range reads give 0. The index is unsigned, so a negative int passed in becomes a huge
// value and fails the same test. For colour images this reads the first plane only.
int nImage::GetPixelAt(unsigned index) const {
  if (!pixels || pixelCount <= 0 || index >= static_cast<unsigned>(pixelCount))
    return 0;
  return pixels[index];
}

void nImage::SetPixelAt(unsigned index, short value) {
  if (pixelCount <= 0 || index >= static_cast<unsigned>(pixelCount))
    return;
  // Writes the same value to the planes that exist, so on a colour image the pixel becomes grey.
  for (auto *plane : {&pixels, &greenPixels, &bluePixels})
    if (*plane)
      (*plane)[index] = value;
}

void nImage::CopyAttributes(ImagePar *source, bool withScaling) {
  if (!parameters)
    parameters = std::make_unique<ImagePar>();
  parameters->copyAttributes(source, withScaling);
}

void nImage::setNumberOfDecimalDigits(float scale) {
  // The smaller the scale, the more digits: 0.05 gives 5, 1.0 gives 3 and 250 gives 1. The first
  // two tests compare as double, and 0.01f is slightly below 0.01 there, so it gets 6.
  if (static_cast<double>(scale) < 0.01)
    decimals = 6;
  else if (static_cast<double>(scale) < 0.1)
    decimals = 5;
  else if (scale < 1.0f)
    decimals = 4;
  else if (scale < 10.0f)
    decimals = 3;
  else if (scale < 100.0f)
    decimals = 2;
  else
    decimals = 1;
}

// Size class by width alone: 0 up to 256, 1 up to 512, 2 above; height plays no part.
int nImage::getImageDisplaySize() const {
  if (width <= 256)
    return 0;
  if (width <= 512)
    return 1;
  return 2;
}

void nImage::recalculateWL() {
  windowWidth = windowMax - windowMin;
  // The half width is truncated: a window from 10 to 15 has width 5 and level 10 + 2 = 12.
  windowLevel = windowMin + static_cast<int>(windowWidth * 0.5);
}

void nImage::copyWLSettings(nImage *source) {
  windowMax = source->windowMax;
  windowMin = source->windowMin;
  rescaleIntercept = source->rescaleIntercept;
  windowWidth = source->windowWidth;
  windowLevel = source->windowLevel;
  // The window is mirrored into the attributes when there are any, so the two do not disagree.
  if (parameters) {
    parameters->windowWidth = windowWidth;
    parameters->windowCenter = windowLevel;
  }
}

// Copies the description of the image without its pixels. The planes keep their old size while
// pixelCount changes, so allocate afterwards before touching pixels.
void nImage::copyImageParams(const nImage *source, bool withRescale) {
  width = source->width;
  height = source->height;
  pixelCount = source->pixelCount;
  isColour = source->isColour;
  imageNo = source->imageNo;
  sliceNo = source->sliceNo;
  dynamicNo = source->dynamicNo;
  echoNo = source->echoNo;
  pixelScale = source->pixelScale;
  rescalePending = source->rescalePending;
  pixelSpacingKnown = source->pixelSpacingKnown;
  sliceThicknessKnown = source->sliceThicknessKnown;
  decimals = source->decimals;
  invertedGrey = source->invertedGrey;
  spare64 = source->spare64;
  positionCaption = source->positionCaption;
  if (withRescale) {
    rescaleIntercept = source->rescaleIntercept;
    rescaleSlope = source->rescaleSlope;
  }
}

void nImage::SetDerivedTexts(const std::string *description) {
  if (!parameters)
    parameters = std::make_unique<ImagePar>();
  parameters->seriesDescription = description ? *description : std::string("derived image");
  parameters->implementationVersionName = std::string("Velmorane by TSO");
  parameters->implementationClassUid = std::string(ImplementationClassUid());
}

// Makes a deep copy. The source must be a different image, because Allocate releases this image's
// planes before the pixels are copied.
void nImage::copyImageValues(nImage *source, std::string *description, bool withOverlays) {
  width = source->width;
  height = source->height;
  pixelCount = source->pixelCount;
  isColour = source->isColour;
  Allocate();
  CopyPlane(pixels, source->pixels, pixelCount);
  CopyPlane(greenPixels, source->greenPixels, pixelCount);
  CopyPlane(bluePixels, source->bluePixels, pixelCount);

  imageMax = source->imageMax;
  imageMin = source->imageMin;
  windowMax = source->windowMax;
  windowMin = source->windowMin;
  windowLevel = source->windowLevel;
  windowWidth = source->windowWidth;
  // The source's current window, not its own default, becomes the default here.
  defaultWindowLevel = source->windowLevel;
  defaultWindowWidth = source->windowWidth;

  sliceThicknessKnown = source->sliceThicknessKnown;
  pixelSpacingKnown = source->pixelSpacingKnown;
  positionCaption = source->positionCaption;
  pixelScale = source->pixelScale;
  decimals = source->decimals;
  sliceNo = source->sliceNo;
  dynamicNo = source->dynamicNo;
  echoNo = source->echoNo;
  invertedGrey = source->invertedGrey;

  if (!parameters)
    parameters = std::make_unique<ImagePar>();
  if (source->parameters)
    parameters->copyAttributes(source->parameters.get(), true);
  // Comes after copyAttributes so that the derived texts are not replaced by the source's.
  SetDerivedTexts(description);

  if (withOverlays && source->overlays) {
    // Replacing the list releases any overlays this image held before.
    auto list = std::make_unique<OverlayList>();
    for (const auto &src : *source->overlays) {
      auto ov = std::make_unique<OverlayStruct>(this);
      if (src->values && pixelCount > 0) {
        ov->values.reset(new int16_t[pixelCount]);
        std::memcpy(ov->values.get(), src->values.get(), static_cast<size_t>(pixelCount) * sizeof(int16_t));
      }
      ov->copyParameters(src.get());
      list->push_back(std::move(ov));
    }
    // Installed once complete, so an exception while copying leaves the former overlays in place.
    // Without withOverlays, or when the source has none, the former list also stays.
    overlays = std::move(list);
  }
}

// Turns one overlay of the source into a grey image of its own. Without an overlay list it returns
// with nothing changed; a bad index throws before anything is modified.
void nImage::copyOverlayImageValues(nImage *source, int overlayIndex, std::string *description) {
  if (!source->overlays)
    return;
  if (overlayIndex < 0 || overlayIndex >= static_cast<int>(source->overlays->size()))
    throw EListError(plat::Format("List index out of bounds (%d)", overlayIndex));
  const OverlayStruct &ov = *(*source->overlays)[overlayIndex];
  width = source->width;
  height = source->height;
  pixelCount = source->pixelCount;
  // Cleared before Allocate so that a single plane is made even if the source is in colour. An
  // overlay without values leaves that plane at zero.
  isColour = false;
  Allocate();
  CopyPlane(pixels, ov.values, pixelCount);
  imageMax = ov.maxValue;
  imageMin = ov.minValue;
  windowMax = ov.windowMax;
  windowMin = ov.windowMin;
  // The level is the middle of the overlay's window: 100 to 300 gives level 200 and width 200.
  windowLevel = defaultWindowLevel = static_cast<int>((ov.windowMax + ov.windowMin) * 0.5);
  windowWidth = defaultWindowWidth = ov.windowMax - ov.windowMin;
  pixelScale = ov.scale;
  sliceThicknessKnown = source->sliceThicknessKnown;
  pixelSpacingKnown = source->pixelSpacingKnown;
  decimals = source->decimals;
  sliceNo = source->sliceNo;
  invertedGrey = source->invertedGrey;
  SetDerivedTexts(description);
}

// Seconds from the earlier image to this one, 0 for the same image and -1 when no difference can
// be given. tempResIdent selects which attribute is used.
float nImage::GetDeltaImTime(nImage *earlier) {
  if (earlier == this)
    return 0.0f;
  if (!parameters || !earlier->parameters)
    return -1.0f;
  const ImagePar &a = *parameters, &b = *earlier->parameters;
  switch (GeneralSettings::GetInstance()->tempResIdent) {
  case 0:
    return DeltaFromTexts(a.acquisitionTime, b.acquisitionTime);
  case 1:
    return DeltaFromTexts(a.contentTime, b.contentTime);
  case 2:
    // Takes the repetition time itself, in milliseconds, as the step: 2000 gives 2 s. The
    // attributes of this image are not consulted.
    return b.repetitionTime / 1000.0f;
  case 3:
    if (a.triggerTime == b.triggerTime)
      return -1.0f;
    return (a.triggerTime - b.triggerTime) / 1000.0f;
  default:
    return -1.0f;
  }
}

// Returns true when the caller has a scale or float intercept to apply. When the file type or
// manufacturer does not match, scaling is left untouched; after that point it is filled in even if
// the result is false.
bool nImage::setPxlScls(PxScl *scaling) {
  if (!parameters || parameters->fileType != FT_DICOM || !parameters->manufacturer ||
      plat::LowerCase(*parameters->manufacturer).find("philips") == std::string::npos)
    return false;
  const ImagePar &p = *parameters;
  *scaling = {1.0f, 1.0f, 0.0f, 0.0f};
  GeneralSettings *settings = GeneralSettings::GetInstance();
  if (settings->UsePhilipsDicomPixScale) {
    if (!settings->SkipDicomPixRescale) {
      scaling->intIntercept = static_cast<float>(p.rescaleIntercept);
      // A stored slope of 0 is taken as 1, since multiplying by it would wipe out the pixel
      // values.
      scaling->slope = p.rescaleSlope == 0.0f ? 1.0f : p.rescaleSlope;
    }
    scaling->floatIntercept = p.philipsScaleIntercept;
    if (p.philipsScaleSlope != 1.0f) {
      GeneralAttrib *attrib = GeneralAttrib::GetInstance();
      const float divisor = attrib->ApplyPhilipsAttnFct ? attrib->philipsAttnFactor : 1.0f;
      // A stored scale slope of 0.5 with a factor of 2 gives 0.25; with the factor switched off it
      // stays 0.5.
      scaling->scale = p.philipsScaleSlope / divisor;
    }
  }
  // Slope and intIntercept are not part of this test, so an image that has just those set yields
  // false.
  if (scaling->scale == 1.0f && scaling->floatIntercept == 0.0f)
    return false;
  return scaling->scale != 0.0f;
}

// ImageList

void ImageList::Check(int i) const {
  if (i < 0 || i >= Count())
    throw EListError(plat::Format("List index out of bounds (%d)", i));
}

int ImageList::Add(nImage *image) {
  items.push_back(image);
  return Count() - 1;
}

nImage *ImageList::getItem(int i) const {
  Check(i);
  return items[i];
}

void ImageList::setItem(int i, nImage *image) {
  Check(i);
  // The image that was in this place is neither deleted nor returned; the caller must still hold
  // it if it is to be released.
  items[i] = image;
}

void ImageList::Delete(int i) {
  Check(i);
  items.erase(items.begin() + i);
}

void ImageList::Insert(int i, nImage *image) {
  // Unlike Check, this accepts i equal to Count, which appends.
  if (i < 0 || i > Count())
    throw EListError(plat::Format("List index out of bounds (%d)", i));
  items.insert(items.begin() + i, image);
}

int ImageList::IndexOf(const nImage *image) const {
  auto it = std::find(items.begin(), items.end(), image);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Copies pointers, so both lists then refer to the same images and deleteItems may be called on
// only one of them. Copying onto itself returns early, as clear would empty the source.
void ImageList::copyList(ImageList *source, int capacity) {
  if (source == this)
    return;
  items.clear();
  // Capacity is a reservation, not a limit: 0 means the source's size, a negative value reserves
  // nothing, and the full source is copied either way.
  items.reserve(capacity == 0 ? source->items.size() : static_cast<size_t>(std::max(capacity, 0)));
  items.insert(items.end(), source->items.begin(), source->items.end());
}

void ImageList::deleteItems() {
  std::vector<nImage *> doomed;
  // Emptied before the deletes, so the list holds no dangling pointers while destructors run.
  doomed.swap(items);
  // An image listed twice is released once.
  std::sort(doomed.begin(), doomed.end());
  // std::unique drops only neighbouring duplicates, hence the sort: A, B, A becomes A, A, B and
  // then A, B.
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
  for (nImage *image : doomed)
    delete image;
}
