// Operations of the window domain whose behaviour comes with the parts that
// build on this library: the region editor and region files, overlays and
// palettes, image output, image information, smoothing, splitting and
// merging, arithmetic, key modifiers and the reformat viewer. Until then each
// does nothing and answers its empty result.

#include "app/domain/WinDomain.h"

void WinDomain::addRoisToBmp(QImage *, TImage *) {}
