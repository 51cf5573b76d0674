// The single-slice tracer: closed outlines burnt into the volume at exactly
// the grid points matplotlib puts inside them, open ones dropped.

#include "plugins/volumetrix/ui/SliceRoi.h"
#include "plugins/volumetrix/ui/tests/SliceFrameSupport.h"

#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkImageTracerWidget.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolygon.h>

#include <array>
#include <fstream>
#include <set>
#include <utility>

namespace {

constexpr int kCols = 64, kRows = 64, kSlices = 10, kSlice = 4;
constexpr double kSize[3] = {1.25, 1.25, 2};

int Value(int c, int r, int s, int) { return (c * 7 + r * 3 + s * 11) % 500; }

class SliceRoiTest : public SliceFrameTest {
protected:
  void SetUp() override {
    SliceFrameTest::SetUp();
    if (IsSkipped())
      return;
    structural = MakeSeries(kCols, kRows, kSlices, 1, Value, {}, kSize[0], kSize[1], kSize[2]);
    structural->imageSeries.geometry.ImOrient = ioAxial;
    host = std::make_unique<HostPlugin>(structural.get(), nullptr);
    host->mc->attach(&log);
    frame = &Frame(3);
    frame->renderer->setSliceIndex(kSlice);
    const int axisMap[3] = {0, 1, 2};
    roi = std::make_unique<SliceRoi>(frame->control.get(), frame->renderer.get(), frame->handler.get(), 2,
                                     axisMap, 1);
    roi->Enable();
    // Handles placed by the test stay where they are put (snapped handles
    // would sit on the voxel grid, and grid points on the outline).
    roi->GetTracer()->SnapToImageOff();
    vtkDataArray *scalars = frame->handler->getImageData()->GetPointData()->GetScalars();
    for (vtkIdType i = 0; i < scalars->GetNumberOfTuples(); ++i)
      before.push_back(scalars->GetTuple1(i));
  }
  void TearDown() override {
    roi.reset();
    SliceFrameTest::TearDown();
  }
  // Traces the outline through (u, v) in the slice plane and ends the trace.
  void Trace(const std::vector<std::array<double, 2>> &outline) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto &q : outline)
      points->InsertNextPoint(q[0], q[1], kSlice * kSize[2]);
    roi->GetTracer()->InitializeHandles(points);
    roi->GetTracer()->InvokeEvent(vtkCommand::EndInteractionEvent);
  }
  // The voxels matplotlib puts inside the thinned outline just traced.
  std::set<std::pair<int, int>> Reference(const std::string &name) {
    vtkSmartPointer<vtkPolygon> polygon;
    polygon.TakeReference(roi->GetTracePolygon());
    std::vector<double> uv;
    for (vtkIdType i = 0; polygon && i < polygon->GetPoints()->GetNumberOfPoints(); ++i) {
      double p[3];
      polygon->GetPoints()->GetPoint(i, p);
      EXPECT_DOUBLE_EQ(p[2], kSlice * kSize[2]);
      uv.push_back(p[0]);
      uv.push_back(p[1]);
    }
    WriteRaw(root + name + ".raw", uv);
    EXPECT_TRUE(RunNumPy("ui/tests/slice_roi_reference.py", root + name + ".raw " + std::to_string(kSize[0]) +
                                                                " " + std::to_string(kSize[1]) + " " + root +
                                                                name + ".txt"));
    std::set<std::pair<int, int>> inside;
    std::ifstream in(root + name + ".txt");
    for (int x, y; in >> x >> y;)
      inside.insert({x, y});
    return inside;
  }
  // The volume as the handler holds it (index x + nx (y + ny z)).
  static int Index(int c, int r, int s) { return (s * kRows + r) * kCols + c; }
  double Voxel(int c, int r, int s) const {
    return frame->handler->getImageData()->GetPointData()->GetScalars()->GetTuple1(Index(c, r, s));
  }

  SliceFrame *frame = nullptr;
  std::unique_ptr<SliceRoi> roi;
  std::vector<double> before;
};

TEST_F(SliceRoiTest, ClosedOutlinesBurnExactlyTheGridPointsInside) {
  ASSERT_EQ(roi->PlaneAxis(), 2);
  // A tilted square and a triangle, vertices off the voxel grid.
  Trace({{37.3, 28.7}, {21.3, 37.3}, {12.7, 21.3}, {28.7, 12.7}, {37.3, 28.7}});
  ASSERT_TRUE(roi->GetTracer()->IsClosed());
  std::set<std::pair<int, int>> burnt = Reference("square");
  Trace({{40.2, 44.9}, {58.3, 41.1}, {47.6, 59.4}, {40.2, 44.9}});
  ASSERT_TRUE(roi->GetTracer()->IsClosed());
  const std::set<std::pair<int, int>> triangle = Reference("triangle");
  // The square covers about 330 mm2 and the triangle 145 mm2: 1.5625 mm2 a point.
  EXPECT_NEAR(static_cast<double>(burnt.size()), 330 / 1.5625, 25);
  EXPECT_NEAR(static_cast<double>(triangle.size()), 145 / 1.5625, 15);
  burnt.insert(triangle.begin(), triangle.end());
  EXPECT_TRUE(roi->IsDefined());

  int wrong = 0;
  for (int s = 0; s < kSlices; ++s)
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const double expected =
            s == kSlice && burnt.count({c, r}) ? SliceRoi::BurntValue : before[Index(c, r, s)];
        if (Voxel(c, r, s) != expected && ++wrong < 5)
          ADD_FAILURE() << c << " " << r << " " << s << ": " << Voxel(c, r, s) << " not " << expected;
      }
  EXPECT_EQ(wrong, 0);
}

TEST_F(SliceRoiTest, AnOpenOutlineChangesNothingAndAddsNoRegion) {
  Trace({{10.3, 10.6}, {30.2, 12.4}, {20.1, 30.7}});
  EXPECT_FALSE(roi->GetTracer()->IsClosed());
  EXPECT_FALSE(roi->GetTracer()->GetEnabled());
  EXPECT_FALSE(roi->IsDefined());
  EXPECT_EQ(roi->GetPathActor(), nullptr);
  for (int s = 0; s < kSlices; ++s)
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c)
        ASSERT_EQ(Voxel(c, r, s), before[Index(c, r, s)]) << c << " " << r << " " << s;
  EXPECT_EQ(roi->AddCurrentVoi(TDiffusionDomainInterface::OR), -1);
  EXPECT_EQ(roi->GetNumberOfVois(), 0);
}

} // namespace
