/*
 * Ties one viewer's mask editor to the multi-channel session. Mouse-driven calls go straight to
 * the editor, while session notices reach obsUpdate, which turns aspect numbers into the same
 * editor calls. The editor works on the voxels of overlay set 1 and calls redraw through the
 * callback set here. The constructor registers with domain and session, and the destructor undoes
 * both.
 */
#include "plugins/volumetrix/ui/LesionSegmenter.h"

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/multichannel/ObserverCookie.h"
#include "plugins/volumetrix/multichannel/SeedGrower.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"

#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>

LesionSegmenter::LesionSegmenter(vtkImagePlaneWidget *p, ImageVolumeHandler *h, WinDomainInterface *d,
                                 TMCDomainInterface *m, TvtkBorlandRenderWindow *rw, int viewerType)
    : plane(p), handler(h), domain(d), mc(m), renderWindow(rw), viewer(viewerType) {
  // The session's image list comes first, the domain's active images second. With no images, or
  // when the grower throws, the editor is still made, with a null grower.
  ImageList *images = mc ? mc->getImgVolList(viewer < 4) : nullptr;
  if (!images && domain)
    images = domain->getActiveImageArray();
  if (images && images->Count() > 0) {
    try {
      grower = std::make_unique<SeedGrower>(domain, images);
    } catch (const std::exception &e) {
      showGeneralMessage(itError, dtOK, "", e.what());
    }
  }
  editor =
      std::make_unique<LesionMaskEditor>(mc, grower.get(), handler->getDimension(0), handler->getDimension(1),
                                         handler->getDimension(2), handler->getFlipSlices(), viewer);
  if (vtkImageData *mask = handler->getOverlayDataSet(1))
    editor->setMask(static_cast<unsigned char *>(mask->GetScalarPointer()));
  editor->setRedraw([this] { redraw(); });
  if (domain)
    domain->setCookie(kMCDomainObserverCookie, this);
  if (mc)
    mc->attach(this);
}

LesionSegmenter::~LesionSegmenter() {
  if (mc)
    mc->detach(this);
  // Through the session, which knows whether the domain is still open.
  ClearMCDomainObserverCookie(mc, this);
}

void LesionSegmenter::redraw() {
  if (vtkImageData *mask = handler->getOverlayDataSet(1))
    mask->Modified();
  // Setting the index it already has makes the plane update without moving.
  if (plane && plane->GetEnabled())
    plane->SetSliceIndex(plane->GetSliceIndex());
  if (renderWindow)
    renderWindow->Render();
}

// One notice can carry several aspects, so the tests are independent. Some act in every viewer,
// others only in the active one. Aspect 19 is the reverse: with window 2 active, viewers 1 and 3
// refresh and 2 does not.
void LesionSegmenter::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source != mc || !mc)
    return;
  auto has = [aspects](int a) { return Domain::containsAspect(aspects, a); };
  const bool active = viewer == mc->getActiveDispWin();
  if (has(17))
    clearRenderPlane();
  if (has(18) && active)
    updateSeedGrowThresholds();
  if (has(19) && !active && viewer <= 3)
    updateLesionMask();
  if (has(21) && active) {
    addLesionMaskAsDomainOvl();
    if (domain)
      domain->saveOverlay(nullptr);
  }
  if (has(22) && active)
    createMaskDomainSeries();
  if (has(23) && active)
    undoLesionMask();
  if (has(36))
    addLesionMaskAsDomainOvl();
  if (has(37))
    addDomainOvlAsLesionMask();
  if (has(53) && active)
    doMorphOp();
}
