/*
 * Lets the user drag an axis-aligned box in the render window and turns it into voxel regions.
 * Init creates the VTK widget on demand; during a drag the box is confined to the volume, and at
 * its end the voxel box is stored and listeners are notified. AddCurrentVoi makes a region from
 * that box, or from one that Load supplies through loadedBox. Save and Load must keep to the same
 * record order.
 */
#include "plugins/volumetrix/ui/BoxVoi.h"

#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/fibres/VoiStream.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include <vtkBoxWidget.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSmartPointer.h>

#include <algorithm>

// Holds a plain pointer back to its owner, so ClearBox has to remove the observer before the owner
// goes away.
class BoxVoi::ConfineCallback : public vtkCommand {
public:
  static ConfineCallback *New() { return new ConfineCallback; }
  void Execute(vtkObject *, unsigned long, void *) override {
    if (box)
      box->ConfineBox();
  }
  BoxVoi *box = nullptr;
};

class BoxVoi::SelectCallback : public vtkCommand {
public:
  static SelectCallback *New() { return new SelectCallback; }
  void Execute(vtkObject *, unsigned long, void *) override {
    if (box)
      box->TriggerSelect();
  }
  BoxVoi *box = nullptr;
};

BoxVoi::BoxVoi(TvtkBorlandRenderWindow *window, ImageVolumeHandler *handler)
    : renderWindow(window), volumeHandler(handler) {}

BoxVoi::~BoxVoi() { ClearBox(); }

void BoxVoi::Init() {
  if (boxWidget)
    return;
  boxWidget = vtkBoxWidget::New();
  boxWidget->SetInteractor(renderWindow->GetInteractor());
  boxWidget->RotationEnabledOff();
  boxWidget->SetHandleSize(0.005);
  boxWidget->SetPlaceFactor(1.0);
  boxWidget->GetOutlineProperty()->SetColor(1, 0, 0);
  // The bounds are read once, when the widget is made. Enable and ConfineBox rely on them, and a
  // later change of volume is picked up only after ClearBox and a new Init.
  volumeHandler->GetWorldBoundary(volumeBounds);
  auto confine = vtkSmartPointer<ConfineCallback>::New();
  confine->box = this;
  confineTag = boxWidget->AddObserver(vtkCommand::InteractionEvent, confine);
  auto select = vtkSmartPointer<SelectCallback>::New();
  select->box = this;
  selectTag = boxWidget->AddObserver(vtkCommand::EndInteractionEvent, select);
}

void BoxVoi::ClearBox() {
  if (!boxWidget)
    return;
  boxWidget->RemoveObserver(confineTag);
  boxWidget->RemoveObserver(selectTag);
  boxWidget->EnabledOff();
  boxWidget->Delete();
  boxWidget = nullptr;
}

void BoxVoi::PlaceBox(const double bounds[6]) {
  double b[6];
  std::copy(bounds, bounds + 6, b);
  boxWidget->PlaceWidget(b);
}

void BoxVoi::Enable() {
  Init();
  double b[6];
  // A quarter is taken off both ends, leaving the middle half: bounds of 0 to 100 give a box from
  // 25 to 75.
  for (int a = 0; a < 3; ++a) {
    const double quarter = (volumeBounds[2 * a + 1] - volumeBounds[2 * a]) / 4.0;
    b[2 * a] = volumeBounds[2 * a] + quarter;
    b[2 * a + 1] = volumeBounds[2 * a + 1] - quarter;
  }
  PlaceBox(b);
  boxWidget->EnabledOn();
}

void BoxVoi::Disable() {
  if (boxWidget)
    boxWidget->EnabledOff();
}

void BoxVoi::GetVoi(int *voxelBox, double *worldBox) {
  if (!boxWidget)
    return;
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  boxWidget->GetPolyData(poly);
  vtkImageData *image = volumeHandler->getImageData();
  for (int f = 0; f < 6; ++f) {
    double p[3];
    // The widget's points 0 to 7 are the corners and 8 to 13 the face centres in the order -x, +x,
    // -y, +y, -z, +z. The centre of face f therefore gives bound f along axis f / 2.
    poly->GetPoint(8 + f, p);
    const int axis = f / 2;
    int ijk[3] = {0, 0, 0};
    double pcoords[3];
    if (image)
      image->ComputeStructuredCoordinates(p, ijk, pcoords);
    if (voxelBox)
      voxelBox[f] = ijk[axis];
    if (worldBox)
      worldBox[f] = p[axis];
  }
}

void BoxVoi::ConfineBox() {
  double box[6];
  GetVoi(nullptr, box);
  const float sx = static_cast<float>((volumeBounds[1] - volumeBounds[0]) / volumeHandler->getDimension(0));
  const float sz = static_cast<float>((volumeBounds[5] - volumeBounds[4]) / volumeHandler->getDimension(2));
  const double extent[3] = {sx, sx, sz};
  // The order matters: the lower end is brought in, the box is widened to at least one voxel, the
  // upper end is cut, and the lower end is pushed back if that left too little. In a volume of 0
  // to 100 with voxels of 1, a box at 120 to 130 ends as 99 to 100.
  for (int a = 0; a < 3; ++a) {
    double &lo = box[2 * a], &hi = box[2 * a + 1];
    if (volumeBounds[2 * a] > lo)
      lo = volumeBounds[2 * a];
    if (hi < lo + extent[a])
      hi = lo + extent[a];
    if (volumeBounds[2 * a + 1] < hi)
      hi = volumeBounds[2 * a + 1];
    if (lo > hi - extent[a])
      lo = hi - extent[a];
  }
  PlaceBox(box);
}

void BoxVoi::TriggerSelect() {
  // The voxel box is stored before the notice, so listeners find the new selection.
  GetVoi(selectionBox, nullptr);
  Notify(BoxChanged);
}

int BoxVoi::AddCurrentVoi(VoiType type) {
  int box[6];
  // A box being loaded takes precedence over the widget, so loading works without one and ignores
  // where it stands.
  if (loadedBox)
    std::copy(loadedBox, loadedBox + 6, box);
  else if (boxWidget)
    GetVoi(box, nullptr);
  else
    return -1;
  const int index = AddVoi(type);
  if (index >= 0) {
    AddVoiVoxels(index, box);
    Notify(VoiAdded);
  }
  return index;
}

void BoxVoi::PlaceVoi(int index) {
  int voxels[6];
  vtkImageData *image = volumeHandler->getImageData();
  // Tested before Init, so an empty region neither creates nor moves the widget.
  if (!image || !GetVoiOuterBoundary(index, voxels) || voxels[1] < voxels[0])
    return;
  Init();
  double world[6];
  for (int f = 0; f < 6; ++f) {
    int ijk[3] = {0, 0, 0};
    ijk[f / 2] = voxels[f];
    double p[3];
    image->GetPoint(image->ComputePointId(ijk), p);
    world[f] = p[f / 2];
  }
  PlaceBox(world);
}

void BoxVoi::SetVisibility(bool visible) {
  if (!boxWidget)
    return;
  // Only the opacity changes; the widget keeps its place and its enabled state.
  boxWidget->GetOutlineProperty()->SetOpacity(visible ? 1.0 : 0.0);
  boxWidget->GetHandleProperty()->SetOpacity(visible ? 1.0 : 0.0);
}

void BoxVoi::Save(std::ostream &out) {
  voistream::WriteHeader(out, voistream::BoxMagic, *volumeHandler);
  const int n = GetNumberOfVois();
  voistream::WriteInt(out, n);
  for (int i = 0; i < n; ++i) {
    // A record is the type followed by six bounds, the sequence in which Load reads them.
    voistream::WriteInt(out, GetVoiType(i));
    int bounds[6];
    GetVoiOuterBoundary(i, bounds);
    for (int b : bounds)
      voistream::WriteInt(out, b);
  }
}

void BoxVoi::Load(std::istream &in) {
  voistream::Reader reader(in);
  int32_t count = 0;
  if (!reader.ReadHeader(*volumeHandler, count))
    return;
  int box[6];
  // Points at a local array, so it must be reset before this method returns.
  loadedBox = box;
  for (int32_t r = 0; r < count; ++r) {
    int32_t type = 0, bounds[6];
    bool read = reader.ReadInt(type);
    for (int f = 0; f < 6 && read; ++f)
      read = reader.ReadInt(bounds[f]);
    // A record cut short ends the loop, not the method, so loadedBox is still cleared. Regions
    // read before it are kept.
    if (!read)
      break;
    // A damaged file must not ask for voxels outside the volume.
    for (int f = 0; f < 6; ++f)
      box[f] = std::clamp<int>(bounds[f], 0, std::max(volumeHandler->getDimension(f / 2) - 1, 0));
    AddLoadedVoi(static_cast<VoiType>(type));
  }
  loadedBox = nullptr;
}
