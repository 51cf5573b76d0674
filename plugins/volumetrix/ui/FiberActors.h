#pragma once
// What the fibre renderer shows in a render window: one actor per fibre set
// (lines, or tubes), one per marked group, and the Shift-click picking that
// highlights one fibre as a tube with a caption of its properties. Main
// thread only; picking runs inside the interactor's mouse event.

#include "plugins/volumetrix/fibres/FiberRenderer.h"

#include <vector>

class TvtkBorlandRenderWindow;
class vtkActor;
class vtkCaptionActor2D;
class vtkCellPicker;
class vtkCommand;
class vtkLookupTable;
class vtkPolyData;

class FiberActors : public FiberDisplay {
public:
  // Shows `renderer`'s fibres in `window`; installs itself as its display.
  // Either may go first.
  FiberActors(FiberRenderer *renderer, TvtkBorlandRenderWindow *window);
  ~FiberActors() override;
  FiberActors(const FiberActors &) = delete;
  FiberActors &operator=(const FiberActors &) = delete;

  void DisplayFibers(FiberRenderer &renderer) override;
  void DisplayMarkedFibers(FiberRenderer &renderer) override;
  void UpdateSetColor(FiberRenderer &renderer, int set) override;
  void UpdateMarkedColor(FiberRenderer &renderer, int group) override;
  void UpdateOpacityAndVisibility(FiberRenderer &renderer) override;
  void ClearFiberActors(FiberRenderer &renderer) override;
  void ClearMarkedFiberActors(FiberRenderer &renderer) override;
  void DetachRenderer(FiberRenderer &renderer) override;

  void enablePicking();
  void disablePicking();
  void ClearPickActor();
  void pickFiber(int x, int y);
  bool getPickedFiberProperties(plat::TStringList *list) const;
  void setPickedFiberColor(double r, double g, double b);
  uint32_t getPickedFiberColor() const;

  const std::vector<vtkActor *> &GetFiberActors() const { return fiberActors; }
  const std::vector<vtkActor *> &GetMarkedActors() const { return markedActors; }
  vtkActor *GetPickedFiberActor() const { return pickedFiberActor; }
  vtkCaptionActor2D *GetPickedFiberCaption() const { return pickedFiberCaption; }
  bool IsPicking() const { return picker != nullptr; }
  // The fibres and the fibre number behind the last pick (null, -1 when none).
  vtkPolyData *GetPickedFibers() const { return pickedFibers; }
  int64_t GetPickedFiber() const { return pickedFiber; }

private:
  void SetMapperColours(int set);
  void RemoveMarkedActors();

  FiberRenderer *renderer;
  TvtkBorlandRenderWindow *window;
  vtkCellPicker *picker = nullptr;
  vtkCommand *pickCallback = nullptr;
  unsigned long pickObserverTag = 0;
  vtkActor *pickedFiberActor = nullptr;
  vtkCaptionActor2D *pickedFiberCaption = nullptr;
  double pickedFiberColor[3] = {0, 1, 0};
  vtkPolyData *pickedFibers = nullptr;
  int64_t pickedFiber = -1;
  std::vector<vtkActor *> fiberActors;
  std::vector<vtkActor *> markedActors;
  std::vector<vtkLookupTable *> markedTables;
};
