// The fibre model reads what the diffusion plug-in's tracker writes.
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/FiberTracker.h"
#include "plugins/anisoplug/tests/FiberTestSupport.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/core/tests/VolumeTestSupport.h"
#include "plugins/volumetrix/fibres/DTILookupTable.h"
#include "plugins/volumetrix/fibres/FiberRenderer.h"
#include "plugins/volumetrix/fibres/FiberSubset.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

namespace {

using TrackerStreamTest = TrackingTest;

// Sends tracks from the real tracker straight into a renderer and compares every point and sum
// with the tracker's own list. The volume has the series' 16 x 16 x 4 grid, so positions differ
// only by the row and slice flips and the voxel size.
TEST_F(TrackerStreamTest, TrackedFibresLoadWithTheirCountsSumsAndColours) {
  TensorSeries series(16, 16, 4);
  series.uid = "1.2.3";
  DTIAttrib::GetInstance()->fDoDTI_TraceW_map = true;
  DTIAttrib::GetInstance()->FiberTrackingMinLength = 5;
  // Only row 5 of slice 1 has a direction, along x, so tracks can run only along that row.
  FiberTracker &t = Tracker(series, Tract([](int, int y, int z) -> std::optional<std::array<float, 3>> {
                              if (y == 5 && z == 1)
                                return std::array<float, 3>{1, 0, 0};
                              return std::nullopt;
                            }));
  for (int x = 0; x < 16; ++x)
    t.FillAttribute(x, 5, 1, 10.0f + x);
  t.DoTracking(nullptr);
  t.FillOutputTracks();
  ASSERT_NE(t.GetOutput(), nullptr);
  ASSERT_GT(t.GetNumberOfTracks(), 0);

  SeriesDomain domain(16, 16, 4, [](int, int, int) { return 0; });
  ImageVolumeHandler handler(nullptr);
  handler.init(&domain);
  FiberRenderer renderer(nullptr, &handler);
  ASSERT_EQ(renderer.setInputFibers(t.GetOutput()), 1);
  // No box means that the tracker's stream raised neither an error nor the dataset question.
  EXPECT_TRUE(sink.texts.empty());
  // Null input is refused, yet the set loaded before stays, as the checks below still read it.
  EXPECT_EQ(renderer.setInputFibers(nullptr), -1);
  EXPECT_TRUE(renderer.HasFA());
  EXPECT_TRUE(renderer.HasVR());
  EXPECT_FALSE(renderer.HasADC());

  vtkPolyData *set = renderer.GetFiberSet(0);
  ASSERT_EQ(set->GetLines()->GetNumberOfCells(), t.GetNumberOfTracks());
  vtkDataArray *fa = set->GetCellData()->GetArray("FA");
  vtkDataArray *vr = set->GetCellData()->GetArray("VR");
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(vr, nullptr);
  vtkIdType id = 0;
  for (vtkIdType c = 0; c < t.GetNumberOfTracks(); ++c) {
    const FiberTrack &track = *t.GetTracks()[static_cast<size_t>(c)];
    vtkIdType n;
    const vtkIdType *ids;
    FiberPoints(set, c, n, ids);
    ASSERT_EQ(n, track.GetNumberOfVoxels());
    double faSum = 0, vrSum = 0;
    for (const auto &p : track.GetVoxelList()) {
      double q[3];
      set->GetPoint(id, q);
      EXPECT_NEAR(q[0], p[0] * 0.9, 1e-4);
      EXPECT_NEAR(q[1], (16 - 1 - p[1]) * 0.8, 1e-4);
      EXPECT_NEAR(q[2], (4 - 1 - p[2]) * 3.0, 1e-4);
      // Direction (1, 0, 0) of an orientation-1 series is pure red.
      EXPECT_EQ(set->GetPointData()->GetScalars()->GetComponent(id, 0), 180);
      faSum += 0.8;
      // Whole division by 85 gives back the column: a fourth component from 255 to 339 yields 3,
      // hence the value 13.
      vrSum += 10.0 + static_cast<int>(p[3]) / (17 * 5);
      ++id;
    }
    EXPECT_NEAR(fa->GetComponent(c, 0), faSum, 1e-3);
    // The second component sums squares, 0.8 * 0.8 for each point: five points give 4.0 in the
    // first and 3.2 in the second.
    EXPECT_NEAR(fa->GetComponent(c, 1), 0.64 * n, 1e-3);
    EXPECT_NEAR(vr->GetComponent(c, 0), vrSum, 1e-2);
  }
  // Together with the running id this shows that no point was lost or added between tracker and
  // renderer.
  EXPECT_EQ(set->GetNumberOfPoints(), FiberTrack::GetNAssignedPoints());
  // FiberTest clears this shared table in its TearDown; this test uses another fixture and does it
  // here.
  DTILookupTable::clearInstance();
}

} // namespace
