/*
 * Builds a box around a handler's volume, puts it into the render window's scene and hands the
 * actor to the handler, through which it is later shown, hidden or removed.
 */
#include "plugins/volumetrix/ui/VolumeOutline.h"

#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkOutlineFilter.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

void RenderOutline(ImageVolumeHandler &handler) {
  TvtkBorlandRenderWindow *window = handler.getRenderWindow();
  if (!handler.getImageData() || !window)
    return;
  auto outline = vtkSmartPointer<vtkOutlineFilter>::New();
  outline->SetInputData(handler.getImageData());
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputConnection(outline->GetOutputPort());
  // Runs the filter now, so that the bounds read below belong to this volume.
  mapper->Update();
  vtkActor *actor = vtkActor::New();
  actor->SetMapper(mapper);
  vtkRenderer *renderer = window->GetRenderer();
  renderer->AddActor(actor);
  double bounds[6];
  mapper->GetBounds(bounds);
  // The removal callback holds plain pointers, so it has to run while the renderer and the actor
  // still exist.
  handler.setOutline(actor, bounds, [renderer, actor] { renderer->RemoveActor(actor); });
}

void SetOutlineVisibility(ImageVolumeHandler &handler, bool visible) {
  // Without an outline the cast gives null and nothing happens. The actor stays in the scene at
  // opacity 0, so it still counts towards the camera's bounds.
  if (auto *actor = vtkActor::SafeDownCast(static_cast<vtkObject *>(handler.getOutlineActor())))
    actor->GetProperty()->SetOpacity(visible ? 1.0 : 0.0);
}
