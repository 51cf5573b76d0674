#pragma once
// VTK's plane widget without its normal: the arrows a plane widget draws for
// the normal would stand out of a two-dimensional reformat view, so the
// rectangle region tool and the target VOI use this one, which shows only the
// plane, its outline and its corner handles. Everything else is the base's.

#include <vtkPlaneWidget.h>

class vtkMyPlaneWidget : public vtkPlaneWidget {
public:
  static vtkMyPlaneWidget *New();
  vtkTypeMacro(vtkMyPlaneWidget, vtkPlaneWidget);
  void PrintSelf(ostream &os, vtkIndent indent) override;

  // Turning the widget on shows the base's actors again: the normal stays hidden.
  void SetEnabled(int enabling) override;

  // The normal's cone and line actors (both ends), for the tests.
  vtkActor *GetNormalActor(int i) const;

protected:
  vtkMyPlaneWidget();
  ~vtkMyPlaneWidget() override = default;

private:
  void HideNormal();
  vtkMyPlaneWidget(const vtkMyPlaneWidget &) = delete;
  void operator=(const vtkMyPlaneWidget &) = delete;
};
