/*
 * Holds the state that the views of a multi-channel viewing share, and tells observers of changes
 * through numbered aspects. A typical setter stores its value and then raises its aspect, so that
 * an observer reading back finds the new value; where there is a `notify` argument, false
 * suppresses that aspect. Arrays indexed by `structural` keep the functional set at 0 and the
 * structural set at 1. The four linked image domains are not owned: watchLinks follows them, and
 * forgetLink drops a link when its domain goes.
 */
#include "plugins/volumetrix/multichannel/TMCDomain.h"

#include "pixstore/ImagePar.h"
#include "pixstore/TPixelVol.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/multichannel/ObserverCookie.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cstring>

TMCDomain::TMCDomain(WinDomainInterface *) {}

TMCDomain::~TMCDomain() {
  // Only domains still open are linked: a closed one was forgotten when it went.
  if (mprDomain)
    mprDomain->setCookie(Cookie, nullptr);
  if (funcDomain)
    funcDomain->setCookie(Cookie, nullptr);
  // With all four links null, watchLinks finds nothing to keep and detaches from every domain
  // still watched. Otherwise those domains would go on notifying a linkWatch that is freed with
  // this object.
  mprDomain = funcDomain = ovlDomain = adcDomain = nullptr;
  watchLinks();
}

// ---- Watching the linked domains

void TMCDomain::LinkWatch::obsUpdate(Observable *source, unsigned long long aspects) {
  // Aspect 0 alone drops the link; other changes of a linked domain are ignored here.
  if (Domain::containsAspect(aspects, 0))
    owner.forgetLink(source);
}

// Brings the attachments into line with the four links, so it has to run after any of them is
// changed. A domain linked in two roles is entered once in `now`, and is therefore attached and
// detached once.
void TMCDomain::watchLinks() {
  std::vector<Observable *> now;
  for (WinDomainInterface *d : {funcDomain, mprDomain, ovlDomain, adcDomain})
    if (Observable *o = d ? d->getObservable() : nullptr;
        o && std::find(now.begin(), now.end(), o) == now.end())
      now.push_back(o);
  // Only the differences are acted on: observables no longer linked are detached here, newly
  // linked ones attached below, and those in both lists are left alone.
  for (Observable *o : watched)
    if (std::find(now.begin(), now.end(), o) == now.end())
      o->detach(&linkWatch);
  for (Observable *o : now)
    if (std::find(watched.begin(), watched.end(), o) == watched.end())
      o->attach(&linkWatch);
  watched = std::move(now);
}

void TMCDomain::forgetLink(Observable *gone) {
  // The same domain may stand in several links, so all four are checked.
  for (WinDomainInterface **d : {&funcDomain, &mprDomain, &ovlDomain, &adcDomain})
    if (*d && (*d)->getObservable() == gone)
      *d = nullptr;
  // Taken off the list without a detach, so that a later watchLinks does not call into an object
  // that is gone.
  watched.erase(std::remove(watched.begin(), watched.end(), gone), watched.end());
}

// ---- Clipping planes

void TMCDomain::GetVolumeClippingPlanesPos(int axis, double *out) {
  out[0] = clipPlanePos[axis][0];
  out[1] = clipPlanePos[axis][1];
}

void TMCDomain::SetActiveVolumeClippingPlanePos(double *pos) {
  if (activeClipPlane < 0)
    return;
  // Planes 0-2 belong to pair 0, 3-5 to pair 1 and higher ones to pair 2, so active plane 4 sets
  // both positions of pair 1. A negative number means that no plane is active.
  const int pair = activeClipPlane <= 2 ? 0 : activeClipPlane <= 5 ? 1 : 2;
  SetVolumeClippingPlanesPos(pair, pos);
}

void TMCDomain::SetVolumeClippingPlanesPos(int axis, double *pos) {
  // Positions are cut to whole numbers towards zero: 12.7 is kept as 12, -3.5 as -3.
  clipPlanePos[axis][0] = static_cast<int>(pos[0]);
  clipPlanePos[axis][1] = static_cast<int>(pos[1]);
}

// ---- Target VOI

void TMCDomain::setTargetVOI(double *bounds, bool notify) {
  std::copy(bounds, bounds + 6, targetVoi);
  if (notify)
    raise(33);
}

// Converts the box to column, row and image bounds of the structural set, both ends included, in
// the order SeedGrower::seed_growing takes. Each bound is rounded to the nearest index. First ends
// are clamped from below and last ends from above only, so a box outside the volume comes out with
// first > last.
void TMCDomain::getTargetVOIinImgCoords(int *out, bool flipZ) {
  const int *d = dims[1];
  const double *s = voxelSize[1];
  auto index = [](double mm, double size) { return MathUtils::round(static_cast<float>(mm / size)); };
  out[0] = std::max(0, index(targetVoi[0], s[0]));
  out[1] = index(targetVoi[1], s[0]);
  if (out[1] >= d[0])
    out[1] = d[0] - 1;
  // Rows run downwards in the images, upwards in millimetres.
  out[2] = std::max(0, d[1] - 1 - index(targetVoi[3], s[1]));
  // The axis is turned round, so the upper bound in millimetres gives the first row and the lower
  // one the last: with 256 rows of 1 mm, 100 to 150 mm become rows 105 to 155.
  out[3] = d[1] - 1 - index(targetVoi[2], s[1]);
  if (out[3] >= d[1])
    out[3] = d[1] - 1;
  // Flipping swaps the ends in the same way: with 40 slices of 2 mm, 10 to 20 mm are indices 5 to
  // 10, and flipped 29 to 34.
  if (flipZ) {
    out[4] = d[2] - 1 - index(targetVoi[5], s[2]);
    out[5] = d[2] - 1 - index(targetVoi[4], s[2]);
  } else {
    out[4] = index(targetVoi[4], s[2]);
    out[5] = index(targetVoi[5], s[2]);
  }
  out[4] = std::max(0, out[4]);
  if (out[5] >= d[2])
    out[5] = d[2] - 1;
}

void TMCDomain::setFuncTargetVOI(int *bounds) { std::copy(bounds, bounds + 6, funcTargetVoi); }

void TMCDomain::toggleTargetVoi() {
  // Set when the box is first shown and not cleared when it is hidden again.
  if (!targetVoiShown)
    voiIsSet = true;
  targetVoiShown = !targetVoiShown;
  raise(32);
}

// ---- Overlay and mask display

void TMCDomain::setOverlayMaskColor(TColor colour, bool notify) {
  maskColour = colour;
  if (notify)
    raise(8);
}

void TMCDomain::setOvlOpacity(float opacity, bool notify) {
  ovlOpacity = opacity;
  if (notify)
    raise(9);
}

void TMCDomain::setOvlMaskOpacity(float opacity, bool notify) {
  maskOpacity = opacity;
  if (notify)
    raise(10);
}

void TMCDomain::setOvlShift(double *shift, bool notify) {
  std::copy(shift, shift + 3, ovlShift);
  if (notify)
    raise(57);
}

void TMCDomain::setGUIOvlShift(double *shift) {
  // The same field as in setOvlShift, but announced as 60 instead of 57, so that observers can
  // tell the two sources apart.
  std::copy(shift, shift + 3, ovlShift);
  raise(60);
}

void TMCDomain::setOvlRotn(double *rotation, bool notify) {
  std::copy(rotation, rotation + 3, ovlRotation);
  if (notify)
    raise(58);
}

void TMCDomain::setOvlPalette(PaletteType palette, bool notify) {
  ovlPalette = palette;
  if (notify)
    raise(34);
}

// Maps the overlay's value range linearly to 0-255 without clamping: for a range of 0 to 500, 250
// gives 127.5 and 600 gives 306. A range with equal ends returns 0 rather than dividing by zero.
float TMCDomain::imgToByte(float value) {
  const double a = ovlPixValRange[0], b = ovlPixValRange[1];
  if (a == b)
    return 0.0f;
  return static_cast<float>((value - a) * 255.0 / (b - a));
}

// The inverse of imgToByte: for a range of 0 to 500, byte 51 gives 100.
float TMCDomain::byteToImg(unsigned char value) {
  const double a = ovlPixValRange[0], b = ovlPixValRange[1];
  return static_cast<float>((b - a) * value / 255.0 + a);
}

void TMCDomain::setOvlResampledPxVol(TPixelVol *volume, bool structural) {
  // Ownership of the volume passes to this object and the one held before is released, so callers
  // must not keep pointers to the old one.
  ovlResampled[structural].reset(volume);
}

void TMCDomain::setOvlDomain(WinDomainInterface *domain) {
  ovlDomain = domain;
  watchLinks();
  // Unlinking with null is silent; only a new overlay domain is announced.
  if (domain)
    raise(42);
}

void TMCDomain::showOvlPxValAtCursor(float value) {
  ovlPxVal = value;
  raise(62);
}

void TMCDomain::setOvlPxCutoff(float cutoff, bool excludeNegative, bool notify) {
  ovlPxCutoff = cutoff;
  exclNegOvlPxls = excludeNegative;
  if (notify)
    raise(65);
}

void TMCDomain::setOvlPixValRange(double *range) { std::copy(range, range + 2, ovlPixValRange); }

// ---- Views and cursor

void TMCDomain::setInteractionMode(InteractionMode mode, bool notify) {
  interactionMode = mode;
  if (notify)
    raise(11);
}

void TMCDomain::setCursorVisible(bool visible, bool notify) {
  cursorVisible = visible;
  if (notify)
    raise(7);
}

void TMCDomain::showNoiseLevel(bool on) {
  noiseShown = on;
  raise(63);
}

void TMCDomain::getPlaneOrients(int *out) { std::copy(planeOrients, planeOrients + 3, out); }
void TMCDomain::setPlaneOrients(int *codes) { std::copy(codes, codes + 3, planeOrients); }

void TMCDomain::UpdatePlaneCursorPosition(double *pos, bool notify) {
  std::copy(pos, pos + 3, cursorPos);
  if (notify)
    raise(6);
}

void TMCDomain::GetPlaneCursorPosition(double *out) { std::copy(cursorPos, cursorPos + 3, out); }

void TMCDomain::setActiveRendPlane(int plane, bool notify) {
  activeRendPlane = plane;
  if (notify)
    raise(25);
}

void TMCDomain::setActiveDispWin(int viewer, bool notify) {
  activeDispWin = viewer;
  if (notify)
    raise(26);
}

void TMCDomain::setInterpolation(bool on, bool structural) {
  interpolation[structural] = on;
  raise(24);
}

void TMCDomain::setZoomFactor(float zoom, bool notify) {
  zoomFactor = zoom;
  if (notify)
    raise(67);
}

void TMCDomain::toggleCheckCoreg(bool on) {
  checkCoregOn = on;
  raise(31);
}

// ---- Windows

void TMCDomain::setWinMax(float value, bool structural, bool notify) {
  winMax[structural] = value;
  // The ends lead here, and width and level are derived from them: 100 and 300 give width 200 and
  // level 200. setWinMin does the same, so that both pairs agree after either call.
  winWidth[structural] = static_cast<double>(winMax[structural]) - winMin[structural];
  winLevel[structural] = winMin[structural] + 0.5 * winWidth[structural];
  if (notify)
    raise(2);
}

void TMCDomain::setWinMin(float value, bool structural, bool notify) {
  winMin[structural] = value;
  winWidth[structural] = static_cast<double>(winMax[structural]) - winMin[structural];
  winLevel[structural] = winMin[structural] + 0.5 * winWidth[structural];
  if (notify)
    raise(2);
}

void TMCDomain::getWinLevelWidth(double &level, double &width, bool structural) {
  level = winLevel[structural];
  width = winWidth[structural];
}

// The other direction: level and width are stored as given and the ends derived, so level 200 and
// width 200 give 100 to 300.
void TMCDomain::setWinLevelWidth(double level, double width, bool structural, bool notify) {
  winLevel[structural] = level;
  winWidth[structural] = width;
  winMax[structural] = static_cast<float>(level + 0.5 * width);
  winMin[structural] = static_cast<float>(level - 0.5 * width);
  if (notify)
    raise(2);
  // Raised even when notify is false; the flag holds back aspect 2 only.
  raise(4);
}

void TMCDomain::setOvlWinMax(float value, bool notify) {
  ovlWinMax = value;
  // Keeps the window at least one unit wide: with a minimum of 50, a maximum of 40 becomes 51,
  // which gives width 1 and level 50.5.
  if (ovlWinMax <= ovlWinMin)
    ovlWinMax = static_cast<float>(ovlWinMin + 1.0);
  ovlWidth = static_cast<double>(ovlWinMax) - ovlWinMin;
  ovlLevel = ovlWinMin + 0.5 * ovlWidth;
  if (notify)
    raise(3);
}

void TMCDomain::setOvlWinMin(float value, bool notify) {
  ovlWinMin = value;
  ovlWidth = static_cast<double>(ovlWinMax) - ovlWinMin;
  ovlLevel = ovlWinMin + 0.5 * ovlWidth;
  if (notify)
    raise(3);
}

void TMCDomain::getOvlWinLevelWidth(double &level, double &width) {
  level = ovlLevel;
  width = ovlWidth;
}

void TMCDomain::setOvlWinLevelWidth(double level, double width, bool notify) {
  ovlLevel = level;
  ovlWidth = width;
  // The top end lies one lower than in setWinLevelWidth: level 100 and width 50 give 75 to 124.
  // Level and width stay as given and are not derived again from these ends.
  ovlWinMax = static_cast<float>(level + 0.5 * width - 1.0);
  ovlWinMin = static_cast<float>(level - 0.5 * width);
  if (notify)
    raise(3);
  // As with aspect 4 of the other windows, this one goes out whatever notify says.
  raise(5);
}

// ---- Geometry of the data sets

void TMCDomain::setImageVolumeDimensions(int *d, bool structural) { std::copy(d, d + 3, dims[structural]); }
void TMCDomain::setVoxelSize(double *size, bool structural) {
  std::copy(size, size + 3, voxelSize[structural]);
}
void TMCDomain::setPixValRange(double *range, bool structural) {
  std::copy(range, range + 2, pixValRange[structural]);
}

// Reads matrix and voxel size from the first active image. Without a linked domain or an image the
// earlier values stay as they are.
void TMCDomain::updateImageDimSettings(bool structural) {
  WinDomainInterface *d = structural ? mprDomain : funcDomain;
  if (!d)
    return;
  ImageList *images = d->getActiveImageArray();
  nImage *first = images && images->Count() > 0 ? images->First() : nullptr;
  if (!first)
    return;
  dims[structural][0] = first->width;
  dims[structural][1] = first->height;
  // For a multi-dimensional series the depth is its number of slices, not its number of images.
  dims[structural][2] = d->isMultiDim() ? d->getSliceCount() : d->getImageCount();
  // Images without parameters leave the previous voxel size in place.
  if (const ImagePar *p = first->GetImageParameters()) {
    voxelSize[structural][0] = p->pixelSpacingRow;
    voxelSize[structural][1] = p->pixelSpacingColumn;
    voxelSize[structural][2] = p->sliceSpacing;
  }
}

void TMCDomain::copyGeometry(WinDomainInterface *domain, bool structural) {
  // Both matrices are indexed from 1 to 4. The elements are copied, so the stored geometry does
  // not follow later changes in the domain's array; a domain without geometry yields the identity.
  float **source = domain->getImageGeometry_M();
  if (!geometry[structural])
    geometry[structural].emplace();
  utilities::WorkMatrix4 &m = *geometry[structural];
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      m[r][c] = source ? source[r][c] : (r == c ? 1.0f : 0.0f);
}

// ---- Regions and lists

void TMCDomain::setRoiState(bool on, bool notify) {
  roiOn = on;
  if (notify)
    raise(15);
}

void TMCDomain::setRoiStats(ROIstruct *stats, bool notify) {
  roiStats = *stats;
  if (notify)
    raise(14);
}

void TMCDomain::setRoiCoords(std::list<int> *coords, bool structural) {
  if (!roiCoords[structural])
    roiCoords[structural] = std::make_unique<std::list<int>>();
  // The caller may pass the stored list itself. Assigning a list from its own range is not
  // allowed, so that case is left out; setRoiPxls does likewise.
  if (coords != roiCoords[structural].get())
    roiCoords[structural]->assign(coords->begin(), coords->end());
}

void TMCDomain::setRoiPxls(std::list<double> *values) {
  if (!roiPxls)
    roiPxls = std::make_unique<std::list<double>>();
  if (values != roiPxls.get())
    roiPxls->assign(values->begin(), values->end());
}

void TMCDomain::setMCDynVoxelList(std::list<float> *curve, bool, bool notify) {
  // Only the pointer is kept, unlike the region lists, so the caller's curve has to outlive its
  // use here. setVAIDynVoxelLists works the same way and raises the same aspect.
  mcVoxelCurve = curve;
  if (notify)
    raise(12);
}

void TMCDomain::setVAIDynVoxelLists(std::list<float *> *curves, bool, bool notify) {
  vaiVoxelCurves = curves;
  if (notify)
    raise(12);
}

void TMCDomain::setTEValues(std::list<float> *values, bool structural) {
  auto &stored = teValues[structural];
  // When the stored list comes back, perhaps changed in place, only its count needs refreshing.
  // Null drops the list and sets the count to 0, and any other list is copied.
  if (values && values == stored.get()) {
    teCount[structural] = static_cast<int>(stored->size());
    return;
  }
  if (!values) {
    stored.reset();
    teCount[structural] = 0;
    return;
  }
  if (!stored)
    stored = std::make_unique<std::list<float>>();
  stored->assign(values->begin(), values->end());
  // Both sets are counted again, which also brings the other set's count up to date with its list.
  for (bool set : {false, true})
    if (teValues[set])
      teCount[set] = static_cast<int>(teValues[set]->size());
}

void TMCDomain::setTempXaxisData(TFloatPtrList *times, bool structural) {
  auto &axis = tempXaxis[structural];
  if (!axis)
    axis = std::make_unique<TFloatPtrList>();
  // This return has to come before clear(), which would otherwise empty the very list that is to
  // be copied.
  if (times == axis.get())
    return;
  axis->clear();
  // The floats themselves are copied, not just the pointers, so the stored axis does not depend on
  // the caller's entries.
  for (const auto &t : *times)
    axis->push_back(std::make_unique<float>(*t));
}

// ---- Pixel editing and the lesion mask

void TMCDomain::setPixEditState(bool on, bool notify) {
  pixEditOn = on;
  if (notify)
    raise(16);
  // Switching on raises 20 even when notify is false; switching off never does.
  if (pixEditOn)
    raise(20);
}

void TMCDomain::setPixEditSeedRange(int range) {
  pixEditSeedRange = range;
  // Range and threshold share aspect 18, so an observer has to read both to learn what changed.
  raise(18);
}

void TMCDomain::setPixEditThres(int threshold) {
  pixEditThres = threshold;
  raise(18);
}

void TMCDomain::updateLesionMask(unsigned char *bytes) {
  // The size comes from the structural dimensions, which must be set before a mask arrives, and
  // the caller's buffer must hold that many bytes. The cast comes first so that the product is
  // formed in size_t and not in int.
  const size_t n = static_cast<size_t>(dims[1][0]) * dims[1][1] * dims[1][2];
  if (!lesionMask)
    lesionMask = std::make_unique<unsigned char[]>(n);
  // The mask is copied, so the caller keeps its own buffer and may go on editing it without
  // touching the shared one.
  std::memcpy(lesionMask.get(), bytes, n);
  raise(19);
}

void TMCDomain::setDisplayLesionMask(bool on) {
  lesionMaskOn = on;
  raise(51);
}

void TMCDomain::updateLesionStats(int index) {
  currentParMapIdx = index;
  raise(48);
}

void TMCDomain::setLesionStats(ROIstruct *stats, bool notify) {
  int aspect;
  // A deviation of -1 marks an update of the volume alone: mean, extremes and the other value
  // statistics then stay, and 50 is raised. Any other deviation stores those and leaves the
  // volume, with 49. The count is taken over in both cases.
  if (stats->sd != -1.0f) {
    lesionStats.mean = stats->mean;
    lesionStats.max = stats->max;
    lesionStats.min = stats->min;
    lesionStats.sd = stats->sd;
    lesionStats.median = stats->median;
    lesionStats.kurtosis = stats->kurtosis;
    lesionStats.skewness = stats->skewness;
    aspect = 49;
  } else {
    lesionStats.volume = stats->volume;
    aspect = 50;
  }
  lesionStats.count = stats->count;
  if (notify)
    raise(aspect);
}

// ---- Linked domains

// A domain that leaves the viewing loses its cookies: the session's and
// that of the viewer that worked on it.
void TMCDomain::setFuncDomain(WinDomainInterface *domain) {
  // Linking the same domain again keeps its cookies, so the viewer working on it stays registered.
  // The new domain must not be null, since it is given a cookie below.
  if (funcDomain && funcDomain != domain) {
    funcDomain->setCookie(Cookie, nullptr);
    funcDomain->setCookie(kMCDomainObserverCookie, nullptr);
  }
  funcDomain = domain;
  watchLinks();
  updateImageDimSettings(false);
  domain->setCookie(Cookie, this);
  raise(28);
  copyGeometry(domain, false);
}

void TMCDomain::setMPRDomain(WinDomainInterface *domain, bool notify) {
  if (mprDomain && mprDomain != domain) {
    mprDomain->setCookie(Cookie, nullptr);
    mprDomain->setCookie(kMCDomainObserverCookie, nullptr);
  }
  mprDomain = domain;
  watchLinks();
  domain->setCookie(Cookie, this);
  // Dimensions, voxel size and geometry are all taken over before 41 is raised, so observers find
  // them matching the new domain.
  updateImageDimSettings(true);
  copyGeometry(domain, true);
  if (notify)
    raise(41);
}

void TMCDomain::setADCDomain(WinDomainInterface *domain) {
  adcDomain = domain;
  watchLinks();
  // The overlay is added only if a functional domain is linked at this moment; one linked later
  // does not receive it from here.
  if (funcDomain)
    funcDomain->addWinDomainAsOverlay(domain, false);
}

void TMCDomain::addParDomain(WinDomainInterface *domain) {
  // The list is made on first use. Nothing here checks whether the domain has been added before.
  if (!parDomains)
    parDomains = std::make_unique<MCDomainList>();
  parDomains->push_back(domain);
}
