// The save of a whole window: its questions, the new series, and the three
// routes (per-image store, secondary capture as displayed or with regions).

#include "plugins/studybase/DicomSaver.h"

#include "parameters/GeneralSettings.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/studybase/SaveSCUnit.h"
#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/TSaveHost.h"
#include "plugins/studybase/detail/SaveSteps.h"
#include "tagkit/DicomAnonymizer.h"
#include "tagkit/DicomIO.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A window without a region buffer counts as one without regions, so the region question is
// skipped for it.
bool HasRegions(WinDomainInterface *d) {
  const RoiBufferPtrList *rois = d->getRoiBuffer();
  return rois && !rois->empty();
}

// Nearest-neighbour stretch of `source` over the whole of `target`.
void StretchDraw(const TBitmap &source, TBitmap &target) {
  // Both bitmaps must already be 24-bit, since pixels are addressed as three bytes. Each target
  // row y reads source row y * sh / h, multiplied in 64 bits so that large pictures cannot
  // overflow: with 256 source rows and 100 target rows, row 99 reads row 253.
  const int w = target.Width(), h = target.Height(), sw = source.Width(), sh = source.Height();
  for (int y = 0; y < h; ++y) {
    const uint8_t *in = source.ScanLine(std::min(sh - 1, int(int64_t(y) * sh / h)));
    uint8_t *out = target.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const uint8_t *p = in + 3 * std::min(sw - 1, int(int64_t(x) * sw / w));
      out[3 * x] = p[0];
      out[3 * x + 1] = p[1];
      out[3 * x + 2] = p[2];
    }
  }
}

// Copies a 24-bit bitmap unscaled with its top left corner at (x0, y0). Whatever falls outside the
// target is left out, so a negative offset or a source larger than the target is allowed.
void Draw(const TBitmap &source, TBitmap &target, int x0, int y0) {
  for (int y = 0; y < source.Height(); ++y) {
    const int ty = y0 + y;
    if (ty < 0 || ty >= target.Height())
      continue;
    for (int x = 0; x < source.Width(); ++x) {
      const int tx = x0 + x;
      if (tx < 0 || tx >= target.Width())
        continue;
      std::copy_n(source.ScanLine(y) + 3 * x, 3, target.ScanLine(ty) + 3 * tx);
    }
  }
}

// The window's 8-bit picture at the image's size, through its colour table.
void FromPaletteBitmap(TPaletteBitmap *p, TBitmap &out) {
  // Without a window bitmap, `out` keeps the size and content it came with.
  if (!p)
    return;
  out.SetSize(p->width, p->height, TBitmap::pf24bit);
  const PaletteEntries *entries = p->palette ? &p->palette->entries : nullptr;
  for (int y = 0; y < p->height; ++y) {
    const uint8_t *in = p->ScanLine(y);
    uint8_t *o = out.ScanLine(y);
    for (int x = 0; x < p->width; ++x) {
      const uint8_t v = in[x];
      // An index beyond the colour table, or a bitmap without a table, gives a grey pixel of that
      // value. Bytes are stored blue, green, red, the order in which updatenImage takes them apart
      // again.
      if (entries && v < entries->size()) {
        const PaletteEntry &e = (*entries)[v];
        o[3 * x] = e.blue, o[3 * x + 1] = e.green, o[3 * x + 2] = e.red;
      } else {
        o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = v;
      }
    }
  }
}

} // namespace

// The old legend goes first, so that each early return below leaves none and updatenImage draws no
// bar. Overlays win over the window's own palette when both are present.
void DicomSaver::prepareLegend() {
  fLegend.reset();
  if (!fDomain || !fHost || !GeneralSettings::GetInstance()->ShowColorbarOnSave)
    return;
  const bool overlays = fDomain->hasOverlaySpecList();
  if (!overlays && fDomain->getActivePaletteType() == 0)
    return;
  TBitmap picture, palette;
  // The window's picture is fetched for its size alone; the palette picture supplies the colours.
  // The bar becomes 7.5 % of the width and half the height, rounded: a 512 x 512 picture gives 38
  // x 256.
  if (!fHost->GetPicture(fDomain, TSaveHost::pcImage, picture) ||
      !fHost->GetPicture(fDomain, overlays ? TSaveHost::pcOverlayPalette : TSaveHost::pcColourPalette,
                         palette))
    return;
  // StretchDraw reads three bytes per pixel, so the palette must be converted before it is
  // stretched.
  palette.ConvertTo24Bit();
  auto legend = std::make_unique<TBitmap>();
  legend->SetSize(int(std::floor(picture.Width() * 0.075 + 0.5)),
                  int(std::floor(picture.Height() * 0.5 + 0.5)), TBitmap::pf24bit);
  StretchDraw(palette, *legend);
  fLegend = std::move(legend);
}

// Takes what the window shows at this moment, so the caller must have scrolled to the image first.
// Size, planes, bit depth and scale of `image` are all replaced, while its window limits and its
// incoming scale are still needed for the legend's labels.
bool DicomSaver::updatenImage(nImage *image) {
  if (!image || !fDomain)
    return false;
  // All three planes are dropped first, so that a grey result keeps no green or blue plane from
  // before.
  image->pixels.reset();
  image->greenPixels.reset();
  image->bluePixels.reset();
  const PaletteType palette = fDomain->getActivePaletteType();
  // A window with a palette that is not saved as displayed is drawn at the image's own size from
  // its 8-bit bitmap. All other cases take the size of the picture on screen.
  const bool useCurrent = palette != 0 && !fSaveAsDisplayed;
  TBitmap work, picture;
  const bool hasPicture = fHost && fHost->GetPicture(fDomain, TSaveHost::pcImage, picture);
  if (useCurrent) {
    const nImage *current = fDomain->getCurrentImage();
    work.SetSize(current ? current->width : 1, current ? current->height : 1, TBitmap::pf24bit);
  } else {
    work.SetSize(picture.Width(), picture.Height(), TBitmap::pf24bit);
  }
  // With regions wanted, the host draws the picture into `work`, which already has its size, and
  // neither of the other two sources is used.
  if (fRegions) {
    if (fHost)
      fHost->GetPictureWithRois(fDomain, work);
  } else if (useCurrent) {
    TBitmap bitmap;
    FromPaletteBitmap(fDomain->getBitmap(), bitmap);
    Draw(bitmap, work, 0, 0);
  } else if (hasPicture) {
    picture.ConvertTo24Bit();
    Draw(picture, work, 0, 0);
  }
  // The host may have drawn into `work`, so its format is settled here and its size is read only
  // afterwards. The loops below rely on three bytes per pixel.
  work.ConvertTo24Bit();
  // One reason is enough for colour: a colour source, an active palette or a burnt-in overlay.
  // Otherwise the picture is reduced to a single grey plane.
  const bool colour = image->isColour || palette != 0 || fOverlay;
  ImagePar *par = image->GetImageParameters();
  const int w = work.Width(), h = work.Height();
  image->width = w;
  image->height = h;
  image->pixelCount = w * h;
  if (colour) {
    const bool overlays = fDomain->hasOverlaySpecList();
    if (GeneralSettings::GetInstance()->ShowColorbarOnSave && (overlays || palette != 0) && fLegend) {
      // Centres the bar vertically: a 256-row legend in a 512-row picture starts at row 128. Draw
      // clips it should it be taller than the picture.
      const int y = int(std::floor((h - fLegend->Height()) * 0.5 + 0.5));
      Draw(*fLegend, work, 2, y);
      // The labels give the window limits as real values, so the scale must be read before it is
      // set to 1 at the end of this method.
      double upper = image->windowMax * double(image->pixelScale),
             lower = image->windowMin * double(image->pixelScale);
      if (overlays) {
        // With overlays, the bar belongs to the selected one and so do its limits. When there is
        // no index, or it lies beyond the image's overlays, the limits of the image itself stay.
        const uint8_t *index = fDomain->getCurrentOverlayIndexPtr();
        if (image->overlays && index && *index < image->overlays->size()) {
          const OverlayStruct &o = *(*image->overlays)[*index];
          upper = o.windowMax * double(o.scale);
          lower = o.windowMin * double(o.scale);
        }
      }
      if (fHost) {
        // The upper limit is written one pixel above the bar, raised by the text height the host
        // measures, and the lower limit one pixel below it.
        const int th = fHost->TextHeight("dummy");
        fHost->DrawText(work, 2, y - th - 1, studybase::detail::LegendLabel(upper));
        fHost->DrawText(work, 2, y + fLegend->Height() + 1, studybase::detail::LegendLabel(lower));
      }
    }
    // Each 8-bit channel gets its own plane of 16-bit samples. The red channel goes into `pixels`,
    // which also serves as the only plane of a grey image.
    image->pixels.reset(new int16_t[size_t(w) * h]);
    image->greenPixels.reset(new int16_t[size_t(w) * h]);
    image->bluePixels.reset(new int16_t[size_t(w) * h]);
    for (int r = 0; r < h; ++r) {
      const uint8_t *line = work.ScanLine(r);
      for (int c = 0; c < w; ++c) {
        const size_t i = size_t(r) * w + c;
        image->bluePixels[i] = line[3 * c];
        image->greenPixels[i] = line[3 * c + 1];
        image->pixels[i] = line[3 * c + 2];
      }
    }
    image->isColour = true;
    if (par)
      par->photometricInterpretation = "RGB";
  } else {
    image->pixels.reset(new int16_t[size_t(w) * h]);
    for (int r = 0; r < h; ++r) {
      const uint8_t *line = work.ScanLine(r);
      // The grey value is the plain mean of the three channels, rounded down: 10, 20 and 61 give
      // 30.
      for (int c = 0; c < w; ++c)
        image->pixels[size_t(r) * w + c] = int16_t((line[3 * c] + line[3 * c + 1] + line[3 * c + 2]) / 3);
    }
    image->isColour = false;
    // The samples are now screen greys from 0 to 255, so the source's window no longer fits. Width
    // 256 around 128 shows that whole range.
    image->windowWidth = 256;
    image->windowLevel = 128;
    if (par)
      par->photometricInterpretation = "MONOCHROME2";
  }
  if (par) {
    par->bitsAllocated = 8;
    par->bitsStored = 8;
    par->highBit = 7;
  }
  // The picture holds what the screen shows, not the map's values.
  image->pixelScale = 1.0f;
  return true;
}

// Brings shorter images to the height of the tallest by adding rows at the bottom; nothing is
// scaled. Lists of fewer than two images, or of equal heights, stay untouched.
void DicomSaver::justifyHeight(ImageList *list) {
  if (!list || list->Count() < 2)
    return;
  int highest = 0;
  bool equal = true;
  for (int i = 0; i < list->Count(); ++i) {
    highest = std::max(highest, list->getItem(i)->height);
    equal = equal && list->getItem(i)->height == list->getItem(0)->height;
  }
  if (equal)
    return;
  const int width = list->getItem(0)->width;
  for (int i = 0; i < list->Count(); ++i) {
    nImage *im = list->getItem(i);
    if (im->height >= highest)
      continue;
    const size_t old = size_t(im->width) * im->height, now = size_t(width) * highest;
    for (std::unique_ptr<int16_t[]> *plane : {&im->pixels, &im->greenPixels, &im->bluePixels}) {
      // A grey image has no green or blue plane, and none is made for it.
      if (!*plane)
        continue;
      // The new plane starts zeroed, so the added rows hold 0 once the old samples are copied to
      // its front. At width 50, growing from 100 to 120 rows turns 5000 samples into 6000, the
      // last 1000 of them zero.
      std::unique_ptr<int16_t[]> grown(new int16_t[now]());
      std::copy_n(plane->get(), std::min(old, now), grown.get());
      *plane = std::move(grown);
    }
    im->height = highest;
    im->pixelCount = int(size_t(im->width) * highest);
  }
}

// Prepares a new series UID and the proposed number and description, then lets the user decide in
// the dialog. False means that the dialog was cancelled or there is no host, and the save must
// stop. `fDomain` must be set.
bool DicomSaver::newSeries(const std::string &suffix, const std::string &fallback, bool withWindow) {
  ImageList *list = fDomain->getActiveImageArray();
  nImage *first = list && list->Count() > 0 ? list->getItem(0) : nullptr;
  ImagePar *par = first ? first->GetImageParameters() : nullptr;
  fSeriesUID = DicomIO::createUID(2, 0);
  fSeriesNumber = fDb->GetHighestSeriesNo(par ? par->studyInstanceUid.value_or("") : std::string());
  fFirstImageNumber = 1;
  fDescription = par && par->seriesDescription ? *par->seriesDescription + suffix : fallback;
  const std::string patient = par ? par->patientName.value_or("") : std::string();
  // The dialog works on a copy, so a cancelled one leaves the saver's compression as it was.
  int compression = fCompression;
  // Without `withWindow` the dialog gets neither the window nor the as-displayed flag, so the
  // route already settled by the earlier answers stays as it is.
  if (!fHost || !fHost->SaveDialog(patient, withWindow ? fDomain : nullptr, fDescription, fSeriesNumber,
                                   fFirstImageNumber, withWindow ? &fSaveAsDisplayed : nullptr, compression))
    return false;
  fCompression = compression;
  // The routes that make a new series scroll through the window and use this position to return to
  // where the user was.
  fScrollPosition = fDomain->getScrollBarPosition();
  return true;
}

void DicomSaver::endSave() {
  if (fDomain)
    fDomain->setProgressBarVisible(false);
  fAnonymizer.reset();
  fDomain = nullptr;
}

int DicomSaver::StoreImages(WinDomainInterface *domain) {
  if (!domain)
    return 0;
  // The guard runs endSave on each way out from here on, exceptions included, so the progress bar,
  // the anonymizer and the window pointer never outlive the save.
  struct End {
    DicomSaver *s;
    ~End() { s->endSave(); }
  } end{this};
  domain->scrollComboChange(0u);
  // The list leaves out null entries, so the routes can use its items without checking them.
  ImageList images;
  if (ImageList *active = domain->getActiveImageArray())
    for (int i = 0; i < active->Count(); ++i)
      if (active->getItem(i))
        images.Add(active->getItem(i));
  fDescription.clear();
  // The saver can be used again, so answers from an earlier save must not leak into this one.
  // Clearing `fLossyConfirmed` makes the lossy question come up once more per window.
  fSaveAsDisplayed = fAnonymise = fOverlay = fRegions = false;
  fLossyConfirmed = false;
  fDomain = domain;
  domain->setProgressBar(unsigned(2 * images.Count()), 0, 1);
  domain->setProgressBarVisible(true);
  auto ask = [&](int icon, int type, const char *headline, const std::string &text) {
    // Without a host nobody can answer, which counts as Cancel: a save that needs a question then
    // stores nothing.
    return fHost ? fHost->Ask(icon, type, headline, text) : int(TSaveHost::btCancel);
  };
  if (domain->isAnonymized()) {
    const int a = ask(TSaveHost::icInformation, TSaveHost::dtYesCancelNo, "ANONYMIZE",
                      std::string("This series has been anonymized.\nWould you like") +
                          " to save it to the database as anonymized?" +
                          "\n\nPlease note that this causes removal/replacement of all tags that" +
                          " could contain sensitive information. (including most private tags)");
    if (a == TSaveHost::btCancel)
      return 0;
    // Answering No goes on and saves without anonymizing; only Cancel ends the save.
    if (a == TSaveHost::btYes) {
      fAnonymise = true;
      fAnonymizer = std::make_unique<DicomAnonymizer>();
    }
  }
  const bool overlays = domain->hasOverlaySpecList();
  const bool derived = domain->isDerivedWin() || domain->getIsProcessed();
  bool chosen = false; // a new series was chosen in the dialog
  if (overlays) {
    const int a = ask(TSaveHost::icInformation, TSaveHost::dtYesCancelNo, "SAVE OVERLAY",
                      std::string("Would you like to save this image-series to the database with overlay?") +
                          "\n\nWARNING!\n" + "Images will be saved as Secondary Capture RGB images,\n" +
                          "and quantitative information contained in the pixel-data may be lost.");
    if (a == TSaveHost::btCancel)
      return 0;
    if (a == TSaveHost::btYes) {
      // Burning in the overlay implies saving as displayed. The series is chosen here already, so
      // the derived step further down does not open a second dialog.
      fOverlay = fSaveAsDisplayed = true;
      if (!newSeries(" (SC)", "Velmorane - Derived image", false))
        return 0;
      chosen = true;
    }
  }
  if (HasRegions(domain)) {
    // The loss of quantitative values is announced only for a plain window, where saving the
    // regions is what turns the images into captures.
    const bool plain = !derived && !overlays;
    std::string text = "Would you like to save your images with the ROI's you have created?";
    if (plain)
      text += std::string("\n\nWARNING!\n") + "Images will be saved as Secondary Capture images,\n" +
              "and quantitative information contained in the pixel-data may be lost.";
    const int a = ask(TSaveHost::icInformation, TSaveHost::dtYesCancelNo, "SAVE ROI", text);
    if (a == TSaveHost::btCancel)
      return 0;
    if (a == TSaveHost::btYes) {
      fRegions = true;
      if (plain) {
        if (!newSeries(" (ROI)", "Velmorane - Derived image (ROI)", false))
          return 0;
        chosen = true;
      }
    }
  }
  // Every new series gets its numbers chosen: a derived window whose overlays
  // were not burnt in, and regions drawn into a window with overlays, too.
  if (derived && !chosen) {
    // This is the one dialog that can switch on the as-displayed save, so the choice of route has
    // to come after it.
    if (!newSeries("", "Velmorane - Derived image", true))
      return 0;
    chosen = true;
  }
  if (fRegions && !chosen && !newSeries(" (ROI)", "Velmorane - Derived image (ROI)", false))
    return 0;
  // As displayed goes before regions: with both chosen, the first capture route runs and
  // updatenImage still draws the regions, because `fRegions` stays set. A derived window with
  // neither choice falls through to the per-image store, as does a plain one.
  if (derived || fOverlay || fRegions) {
    if (fSaveAsDisplayed)
      return secondaryCapture(&images, true);
    if (fRegions)
      return secondaryCapture(&images, false);
  }
  return perImageStore(&images);
}

int DicomSaver::secondaryCapture(ImageList *list, bool asDisplayed) {
  WinDomainInterface *d = fDomain;
  // The ten extra steps are the six after writing and the four after cleaning up: 5 images make a
  // bar of 15.
  d->setProgressBar(unsigned(list->Count() + 10), 0, 1);
  d->setProgressBarVisible(true);
  // One legend serves the whole series. The region route clears it, or a bar left from an earlier
  // save would be drawn into its pictures.
  if (asDisplayed)
    prepareLegend();
  else
    fLegend.reset();
  const char *suffix = asDisplayed ? " (SC)" : " (ROI)";
  const char *fallback = asDisplayed ? "Velmorane - Derived image" : "Velmorane - Derived image (ROI)";
  // `made` owns the new images and `shots` only lists them, so `made` must be kept until the
  // series has been written.
  std::vector<std::unique_ptr<nImage>> made;
  ImageList shots;
  for (int i = 0; i < list->Count(); ++i) {
    nImage *source = list->getItem(i);
    auto image = std::make_unique<nImage>(nullptr);
    image->parameters = std::make_unique<ImagePar>();
    // updatenImage captures the window's current picture, so the window has to show image i first.
    d->scrollAndUpdate(i, true);
    // An empty description is filled from the first image and then kept, so the whole series
    // carries the same one.
    if (fDescription.empty()) {
      const ImagePar *sp = source->GetImageParameters();
      fDescription = sp && sp->seriesDescription ? *sp->seriesDescription + suffix : fallback;
    }
    // The source's values must be copied before the picture is taken: updatenImage reads the
    // colour flag, window and scale, then overwrites what no longer applies.
    image->copyImageValues(source, &fDescription, true);
    updatenImage(image.get());
    shots.Add(image.get());
    made.push_back(std::move(image));
    d->stepProgress();
  }
  int result = 0;
  if (shots.Count() > 0) {
    justifyHeight(&shots);
    result = shots.Count();
    nImage *first = list->getItem(0);
    // The source's geometry fits only while one picture pixel is one image pixel. A 256-wide image
    // displayed at 512, or any zoom or pan, is therefore written without it.
    const bool withGeometry = !d->getZoomOn() && !d->getPanOn() && d->getDisplayedImageSize() == first->width;
    SaveSCUnit unit(fHost);
    // A failed write is reported to the user, but the result remains the number of pictures handed
    // to the writer.
    if (unit.CreateSCSeries(&shots, fDb, fSeriesNumber, fFirstImageNumber, fAnonymise, fCompression,
                            withGeometry) != 1 &&
        fHost)
      fHost->Ask(TSaveHost::icError, TSaveHost::dtOK, "Error",
                 "Failed when creating and saving as \nSecondary Capture to the database.\n\n" +
                     unit.GetLastError() + "\n");
    d->stepProgress(6);
  }
  made.clear();
  d->stepProgress(4);
  d->scrollAndUpdate(int(fScrollPosition), true);
  return result;
}

int DicomSaver::perImageStore(ImageList *list) {
  WinDomainInterface *d = fDomain;
  const bool derived = d->isDerivedWin() || d->getIsProcessed();
  // Both flags must be known before the first file is written, since they decide the format of the
  // whole series: one image with negative values changes how the others are reduced as well.
  // Colour images have no part in this.
  fSeriesHoldsNegative = fSeriesOutsideBytes = false;
  for (int i = 0; i < list->Count(); ++i)
    if (const nImage *image = list->getItem(i); image && !image->isColour) {
      fSeriesHoldsNegative = fSeriesHoldsNegative || studybase::detail::HoldsNegative(*image);
      const ImagePar *par = image->GetImageParameters();
      fSeriesOutsideBytes = fSeriesOutsideBytes ||
                            (par && par->bitsAllocated <= 8 && studybase::detail::HoldsOutsideBytes(*image));
    }
  int stored = 0;
  try {
    // The loop advances `i` itself, so that Retry can repeat the same image.
    for (int i = 0; i < list->Count();) {
      nImage *image = list->getItem(i);
      if (derived) {
        // saveDerivedInfo takes number and description from these parameters, so they must be set
        // before StoreImage. Numbers follow the position in the list: starting at 10, the third
        // image gets 12, and a skipped image leaves a gap.
        if (ImagePar *par = image->GetImageParameters()) {
          par->seriesNumber = fSeriesNumber;
          par->instanceNumber = fFirstImageNumber + i;
          par->seriesDescription = fDescription;
        }
        d->scrollAndUpdate(i, true);
      }
      const int r = StoreImage(image->filePath, derived, image);
      if (r == 2) {
        d->stepProgress();
        ++stored;
        ++i;
        continue;
      }
      // Result 1 leads here just as a failure does, so an image that is already in the database
      // also brings up the question.
      const int a = fHost ? fHost->Ask(TSaveHost::icWarning, TSaveHost::dtRetryAbortIgnore, "WARNING",
                                       fLastError + "\n\nSelect Retry to try this image again." +
                                           "\nSelect Ignore to skip this image." +
                                           "\nSelect Abort to stop inserting images.")
                          : int(TSaveHost::btAbort);
      if (a == TSaveHost::btRetry)
        continue;
      if (a == TSaveHost::btAbort)
        break;
      if (a == TSaveHost::btIgnore)
        d->stepProgress();
      // Ignore, like an answer other than Retry or Abort, moves on to the next image without
      // counting this one.
      ++i;
    }
  } catch (const plat::Exception &e) {
    // Refusing the lossy reduction raises this message from saveDerivedInfo. It ends the loop
    // quietly; images stored before it stay and are counted. Other exceptions pass on to the
    // caller.
    if (e.Message() != "Cancel")
      throw;
  }
  if (derived)
    d->scrollAndUpdate(int(fScrollPosition), true);
  return stored;
}
