// The fibre viewer's region tools: the box kept inside the volume, its
// voxels and stream, and the plane outlines laid into their planes, thinned,
// drawn toward the camera and kept in their stream.

#include "plugins/volumetrix/fibres/VoiStream.h"
#include "plugins/volumetrix/ui/BoxVoi.h"
#include "plugins/volumetrix/ui/PlaneRenderer.h"
#include "plugins/volumetrix/ui/PlaneRoi.h"
#include "plugins/volumetrix/ui/VolumeOutline.h"
#include "plugins/volumetrix/ui/tests/SceneTestSupport.h"

#include <vtkActor.h>
#include <vtkBoxWidget.h>
#include <vtkImagePlaneWidget.h>
#include <vtkImageTracerWidget.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <sstream>

namespace {

// Compared as a whole, so a change of wording in the message shows up here.
const std::string kMismatch =
    "The VOI data does not match the current dataset. Please note that you can only "
    "load VOI data that was created using the same dataset.";

// MakeVolume has to come first, because the box and the outlines work on its window and handler.
// MakeRoi has to come before Trace, which needs the tracers.
class RegionToolsTest : public SceneTest {
protected:
  // A volume of cols x rows x slices voxels one apart, world bounds 0 to
  // dimension - 1.
  void MakeVolume(int cols, int rows, int slices, const std::string &uid = "1.2.3.4") {
    MakeScene(80, 60);
    // A voxel's world position equals its index, so the tests can use the same numbers for both.
    domain = std::make_unique<SeriesDomain>(cols, rows, slices, [](int c, int, int) { return c; });
    domain->refUID = uid;
    Load(*domain);
    // The outline gives the handler its world bounds.
    RenderOutline(*handler);
  }
  void TearDown() override {
    // The outline tool points to the planes and goes before them. The series is freed only with
    // the fixture, after the base class has cleaned up.
    box.reset();
    roi.reset();
    planes.reset();
    SceneTest::TearDown();
  }
  void MakeBox() {
    box = std::make_unique<BoxVoi>(control.get(), handler.get());
    box->Enable();
  }
  // GetVoi fills voxel bounds and world bounds; null leaves one of them out.
  void WorldBox(double out[6]) { box->GetVoi(nullptr, out); }
  void MakeRoi() {
    planes = std::make_unique<PlaneRenderer>(control.get(), handler.get());
    // Outlines are drawn on the planes, so these have to exist before the tracers are set up.
    planes->renderPlanes();
    roi = std::make_unique<PlaneRoi>(control.get(), planes.get(), handler.get());
    roi->Init();
  }
  // Draws a closed outline with tracer `axis` as the tracer reports it.
  void Trace(int axis, const std::vector<std::array<double, 3>> &points) {
    auto p = vtkSmartPointer<vtkPoints>::New();
    for (const auto &q : points)
      p->InsertNextPoint(q.data());
    vtkImageTracerWidget *tracer = roi->GetTracer(axis);
    // Puts the points into the tracer as if the mouse had drawn them. The region tool is then told
    // which tracer was used, reads its points and draws the path, in that order.
    tracer->InitializeHandles(p);
    roi->SetDrawingTracer(tracer);
    roi->GetPixels();
    roi->RenderTracingPath();
  }
  std::unique_ptr<SeriesDomain> domain;
  std::unique_ptr<BoxVoi> box;
  std::unique_ptr<PlaneRenderer> planes;
  std::unique_ptr<PlaneRoi> roi;
};

TEST_F(RegionToolsTest, TheBoxStartsOnTheCentralHalfAndStaysInsideTheVolume) {
  MakeVolume(101, 101, 51);
  MakeBox();
  double b[6];
  WorldBox(b);
  // The world bounds are 0 to 100, 0 to 100 and 0 to 50; the middle half of each is 25 to 75 and
  // 12.5 to 37.5.
  const double placed[6] = {25, 75, 25, 75, 12.5, 37.5};
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(b[i], placed[i], 1e-9) << i;

  // A face dragged past the volume stays on its boundary.
  const double past[6] = {-40, 75, 25, 300, 12.5, 37.5};
  box->PlaceBox(past);
  // Placing the box sends no event, so the one that a drag would send is raised by hand; it makes
  // the tool correct the box.
  box->GetBoxWidget()->InvokeEvent(vtkCommand::InteractionEvent);
  WorldBox(b);
  EXPECT_NEAR(b[0], 0, 1e-9);
  EXPECT_NEAR(b[3], 100, 1e-9);
  // Two opposite faces dragged together stay a voxel's extent apart.
  const double together[6] = {50, 50, 25, 75, 30, 30};
  box->PlaceBox(together);
  box->GetBoxWidget()->InvokeEvent(vtkCommand::InteractionEvent);
  WorldBox(b);
  // The gap is the world extent divided by the voxel count, 100 / 101 or about 0.99 in x and 50 /
  // 51 in z. It is compared as a float, with a wider tolerance than the bounds above.
  EXPECT_NEAR(b[1] - b[0], float(100.0 / 101), 1e-6);
  EXPECT_NEAR(b[5] - b[4], float(50.0 / 51), 1e-6);
}

TEST_F(RegionToolsTest, AnAddedBoxHoldsEveryVoxelBetweenItsFaces) {
  MakeVolume(40, 30, 20);
  MakeBox();
  const double faces[6] = {10, 20, 5, 6, 2, 2};
  box->PlaceBox(faces);
  int voxels[6];
  box->GetVoi(voxels, nullptr);
  EXPECT_EQ(std::vector<int>(voxels, voxels + 6), (std::vector<int>{10, 20, 5, 6, 2, 2}));
  ASSERT_EQ(box->AddCurrentVoi(TDiffusionDomainInterface::OR), 0);
  // Both end voxels count: 10 to 20 is 11, 5 to 6 is 2, and 2 to 2 is still 1, so 22 voxels.
  EXPECT_EQ(box->GetVoi(0)->size(), 11u * 2u * 1u);
}

TEST_F(RegionToolsTest, BoxStreamsKeepTypesAndBoundsAndRefuseOtherDatasets) {
  MakeVolume(40, 30, 20);
  MakeBox();
  std::ostringstream empty;
  box->Save(empty);
  // The header is the 13-character tag, the UID's length and text, the x dimension 40, the slice
  // count 20 and the number of regions. Integers take four bytes, the lowest first; the explicit
  // length 4 keeps the zero bytes, at which a plain literal would end.
  std::string expected = std::string("Velmorane-Voi") + std::string("\x07\0\0\0", 4) + "1.2.3.4" +
                         std::string("\x28\0\0\0", 4) + std::string("\x14\0\0\0", 4) + std::string(4, '\0');
  EXPECT_EQ(empty.str(), expected);

  // The second region ends at the volume's last voxel (39, 29, 19), which has to come back without
  // being cut.
  const int a[6] = {1, 5, 2, 6, 3, 7}, b[6] = {10, 39, 0, 29, 0, 19};
  // A region is first added by its type and then given its voxels under the index it got.
  box->AddVoi(TDiffusionDomainInterface::NOT);
  box->AddVoiVoxels(0, a);
  box->AddVoi(TDiffusionDomainInterface::AND);
  box->AddVoiVoxels(1, b);
  std::ostringstream saved;
  box->Save(saved);
  std::string stream = saved.str();

  BoxVoi loaded(control.get(), handler.get());
  loaded.Enable();
  // Load starts after the 13-character tag, so the tag is cut off here.
  std::istringstream in(stream.substr(13));
  loaded.Load(in);
  ASSERT_EQ(loaded.GetNumberOfVois(), 2);
  EXPECT_EQ(loaded.GetVoiType(0), TDiffusionDomainInterface::NOT);
  EXPECT_EQ(loaded.GetVoiType(1), TDiffusionDomainInterface::AND);
  int bounds[6];
  loaded.GetVoiOuterBoundary(1, bounds);
  EXPECT_EQ(std::vector<int>(bounds, bounds + 6), std::vector<int>(b, b + 6));
  EXPECT_TRUE(sink.texts.empty());

  // Five regions in one stream: four are added, the fifth refused once.
  std::ostringstream five;
  five << "Velmorane-Voi";
  voistream::WriteInt(five, 7);
  five << "1.2.3.4";
  for (int v : {40, 20, 5})
    voistream::WriteInt(five, v);
  // A region is seven integers: its type and the first and last voxel in x, y and z. Region r
  // covers x from r to r + 1.
  for (int r = 0; r < 5; ++r)
    for (int v : {1, r, r + 1, 0, 1, 0, 1})
      voistream::WriteInt(five, v);
  BoxVoi full(control.get(), handler.get());
  full.Enable();
  std::istringstream fiveIn(five.str().substr(13));
  full.Load(fiveIn);
  EXPECT_EQ(full.GetNumberOfVois(), 4);
  // The list holds one text, so the message appears once.
  EXPECT_EQ(sink.texts, std::vector<std::string>{"You can only add 4 ROIs!"});

  // Another slice count, or the same UID with another x dimension.
  for (auto dims : {std::array<int, 3>{40, 30, 21}, std::array<int, 3>{41, 30, 20}}) {
    // Emptied for each case, so that the comparison sees only this refusal.
    sink.texts.clear();
    SeriesDomain other(dims[0], dims[1], dims[2], [](int, int, int) { return 1; });
    other.refUID = "1.2.3.4";
    ImageVolumeHandler otherHandler(control.get());
    otherHandler.init(&other);
    BoxVoi refusing(control.get(), &otherHandler);
    std::istringstream wrong(stream.substr(13));
    refusing.Load(wrong);
    EXPECT_EQ(refusing.GetNumberOfVois(), 0);
    EXPECT_EQ(sink.texts, std::vector<std::string>{kMismatch});
  }
}

TEST_F(RegionToolsTest, DamagedBoxBoundsAreClampedIntoTheVolume) {
  MakeVolume(128, 128, 60);
  MakeBox();
  std::ostringstream out;
  out << "Velmorane-Voi";
  voistream::WriteInt(out, 7);
  out << "1.2.3.4";
  // After the sizes 128 and 60 the count promises two regions, but the numbers of only one follow:
  // type 0 and x from 0 to 2000000000.
  for (int v : {128, 60, 2, 0, 0, 2000000000, 0, 10, 0, 10})
    voistream::WriteInt(out, v);
  // A count beyond the bytes left ends the read with what was read.
  std::istringstream in(out.str().substr(13));
  box->Load(in);
  ASSERT_EQ(box->GetNumberOfVois(), 1);
  // The end in x is cut to the last voxel, 127, which leaves 128 x 11 x 11 = 15488 voxels.
  EXPECT_EQ(box->GetVoi(0)->size(), 15488u);
}

TEST_F(RegionToolsTest, TracesAreThinnedLaidIntoTheirPlaneAndDrawnTowardTheCamera) {
  MakeVolume(40, 30, 20);
  MakeRoi();
  // The plane's slice is set before the trace, because the points are laid into the plane where it
  // then stands.
  planes->setSliceIndex(0, 12);
  // The x-plane trace comes back off the plane; closely spaced points go.
  Trace(0, {{3, 5, 5}, {7, 5.05, 5.09}, {1, 15, 5}, {-2, 15, 12}, {0, 5, 12}, {3, 5, 5}});
  ASSERT_NE(roi->GetTracePoints(), nullptr);
  vtkPoints *kept = roi->GetTracePoints();
  // The second point lies about 0.1 from the first within the plane and is dropped, though their x
  // values are 4 apart: only the distance in the plane counts. The last point repeats the first
  // and is not kept either.
  ASSERT_EQ(kept->GetNumberOfPoints(), 4);
  const double centreX = planes->getImagePlane(0)->GetCenter()[0];
  EXPECT_NEAR(centreX, 12, 1e-9);
  const double expected[4][2] = {{5, 5}, {15, 5}, {15, 12}, {5, 12}};
  for (int i = 0; i < 4; ++i) {
    // Equal without tolerance, since x is replaced by the plane's own centre and not moved toward
    // it.
    EXPECT_EQ(kept->GetPoint(i)[0], centreX);
    EXPECT_EQ(kept->GetPoint(i)[1], expected[i][0]);
    EXPECT_EQ(kept->GetPoint(i)[2], expected[i][1]);
  }
  EXPECT_TRUE(roi->IsDefined());
  EXPECT_EQ(roi->GetCurrentAxis(), 0);
  EXPECT_EQ(roi->GetCurrentSlice(), 12);

  // The camera on the positive z side: the path a quarter voxel toward +z.
  for (double side : {1.0, -1.0}) {
    vtkCamera *camera = control->GetRenderer()->GetActiveCamera();
    camera->SetFocalPoint(20, 15, 10);
    camera->SetPosition(20, 15, 10 + side * 100);
    Trace(2, {{3, 5, 1}, {9, 5, 1}, {9, 9, 1}, {3, 5, 1}});
    ASSERT_NE(roi->GetPathActor(), nullptr);
    // The slices lie 19 / 20 apart by the world extent, so a quarter is 0.2375. The sign follows
    // the camera, which stands at z = 110 and then at -90.
    EXPECT_NEAR(roi->GetPathActor()->GetPosition()[2], side * 19.0 / 20 * 0.25, 1e-9);
  }
}

TEST_F(RegionToolsTest, OutlineStreamsKeepTypePlaneSliceAndPoints) {
  MakeVolume(40, 30, 20);
  MakeRoi();
  planes->setSliceIndex(1, 7);
  Trace(1, {{3, 0, 5}, {9, 0, 5}, {9, 0, 9}, {3, 0, 5}});
  // The return value is the new region's index, 0 and then 1.
  ASSERT_EQ(roi->AddCurrentVoi(TDiffusionDomainInterface::NOT), 0);
  planes->setSliceIndex(2, 4);
  Trace(2, {{1, 2, 0}, {8, 2, 0}, {8, 9, 0}, {1, 2, 0}});
  ASSERT_EQ(roi->AddCurrentVoi(TDiffusionDomainInterface::OR), 1);
  // Adding a trace uses it up, and nothing is defined until the next one.
  EXPECT_FALSE(roi->IsDefined());

  // Past the added traces nothing is placed.
  roi->ClearTracingPath();
  // Only 0 and 1 exist. The call neither draws a path nor moves a plane.
  roi->PlaceVoi(2);
  EXPECT_EQ(roi->GetPathActor(), nullptr);
  EXPECT_EQ(planes->getSliceIndex(2), 4);

  std::ostringstream saved;
  roi->Save(saved);
  // Moved away from 7, so that finding it there again at the end shows that loading put it back.
  planes->setSliceIndex(1, 0);
  PlaneRoi loaded(control.get(), planes.get(), handler.get());
  loaded.Init();
  std::istringstream in(saved.str().substr(13));
  EXPECT_EQ(saved.str().substr(0, 13), "Velmorane-Roi");
  loaded.Load(in);
  ASSERT_EQ(loaded.GetNumberOfAddedPaths(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loaded.GetVoiType(i), roi->GetVoiType(i));
    EXPECT_EQ(loaded.GetAddedAxis(i), roi->GetAddedAxis(i));
    EXPECT_EQ(loaded.GetAddedSlice(i), roi->GetAddedSlice(i));
    vtkPolyData *a = roi->GetAddedPath(i), *b = loaded.GetAddedPath(i);
    // The point counts have to agree before the loop reads both paths by one index. The
    // coordinates are compared exactly, so the stream has to keep them without rounding.
    ASSERT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
    for (vtkIdType k = 0; k < a->GetNumberOfPoints(); ++k)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(a->GetPoint(k)[c], b->GetPoint(k)[c]);
  }
  // The last loaded region is shown, its plane on its slice.
  EXPECT_NE(loaded.GetPathActor(), nullptr);
  EXPECT_EQ(planes->getSliceIndex(2), 4);
  EXPECT_EQ(planes->getSliceIndex(1), 7);

  sink.texts.clear();
  // The UID is changed on the series already loaded, so the refusal shows that the comparison uses
  // its present value.
  domain->refUID = "9.9";
  PlaneRoi refusing(control.get(), planes.get(), handler.get());
  std::istringstream wrong(saved.str().substr(13));
  refusing.Load(wrong);
  EXPECT_EQ(refusing.GetNumberOfVois(), 0);
  EXPECT_EQ(sink.texts, std::vector<std::string>{kMismatch});
}

} // namespace
