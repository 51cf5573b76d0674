/*
 * Draws a small lettered cube in the lower right corner, in a renderer of its own, and turns it
 * with the main camera. renderBox chooses the face pictures from the image's codes, builds the six
 * planes and the edges, and hooks three observers to the interactor. Dragging then turns the cube
 * through the rotate callback, and update runs the same callback without a drag. clear undoes all
 * of it and has to run while the render window still exists.
 */
#include "plugins/volumetrix/ui/OrientationBoxRenderer.h"

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "utilities/NApplicationGlobals.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkCubeSource.h>
#include <vtkExtractEdges.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkJPEGReader.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTexture.h>
#include <vtkTubeFilter.h>

#include <filesystem>
#include <system_error>

namespace {

// One flag for the boxes of all windows: a press or release seen by any of them changes it for
// every one, and Following reports it.
bool leftButtonDown = false;

class vtkEnableOrientationBoxCallback : public vtkCommand {
public:
  static vtkEnableOrientationBoxCallback *New() { return new vtkEnableOrientationBoxCallback; }
  void Execute(vtkObject *, unsigned long, void *) override { leftButtonDown = true; }
};

class vtkDisableOrientationBoxCallback : public vtkCommand {
public:
  static vtkDisableOrientationBoxCallback *New() { return new vtkDisableOrientationBoxCallback; }
  void Execute(vtkObject *, unsigned long, void *) override { leftButtonDown = false; }
};

// The box's own camera stays put and its actors are turned instead. Both renderers are uncounted
// pointers, which is why clear removes this observer before it deletes the box renderer.
class vtkRotateOrientationBoxCallback : public vtkCommand {
public:
  static vtkRotateOrientationBoxCallback *New() { return new vtkRotateOrientationBoxCallback; }
  void Execute(vtkObject *, unsigned long eventId, void *) override {
    if (!boxRenderer || !mainRenderer)
      return;
    // Mouse moves count only while the left button is held; kUpdateEvent passes without it.
    if (!leftButtonDown && eventId != OrientationBoxRenderer::kUpdateEvent)
      return;
    const double *orientation = mainRenderer->GetActiveCamera()->GetOrientation();
    vtkActorCollection *actors = boxRenderer->GetActors();
    actors->InitTraversal();
    // Faces and edges take the same angles and are centred on the origin, so the cube turns as one
    // piece.
    while (vtkActor *a = actors->GetNextActor())
      a->SetOrientation(orientation[0], orientation[1], orientation[2]);
  }
  vtkRenderer *boxRenderer = nullptr;
  vtkRenderer *mainRenderer = nullptr;
};

// Outward normals of the cube's faces, in the order of the face pictures.
const OrientationBoxRenderer::Vector kNormals[6] = {{-1, 0, 0}, {1, 0, 0},  {0, 0, -1},
                                                    {0, 0, 1},  {0, -1, 0}, {0, 1, 0}};

// Right-handed cross product: (0, 0, 1) with (1, 0, 0) gives (0, 1, 0).
OrientationBoxRenderer::Vector Cross(const OrientationBoxRenderer::Vector &a,
                                     const OrientationBoxRenderer::Vector &b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

OrientationBoxRenderer::OrientationBoxRenderer(TvtkBorlandRenderWindow *renderWindow,
                                               ImageVolumeHandler *volumeHandler)
    : renderWindow(renderWindow), volumeHandler(volumeHandler) {}

bool OrientationBoxRenderer::Following() { return leftButtonDown; }

// The names follow the order of kNormals: -x, +x, -z, +z, -y, +y. For codes 0 and 1 the geometry
// decides the last four faces, and the two codes differ by swapping the x faces; codes 2 and 3
// ignore the geometry. Any other combination gives six empty strings, which renderBox takes as no
// box.
std::array<std::string, 6> OrientationBoxRenderer::FaceNames(int imageCode, int geometryCode) {
  const std::string R = "RIGHT.jpg", L = "LEFT.jpg", S = "SUPERIOR.jpg", I = "INFERIOR.jpg",
                    P = "POSTERIOR.jpg", A = "ANTERIOR.jpg";
  switch (imageCode) {
  case 0:
  case 1: {
    const std::string &x0 = imageCode == 0 ? R : L, &x1 = imageCode == 0 ? L : R;
    if (geometryCode == 1)
      return {x0, x1, S, I, P, A};
    if (geometryCode == 2)
      return {x0, x1, P, A, I, S};
    return {};
  }
  case 2:
    return {A, P, R, L, I, S};
  case 3:
    return {P, A, R, L, I, S};
  default:
    return {};
  }
}

std::array<OrientationBoxRenderer::FacePlane, 6>
OrientationBoxRenderer::FacePlanes(const std::array<std::string, 6> &names) {
  // Each letter stands upright as seen from outside with the head's top up;
  // on the top and bottom faces the front is up.
  const auto normalOf = [&](const std::string &name, const Vector &otherwise) {
    for (size_t f = 0; f < 6; ++f)
      if (names[f] == name)
        return kNormals[f];
    return otherwise;
  };
  const Vector superior = normalOf("SUPERIOR.jpg", {0, 0, 1}), anterior = normalOf("ANTERIOR.jpg", {0, 1, 0});
  std::array<FacePlane, 6> planes;
  for (size_t f = 0; f < 6; ++f) {
    const Vector &n = kNormals[f];
    // The cross product vanishes when the face looks along the head's axis, where superior cannot
    // serve as the up direction.
    const bool crown = Cross(n, superior) == Vector{0, 0, 0};
    const Vector up = crown ? anterior : superior, right = Cross(up, n);
    FacePlane &p = planes[f];
    for (int k = 0; k < 3; ++k) {
      // Gives a unit square half a unit out from the centre. For normal (1, 0, 0) and up (0, 0,
      // 1), right is (0, 1, 0): the origin is (0.5, -0.5, -0.5), point1 (0.5, 0.5, -0.5) and
      // point2 (0.5, -0.5, 0.5). Since right x up is the normal again, the plane faces outward.
      p.origin[k] = 0.5 * (n[k] - right[k] - up[k]);
      p.point1[k] = p.origin[k] + right[k];
      p.point2[k] = p.origin[k] + up[k];
    }
  }
  return planes;
}

std::string OrientationBoxRenderer::PaletteFolder() {
  namespace fs = std::filesystem;
  // With an error code the file system calls report failure through it instead of throwing.
  std::error_code ec;
  fs::path exe = NApplicationGlobals::GetInstance()->exeName;
  if (exe.empty())
    exe = fs::read_symlink("/proc/self/exe", ec);
  // Palette lies beside the program's folder: /opt/app/bin/viewer gives /opt/app/Palette/. The
  // weak form also accepts a path that does not exist.
  fs::path folder = fs::weakly_canonical(fs::absolute(exe, ec).parent_path() / ".." / "Palette", ec);
  std::string text = folder.string();
  // Picture names are appended directly, so the slash has to be there.
  if (text.empty() || text.back() != '/')
    text += '/';
  return text;
}

// Clears first, so a repeated call replaces the box and its observers instead of adding more. The
// new box stands unturned until a drag or a call of update.
void OrientationBoxRenderer::renderBox() {
  clear();
  if (!renderWindow || !volumeHandler || !volumeHandler->getDomain())
    return;
  WinDomainInterface *domain = volumeHandler->getDomain();
  nImage *image = domain->getCurrentImage();
  // Without a current image the code becomes 6, for which FaceNames has no pictures.
  const int imageCode = image ? image->positionCaption : 6;
  const std::array<std::string, 6> names = FaceNames(imageCode, domain->getImageGeometryImOrient());
  // Codes without pictures (none determined, or a geometry the table has no
  // row for) make no box.
  if (names[0].empty())
    return;
  const std::string folder = PaletteFolder();

  // This reference is released in clear; a non-null pointer also tells clear that there is
  // something to undo.
  boxRenderer = vtkRenderer::New();
  renderWindow->GetRenderWindow()->AddRenderer(boxRenderer);
  boxRenderer->SetViewport(0.85, 0, 1.0, 0.15);
  boxRenderer->ResetCamera();
  const std::array<FacePlane, 6> planes = FacePlanes(names);
  for (int face = 0; face < 6; ++face) {
    auto reader = vtkSmartPointer<vtkJPEGReader>::New();
    reader->SetFileName((folder + names[static_cast<size_t>(face)]).c_str());
    auto texture = vtkSmartPointer<vtkTexture>::New();
    texture->SetInputConnection(reader->GetOutputPort());
    texture->RepeatOff();
    texture->InterpolateOn();
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    const FacePlane &p = planes[static_cast<size_t>(face)];
    plane->SetOrigin(p.origin[0], p.origin[1], p.origin[2]);
    plane->SetPoint1(p.point1[0], p.point1[1], p.point1[2]);
    plane->SetPoint2(p.point2[0], p.point2[1], p.point2[2]);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(plane->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->SetTexture(texture);
    boxRenderer->AddActor(actor);
  }
  // The default cube has unit sides around the origin, so its edges run exactly along the borders
  // of the six planes.
  auto cube = vtkSmartPointer<vtkCubeSource>::New();
  auto edges = vtkSmartPointer<vtkExtractEdges>::New();
  edges->SetInputConnection(cube->GetOutputPort());
  auto tubes = vtkSmartPointer<vtkTubeFilter>::New();
  tubes->SetInputConnection(edges->GetOutputPort());
  tubes->SetRadius(0.01);
  tubes->SetNumberOfSides(6);
  tubes->UseDefaultNormalOn();
  tubes->SetDefaultNormal(0.577, 0.577, 0.577);
  auto edgeMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  edgeMapper->SetInputConnection(tubes->GetOutputPort());
  auto edgeActor = vtkSmartPointer<vtkActor>::New();
  edgeActor->SetMapper(edgeMapper);
  boxRenderer->AddActor(edgeActor);
  // Mouse interaction belongs to the main renderer.
  boxRenderer->InteractiveOff();

  vtkRenderWindowInteractor *interactor = renderWindow->GetInteractor();
  auto press = vtkSmartPointer<vtkEnableOrientationBoxCallback>::New();
  auto release = vtkSmartPointer<vtkDisableOrientationBoxCallback>::New();
  auto rotate = vtkSmartPointer<vtkRotateOrientationBoxCallback>::New();
  rotate->boxRenderer = boxRenderer;
  rotate->mainRenderer = renderWindow->GetRenderer();
  // The camera styles take the mouse's focus on a press; passive observers
  // still see the events then.
  press->PassiveObserverOn();
  release->PassiveObserverOn();
  rotate->PassiveObserverOn();
  // The interactor keeps the commands alive once the local pointers go. The tags are needed to
  // remove them, and update finds the rotate command by the last one.
  pressObserverTag = interactor->AddObserver(vtkCommand::LeftButtonPressEvent, press);
  releaseObserverTag = interactor->AddObserver(vtkCommand::LeftButtonReleaseEvent, release);
  moveObserverTag = interactor->AddObserver(vtkCommand::MouseMoveEvent, rotate);
}

void OrientationBoxRenderer::clear() {
  if (!boxRenderer)
    return;
  // Observers go first, because the rotate command still points at the renderer deleted below.
  if (vtkRenderWindowInteractor *interactor = renderWindow->GetInteractor())
    for (unsigned long *tag : {&pressObserverTag, &releaseObserverTag, &moveObserverTag}) {
      interactor->RemoveObserver(*tag);
      *tag = 0;
    }
  boxRenderer->RemoveAllViewProps();
  renderWindow->GetRenderWindow()->RemoveRenderer(boxRenderer);
  boxRenderer->Delete();
  boxRenderer = nullptr;
}

// For camera changes that come without a drag. It runs the rotate command directly with
// kUpdateEvent, does nothing while no box is shown, and leaves the rendering to the caller.
void OrientationBoxRenderer::update() {
  if (moveObserverTag < 1 || !renderWindow)
    return;
  vtkRenderWindowInteractor *interactor = renderWindow->GetInteractor();
  if (vtkCommand *command = interactor ? interactor->GetCommand(moveObserverTag) : nullptr)
    command->Execute(interactor, kUpdateEvent, nullptr);
}
