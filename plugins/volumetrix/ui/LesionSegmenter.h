#pragma once
// The lesion mask editor of one reformat viewer while pixel editing is on:
// the edits of LesionMaskEditor on the mask volume (overlay set 1 of the
// viewer's image volume handler), redrawn in the viewer's mask plane and
// render window, and the multi-channel domain's aspects through which the
// viewers share the mask. The slice renderer makes it and drives it from the
// mouse. Main thread only.

#include "plugins/volumetrix/multichannel/LesionMaskEditor.h"
#include "utilities/Observable.h"

#include <memory>

class ImageVolumeHandler;
class SeedGrower;
class TMCDomainInterface;
class TvtkBorlandRenderWindow;
class WinDomainInterface;
class vtkImagePlaneWidget;

class LesionSegmenter : public Observer {
public:
  LesionSegmenter(vtkImagePlaneWidget *plane, ImageVolumeHandler *handler, WinDomainInterface *domain,
                  TMCDomainInterface *mc, TvtkBorlandRenderWindow *renderWindow, int viewer);
  ~LesionSegmenter();
  LesionSegmenter(const LesionSegmenter &) = delete;
  LesionSegmenter &operator=(const LesionSegmenter &) = delete;

  void startInteraction(bool start) { editor->startInteraction(start); }
  void updateMaskTrace() { editor->updateMaskTrace(); }
  void doSeedGrow() { editor->doSeedGrow(); }
  void updateSeedGrowThresholds() { editor->updateSeedGrowThresholds(); }
  void doMorphOp() { editor->doMorphOp(); }
  void undoLesionMask() { editor->undoLesionMask(); }
  void updateLesionMask() { editor->updateLesionMask(); }
  void clearRenderPlane() { editor->clearRenderPlane(); }
  TPixelVol *setPxlVol() const { return editor->setPxlVol(); }
  void addLesionMaskAsDomainOvl() { editor->addLesionMaskAsDomainOvl(domain); }
  void saveLesionMask() { editor->saveLesionMask(domain); }
  void createMaskDomainSeries() { editor->createMaskDomainSeries(domain); }
  void addDomainOvlAsLesionMask() { editor->addDomainOvlAsLesionMask(handler); }

  void obsUpdate(Observable *source, unsigned long long aspects) override;

  LesionMaskEditor *getEditor() const { return editor.get(); }
  SeedGrower *getGrower() const { return grower.get(); }

private:
  void redraw();

  vtkImagePlaneWidget *plane;
  ImageVolumeHandler *handler;
  WinDomainInterface *domain;
  TMCDomainInterface *mc;
  TvtkBorlandRenderWindow *renderWindow;
  int viewer;
  std::unique_ptr<SeedGrower> grower;
  std::unique_ptr<LesionMaskEditor> editor;
};
