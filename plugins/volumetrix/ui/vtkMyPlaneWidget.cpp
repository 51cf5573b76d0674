/*
 * Hides the four actors of the plane's normal on construction and after each SetEnabled, leaving
 * the rest to the base class.
 */
#include "plugins/volumetrix/ui/vtkMyPlaneWidget.h"

#include <vtkActor.h>
#include <vtkObjectFactory.h>

vtkStandardNewMacro(vtkMyPlaneWidget);

vtkMyPlaneWidget::vtkMyPlaneWidget() { HideNormal(); }

void vtkMyPlaneWidget::PrintSelf(ostream &os, vtkIndent indent) { Superclass::PrintSelf(os, indent); }

void vtkMyPlaneWidget::HideNormal() {
  for (vtkActor *a : {ConeActor, LineActor, ConeActor2, LineActor2})
    if (a)
      a->SetVisibility(0);
}

void vtkMyPlaneWidget::SetEnabled(int enabling) {
  // The base goes first: in the other order, the actors it shows would stay visible.
  Superclass::SetEnabled(enabling);
  HideNormal();
}

vtkActor *vtkMyPlaneWidget::GetNormalActor(int i) const {
  switch (i) {
  case 0:
    return ConeActor;
  case 1:
    return LineActor;
  case 2:
    return ConeActor2;
  case 3:
    return LineActor2;
  default:
    return nullptr;
  }
}
