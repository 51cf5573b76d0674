/*
 * Checks the small cube in the window's corner that shows how the patient lies: which picture
 * belongs on which face, how each picture is turned, and how the cube follows the camera. The
 * first three tests need no window, as they call static functions: two orientation codes give six
 * face names, the names give six planes, and the folder gives the files. The fixture's tests open
 * a series with chosen codes, build the box in the shared window and count renderers and actors
 * before and after. Names, planes and the first six actors share one face order, so an index means
 * the same face in all of them.
 */
#include "plugins/volumetrix/ui/OrientationBoxRenderer.h"
#include "plugins/volumetrix/ui/tests/SceneTestSupport.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCommand.h>
#include <vtkJPEGReader.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRendererCollection.h>
#include <vtkTexture.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// Owns the series, since the handler is given only a reference to it and uses it after Open
// returns.
class OrientationBoxTest : public SceneTest {
protected:
  // A series whose current image has the orientation code `imageCode`.
  void Open(int imageCode, int geometryCode) {
    MakeScene(120, 100);
    domain = std::make_unique<SeriesDomain>(6, 6, 4, [](int c, int, int) { return c * 10; });
    // The two codes sit in different places, one on the first image and one on the series, and the
    // box needs both.
    domain->image(0)->positionCaption = imageCode;
    domain->orientation = geometryCode;
    Load(*domain);
  }
  // Counts the renderers of the whole window, which shows whether a box was added twice or left
  // behind.
  int Renderers() const { return control->GetRenderWindow()->GetRenderers()->GetNumberOfItems(); }
  void TearDown() override {
    // The handler goes before the series it was loaded from.
    handler.reset();
    domain.reset();
    SceneTest::TearDown();
  }
  std::unique_ptr<SeriesDomain> domain;
};

TEST(OrientationBoxFaces, PicturesByOrientation) {
  using Names = std::array<std::string, 6>;
  // Names come in opposite pairs. Image codes 0 and 1 differ in the first pair's order and need
  // geometry 1 or 2, which decides the other two pairs. Codes 2 and 3 give the same faces whatever
  // the geometry, as 0 and 7 show for code 2. Other combinations give no pictures.
  const struct {
    int image, geometry;
    Names faces;
  } cases[] = {
      {0, 1, {"RIGHT.jpg", "LEFT.jpg", "SUPERIOR.jpg", "INFERIOR.jpg", "POSTERIOR.jpg", "ANTERIOR.jpg"}},
      {0, 2, {"RIGHT.jpg", "LEFT.jpg", "POSTERIOR.jpg", "ANTERIOR.jpg", "INFERIOR.jpg", "SUPERIOR.jpg"}},
      {1, 1, {"LEFT.jpg", "RIGHT.jpg", "SUPERIOR.jpg", "INFERIOR.jpg", "POSTERIOR.jpg", "ANTERIOR.jpg"}},
      {1, 2, {"LEFT.jpg", "RIGHT.jpg", "POSTERIOR.jpg", "ANTERIOR.jpg", "INFERIOR.jpg", "SUPERIOR.jpg"}},
      {2, 0, {"ANTERIOR.jpg", "POSTERIOR.jpg", "RIGHT.jpg", "LEFT.jpg", "INFERIOR.jpg", "SUPERIOR.jpg"}},
      {2, 7, {"ANTERIOR.jpg", "POSTERIOR.jpg", "RIGHT.jpg", "LEFT.jpg", "INFERIOR.jpg", "SUPERIOR.jpg"}},
      {3, 1, {"POSTERIOR.jpg", "ANTERIOR.jpg", "RIGHT.jpg", "LEFT.jpg", "INFERIOR.jpg", "SUPERIOR.jpg"}},
      {3, 0, {"POSTERIOR.jpg", "ANTERIOR.jpg", "RIGHT.jpg", "LEFT.jpg", "INFERIOR.jpg", "SUPERIOR.jpg"}},
      {0, 0, {}},
      {1, 3, {}},
      {6, 1, {}},
      {-1, 1, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(OrientationBoxRenderer::FaceNames(c.image, c.geometry), c.faces)
        << c.image << "," << c.geometry;
}

TEST(OrientationBoxFaces, LettersReadUprightFromOutsideWithTheHeadsTopUp) {
  using V = OrientationBoxRenderer::Vector;
  const auto minus = [](const V &a, const V &b) { return V{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  const auto cross = [](const V &a, const V &b) {
    return V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  // Axial (the head's top at -z), coronal (at +y) and sagittal series.
  for (const auto &[image, geometry] : {std::pair{0, 1}, {1, 2}, {2, 0}, {3, 1}}) {
    const auto names = OrientationBoxRenderer::FaceNames(image, geometry);
    const auto planes = OrientationBoxRenderer::FacePlanes(names);
    std::map<std::string, V> outward;
    for (size_t f = 0; f < 6; ++f) {
      const auto &p = planes[f];
      const V right = minus(p.point1, p.origin), up = minus(p.point2, p.origin);
      // The face's middle lies on its outward normal; seen from outside,
      // right x up points at the viewer: the letter is not mirrored.
      const V middle{p.origin[0] + (right[0] + up[0]) / 2, p.origin[1] + (right[1] + up[1]) / 2,
                     p.origin[2] + (right[2] + up[2]) / 2};
      // The cube has edge 1 and its centre at the origin, so a face's middle is half its unit
      // normal. For a middle of (0.5, 0, 0) the normal is (1, 0, 0), and right (0, 1, 0) x up (0,
      // 0, 1) gives just that; with right reversed it would be (-1, 0, 0), a mirrored letter.
      const V normal{2 * middle[0], 2 * middle[1], 2 * middle[2]};
      EXPECT_EQ(cross(right, up), normal) << image << "," << geometry << " " << names[f];
      outward[names[f]] = normal;
    }
    // A second pass, because each face's up is compared with the normal of another face, and those
    // are complete only now.
    for (size_t f = 0; f < 6; ++f) {
      const V up = minus(planes[f].point2, planes[f].origin);
      // On the top and bottom faces the direction to the head's top is perpendicular to the
      // picture and cannot be its up, so there the letters point to the front.
      const bool crown = names[f] == "SUPERIOR.jpg" || names[f] == "INFERIOR.jpg";
      EXPECT_EQ(up, outward[crown ? "ANTERIOR.jpg" : "SUPERIOR.jpg"])
          << image << "," << geometry << " " << names[f];
    }
  }
}

TEST(OrientationBoxFaces, PicturesAreInThePaletteFolder) {
  const std::string folder = OrientationBoxRenderer::PaletteFolder();
  // File names are appended directly, so the folder has to end in a slash.
  ASSERT_EQ(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::path(folder).is_absolute());
  for (const char *name : {"RIGHT", "LEFT", "SUPERIOR", "INFERIOR", "POSTERIOR", "ANTERIOR"}) {
    auto reader = vtkSmartPointer<vtkJPEGReader>::New();
    reader->SetFileName((folder + name + ".jpg").c_str());
    // Reading the file is the real check: the size comes out as 128 x 128 only if the picture
    // exists and decodes.
    reader->Update();
    int dims[3];
    reader->GetOutput()->GetDimensions(dims);
    EXPECT_EQ(dims[0], 128) << name;
    EXPECT_EQ(dims[1], 128) << name;
  }
}

TEST_F(OrientationBoxTest, NoBoxWithoutAnOrientation) {
  Open(6, 1);
  OrientationBoxRenderer box(control.get(), handler.get());
  // Counted after the constructor, so the comparison covers renderBox alone.
  const int before = Renderers();
  box.renderBox();
  EXPECT_EQ(box.getBoxRenderer(), nullptr);
  EXPECT_EQ(Renderers(), before);
  // VTK's observer tags start at 1, so 0 means that no observer was added.
  EXPECT_EQ(box.getMoveObserverTag(), 0u);
  box.clear();
}

TEST_F(OrientationBoxTest, OneCornerRendererWithTheFaces) {
  Open(0, 1);
  OrientationBoxRenderer box(control.get(), handler.get());
  // Updating or clearing before the box exists, and clearing twice, must be harmless.
  box.update(); // nothing to turn yet
  box.clear();
  box.clear();
  const int before = Renderers();
  box.renderBox();
  box.renderBox();
  ASSERT_NE(box.getBoxRenderer(), nullptr);
  // The second renderBox adds no second renderer.
  EXPECT_EQ(Renderers(), before + 1);
  const double *viewport = box.getBoxRenderer()->GetViewport();
  // Left, bottom, right and top as fractions of the window: the lower right corner, here 18 x 15
  // pixels of 120 x 100.
  const double expected[4] = {0.85, 0, 1.0, 0.15};
  for (int i = 0; i < 4; ++i)
    EXPECT_DOUBLE_EQ(viewport[i], expected[i]);
  // VTK passes over a renderer that is not interactive when it looks for the one under the mouse,
  // so a drag in the corner still turns the main scene.
  EXPECT_FALSE(box.getBoxRenderer()->GetInteractive());
  // Six textured faces in the table's order, then the edges.
  vtkActorCollection *actors = box.getBoxRenderer()->GetActors();
  ASSERT_EQ(actors->GetNumberOfItems(), 7);
  const auto names = OrientationBoxRenderer::FaceNames(0, 1);
  actors->InitTraversal();
  for (int face = 0; face < 6; ++face) {
    vtkActor *a = actors->GetNextActor();
    ASSERT_NE(a->GetTexture(), nullptr);
    auto *reader = vtkJPEGReader::SafeDownCast(a->GetTexture()->GetInputAlgorithm());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(std::string(reader->GetFileName()),
              OrientationBoxRenderer::PaletteFolder() + names[static_cast<size_t>(face)]);
  }
  // The same traversal goes on to the seventh actor, the edges, which have no picture.
  EXPECT_EQ(actors->GetNextActor()->GetTexture(), nullptr);
  Grab(); // draws without complaint
  box.clear();
  EXPECT_EQ(box.getBoxRenderer(), nullptr);
  EXPECT_EQ(Renderers(), before);
  box.clear();
}

TEST_F(OrientationBoxTest, TurnsWithTheCameraOnlyWhileTheLeftButtonIsDown) {
  Open(2, 0);
  OrientationBoxRenderer box(control.get(), handler.get());
  box.renderBox();
  ASSERT_NE(box.getBoxRenderer(), nullptr);
  vtkCamera *camera = control->GetRenderer()->GetActiveCamera();
  camera->Azimuth(30);
  camera->Elevation(20);
  // Elevation turns the camera without its view-up vector, so the two are made perpendicular
  // again.
  camera->OrthogonalizeViewUp();
  // This is the last of the seven actors, the edges; all of them turn alike.
  vtkActor *face = box.getBoxRenderer()->GetActors()->GetLastActor();
  vtkRenderWindowInteractor *interactor = control->GetInteractor();
  interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
  EXPECT_DOUBLE_EQ(face->GetOrientation()[0], 0);
  EXPECT_DOUBLE_EQ(face->GetOrientation()[1], 0);
  EXPECT_FALSE(OrientationBoxRenderer::Following());

  box.update();
  // Points into the camera's own storage, so it has to be used before the camera turns again.
  const double *wanted = camera->GetOrientation();
  vtkActorCollection *actors = box.getBoxRenderer()->GetActors();
  actors->InitTraversal();
  while (vtkActor *a = actors->GetNextActor())
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(a->GetOrientation()[k], wanted[k], 1e-9);

  // The camera turns first, so that the move with the button down has a new angle to copy.
  camera->Azimuth(-50);
  interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
  EXPECT_TRUE(OrientationBoxRenderer::Following());
  interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
  EXPECT_NEAR(face->GetOrientation()[1], camera->GetOrientation()[1], 1e-9);
  interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
  // The flag is static and outlives this box, so the release also leaves it off for the next test.
  EXPECT_FALSE(OrientationBoxRenderer::Following());
  box.clear();
}

} // namespace
