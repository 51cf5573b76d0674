/*
 * Turns the fibre renderer's poly data into VTK actors and lets a Shift-click pick out one fibre.
 * DisplayFibers rebuilds the set actors and then arms picking; ClearFiberActors disarms it before
 * the actors go. An actor's position in fiberActors is its set number, and its position in
 * markedActors its group number; recolouring and picking both rely on that. Actors, marked tables,
 * picker and callback are counted references held as raw pointers, so whatever empties a list also
 * has to call Delete.
 */
#include "plugins/volumetrix/ui/FiberActors.h"

#include "plugins/volumetrix/fibres/DTILookupTable.h"
#include "plugins/volumetrix/fibres/FiberSubset.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "utilities/MessageSink.h"

#include <vtkActor.h>
#include <vtkCaptionActor2D.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellPicker.h>
#include <vtkCleanPolyData.h>
#include <vtkCommand.h>
#include <vtkIntArray.h>
#include <vtkLookupTable.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkTubeFilter.h>

#include <algorithm>

namespace {

// The fibre number of every drawn cell, kept through the tube filter.
const char kDisplayedFibre[] = "displayedFibre";

// Forwards a left press to pickFiber when Shift is down. The owner pointer is not counted, so
// disablePicking has to take the observer off the interactor before the owner goes.
class vtkMouseClickCallback : public vtkCommand {
public:
  static vtkMouseClickCallback *New() { return new vtkMouseClickCallback; }
  void Execute(vtkObject *caller, unsigned long, void *) override {
    auto *iren = vtkRenderWindowInteractor::SafeDownCast(caller);
    if (!iren || !owner || !iren->GetShiftKey())
      return;
    int *pos = iren->GetEventPosition();
    owner->pickFiber(pos[0], pos[1]);
  }
  FiberActors *owner = nullptr;
};

// Colours by the active point scalars for directions, otherwise by component 1 of the cell array
// "fibers". The range ends at the number of colours, so a scalar is its own table index: 3 takes
// entry 3.
void MapScalars(vtkPolyDataMapper *m, vtkLookupTable *table, bool byDirection) {
  m->SetColorModeToMapScalars();
  m->ScalarVisibilityOn();
  if (byDirection) {
    m->SetScalarModeToUsePointData();
  } else {
    m->SetScalarModeToUseCellFieldData();
    m->ColorByArrayComponent("fibers", 1);
  }
  m->SetLookupTable(table);
  m->SetScalarRange(0, static_cast<double>(table->GetNumberOfColors()));
}

// Truncates, so 0.5 gives 127; values above 1 are capped at 255.
uint8_t Channel(double c) { return static_cast<uint8_t>(std::min(static_cast<int>(c * 255), 255)); }

} // namespace

// Builds no actors; the scene stays unchanged until the renderer calls a display method.
FiberActors::FiberActors(FiberRenderer *r, TvtkBorlandRenderWindow *w) : renderer(r), window(w) {
  renderer->SetDisplay(this);
}

// A null renderer means DetachRenderer has already run and the actors are gone. Otherwise the
// window must still exist here, because the teardown uses it.
FiberActors::~FiberActors() {
  if (renderer)
    DetachRenderer(*renderer);
}

// Picking stops first because its highlight and observer depend on the window and the fibre data.
// Clearing the pointer last turns later calls of pickFiber and SetMapperColours into no-ops.
void FiberActors::DetachRenderer(FiberRenderer &r) {
  disablePicking();
  ClearFiberActors(r);
  RemoveMarkedActors();
  // Withdraws only its own registration, so a display installed since then stays in place.
  if (r.GetDisplay() == this)
    r.SetDisplay(nullptr);
  renderer = nullptr;
}

void FiberActors::DisplayFibers(FiberRenderer &r) {
  ClearFiberActors(r);
  vtkRenderer *scene = window->GetRenderer();
  try {
    for (int i = 0; i < r.GetNumberOfSets(); ++i) {
      vtkPolyData *shown = r.GetDisplayedFibers(i);
      auto input = vtkSmartPointer<vtkPolyData>::New();
      // The copy shares the points and arrays but has its own array list, so the numbering added
      // below does not appear in the renderer's data.
      input->ShallowCopy(shown);
      auto numbers = vtkSmartPointer<vtkIntArray>::New();
      numbers->SetName(kDisplayedFibre);
      const vtkIdType cells = shown->GetLines()->GetNumberOfCells();
      numbers->SetNumberOfValues(cells);
      for (vtkIdType c = 0; c < cells; ++c)
        numbers->SetValue(c, static_cast<int>(c));
      input->GetCellData()->AddArray(numbers);
      auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
      if (r.GetRenderAsTubes()) {
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->ConvertLinesToPointsOff();
        clean->ConvertPolysToLinesOff();
        clean->ConvertStripsToPolysOff();
        clean->PointMergingOn();
        // The tube filter cannot sweep through coincident neighbouring points, so they are merged
        // first. With the conversions off, a fibre that collapses to one point is not turned into
        // a vertex.
        clean->SetInputData(input);
        auto tube = vtkSmartPointer<vtkTubeFilter>::New();
        tube->SetNumberOfSides(5);
        tube->SetRadius(0.1);
        tube->SetInputConnection(clean->GetOutputPort());
        mapper->SetInputConnection(tube->GetOutputPort());
      } else {
        mapper->SetInputData(input);
      }
      vtkActor *actor = vtkActor::New();
      actor->SetMapper(mapper);
      actor->GetProperty()->SetOpacity(r.GetOpacity());
      actor->SetVisibility(r.GetVisibilityFlag());
      scene->AddActor(actor);
      // The vector keeps the reference from New, and the scene holds another. The push has to come
      // before SetMapperColours, which finds the actor by its index.
      fiberActors.push_back(actor);
      SetMapperColours(i);
    }
  } catch (const std::exception &) {
    // Sets added before the failure stay in the scene, and the rendering and picking below go
    // ahead with them.
    showGeneralMessage(itError, dtOK, "Error",
                       "An error occured while rendering fibers. "
                       "This may be due too limited system resources and/or the fact that you are trying to "
                       "visualize a very large number of fibers.");
  }
  window->Render();
  window->Invalidate();
  enablePicking();
}

// A set without an actor is ignored, so a colour change that arrives before the first display does
// no harm; DisplayFibers applies the current colours anyway.
void FiberActors::SetMapperColours(int set) {
  if (!renderer || set < 0 || set >= static_cast<int>(fiberActors.size()))
    return;
  auto *m = vtkPolyDataMapper::SafeDownCast(fiberActors[static_cast<size_t>(set)]->GetMapper());
  const bool byDirection = renderer->isColoredByDirection(set);
  DTILookupTable *tables = DTILookupTable::getInstance();
  MapScalars(m, byDirection ? tables->getDirectionalTable() : tables->getSingleColorTable(set), byDirection);
}

void FiberActors::UpdateSetColor(FiberRenderer &, int set) { SetMapperColours(set); }

// Renders nothing itself. The pick highlight is in neither list and keeps its own opacity.
void FiberActors::UpdateOpacityAndVisibility(FiberRenderer &r) {
  for (std::vector<vtkActor *> *list : {&fiberActors, &markedActors})
    for (vtkActor *a : *list) {
      a->GetProperty()->SetOpacity(r.GetOpacity());
      a->SetVisibility(r.GetVisibilityFlag());
    }
}

void FiberActors::ClearFiberActors(FiberRenderer &) {
  disablePicking();
  // A window without a render window is not asked for its renderer when there is nothing to
  // remove. The null case implies an empty list, so the loop never uses it.
  vtkRenderer *scene = window->HasRenderWindow() || !fiberActors.empty() ? window->GetRenderer() : nullptr;
  for (vtkActor *a : fiberActors) {
    scene->RemoveActor(a);
    a->Delete();
  }
  fiberActors.clear();
}

// Actors and tables are released together because both are indexed by group; UpdateMarkedColor
// checks its index against the tables alone.
void FiberActors::RemoveMarkedActors() {
  for (vtkActor *a : markedActors) {
    window->GetRenderer()->RemoveActor(a);
    a->Delete();
  }
  markedActors.clear();
  for (vtkLookupTable *t : markedTables)
    t->Delete();
  markedTables.clear();
}

void FiberActors::ClearMarkedFiberActors(FiberRenderer &) { RemoveMarkedActors(); }

// Marked groups are drawn as lines even when the sets are tubes. Each gets a table of its own, so
// that one group's hue can change without touching the others.
void FiberActors::DisplayMarkedFibers(FiberRenderer &r) {
  RemoveMarkedActors();
  for (int g = 0; g < r.GetNumberOfMarkedGroups(); ++g) {
    vtkLookupTable *table = DTILookupTable::BuildSingleColorLUT(r.GetMarkedHue(g));
    markedTables.push_back(table);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(r.GetMarkedFibers(g));
    MapScalars(mapper, table, false);
    vtkActor *actor = vtkActor::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetOpacity(r.GetOpacity());
    actor->SetVisibility(r.GetVisibilityFlag());
    window->GetRenderer()->AddActor(actor);
    markedActors.push_back(actor);
  }
}

void FiberActors::UpdateMarkedColor(FiberRenderer &r, int group) {
  if (group < 0 || group >= static_cast<int>(markedTables.size()))
    return;
  const double hue = r.GetMarkedHue(group);
  // Equal ends give the whole table one hue. The mapper already points at this table, so neither
  // actor nor mapper has to be rebuilt.
  markedTables[static_cast<size_t>(group)]->SetHueRange(hue, hue);
  markedTables[static_cast<size_t>(group)]->ForceBuild();
}

// The picker doubles as the on/off flag, so a repeated call does not add a second observer.
void FiberActors::enablePicking() {
  if (picker)
    return;
  auto *callback = vtkMouseClickCallback::New();
  callback->owner = this;
  pickCallback = callback;
  // The interactor takes its own reference to the callback; the tag is what disablePicking needs
  // to remove it.
  pickObserverTag = window->GetInteractor()->AddObserver(vtkCommand::LeftButtonPressEvent, callback);
  picker = vtkCellPicker::New();
  // Lines are one pixel wide: a few pixels of slack make them pickable.
  picker->SetTolerance(0.005);
}

void FiberActors::disablePicking() {
  if (!picker)
    return;
  ClearPickActor();
  window->GetInteractor()->RemoveObserver(pickObserverTag);
  pickObserverTag = 0;
  pickCallback->Delete();
  pickCallback = nullptr;
  picker->Delete();
  picker = nullptr;
}

// Drops the highlight, its caption and the record of the picked fibre together, so
// getPickedFiberProperties returns false afterwards.
void FiberActors::ClearPickActor() {
  if (pickedFiberActor) {
    window->GetRenderer()->RemoveActor(pickedFiberActor);
    pickedFiberActor->Delete();
    pickedFiberActor = nullptr;
  }
  if (pickedFiberCaption) {
    window->GetRenderer()->RemoveActor2D(pickedFiberCaption);
    pickedFiberCaption->Delete();
    pickedFiberCaption = nullptr;
  }
  pickedFibers = nullptr;
  pickedFiber = -1;
}

// Picks the cell under the display position, finds the set or group its actor belongs to,
// translates the cell to a fibre and draws that fibre as a tube with a caption.
void FiberActors::pickFiber(int x, int y) {
  if (!picker || !renderer)
    return;
  // The old highlight leaves the scene before the pick; its thick tube would otherwise be hit in
  // place of the fibres beneath it. A click on nothing therefore ends with no fibre picked.
  ClearPickActor();
  vtkRenderer *scene = window->GetRenderer();
  picker->Pick(x, y, 0, scene);
  if (picker->GetCellId() < 0)
    return;
  vtkActor *actor = picker->GetActor();
  // An actor found in neither list belongs to something else in the scene and ends the pick.
  auto fibre = std::find(fiberActors.begin(), fiberActors.end(), actor);
  auto group = std::find(markedActors.begin(), markedActors.end(), actor);
  vtkPolyData *fibres = nullptr;
  if (fibre != fiberActors.end())
    fibres = renderer->GetDisplayedFibers(static_cast<int>(fibre - fiberActors.begin()));
  else if (group != markedActors.end())
    fibres = renderer->GetMarkedFibers(static_cast<int>(group - markedActors.begin()));
  if (!fibres)
    return;
  int64_t cell = picker->GetCellId();
  // Tubes have one strip per side, so the picked cell is not the fibre number there. With five
  // sides, strips 10 to 14 come from fibre 2 and all carry 2. Marked groups get no such array
  // here, and their cell number is used directly.
  if (auto *numbers = picker->GetDataSet()->GetCellData()->GetArray(kDisplayedFibre))
    cell = static_cast<int64_t>(numbers->GetComponent(cell, 0));
  vtkIdType n;
  const vtkIdType *ids;
  FiberPoints(fibres, cell, n, ids);
  if (n == 0)
    return;
  // Has to be set before the caption is built, since getPickedFiberProperties reads both members.
  pickedFibers = fibres;
  pickedFiber = cell;

  auto line = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  lines->InsertNextCell(n);
  for (vtkIdType k = 0; k < n; ++k)
    lines->InsertCellPoint(points->InsertNextPoint(fibres->GetPoint(ids[k])));
  line->SetPoints(points);
  line->SetLines(lines);
  double anchor[3];
  // The caption points at the middle vertex: of 7 points, the one at index 3.
  fibres->GetPoint(ids[n / 2], anchor);

  auto tube = vtkSmartPointer<vtkTubeFilter>::New();
  tube->SetNumberOfSides(10);
  tube->SetRadius(2.0);
  tube->SetInputData(line);
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputConnection(tube->GetOutputPort());
  // Without this, scalars could override the highlight colour set on the property below.
  mapper->ScalarVisibilityOff();
  pickedFiberActor = vtkActor::New();
  pickedFiberActor->SetMapper(mapper);
  pickedFiberActor->GetProperty()->SetColor(pickedFiberColor);
  scene->AddActor(pickedFiberActor);

  plat::TStringList lines8;
  getPickedFiberProperties(&lines8);
  std::string text;
  for (const std::string &l : lines8.Lines())
    text += (text.empty() ? "" : "\n") + l;
  pickedFiberCaption = vtkCaptionActor2D::New();
  pickedFiberCaption->SetCaption(text.c_str());
  pickedFiberCaption->SetAttachmentPoint(anchor);
  // Keeps the text at its font size instead of scaling it to the caption's box.
  pickedFiberCaption->GetTextActor()->SetTextScaleModeToNone();
  pickedFiberCaption->GetTextActor()->SetAlignmentPoint(0);
  pickedFiberCaption->ThreeDimensionalLeaderOn();
  pickedFiberCaption->BorderOff();
  vtkTextProperty *p = pickedFiberCaption->GetCaptionTextProperty();
  p->SetFontSize(12);
  p->SetColor(1, 0, 0);
  p->BoldOn();
  p->ItalicOff();
  p->ShadowOff();
  // VTK's own Arial face: it is built in, so it exists on every system.
  p->SetFontFamilyToArial();
  scene->AddActor2D(pickedFiberCaption);
  window->Invalidate();
}

bool FiberActors::getPickedFiberProperties(plat::TStringList *list) const {
  if (!picker || !renderer || pickedFiber < 0 || !pickedFibers)
    return false;
  return renderer->GetFiberProperties(pickedFibers, pickedFiber, list);
}

// The colour is kept for later picks and applied at once to a highlight that is showing.
void FiberActors::setPickedFiberColor(double r, double g, double b) {
  pickedFiberColor[0] = r;
  pickedFiberColor[1] = g;
  pickedFiberColor[2] = b;
  if (pickedFiberActor)
    pickedFiberActor->GetProperty()->SetColor(pickedFiberColor);
}

// Packs red into the lowest byte, then green, then blue: the default green (0, 1, 0) gives 65280.
uint32_t FiberActors::getPickedFiberColor() const {
  return Channel(pickedFiberColor[0]) + 256u * Channel(pickedFiberColor[1]) +
         65536u * Channel(pickedFiberColor[2]);
}
