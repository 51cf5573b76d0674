#pragma once
// The textured plane an image plane widget draws, which a tracer picks on
// (the widget keeps it protected).

#include <vtkImagePlaneWidget.h>

class vtkActor;

inline vtkActor *TexturePlaneActorOf(vtkImagePlaneWidget *plane) {
  struct Access : vtkImagePlaneWidget {
    static vtkActor *vtkImagePlaneWidget::*Member() { return &Access::TexturePlaneActor; }
  };
  return plane ? plane->*Access::Member() : nullptr;
}
