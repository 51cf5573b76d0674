/*
 * Checks which fibres stay visible after selection by voxel regions, by a box and by traced
 * outlines, and the texts shown for a picked fibre or a marked group. The main fixture loads four
 * fibres with known paths and attaches the renderer to the VoiContainer singleton, so regions
 * added there take part in the selection. Results are read from the displayed set, whose cellIDs
 * array leads back to the fibres of the loaded set. The last test compares a box selection of
 * random walks with a Python reference.
 */
#include "plugins/volumetrix/fibres/tests/FiberTestSupport.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

namespace {

using VT = TDiffusionDomainInterface;

// Four fibres in a 20 x 20 x 10 volume, given by the voxels they pass:
// 0 along x at (j 2, k 2), 1 along x at (j 5, k 2), 2 along y at (i 10, k 5),
// 3 a single point in voxel (3, 3, 3).
class FiberSelectionTest : public FiberTest {
protected:
  // The stream point that lands at the centre of volume voxel (i, j, k).
  static std::array<float, 3> Vox(float i, float j, float k) { return {i + 0.5f, 18.5f - j, 8.5f - k}; }
  void SetUp() override {
    FiberTest::SetUp();
    MakeVolume(20, 20, 10);
    LoadFibres();
  }
  void LoadFibres() {
    StreamSpec s;
    // No flags are set, so the fibres carry no statistics pairs, only points and colours.
    s.flags = 0;
    StreamFibre f[4];
    for (int i = 0; i < 20; ++i) {
      // Voxel (4, 2, 2) becomes the stream point (4.5, 16.5, 6.5), since j and k run against the
      // stream's y and z.
      f[0].points.push_back(Vox(static_cast<float>(i), 2, 2));
      f[1].points.push_back(Vox(static_cast<float>(i), 5, 2));
      f[2].points.push_back(Vox(10, static_cast<float>(i), 5));
    }
    f[3].points.push_back(Vox(3, 3, 3));
    for (StreamFibre &x : f) {
      x.colours.assign(x.points.size(), 180);
      s.sets[0].push_back(x);
    }
    const std::vector<uint8_t> bytes = s.Build();
    ASSERT_EQ(renderer->BuildFibers(bytes.data(), bytes.size()), 1);
    // Fetched on each load, because a test may have deleted the singleton in between. The new
    // instance also has to be given the renderer again.
    container = VoiContainer::getInstance();
    container->EnableFiberSelection(renderer.get());
  }
  // The fibre ids (of the loaded set) shown now.
  std::set<int> Shown() const {
    vtkPolyData *p = renderer->GetDisplayedFibers(0);
    auto *ids = vtkIntArray::SafeDownCast(p->GetCellData()->GetArray("cellIDs"));
    std::set<int> out;
    // The position of a line in the displayed set changes with the selection, so the stored id is
    // used instead of c.
    for (vtkIdType c = 0; c < p->GetLines()->GetNumberOfCells(); ++c)
      out.insert(ids->GetValue(c));
    return out;
  }
  // A region of `type` over the voxel box (inclusive bounds), tagged and selected.
  void AddRegion(VT::VoiType type, std::array<int, 6> box) {
    const int index = container->AddVoi(type);
    container->AddVoiVoxels(index, box.data());
    // Sent last, when the region already has its voxels, so that whoever reacts to it finds the
    // region complete.
    container->Notify(VoiContainer::VoiAdded);
  }
  // A square trace on the plane x = const (axis 0) or z = const (axis 2), world coordinates.
  static vtkSmartPointer<vtkPoints> Square(int axis, double at, double a0, double a1, double b0, double b1) {
    auto p = vtkSmartPointer<vtkPoints>::New();
    // The corners go round the square, and the first one is not repeated at the end.
    const double corners[4][2] = {{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}};
    for (const auto &c : corners) {
      if (axis == 0)
        p->InsertNextPoint(at, c[0], c[1]);
      else
        p->InsertNextPoint(c[0], c[1], at);
    }
    return p;
  }
  VoiContainer *container = nullptr;
};

TEST_F(FiberSelectionTest, VoxelRegionsByType) {
  // A crosses fibres 0 and 1, B only fibre 0. In the case of NOT A with OR B, fibre 0 passes both
  // and stays, so here OR wins over NOT, while fibre 1 passes A alone and is hidden.
  const std::array<int, 6> A = {4, 5, 0, 19, 2, 2}, B = {14, 15, 2, 2, 2, 2};
  struct Case {
    const char *what;
    std::vector<std::pair<VT::VoiType, std::array<int, 6>>> regions;
    std::set<int> shown;
  } cases[] = {
      {"AND A and B", {{VT::AND, A}, {VT::AND, B}}, {0}},
      {"AND A", {{VT::AND, A}}, {0, 1}},
      // With no AND region, fibres passing no region match the (empty) AND bits.
      {"OR A", {{VT::OR, A}}, {0, 1, 2, 3}},
      // NOT hides what passes it; fibres passing nothing stay.
      {"NOT A, OR B", {{VT::NOT, A}, {VT::OR, B}}, {0, 2, 3}},
      {"NOT A", {{VT::NOT, A}}, {2, 3}},
  };
  for (const Case &c : cases) {
    // Removes the regions of the case before. LoadFibres then has to run before AddRegion, because
    // the container pointer is stale until it does.
    VoiContainer::deleteInstance();
    renderer->ClearFibers();
    LoadFibres();
    for (const auto &r : c.regions)
      AddRegion(r.first, r.second);
    renderer->SelectFibers();
    EXPECT_EQ(Shown(), c.shown) << c.what;
  }
}

TEST_F(FiberSelectionTest, BoxSelection) {
  // The upper bounds of this box are exclusive, unlike those of the regions: 2, 3 means row 2
  // alone. Fibre 1 in row 5 therefore stays out.
  const int row2[6] = {0, 20, 2, 3, 2, 3};
  renderer->SelectFibers(row2);
  EXPECT_EQ(Shown(), (std::set<int>{0}));
  const int column[6] = {10, 11, 0, 20, 5, 6};
  renderer->SelectFibers(column);
  EXPECT_EQ(Shown(), (std::set<int>{2}));
  // An empty box shows the OR-flagged fibres only.
  AddRegion(VT::OR, {0, 19, 5, 5, 2, 2});
  // The first axis runs from 0 to 0 and so holds no voxel. What remains is fibre 1, which the OR
  // region in row 5 has flagged.
  const int empty[6] = {0, 0, 0, 20, 0, 10};
  renderer->SelectFibers(empty);
  EXPECT_EQ(Shown(), (std::set<int>{1}));
  EXPECT_TRUE(renderer->InitSelectionFilters());
}

TEST_F(FiberSelectionTest, TracedOutlines) {
  // Plane A at x voxel 4.5 around fibre 0; plane B at x voxel 14.5 around fibres 0 and 1.
  const double z = 2.5 * 3.0;
  // In y, fibre 0 lies at 2.5 * 0.8 = 2.0 mm and fibre 1 at 5.5 * 0.8 = 4.4 mm. The range 1 to 3
  // takes in the first only, the range 1 to 5 both.
  auto a = Square(0, 4.5 * 0.9, 1.0, 3.0, z - 1, z + 1);
  auto b = Square(0, 14.5 * 0.9, 1.0, 5.0, z - 1, z + 1);
  // Unlike with voxel regions, a NOT outline wins over an OR outline: in the third case fibre 0
  // passes both and is hidden. In the last case fibre 0 comes in through AND and fibre 1 through
  // OR.
  struct Case {
    const char *what;
    VT::VoiType ta, tb;
    std::set<int> shown;
  } cases[] = {
      {"OR, OR", VT::OR, VT::OR, {0, 1, 2, 3}},
      {"AND, AND", VT::AND, VT::AND, {0}},
      {"NOT, OR", VT::NOT, VT::OR, {1, 2, 3}},
      {"AND, OR", VT::AND, VT::OR, {0, 1}},
  };
  for (const Case &c : cases) {
    container->ClearVois();
    // The regions are added before the traces and in the same order, so that the first type goes
    // with outline a and the second with b.
    container->AddVoi(c.ta);
    container->AddVoi(c.tb);
    renderer->SetROITrace(a, 0, -1);
    // Slot -1 on the empty state gave the first trace, and slot 0 now adds a second one after it,
    // as the count below confirms.
    renderer->SetROITrace(b, 0, 0);
    EXPECT_EQ(renderer->GetNumberOfTraces(), 2) << c.what;
    ASSERT_NE(renderer->GetRoiFibers(), nullptr);
    EXPECT_EQ(Shown(), c.shown) << c.what;
    renderer->ClearROIData();
  }
  // A slot beyond the end is ignored.
  renderer->SetROITrace(a, 0, 3);
  EXPECT_EQ(renderer->GetNumberOfTraces(), 0);
}

TEST_F(FiberSelectionTest, FirstTraceAndSegmentsInThePlane) {
  // Slot 0 on an empty state; the one-point fibre never passes.
  container->AddVoi(VT::AND);
  // The square is wide enough for fibres 0 and 1. Fibre 2 runs along y at 10.5 * 0.9 = 9.45 mm and
  // never meets the plane at 4.05 mm.
  auto a = Square(0, 4.5 * 0.9, 0.0, 10.0, 0.0, 30.0);
  renderer->SetROITrace(a, 0, -1);
  EXPECT_EQ(renderer->GetNumberOfTraces(), 1);
  EXPECT_EQ(Shown(), (std::set<int>{0, 1}));
  // Without an AND trace the one-point fibre stays.
  container->SetVoiType(0, VT::OR);
  renderer->SelectFibers();
  EXPECT_EQ(Shown(), (std::set<int>{0, 1, 2, 3}));

  // A segment lying in the trace's plane passes when its first point is inside.
  renderer->ClearROIData();
  auto flat = Square(2, 7.5, 0.0, 3.0, 0.0, 3.0);
  renderer->SetROITrace(flat, 2, -1);
  // The square covers 0 to 3 in x and y, so x = 1 is inside while 5 and 8 are not. All three
  // points share the plane's z, which leaves no crossing to compute.
  const double inside[3] = {1, 1, 7.5}, outside[3] = {5, 1, 7.5}, far[3] = {8, 1, 7.5};
  EXPECT_TRUE(renderer->PassThroughROI(outside, inside, 0));
  EXPECT_FALSE(renderer->PassThroughROI(far, outside, 0));
  // This segment goes from z 9 to 6 and crosses the plane at (1, 1), inside the square. The one
  // from 12 to 9 below stays on one side and must fail, although its x and y fit.
  const double above[3] = {1, 1, 9}, below[3] = {1, 1, 6};
  EXPECT_TRUE(renderer->PassThroughROI(above, below, 0));
  const double high[3] = {1, 1, 12};
  EXPECT_FALSE(renderer->PassThroughROI(high, above, 0));
  // The list has one entry per trace, and only one trace is set here.
  EXPECT_TRUE(renderer->ShouldFiberBeVisible({true}));
}

TEST_F(FiberSelectionTest, TestSetHasOneTuplePerFibre) {
  renderer->ClearFibers();
  renderer->BuildRoiTestFibers();
  vtkPolyData *set = renderer->GetFiberSet(0);
  EXPECT_EQ(set->GetLines()->GetNumberOfCells(), 11 * 11);
  // Each of the 121 fibres has seven points, but the cell arrays must hold one tuple per fibre and
  // not one per point.
  EXPECT_EQ(set->GetNumberOfPoints(), 11 * 11 * 7);
  EXPECT_EQ(set->GetCellData()->GetArray("fibers")->GetNumberOfTuples(), 121);
  EXPECT_EQ(set->GetCellData()->GetArray("fibers")->GetComponent(5, 0), 0);
}

// A set of `fibres` straight fibres of `points` points built in memory.
vtkPolyData *Straight(FiberRenderer &r, int fibres, int points, double spacing, std::array<float, 2> fa,
                      std::array<float, 2> lambda) {
  // The caller owns the result and has to call Delete on it.
  vtkPolyData *p = r.AllocateFiberStructure();
  for (int f = 0; f < fibres; ++f) {
    p->GetLines()->InsertNextCell(points);
    for (int k = 0; k < points; ++k) {
      // The point is stored first and its new id goes straight into the line. The scalar below
      // keeps the point data as long as the list of points.
      p->GetLines()->InsertCellPoint(p->GetPoints()->InsertNextPoint(k * spacing, f, 0));
      p->GetPointData()->GetScalars()->InsertNextTuple1(180);
    }
    vtkIntArray::SafeDownCast(p->GetCellData()->GetArray("cellIDs"))->InsertNextValue(f);
    p->GetCellData()->GetArray("fibers")->InsertNextTuple2(0, 0);
    // The FA and LAMBDA arrays can be absent from the structure and are then skipped. Those
    // present get one tuple per fibre, which keeps them in step with the lines.
    if (auto *a = p->GetCellData()->GetArray("FA"))
      a->InsertNextTuple2(fa[0], fa[1]);
    for (const char *name : {"LAMBDA_1", "LAMBDA_2", "LAMBDA_3"})
      if (auto *a = p->GetCellData()->GetArray(name))
        a->InsertNextTuple2(lambda[0], lambda[1]);
  }
  return p;
}

TEST_F(FiberSelectionTest, PickedFibreTexts) {
  // Set before the structure is allocated, so that it and the texts follow the same properties.
  renderer->SetPropertyFlags(true, false, false, false);
  // 40 points over 52.34 mm, FA sums of mean 0.5 and deviation 0.1.
  vtkPolyData *p = Straight(*renderer, 1, 40, 52.34 / 39, {20.0f, 10.39f}, {0, 0});
  plat::TStringList lines;
  ASSERT_TRUE(renderer->GetFiberProperties(p, 0, &lines));
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"Distance: 52.3 mm", "FA: 0.500 +- 0.100"}));
  p->Delete();

  // With a single point there is no gap and n - 1 is 0, so both the distance and the deviation
  // must come out as zero.
  p = Straight(*renderer, 1, 1, 1.0, {0.7f, 0.49f}, {0, 0});
  lines.Clear();
  ASSERT_TRUE(renderer->GetFiberProperties(p, 0, &lines));
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"Distance: 0.0 mm", "FA: 0.700 +- 0.000"}));
  // The set has one fibre, so index 1 is past the end and is refused.
  EXPECT_FALSE(renderer->GetFiberProperties(p, 1, &lines));
  p->Delete();

  renderer->SetPropertyFlags(false, false, false, false);
  p = Straight(*renderer, 1, 3, 2.0, {0, 0}, {0, 0});
  lines.Clear();
  ASSERT_TRUE(renderer->GetFiberProperties(p, 0, &lines));
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"Distance: 4.0 mm"}));
  p->Delete();
}

TEST_F(FiberSelectionTest, MarkedGroups) {
  // The return value is the index of the new group. Marking the same selection again makes a
  // second group and does not replace the first.
  EXPECT_EQ(renderer->MarkSelectedFibers(), 0);
  EXPECT_EQ(renderer->MarkSelectedFibers(), 1);
  EXPECT_EQ(renderer->GetNumberOfMarkedGroups(), 2);
  EXPECT_EQ(renderer->GetMarkedHue(1), 0.0f);
  renderer->SetMarkedFiberColor(1, 0, 0, 1);
  // Only the hue is kept of the colour: pure blue is 240 of 360 degrees, or 2/3. Group 0 must not
  // change with it.
  EXPECT_FLOAT_EQ(renderer->GetMarkedHue(1), 2.0f / 3);
  EXPECT_EQ(renderer->GetMarkedHue(0), 0.0f);
  plat::TStringList lines;
  ASSERT_TRUE(renderer->getMarkedFiberProperties(0, &lines));
  EXPECT_EQ(lines.Get(0), "4 fibers");
  renderer->ClearMarkedFibers();

  // Twelve fibres of ten points: pooled FA 0.452 +- 0.113, Lambda1 1.234 +- 0.210.
  renderer->ClearFibers();
  renderer->SetPropertyFlags(true, false, false, true);
  // Runs the deviation formula backwards for n = 12 * 10 = 120 points: the sum is mean * n, and
  // the sum of squares is variance * (n - 1) + sum * sum / n. Each fibre then gets a twelfth, for
  // FA a sum of 54.24 / 12 = 4.52.
  const double faS = 0.452 * 120, faQ = 0.113 * 0.113 * 119 + faS * faS / 120;
  const double lS = 1.234 * 120, lQ = 0.21 * 0.21 * 119 + lS * lS / 120;
  vtkPolyData *p =
      Straight(*renderer, 12, 10, 1.0, {static_cast<float>(faS / 12), static_cast<float>(faQ / 12)},
               {static_cast<float>(lS / 12), static_cast<float>(lQ / 12)});
  renderer->BuildRoiTestFibers(); // a loaded set to mark from
  vtkPolyData *set = renderer->GetFiberSet(0);
  // The contents are copied into the loaded set, so p can be deleted before the group is marked.
  set->DeepCopy(p);
  p->Delete();
  EXPECT_EQ(renderer->MarkSelectedFibers(), 0);
  lines.Clear();
  ASSERT_TRUE(renderer->getMarkedFiberProperties(0, &lines));
  // One line for the count, one for FA and three for the lambdas. The count is asserted first
  // because the lines are then read by index.
  ASSERT_EQ(lines.Count(), 5);
  EXPECT_EQ(lines.Get(0), "12 fibers");
  EXPECT_EQ(lines.Get(1), "FA : 0.452 +- 0.113");
  EXPECT_EQ(lines.Get(2), "Lambda1:  1.234 +- 0.210");
  EXPECT_EQ(lines.Get(3), "Lambda2:  1.234 +- 0.210");
}

} // namespace

namespace {

using FiberBoxReferenceTest = FiberTest;

// The box has exclusive upper bounds, so it spans voxels 5 to 14, 6 to 11 and 3 to 6. The seed is
// fixed, which keeps the walks the same from run to run with a given standard library.
TEST_F(FiberBoxReferenceTest, BoxSelectionKeepsWhatDipyTargetKeeps) {
  MakeVolume(20, 20, 10);
  const float s[3] = {0.9f, 0.8f, 3.0f};
  // Random walks that stay inside the volume's cells.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  StreamSpec spec;
  spec.flags = 0;
  for (int f = 0; f < 300; ++f) {
    StreamFibre fibre;
    float p[3] = {1 + 17 * u(random), 1 + 17 * u(random), 1 + 7 * u(random)};
    const int n = 2 + static_cast<int>(20 * u(random));
    for (int k = 0; k < n; ++k) {
      // The walk is kept in volume voxel units, and 19 - y and 9 - z turn it into stream
      // coordinates. A point at the centre of voxel row 2, y = 2.5, is written as 16.5, just as in
      // the fixture above.
      fibre.points.push_back({p[0], 19 - p[1], 9 - p[2]});
      fibre.colours.push_back(5);
      const float top[3] = {18.5f, 18.5f, 8.5f};
      // A step moves each axis by at most 0.8 voxel, and the clamp keeps the walk between the
      // centres of the outermost cells.
      for (int a = 0; a < 3; ++a)
        p[a] = std::clamp(p[a] + (u(random) - 0.5f) * 1.6f, 0.5f, top[a]);
    }
    spec.sets[0].push_back(fibre);
  }
  const std::vector<uint8_t> bytes = spec.Build();
  ASSERT_EQ(renderer->BuildFibers(bytes.data(), bytes.size()), 1);
  const int box[6] = {5, 15, 6, 12, 3, 7};
  renderer->SelectFibers(box);
  vtkPolyData *shown = renderer->GetDisplayedFibers(0);
  auto *ids = vtkIntArray::SafeDownCast(shown->GetCellData()->GetArray("cellIDs"));
  std::vector<int64_t> ours;
  for (vtkIdType c = 0; c < shown->GetLines()->GetNumberOfCells(); ++c)
    ours.push_back(ids->GetValue(c));

  vtkPolyData *set = renderer->GetFiberSet(0);
  // The script reads plain doubles in this order: dimensions, voxel sizes, box, fibre count, then
  // for each fibre its point count and coordinates.
  std::vector<double> in = {20, 20, 10, s[0], s[1], s[2]};
  in.insert(in.end(), box, box + 6);
  in.push_back(300);
  for (vtkIdType c = 0; c < 300; ++c) {
    vtkIdType n;
    const vtkIdType *pts;
    // The points are taken back from the renderer's set and not from the walk, so both sides judge
    // the same converted coordinates.
    FiberPoints(set, c, n, pts);
    in.push_back(static_cast<double>(n));
    for (vtkIdType k = 0; k < n; ++k) {
      double p[3];
      set->GetPoint(pts[k], p);
      in.insert(in.end(), p, p + 3);
    }
  }
  WriteRaw(root + "fibres.raw", in);
  ASSERT_TRUE(RunNumPy("fibres/tests/dipy_target.py", root + "fibres.raw " + root + "kept.raw"));
  std::ifstream kept(root + "kept.raw", std::ios::binary | std::ios::ate);
  // The file is opened at its end, so tellg gives its size, and division by eight bytes gives the
  // number of ids.
  const size_t count = static_cast<size_t>(kept.tellg()) / sizeof(int64_t);
  const std::vector<int64_t> reference = ReadRaw<int64_t>(root + "kept.raw", count);
  // Guards against a comparison that proves nothing, such as a box that keeps no fibre or all 300.
  ASSERT_GT(reference.size(), 10u);
  ASSERT_LT(reference.size(), 290u);
  // Compares the order too, so both sides must list the kept ids in the same sequence.
  EXPECT_EQ(ours, reference);
}

} // namespace
