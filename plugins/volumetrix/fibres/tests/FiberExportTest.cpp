/*
 * Checks fibres on their way out of the renderer and between grids: saving to a file, conversion
 * through geometry matrices, alignment to a new volume and painting into pixel slices. A test
 * builds a stream in memory, loads it through the fixture into the shared renderer and compares
 * the outcome with a second renderer, a NumPy script or numbers worked out by hand. The volume has
 * to exist before a stream is loaded, because the expected positions depend on its grid.
 */
#include "plugins/volumetrix/fibres/tests/FiberTestSupport.h"

#include "platform/rtl/Exception.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Builds a fibre of one colour whose statistics pair is a sum and a sum of squares over its
// points, the latter raised by 0.125. Three points at 0.5 give 1.5 and 0.75 + 0.125 = 0.875.
StreamFibre Line(std::vector<std::array<float, 3>> points, int32_t colour, float fa) {
  StreamFibre f;
  f.points = std::move(points);
  f.colours.assign(f.points.size(), colour);
  const float n = static_cast<float>(f.points.size());
  f.stats.push_back({fa * n, fa * fa * n + 0.125f});
  return f;
}

StreamSpec Tensors() {
  StreamSpec s;
  s.colourMode = 0;
  // The first number of an entry is the colour value that the points of the fibres below carry.
  s.tensors = {{1, {1, 0, 0}}, {2, {0, 0.6f, 0.8f}}};
  s.sets[0].push_back(Line({{0.5f, 0.5f, 0.5f}, {1.5f, 1.25f, 0.5f}, {2.5f, 2.5f, 1.75f}}, 1, 0.5f));
  s.sets[0].push_back(Line({{4.5f, 3.5f, 2.5f}, {5.5f, 3.5f, 3.5f}}, 2, 0.25f));
  return s;
}

class FiberExportTest : public FiberTest {
protected:
  std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // A failed ASSERT leaves only this helper, not the test that called it. The counts are therefore
  // checked first, so that the loops below don't index past the end of the smaller set.
  static void ExpectSameSets(vtkPolyData *a, vtkPolyData *b) {
    ASSERT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
    ASSERT_EQ(a->GetLines()->GetNumberOfCells(), b->GetLines()->GetNumberOfCells());
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
      double p[3], q[3];
      a->GetPoint(i, p);
      b->GetPoint(i, q);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], q[k], 1e-4) << i;
      EXPECT_EQ(a->GetPointData()->GetScalars()->GetComponent(i, 0),
                b->GetPointData()->GetScalars()->GetComponent(i, 0));
    }
    // The FA array has one tuple per line with two components, so both the sum and the sum of
    // squares must survive the round trip.
    for (vtkIdType c = 0; c < a->GetLines()->GetNumberOfCells(); ++c)
      for (int k = 0; k < 2; ++k)
        EXPECT_FLOAT_EQ(a->GetCellData()->GetArray("FA")->GetComponent(c, k),
                        b->GetCellData()->GetArray("FA")->GetComponent(c, k));
  }
};

TEST_F(FiberExportTest, SavedFibresReadBackInTheSameGrid) {
  MakeVolume(8, 6, 6);
  ASSERT_EQ(Load(Tensors().Build()), 1);
  const std::string path = root + "saved.fib";
  renderer->saveSelectedFibers(path);
  const std::vector<uint8_t> bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 40u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "Velmorane-Fibers");
  EXPECT_EQ(bytes[16], 1);
  // The magic takes bytes 0 to 15 and the byte checked above is 16. Four more bytes and the six of
  // the version text put the first field at 27. Four int32 fields fill 16 bytes and a 64-byte
  // block follows, so the flags are at 107 and the set count at 111.
  int32_t field[5];
  std::memcpy(field, &bytes[17 + 4 + 6], sizeof field); // after "1.2.3\0"
  EXPECT_EQ(field[0], 8);
  EXPECT_EQ(field[1], 6);
  EXPECT_EQ(field[3], 0); // slice flag
  int32_t flags, sets;
  std::memcpy(&flags, &bytes[17 + 10 + 16 + 64], 4);
  std::memcpy(&sets, &bytes[17 + 10 + 16 + 64 + 4], 4);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(sets, 1); // no tensor table before the set count

  // A second renderer on the same handler reads into the same grid, so the positions can be
  // compared directly.
  FiberRenderer again(nullptr, handler.get());
  ASSERT_EQ(again.LoadFibers(path), 1);
  ExpectSameSets(renderer->GetFiberSet(0), again.GetFiberSet(0));
  EXPECT_EQ(again.getDescription(0), "tracts");
  // Has to be checked before the missing file below adds its own message.
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_EQ(again.LoadFibers(root + "missing.fib"), -1);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0].rfind("Problem opening file: ", 0), 0u);
}

TEST_F(FiberExportTest, TracedFibresAreSavedOncePerSet) {
  MakeVolume(8, 6, 6);
  StreamSpec s = Tensors();
  // Two equal sets make it visible whether the traced result is written per set or only once.
  s.sets.push_back(s.sets[0]);
  ASSERT_EQ(Load(s.Build()), 2);
  VoiContainer::getInstance()->AddVoi(TDiffusionDomainInterface::AND);
  // A plane at x = 1.0 mm crosses the first fibre of each set only.
  auto trace = vtkSmartPointer<vtkPoints>::New();
  // At 0.9 mm per voxel the first fibre runs from 0.45 to 2.25 mm in x and the second starts at
  // 4.05 mm, so the plane separates them.
  for (auto yz : {std::array<double, 2>{0, 0}, {10, 0}, {10, 20}, {0, 20}})
    trace->InsertNextPoint(1.0, yz[0], yz[1]);
  renderer->SetROITrace(trace, 0, -1);
  ASSERT_EQ(renderer->GetRoiFibers()->GetLines()->GetNumberOfCells(), 2);
  const std::string path = root + "traced.fib";
  renderer->saveSelectedFibers(path);
  FiberRenderer again(nullptr, handler.get());
  ASSERT_EQ(again.LoadFibers(path), 2);
  // Both sets read back hold the whole traced result, that is the two lines crossing the plane,
  // and not one line each.
  for (int i = 0; i < 2; ++i)
    ExpectSameSets(renderer->GetRoiFibers(), again.GetFiberSet(i));
}

TEST_F(FiberExportTest, OtherGridsGoThroughTheGeometryMatrices) {
  MakeVolume(8, 6, 6);
  // The volume's geometry A and the stream's B: a scaled, rotated, shifted grid.
  const float A[4][4] = {{0.9f, 0, 0, -10}, {0, 0.8f, 0.1f, 5}, {0, 0, 3, 2}, {0, 0, 0, 1}};
  const float B[4][4] = {{0, 0.45f, 0, -9}, {0.4f, 0, 0, 4}, {0, 0, 1.5f, 3}, {0, 0, 0, 1}};
  // The domain keeps its geometry in rows and columns 1 to 4, hence the shift by one.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      domain->geometry[i + 1][j + 1] = A[i][j];
  StreamSpec s;
  s.columns = 16;
  s.slices = 12;
  std::copy(&B[0][0], &B[0][0] + 16, &s.matrix[0][0]);
  s.sets[0].push_back(
      Line({{0.5f, 0.5f, 0.5f}, {3.25f, 7.5f, 2.5f}, {15.5f, 15.5f, 11.5f}, {8, 2, 6}}, 5, 0.5f));
  ASSERT_EQ(Load(s.Build()), 1);
  // The order of these numbers is the input format of the script: A and B row by row, five numbers
  // for the volume, then three per point. It answers with 12 doubles, three for each of the four
  // points.
  std::vector<double> in(&A[0][0], &A[0][0] + 16);
  in.insert(in.end(), &B[0][0], &B[0][0] + 16);
  in.insert(in.end(), {6, 6, 0.9f, 0.8f, 3.0f});
  for (const auto &p : s.sets[0][0].points)
    in.insert(in.end(), p.begin(), p.end());
  WriteRaw(root + "in.raw", in);
  ASSERT_TRUE(RunNumPy("fibres/tests/fibre_matrix.py", root + "in.raw " + root + "out.raw"));
  const std::vector<double> expected = ReadRaw<double>(root + "out.raw", 12);
  vtkPolyData *set = renderer->GetFiberSet(0);
  for (vtkIdType i = 0; i < 4; ++i) {
    double p[3];
    set->GetPoint(i, p);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(p[k], expected[static_cast<size_t>(3 * i + k)], 1e-4) << i << " " << k;
  }
}

TEST_F(FiberExportTest, SingularMatrixIsRaised) {
  // The matrices are arrays of row pointers indexed from 1, so five rows are allocated and row and
  // column 0 stay out of use.
  float zero[5][5] = {}, unit[5][5] = {};
  for (int i = 1; i <= 4; ++i)
    unit[i][i] = 1;
  float out[5][5];
  float *a[5] = {zero[0], zero[1], zero[2], zero[3], zero[4]};
  float *b[5] = {unit[0], unit[1], unit[2], unit[3], unit[4]};
  float *o[5] = {out[0], out[1], out[2], out[3], out[4]};
  try {
    FiberRenderer::getTransformationMatrix(a, b, o);
    FAIL() << "no error";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(std::string(e.what()), "Singular matrix is routine ludcmp");
  }
  // With the same matrix on both sides the transformation has to be the identity.
  FiberRenderer::getTransformationMatrix(b, b, o);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      EXPECT_EQ(out[i][j], i == j ? 1.0f : 0.0f);
}

TEST_F(FiberExportTest, CoregistrationFollowsThePreviousGeometry) {
  MakeVolume(8, 6, 6);
  ASSERT_EQ(Load(Tensors().Build()), 1);
  vtkSmartPointer<vtkPolyData> before = vtkSmartPointer<vtkPolyData>::New();
  before->DeepCopy(renderer->GetFiberSet(0));
  SeriesDomain previous(8, 6, 6, [](int, int, int) { return 0; });
  struct Case {
    float shift;
  } cases[] = {{0}, {3}};
  for (const Case &c : cases) {
    // Element [1][4] is the x translation of the one-based geometry.
    previous.geometry[1][4] = c.shift;
    // Emptied first, so that the check after the alignment proves that the occupied points were
    // filled again, even when the shift is 0.
    renderer->ClearOccupiedPoints();
    vtkSmartPointer<vtkPolyData> start = vtkSmartPointer<vtkPolyData>::New();
    // The fibres stay where the previous case left them, so each case measures from a fresh copy.
    start->DeepCopy(renderer->GetFiberSet(0));
    renderer->coregisterFibers(&previous);
    for (vtkIdType i = 0; i < start->GetNumberOfPoints(); ++i) {
      double p[3], q[3];
      start->GetPoint(i, p);
      renderer->GetFiberSet(0)->GetPoint(i, q);
      EXPECT_NEAR(q[0], p[0] + c.shift * 0.9, 1e-4);
      EXPECT_NEAR(q[1], p[1], 1e-4);
      EXPECT_NEAR(q[2], p[2], 1e-4);
    }
    EXPECT_TRUE(renderer->HasOccupiedPoints()) << c.shift;
  }
  // Point 0 of voxel (0, 4, 4) moved by 3 voxels.
  EXPECT_EQ(renderer->GetVoxelCell(3, 4, 4).size(), 1u);
  EXPECT_TRUE(renderer->GetVoxelCell(0, 4, 4).empty());
  EXPECT_EQ(progress.texts.back(), "Aligning fibers with new volume...");

  // The step grows tenfold once the count passes a limit, and the limit itself still belongs to
  // the smaller step: 10000 gives 1 and 10001 gives 10.
  struct Steps {
    int64_t points;
    int step;
  } steps[] = {{10000, 1}, {10001, 10}, {100000, 10}, {150000, 100}, {1000001, 1000}};
  for (const Steps &s : steps)
    EXPECT_EQ(FiberRenderer::AlignStep(s.points), s.step) << s.points;
  renderer->ClearFibers();
  StreamSpec big;
  big.flags = 0;
  big.sets[0].assign(
      1,
      StreamFibre{std::vector<std::array<float, 3>>(150000, {1, 1, 1}), {}, std::vector<int32_t>(150000, 5)});
  ASSERT_EQ(Load(big.Build()), 1);
  // Drops what the earlier alignments recorded, so only the next run is counted. Its 150000 points
  // at a step of 100 give 1500 progress steps.
  progress = {};
  renderer->coregisterFibers(&previous);
  ASSERT_EQ(progress.max.size(), 1u);
  EXPECT_EQ(progress.max[0], 1500);
  EXPECT_EQ(progress.steps, 1500);
}

TEST_F(FiberExportTest, MarkedGroupIntoPixelData) {
  struct Case {
    bool flipSlices;
    std::array<float, 3> point; // stream position
    int slice, pixel;           // -1: nothing painted
  } cases[] = {
      // Stream (2.5, 1.5, 1.5) is volume voxel (2, 3, 3): image row 6 - 1 - 3 = 2.
      {false, {2.5f, 1.5f, 1.5f}, 3, 2 * 8 + 2},
      {true, {2.5f, 1.5f, 1.5f}, 6 - 3 - 1, 2 * 8 + 2},
      // Beyond the last slice (before the flip of the reader).
      {false, {2.5f, 1.5f, -3.0f}, -1, 0},
  };
  for (const Case &c : cases) {
    domain = nullptr;
    MakeVolume(8, 6, 6);
    domain->headToFeet = !c.flipSlices;
    // The handler is initialised again after the direction has changed and before the load, so
    // that the fibres are placed with the flip under test.
    handler->init(domain.get());
    ASSERT_EQ(handler->getFlipSlices(), c.flipSlices);
    StreamSpec s;
    s.sets[0].push_back(Line({c.point}, 5, 0.5f));
    ASSERT_EQ(Load(s.Build()), 1);
    ASSERT_EQ(renderer->MarkSelectedFibers(), 0);
    // Six slices of 8 x 6 pixels. The export gets raw pointers into these vectors, which must
    // therefore outlive the call and keep their size.
    std::vector<std::vector<short>> pixels(6, std::vector<short>(48, 0));
    std::vector<short *> slices;
    for (auto &p : pixels)
      slices.push_back(p.data());
    // The result is 1 even in the case where the point falls outside and nothing is painted.
    EXPECT_EQ(renderer->ExportMarkedFibersToPixelData(0, slices.data()), 1);
    int painted = 0;
    for (int k = 0; k < 6; ++k)
      for (int i = 0; i < 48; ++i)
        if (pixels[static_cast<size_t>(k)][static_cast<size_t>(i)]) {
          ++painted;
          EXPECT_EQ(k, c.slice);
          EXPECT_EQ(i, c.pixel);
          EXPECT_EQ(pixels[static_cast<size_t>(k)][static_cast<size_t>(i)], 10);
        }
    // The count catches a pixel that was never painted, which the checks inside the loop would
    // miss.
    EXPECT_EQ(painted, c.slice < 0 ? 0 : 1);
  }
}

} // namespace
