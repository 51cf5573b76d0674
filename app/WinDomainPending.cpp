// Operations of the window domain whose behaviour comes with the parts that
// build on this library: the region editor and region files, overlays and
// palettes, image output, image information, smoothing, splitting and
// merging, arithmetic, key modifiers and the reformat viewer. Until then each
// does nothing and answers its empty result.

#include "app/WinDomain.h"

void WinDomain::doMPR() {}
std::unique_ptr<plat::TStringList> WinDomain::getImageInfoText() { return nullptr; }
void WinDomain::getDicomDump(plat::TStringList **, bool) {}
void WinDomain::addRoisToBmp(QImage *, TImage *) {}
void WinDomain::makeVisible() {}
TMPRForm *WinDomain::getMPRWin() { return nullptr; }
