/*
 * Feeds hand-built fibre streams to a renderer and checks both the sets it builds and the way it
 * refuses bad input. Each test makes a volume, describes a stream as a StreamSpec, turns it into
 * bytes with Build and passes them on, expecting a positive number on success and -1 on failure.
 * Message boxes land in sink, whose answer stands for the button pressed. Streams are damaged
 * either in the spec before Build or in the finished bytes, at offsets that follow the field order
 * of Build.
 */
#include "platform/rtl/CodePage.h"
#include "plugins/volumetrix/fibres/tests/FiberTestSupport.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char kLoadError[] = "An error occured while loading fibers.";
const char kMagicError[] = "File is not recognized to contain any fiberdata.";

// Gives every point of the fibre the same value fa, so the one statistics pair is the sum and the
// sum of squares: three points at 0.5 give {1.5, 0.75}. The size is taken from f because the
// parameter has been moved from.
StreamFibre Fibre(std::vector<std::array<float, 3>> points, std::vector<int32_t> colours, float fa = 0.5f) {
  StreamFibre f;
  f.points = std::move(points);
  f.colours = std::move(colours);
  const float n = static_cast<float>(f.points.size());
  f.stats.push_back({fa * n, fa * fa * n});
  return f;
}

// Three fibres in an 8 x 6 x 6 grid, colour mode 1.
StreamSpec ThreeFibres() {
  StreamSpec s;
  s.sets[0].push_back(Fibre({{0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {2.5f, 1.5f, 0.5f}}, {180, 30, 5}));
  s.sets[0].push_back(Fibre({{4.25f, 2.5f, 3.5f}, {4.25f, 3.5f, 3.5f}}, {30, 30}, 0.25f));
  s.sets[0].push_back(Fibre({{6.5f, 4.5f, 4.5f}}, {215}, 0.75f));
  return s;
}

using FiberStreamTest = FiberTest;

TEST_F(FiberStreamTest, EqualGridsFlipSlicesAndRowsAndScaleByVoxelSize) {
  MakeVolume(8, 6, 6);
  const StreamSpec spec = ThreeFibres();
  ASSERT_EQ(Load(spec.Build()), 1);
  EXPECT_TRUE(sink.texts.empty());
  ASSERT_EQ(renderer->GetNumberOfSets(), 1);
  vtkPolyData *set = renderer->GetFiberSet(0);
  ASSERT_EQ(set->GetNumberOfCells(), 3);
  ASSERT_EQ(set->GetNumberOfPoints(), 6);
  // Points are numbered through the whole set in stream order, so id carries on from one fibre to
  // the next.
  vtkIdType id = 0;
  for (const StreamFibre &f : spec.sets[0])
    for (const auto &p : f.points) {
      double q[3];
      set->GetPoint(id, q);
      EXPECT_NEAR(q[0], p[0] * 0.9, 1e-4);
      // Rows and slices run the other way in the volume: row 4.5 of 6 lands at (6 - 1 - 4.5) * 0.8
      // = 0.4.
      EXPECT_NEAR(q[1], (6 - 1 - p[1]) * 0.8, 1e-4);
      EXPECT_NEAR(q[2], (6 - 1 - p[2]) * 3.0, 1e-4);
      ++id;
    }
  // Colour bytes as written, statistics sums, cell ids and the point index.
  auto *colours = vtkUnsignedCharArray::SafeDownCast(set->GetPointData()->GetScalars());
  const int expected[6] = {180, 30, 5, 30, 30, 215};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(colours->GetValue(i), expected[i]);
  auto *fa = vtkFloatArray::SafeDownCast(set->GetCellData()->GetArray("FA"));
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(set->GetCellData()->GetArray("VR"), nullptr);
  EXPECT_FLOAT_EQ(fa->GetComponent(0, 0), 1.5f);
  EXPECT_FLOAT_EQ(fa->GetComponent(1, 1), 0.125f);
  auto *ids = vtkIntArray::SafeDownCast(set->GetCellData()->GetArray("cellIDs"));
  EXPECT_EQ(ids->GetValue(2), 2);
  // Point 5 at (6.5, 4.5, 4.5) is voxel (6, 0, 0) of the volume.
  const FiberRenderer::VoxelCell cell = renderer->GetVoxelCell(6, 0, 0);
  ASSERT_EQ(cell.size(), 1u);
  EXPECT_EQ(FiberRenderer::getPointId(cell.front()).set, 0);
  EXPECT_EQ(FiberRenderer::getPointId(cell.front()).id, 5);
  EXPECT_EQ(renderer->getDescription(0), "tracts");
  float f = 0, angle = 0, length = 0;
  // Build writes 0.25, 0.5, 10 and 3 for each set. The third comes back as the return value, the
  // second is turned from radians into degrees, about 28.65, and the fourth is the seed count.
  EXPECT_FLOAT_EQ(renderer->getTerminationCriterias(0, f, angle, length), 10.0f);
  EXPECT_FLOAT_EQ(angle, static_cast<float>(0.5 * 180 / M_PI));
  EXPECT_EQ(renderer->GetTrackingProperties(0)->seedCount, 3);
}

TEST_F(FiberStreamTest, ColourModeZeroTakesTheTensorDirections) {
  MakeVolume(8, 6, 6);
  StreamSpec s;
  s.colourMode = 0;
  s.orientation = 0;
  s.tensors = {{7, {1, 0, 0}}, {9, {0.6f, 0.8f, 0}}};
  // Colours 7 and 9 are keys into the tensor table, not positions in it, so the keys may have
  // gaps.
  s.sets[0].push_back(Fibre({{1, 1, 1}, {2, 1, 1}}, {7, 9}));
  ASSERT_EQ(Load(s.Build()), 1);
  auto *c = vtkUnsignedCharArray::SafeDownCast(renderer->GetFiberSet(0)->GetPointData()->GetScalars());
  // Orientation 0 shows x as green.
  EXPECT_EQ(c->GetValue(0), 30);
  EXPECT_EQ(c->GetValue(1), DTILookupTable::getDirectionalIndex(s.tensors[1].second.data(), 0));

  // An index the table lacks empties the renderer, earlier sets too.
  StreamSpec bad = s;
  bad.sets[0][0].colours[1] = 8;
  // The renderer still holds the set from the first load here; the failed load has to remove it
  // together with its occupied points and its colour table.
  EXPECT_EQ(Load(bad.Build()), -1);
  EXPECT_EQ(renderer->GetNumberOfSets(), 0);
  EXPECT_FALSE(renderer->HasOccupiedPoints());
  EXPECT_EQ(DTILookupTable::getInstance()->getNumberOfSingleColorTables(), 0);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], kLoadError);
}

TEST_F(FiberStreamTest, MagicAndDatasetQuestion) {
  MakeVolume(8, 6, 6);
  std::vector<uint8_t> bytes = ThreeFibres().Build();
  bytes[3] = 'X';
  EXPECT_EQ(Load(bytes), -1);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], kMagicError);

  StreamSpec other = ThreeFibres();
  other.uid = "9.9";
  sink.texts.clear();
  sink.answer = 7; // No
  EXPECT_EQ(Load(other.Build()), -1);
  EXPECT_EQ(renderer->GetNumberOfSets(), 0);
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "The reconstructed fibers are not co-registered with the current dataset."
                           "The fibers may therefore not be correctly visualized."
                           "Do you want want to proceed?");
  sink.answer = 6;
  EXPECT_EQ(Load(other.Build()), 1);
  EXPECT_EQ(renderer->GetFiberSet(0)->GetNumberOfPoints(), 6);
}

// Tries every proper prefix of a valid stream, from no bytes to one byte short. Below 16 bytes the
// magic is incomplete and its own error is due; from 16 on the load error is. Each attempt must
// show exactly one box and leave no set behind, even when the cut falls in the last fibre.
TEST_F(FiberStreamTest, EveryCutStreamFailsWithAnErrorBox) {
  MakeVolume(8, 6, 6);
  const std::vector<uint8_t> bytes = ThreeFibres().Build();
  for (size_t n = 0; n < bytes.size(); ++n) {
    sink.texts.clear();
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    ASSERT_EQ(renderer->BuildFibers(cut.data(), cut.size()), -1) << n;
    ASSERT_EQ(sink.texts.size(), 1u) << n;
    EXPECT_EQ(sink.texts[0], n < 16 ? kMagicError : kLoadError) << n;
    EXPECT_EQ(renderer->GetNumberOfSets(), 0) << n;
  }
}

TEST_F(FiberStreamTest, CountsThatCannotFitAreShortStreams) {
  MakeVolume(8, 6, 6);
  struct Case {
    const char *what;
    std::function<void(StreamSpec &)> edit;
    std::function<void(std::vector<uint8_t> &)> patch;
  };
  const StreamSpec base = ThreeFibres();
  // Offset of the fibre count: magic, mode, uid, 4 ints, 16 floats, flags, set count.
  const size_t fibreCount = 16 + 1 + 4 + base.uid.size() + 1 + 16 + 64 + 4 + 4;
  const Case cases[] = {
      {"huge fibre count", nullptr,
       [&](std::vector<uint8_t> &b) {
         const int32_t v = 2147483647;
         std::memcpy(&b[fibreCount], &v, 4);
         // Leaves 40 bytes of fibre data, the first fibre's point count and its three points (4 +
         // 36), far too little for the 2147483647 fibres claimed.
         b.resize(fibreCount + 8 + 4 + base.description.size() + 16 + 40);
       }},
      {"negative point count", nullptr,
       [&](std::vector<uint8_t> &b) {
         const int32_t v = -1;
         // Steps over the fibre and point totals (8), the description length (4), the description
         // and four floats (16) to reach the first fibre's point count.
         std::memcpy(&b[fibreCount + 8 + 4 + base.description.size() + 16], &v, 4);
       }},
      {"description over 255 bytes", [](StreamSpec &s) { s.description = std::string(256, 'd'); }, nullptr},
  };
  for (const Case &c : cases) {
    StreamSpec s = base;
    if (c.edit)
      c.edit(s);
    std::vector<uint8_t> b = s.Build();
    if (c.patch)
      c.patch(b);
    sink.texts.clear();
    EXPECT_EQ(Load(b), -1) << c.what;
    ASSERT_EQ(sink.texts.size(), 1u) << c.what;
    EXPECT_EQ(sink.texts[0], kLoadError) << c.what;
  }
  // One byte less than the refused description, so this is the longest that loads.
  StreamSpec longest = base;
  longest.description = std::string(255, 'd');
  EXPECT_EQ(Load(longest.Build()), 1);
  EXPECT_EQ(renderer->getDescription(0), longest.description);
}

TEST_F(FiberStreamTest, DescriptionsAreWindows1252AndIdentitiesBytes) {
  MakeVolume(8, 6, 6);
  StreamSpec s = ThreeFibres();
  // In Windows-1252 the bytes FC, 80, 93 and 94 are u umlaut, the euro sign and the curly double
  // quotes; the renderer hands the text out as UTF-8.
  s.description = "B\xFCndel \x80 \x93x\x94";
  ASSERT_EQ(Load(s.Build()), 1);
  EXPECT_EQ(renderer->getDescription(0), "B\u00FCndel \u20AC \u201Cx\u201D");
  EXPECT_EQ(plat::Utf8ToWindows1252(renderer->getDescription(0)), s.description);
  EXPECT_EQ(plat::Utf8ToWindows1252("\u4E00"), "?");
  // An identity that differs only after a case fold is another dataset.
  s.uid = "1.2.3A";
  domain->refUID = "1.2.3a";
  // With 7 as the answer, the -1 below shows that the question was asked; equal identities would
  // have loaded.
  sink.answer = 7;
  EXPECT_EQ(Load(s.Build()), -1);
}

TEST_F(FiberStreamTest, FibreWithoutPointsKeepsOneTupleInEveryArray) {
  MakeVolume(8, 6, 6);
  StreamSpec s = ThreeFibres();
  // These four flags together call for six statistics pairs per fibre, so each fibre gets six;
  // another number would shift the fields after them.
  s.flags = 1 | 2 | 4 | 8;
  for (StreamFibre &f : s.sets[0])
    f.stats.assign(6, {1, 1});
  // The empty fibre becomes cell 1 and adds no points. Cell 2 then owns points 3 and 4, and point
  // 6 is one past the last, so it belongs to no fibre.
  s.sets[0].insert(s.sets[0].begin() + 1, StreamFibre{{}, std::vector<std::array<float, 2>>(6, {0, 0}), {}});
  ASSERT_EQ(Load(s.Build()), 1);
  EXPECT_EQ(renderer->GetNumberOfTensorProperties(), 6);
  vtkPolyData *set = renderer->GetFiberSet(0);
  ASSERT_EQ(set->GetNumberOfCells(), 4);
  vtkIdType n = -1;
  const vtkIdType *ids = nullptr;
  FiberPoints(set, 1, n, ids);
  EXPECT_EQ(n, 0);
  FiberPoints(set, 2, n, ids);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(FiberOfPoint(set, 3), 2);
  EXPECT_EQ(FiberOfPoint(set, 2), 0);
  EXPECT_EQ(FiberOfPoint(set, 6), -1);
  // Cell arrays are read by fibre index, so a missing tuple for the empty fibre would shift the
  // values of the fibres after it.
  for (int a = 0; a < set->GetCellData()->GetNumberOfArrays(); ++a)
    EXPECT_EQ(set->GetCellData()->GetArray(a)->GetNumberOfTuples(), 4) << set->GetCellData()->GetArrayName(a);
}

TEST_F(FiberStreamTest, ProgressStepsEveryTenthFibreAboveTenThousand) {
  MakeVolume(8, 6, 6);
  struct Case {
    int fibres, max, step;
  } cases[] = {{25000, 2500, 10}, {10000, 10000, 1}, {3, 3, 1}};
  for (const Case &c : cases) {
    StreamSpec s;
    s.flags = 0;
    s.sets[0].assign(static_cast<size_t>(c.fibres), StreamFibre{{{1, 1, 1}}, {}, {5}});
    progress = {};
    renderer->ClearFibers();
    ASSERT_EQ(Load(s.Build()), 1);
    ASSERT_EQ(progress.max.size(), 1u);
    EXPECT_EQ(progress.max[0], c.max);
    EXPECT_EQ(progress.texts[0], "Visualizing fibers...");
    EXPECT_EQ(FiberRenderer::LoadStep(c.fibres), c.step);
    // Whole division rounded up: 25000 fibres at step 10 give 25009 / 10 = 2500 steps, and 3
    // fibres at step 1 give 3.
    EXPECT_EQ(progress.steps, (c.fibres + c.step - 1) / c.step);
  }
}

TEST_F(FiberStreamTest, SetsAppendAndPointCodesDecodeAnySet) {
  MakeVolume(8, 6, 6);
  StreamSpec s = ThreeFibres();
  s.sets.assign(6, s.sets[0]);
  ASSERT_EQ(Load(s.Build()), 6);
  ASSERT_EQ(renderer->GetNumberOfSets(), 6);
  EXPECT_EQ(DTILookupTable::getInstance()->getNumberOfSingleColorTables(), 6);
  const FiberRenderer::VoxelCell cell = renderer->GetVoxelCell(6, 0, 0);
  ASSERT_EQ(cell.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(FiberRenderer::getPointId(cell[static_cast<size_t>(i)]).set, i);
    EXPECT_EQ(FiberRenderer::getPointId(cell[static_cast<size_t>(i)]).id, 5);
  }
  // This point number needs more than 32 bits and must survive next to the set number in one
  // 64-bit code.
  const uint64_t big = FiberRenderer::EncodePoint(1000, (int64_t{1} << 35) + 3);
  EXPECT_EQ(FiberRenderer::getPointId(big).set, 1000);
  EXPECT_EQ(FiberRenderer::getPointId(big).id, (int64_t{1} << 35) + 3);
  // Outside the volume nothing is indexed.
  const int outside[3] = {8, 0, 0};
  EXPECT_FALSE(renderer->AddPoint(outside, 0, 1));
}

} // namespace
