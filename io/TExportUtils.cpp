/*
 * Builds a new image series from marks drawn over the domain's active series. Both export calls go
 * through BuildOutput, which replaces the previous output with one image per source in the same
 * order, so an index means the same slice in both lists. The output type decides whether the marks
 * land on zeroed pixels or on a copy of the source's. The finished list stays in the output member
 * until the next export, ClearOutput or destruction.
 */
#include "io/TExportUtils.h"

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

TExportUtils::TExportUtils(WinDomainInterface *d) : domain(d) {}

TExportUtils::~TExportUtils() { ClearOutput(); }

// The images were handed to the list as released pointers, so deleteItems runs before the list
// itself goes. Pointers obtained from GetOutput are invalid afterwards.
void TExportUtils::ClearOutput() {
  if (output)
    output->deleteItems();
  output.reset();
}

void TExportUtils::SetOutputColor(const double *rgb) {
  for (int i = 0; i < 3; ++i)
    outputColor[i] = rgb[i];
}

std::string TExportUtils::StealthPaletteFile() {
  // The folder must end in a separator, because "../" is appended directly.
  return plat::ExtractFilePath(NApplicationGlobals::GetInstance()->exeName) + "../Palette/StealthRainbow.pal";
}

void TExportUtils::BuildOutput(const std::string &description) {
  ClearOutput();
  output = std::make_unique<ImageList>();
  ImageList *sources = domain->getActiveImageArray();
  // Without an active series the output is an empty list rather than null, so the loops of the
  // callers simply do nothing.
  const int count = sources ? sources->Count() : 0;
  for (int i = 0; i < count; ++i) {
    nImage *src = sources->getItem(i);
    // Owned by the output list alone: the domain's component is a window,
    // which owns no images, and freeing them with it would leave the list
    // holding freed images.
    auto im = std::make_unique<nImage>(nullptr, src->filePath);
    im->fileName = src->fileName;
    im->width = src->width;
    im->height = src->height;
    im->pixelCount = src->pixelCount;
    // make_unique zeroes the array, so pixels that no mark or source fills stay 0; a negative
    // count is taken as none.
    im->pixels = std::make_unique<int16_t[]>(size_t(std::max(0, im->pixelCount)));
    if (src->GetImageParameters())
      im->CopyAttributes(src->GetImageParameters(), true);
    else
      im->parameters = std::make_unique<ImagePar>();
    im->pixelSpacingKnown = src->pixelSpacingKnown;
    im->sliceThicknessKnown = src->sliceThicknessKnown;
    ImagePar *p = im->GetImageParameters();
    p->columns = uint16_t(im->width);
    p->rows = uint16_t(im->height);
    if (outputType == otMarksOnly) {
      im->windowMin = 0;
      im->windowMax = 255;
      im->imageMax = 255;
      im->imageMin = 0;
      // In a marks-only series the first image starts with one pixel at the window's maximum, even
      // when no marks follow.
      if (i == 0 && im->pixelCount > 0)
        im->pixels[0] = 255;
    } else {
      im->windowMin = src->windowMin;
      im->windowMax = src->windowMax;
      im->imageMax = src->imageMax;
      im->imageMin = src->imageMin;
    }
    // Window width and centre follow from the limits chosen above: 0 to 255 gives width 255 and
    // centre 127, the half being cut off.
    const int width = im->windowMax - im->windowMin;
    const int centre = im->windowMin + int(width * 0.5);
    im->windowWidth = im->defaultWindowWidth = p->windowWidth = width;
    im->windowLevel = im->defaultWindowLevel = p->windowCenter = centre;
    p->seriesDescription = description;
    if (outputType == otBurnedIn && src->pixels)
      std::copy(src->pixels.get(), src->pixels.get() + im->pixelCount, im->pixels.get());
    output->Add(im.release());
  }
}

void TExportUtils::ExportOverlay(int overlayIndex, const std::string &description, bool allPixels) {
  BuildOutput(description);
  ImageList *sources = domain->getActiveImageArray();
  for (int i = 0; i < output->Count(); ++i) {
    nImage *src = sources->getItem(i);
    nImage *im = output->getItem(i);
    // Images without overlays are passed over before the index is checked, so the error concerns
    // only images that have some.
    if (!src->overlays || src->overlays->empty())
      continue;
    if (overlayIndex < 0 || overlayIndex >= int(src->overlays->size()))
      throw EListError(plat::Format("List index out of bounds (%d)", overlayIndex));
    const OverlayStruct *ov = (*src->overlays)[size_t(overlayIndex)].get();
    if (!ov->values)
      continue;
    const int range = ov->maxValue - ov->minValue;
    const size_t n = size_t(src->height) * size_t(src->width);
    // Bounded by both sizes, so neither the overlay's area nor the output's pixels are overrun.
    for (size_t k = 0; k < n && k < size_t(im->pixelCount); ++k) {
      const int v = ov->values[k];
      // Unless allPixels is set, a value counts as a mark only above the overlay's lower window
      // limit.
      if (!(allPixels || v > ov->windowMin))
        continue;
      if (outputType == otBurnedIn)
        im->pixels[k] = im->imageMax;
      else
        // A flat overlay has no scale: its marks are written at full brightness.
        im->pixels[k] = int16_t(range == 0 ? 255 : v * 255 / range);
    }
  }
}

void TExportUtils::ExportData(short **planes, const int *dims, const std::string &description) {
  nImage *current = domain->getCurrentImage();
  // Checked before BuildOutput, so a mismatch leaves the previous output in place. Width and
  // height are compared with the current image alone; the pixelCount bound in the loop below
  // covers the others.
  if (domain->getImageCount() != dims[2] || !current || current->height != dims[1] ||
      current->width != dims[0])
    throw plat::Exception("TExportUtils::ExportData : Mismatching datasets!");
  // Changes the caller's planes in place. It comes before BuildOutput, so a palette error also
  // keeps the previous output.
  if (outputType == otMarksOnly)
    ApplyStealthLUT(planes, dims);
  BuildOutput(description);
  const size_t n = size_t(dims[0]) * size_t(dims[1]);
  for (int i = 0; i < output->Count() && i < dims[2]; ++i) {
    nImage *im = output->getItem(i);
    const short *plane = planes[i];
    // Zero means no mark and leaves the pixel BuildOutput prepared.
    for (size_t k = 0; k < n && k < size_t(im->pixelCount); ++k)
      if (plane[k] != 0)
        im->pixels[k] = outputType == otBurnedIn ? im->imageMax : plane[k];
  }
}

// Reads the whole palette before touching a plane, which is why a conversion error leaves the
// planes unchanged.
void TExportUtils::ApplyStealthLUT(short **planes, const int *dims) {
  plat::TStringList lines;
  lines.LoadFromFile(StealthPaletteFile());
  std::vector<std::array<int, 3>> entries;
  for (const std::string &line : lines.Lines()) {
    // A line such as "255;128;0" is cut at its first two semicolons. A missing field becomes empty
    // text and an extra one stays attached to blue; StrToInt refuses both.
    const size_t a = line.find(';');
    const std::string red = line.substr(0, a);
    const std::string rest = a == std::string::npos ? std::string() : line.substr(a + 1);
    const size_t b = rest.find(';');
    const std::string green = rest.substr(0, b);
    const std::string blue = b == std::string::npos ? std::string() : rest.substr(b + 1);
    // The line number is the palette index, so each line must yield exactly one entry.
    entries.push_back({plat::StrToInt(plat::Trim(red)), plat::StrToInt(plat::Trim(green)),
                       plat::StrToInt(plat::Trim(blue))});
  }
  const int target[3] = {MathUtils::round(float(outputColor[0] * 255)),
                         MathUtils::round(float(outputColor[1] * 255)),
                         MathUtils::round(float(outputColor[2] * 255))};
  // Larger than the distance between any two colours within 0 to 255, about 442 at most, so the
  // first such entry always replaces it.
  float best = 100000.0f;
  int index = 0;
  for (size_t e = 0; e < entries.size(); ++e) {
    float sum = 0;
    for (int c = 0; c < 3; ++c) {
      const float d = float(entries[e][size_t(c)] - target[c]);
      sum += d * d;
    }
    const float distance = std::sqrt(sum);
    // The strict comparison keeps the earliest of equally near entries. For target (255, 0, 0) the
    // entry (250, 10, 0) lies at the root of 125, about 11.2.
    if (distance < best) {
      best = distance;
      index = int(e);
    }
  }
  const size_t n = size_t(dims[0]) * size_t(dims[1]);
  for (int i = 0; i < dims[2]; ++i)
    for (size_t k = 0; k < n; ++k)
      if (planes[i][k] >= 1)
        planes[i][k] = short(index);
}
