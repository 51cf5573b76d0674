// Operations of the window domain whose behaviour comes with the parts that
// build on this library: the region editor and region files, overlays and
// palettes, image output, image information, smoothing, splitting and
// merging, arithmetic, key modifiers and the reformat viewer. Until then each
// does nothing and answers its empty result.

#include "app/WinDomain.h"

TPointList *WinDomain::getPolyLine() { return nullptr; }
RoiValueList *WinDomain::getSortedRoiList() { return nullptr; }
void WinDomain::clearSortedRoiList() {}
TPointList *WinDomain::getScatterPnts() { return nullptr; }
bool WinDomain::hasRoiDisplayWin() { return false; }
void WinDomain::setActiveRoi(nImage *) {}
void WinDomain::hideRoiDisplayWin() {}
void WinDomain::setRoiActiveImageList(ImageList *) {}
void WinDomain::setRoiUpdateScope(RoiUpdateScope) {}
void WinDomain::updateImageRoiMask(ImageList *, nImage *, bool, bool, bool, int) {}
void WinDomain::useRoiMask() {}
void WinDomain::doMPR() {}
void WinDomain::setSegmentPixels(TPointList *) {}
void WinDomain::addOverlays(WinDomainInterface *, short *, int, int, int, float **, float, int, int, bool *,
                            bool) {}
void WinDomain::addWinDomainAsOverlay(WinDomainInterface *, bool) {}
void WinDomain::copyOverlayGeometry(std::string, float **, float **, bool) {}
void WinDomain::updateAfterAddedOverlay(std::string, std::string) {}
void WinDomain::flipOverlay(int) {}
void WinDomain::cmOvlWinChange() {}
void WinDomain::updateOverlayWinMin(int, int) {}
void WinDomain::updateOverlayWinMax(int, int) {}
void WinDomain::deleteOverlay(bool) {}
void WinDomain::setOverlayPalette(OverlaySpec *) {}
void WinDomain::cmOverlayPaletteChange() {}
void WinDomain::hideOverlay() {}
void WinDomain::resampleToRefDomain(WinDomainInterface *, TPixelVol *, int, int *) {}
void WinDomain::createEmptyOverlay() {}
int WinDomain::getNearestImagePixelPoint(int &, int &, int *, int *) { return 0; }
void WinDomain::setPalette(PaletteType) {}
void WinDomain::setPaletteInverted(bool) {}
void WinDomain::doRoiMask(bool, bool, bool, int) {}
void WinDomain::cancelRoiMask() {}
std::unique_ptr<plat::TStringList> WinDomain::getImageInfoText() { return nullptr; }
void WinDomain::getDicomDump(plat::TStringList **, bool) {}
void WinDomain::valueBufferWinHide() {}
void WinDomain::valueBufferWinClose() {}
void WinDomain::polyRoiAssertOpen() {}
void WinDomain::polyRoiClose() {}
void WinDomain::clearRoiBuffer() {}
void WinDomain::roiToBuffer(TColor) {}
void WinDomain::saveRoiBuffer() {}
void WinDomain::loadRoiBuffer() {}
void WinDomain::openRoiBuffer(std::string) {}
void WinDomain::loadOverlay() {}
void WinDomain::addOvlFromFile(plat::TStringList *) {}
void WinDomain::saveOverlay(std::string *) {}
void WinDomain::saveRoiPos(bool) {}
void WinDomain::setRoi(bool) {}
void WinDomain::cmShowRoiFromBuffer(int) {}
void WinDomain::loadRoiPos(bool) {}
void WinDomain::cmPolyRoiUpdate(bool) {}
void WinDomain::keyModifierDown(char &, plat::TShiftState) {}
void WinDomain::keyModifierUp() {}
void WinDomain::copyImages(WinDomainInterface *, bool, std::string *, bool, int, int) {}
void WinDomain::deleteOverlayLists() {}
void WinDomain::addRoisToBmp(QImage *, QImage *) {}
void WinDomain::addRoisToBmp(QImage *, TImage *) {}
void WinDomain::updateAfterPixelEdit() {}
ImagePar *WinDomain::getParametersForDicomEdit() { return nullptr; }
bool WinDomain::isCoregisteredToIF(WinDomainInterface *) { return false; }
void WinDomain::saveImages(bool, std::string, TImage *) {}
void WinDomain::makeVisible() {}
TMPRForm *WinDomain::getMPRWin() { return nullptr; }
