/*
 * Tests the volume class the registration works on: its double copy of the voxels, halving and
 * zero padding, edge points with their neighbourhoods, difference volumes per parameter, robust
 * intensity limits, the octree and resampling. Much of this is computed once and kept, so the
 * tests check both the values and when a kept result is returned, recomputed or shared. Edge
 * points, difference volumes and the octree are reached through static members; where settings or
 * padding change, DeleteDeltaVolAndEdges() comes first.
 */
#include "plugins/aligner/TCoregImageVolume.h"

#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/tests/AlignerTestSupport.h"
#include "utilities/geometry/TGeomTransformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace {

class TCoregVolume : public ::testing::Test {
protected:
  SettingsGuard guard;
};

double Texture(int x, int y, int z) {
  // Smooth waves plus a small sawtooth that gives sharp local steps, and 7 more per slice so that
  // a mix-up of slices shows.
  return 100.0 + 40.0 * std::sin(0.3 * x) * std::cos(0.2 * y) + 7.0 * z + ((x * 7 + y * 3) % 5);
}

} // namespace

TEST_F(TCoregVolume, ConstructionAddsDoubleDataAndCopiesTheRegistrationState) {
  Series s(6, 5, 3, 2.0, 2.0, 4.0);
  // Set in the short pixels before the volume is built, to see that the constructor carries them
  // over into the double data.
  s.images[1]->pixels[7] = 321;
  TCoregImageVolume v(&s.list, &s.geometry);
  ASSERT_TRUE(v.HasDoubleData());
  EXPECT_EQ(v.GetFastDValue(7, 1), 321.0);
  EXPECT_EQ(v.GetLevel(), 0);
  EXPECT_TRUE(v.IsOriginalResolution());
  TGeomTransformation applied;
  v.SetAxlAppTrf(&applied);
  v.SetLevel(2);
  v.GetMinD(true, 0.01);
  TCoregImageVolume copy(v, true);
  EXPECT_EQ(copy.GetLevel(), 2);
  // The pointer is copied, not the transformation: both volumes refer to the same `applied`.
  EXPECT_EQ(copy.GetAxlAppTrf(), &applied);
  EXPECT_EQ(copy.GetFastDValue(7, 1), 321.0);
  // GetFastDValue() returns a reference, so the addresses show that the copy has voxels of its
  // own.
  EXPECT_NE(&copy.GetFastDValue(7, 1), &v.GetFastDValue(7, 1));
}

TEST_F(TCoregVolume, EdgePointsPerSlice) {
  auto v = MakeVolume(128, 128, 2, Texture);
  const int *points = v->GetMaxEdgePoints();
  ASSERT_NE(points, nullptr);
  TMatrixD *m = v->GetNeighbourMatrix(false);
  // A tenth of the slice, rounded down: 128 * 128 = 16384 gives 1638 points for each of the two
  // slices.
  EXPECT_EQ(m->GetNrows(), 2 * 1638);
  EXPECT_EQ(m->GetNcols(), 9);
  std::set<std::tuple<int, int, int>> distinct;
  for (int k = 0; k < 2 * 1638; ++k) {
    // The points are stored as x, y, z triples, one slice after the other, so k / 1638 is the
    // slice.
    const int x = points[3 * k], y = points[3 * k + 1], z = points[3 * k + 2];
    EXPECT_EQ(z, k / 1638);
    // Two voxels are kept free at each border, which leaves room for the 3 x 3 neighbourhood.
    EXPECT_TRUE(x >= 2 && x <= 125 && y >= 2 && y <= 125) << x << " " << y;
    distinct.insert({x, y, z});
  }
  EXPECT_EQ(distinct.size(), 2u * 1638u);
  // Each row is a neighbourhood less its mean.
  for (int r = 0; r < 5; ++r) {
    double sum = 0.0;
    for (int c = 0; c < 9; ++c)
      sum += (*m)(r, c);
    EXPECT_NEAR(sum, 0.0, 1e-9);
    const int x = points[3 * r], y = points[3 * r + 1];
    // Columns 0 and 8 are opposite corners of the neighbourhood. Their difference is free of the
    // subtracted mean, so it can be compared with the raw texture.
    EXPECT_NEAR((*m)(r, 8) - (*m)(r, 0), Texture(x + 1, y + 1, 0) - Texture(x - 1, y - 1, 0), 1e-9);
  }
  // Skipped slices are left out at the start, or at the end of a reordered volume.
  TCoregImageVolume::DeleteDeltaVolAndEdges();
  // Changed after the kept edge points are deleted; otherwise points chosen under the old setting
  // could be returned.
  TCoregAttrib::GetInstance()->fSkippedSlices = 1;
  auto w = MakeVolume(20, 20, 3, Texture);
  const int *p = w->GetMaxEdgePoints();
  EXPECT_EQ(p[2], 1);
  // Two of three slices remain, with a tenth of 20 * 20 = 400 voxels each, which makes 80 rows.
  EXPECT_EQ(w->GetNeighbourMatrix(true)->GetNrows(), 2 * 40);
}

TEST_F(TCoregVolume, DownSamplingHalvesAndDropsOddEnds) {
  auto v = MakeVolume(7, 5, 5, Texture, 1.0, 1.5, 2.0);
  // Each variant starts from its own copy, since halving changes the volume in place.
  TCoregImageVolume two(*v, true), three(*v, true);
  two.DownSample2D();
  // 7 x 5 becomes 3 x 2: the last column and row have no partner and are dropped. The voxel size
  // doubles in plane, while the slices stay as they are.
  EXPECT_EQ(two.GetNX(), 3);
  EXPECT_EQ(two.GetNY(), 2);
  EXPECT_EQ(two.GetNZ(), 5);
  EXPECT_EQ(two.GetMaxX(), 2);
  EXPECT_EQ(two.GetLevel(), 1);
  EXPECT_DOUBLE_EQ(two.GetDimX(), 2.0);
  EXPECT_DOUBLE_EQ(two.GetDimY(), 3.0);
  EXPECT_DOUBLE_EQ(two.GetDimZ(), 2.0);
  // Voxel (2, 1) of the halved slice covers x = 4 to 5 and y = 2 to 3 of the original.
  const double mean = (Texture(4, 2, 3) + Texture(5, 2, 3) + Texture(4, 3, 3) + Texture(5, 3, 3)) * 0.25;
  EXPECT_DOUBLE_EQ(two.GetFastDValue(2 + 3 * 1, 3), mean);
  // The short data are kept in step with the doubles, rounded to the nearest integer.
  EXPECT_EQ(two.GetFastValue(2 + 3 * 1, 3), static_cast<short>(std::floor(mean + 0.5)));

  three.DownSample3D();
  EXPECT_EQ(three.GetNZ(), 2);
  EXPECT_EQ(three.GetMaxZ(), 1);
  EXPECT_DOUBLE_EQ(three.GetDimZ(), 4.0);
  double sum = 0.0;
  // Slice 1 of the result averages the original slices 2 and 3, so eight voxels go into each new
  // one; the fifth slice is dropped.
  for (int z = 2; z < 4; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        sum += Texture(x, y, z);
  EXPECT_DOUBLE_EQ(three.GetFastDValue(0, 1), sum * 0.125);

  // A padded volume is halved without its margins and padded again.
  TCoregImageVolume padded(*v, true);
  padded.SetZeroPadFraction(0.2);
  padded.PadZeros();
  padded.DownSample2D();
  EXPECT_TRUE(padded.IsZeroPadded());
  // GetNX() keeps giving the size without margins. Access to the padded data needs the padded row
  // length and the offsets GetMinX(), GetMinY() and GetMinZ(), as below.
  EXPECT_EQ(padded.GetNX(), 3);
  EXPECT_DOUBLE_EQ(padded.GetFastDValue(padded.GetMinX() + 2 + padded.GetPaddedNX() * (padded.GetMinY() + 1),
                                        padded.GetMinZ() + 3),
                   mean);
}

TEST_F(TCoregVolume, NeighbourMatricesAreEachVolumesOwn) {
  auto v = MakeVolume(40, 40, 2, Texture);
  TMatrixD *first = v->GetNeighbourMatrix(false);
  EXPECT_EQ(v->GetNeighbourMatrix(false), first);
  // A copy of the values, because the recomputation asked for with `true` may overwrite the matrix
  // `first` points to.
  TMatrixD kept(*first);
  TMatrixD *again = v->GetNeighbourMatrix(true);
  EXPECT_EQ(again->GetNrows(), kept.GetNrows());
  for (int r = 0; r < kept.GetNrows(); ++r)
    for (int c = 0; c < 9; ++c)
      ASSERT_EQ((*again)(r, c), kept(r, c));
  TCoregImageVolume copy(*v, true);
  TMatrixD *own = copy.GetNeighbourMatrix(false);
  EXPECT_NE(own, v->GetNeighbourMatrix(false));
  // Assignment must not take over the other volume's matrix pointer either; each volume keeps a
  // matrix of its own.
  copy = *v;
  EXPECT_NE(copy.GetNeighbourMatrix(false), v->GetNeighbourMatrix(false));
}

TEST_F(TCoregVolume, DeltaVolumesOfAPaddedVolumeAreTheUnpaddedOnesPadded) {
  auto v = MakeVolume(24, 20, 6, Texture, 2.0, 2.0, 3.0);
  std::vector<std::vector<double>> unpadded;
  for (TCoregImageVolume *d : v->GetDeltaVolumes()) {
    // Padding works in place, so it is done on a copy and the kept difference volumes stay as they
    // were.
    TCoregImageVolume copy(*d, true);
    copy.SetZeroPadFraction(0.1);
    copy.PadZeros();
    unpadded.push_back(Voxels(copy));
  }
  // transX, transY, rotZ and the three deformations at level 0.
  ASSERT_EQ(unpadded.size(), 6u);
  // Without this the padded volume below could be handed the unpadded differences and the
  // comparison would prove nothing.
  TCoregImageVolume::DeleteDeltaVolAndEdges();

  TCoregImageVolume padded(*v, true);
  padded.SetZeroPadFraction(0.1);
  padded.PadZeros();
  const std::vector<double> before = Voxels(padded);
  std::vector<TCoregImageVolume *> &deltas = padded.GetDeltaVolumes();
  ASSERT_EQ(deltas.size(), unpadded.size());
  for (size_t k = 0; k < deltas.size(); ++k) {
    EXPECT_TRUE(deltas[k]->IsZeroPadded());
    // Exact equality: the differences have to be computed on the unpadded data and padded
    // afterwards, so that the jump to the zero margin never enters them.
    EXPECT_EQ(Voxels(*deltas[k]), unpadded[k]) << "delta " << k;
  }
  EXPECT_TRUE(padded.IsZeroPadded());
  EXPECT_EQ(Voxels(padded), before);
  // A second call returns the same list and does not build it again.
  EXPECT_EQ(&padded.GetDeltaVolumes(), &deltas);
}

TEST_F(TCoregVolume, DeltaOfATranslationIsTheGradient) {
  // A ramp along x. The difference is taken minus-step less plus-step: the
  // change of the reference moved against the parameter, which is what a step
  // of the moving volume undoes: +5 per mm for 10 per 2 mm voxel.
  auto v = MakeVolume(
      32, 16, 4, [](int x, int, int) { return 10.0 * x; }, 2.0, 2.0, 2.0);
  TCoregAttrib::GetInstance()->fEddyCurrentCorrection = false;
  std::vector<TCoregImageVolume *> &deltas = v->GetDeltaVolumes();
  ASSERT_EQ(deltas.size(), 3u); // transX, transY (motion correction) and rotZ
  // The voxel at (16, 8) in slice 2 lies well inside, so the borders have no influence on the
  // difference.
  EXPECT_NEAR(deltas[0]->GetFastDValue(16 + 32 * 8, 2), 5.0, 1e-4);
  EXPECT_NEAR(deltas[1]->GetFastDValue(16 + 32 * 8, 2), 0.0, 1e-4);
  // The interpolation method is a shared setting, so building the differences must not leave
  // another one behind.
  EXPECT_EQ(TCoregAttrib::GetInstance()->GetIntermInterpolationMethod(), TCoregAttrib::eCubic);
}

TEST_F(TCoregVolume, ParameterSteps) {
  auto v = MakeVolume(64, 64, 16, Texture, 2.0, 2.5, 4.0);
  // Translations step by 0.7 of the voxel size, as in 0.7 * 2.5 = 1.75. The deformations step by
  // 0.05 divided by it: 0.05 / 2.5 = 0.02. The rotations share one step, and index 9 has none.
  const double expected[10] = {1.4, 1.75, 2.8, 2.1 / 144, 2.1 / 144, 2.1 / 144, 0.025, 0.02, 0.0125, 0.0};
  for (int p = 0; p < 10; ++p)
    EXPECT_DOUBLE_EQ(v->GetDelta(p), expected[p]) << p;
}

TEST_F(TCoregVolume, RobustLimitsAndTheOctree) {
  // 0..999 in one slice of 1000 voxels.
  auto v = MakeVolume(40, 25, 1, [](int x, int y, int) { return x + 40 * y; });
  // One percent of 1000 voxels is ten at each end: 0 to 9 lie below the lower limit, and 990 is
  // the tenth value from the top.
  EXPECT_EQ(v->GetMinD(false, 0.01), 10.0);
  EXPECT_EQ(v->GetMaxD(false, 0.01), 990.0);
  v->GetFastDValue(0, 0) = 5000.0;
  EXPECT_EQ(v->GetMaxD(false, 0.01), 990.0); // cached
  // `true` forces a recomputation. The voxel that held 0 is now 5000 and takes one of the ten top
  // places, so the limit moves up from 990 to 991.
  EXPECT_EQ(v->GetMaxD(true, 0.01), 991.0);

  // A uniform volume is one box; an edge splits down to the smallest boxes near it.
  auto flat = MakeVolume(8, 8, 4, [](int, int, int) { return 7.0; });
  flat->ComputeOctTree(0.1, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(TCoregImageVolume::GetOctTree().size(), 1u);
  // The box is represented by its middle voxel, rounded down: 7 / 2 = 3 in plane and 3 / 2 = 1
  // across the slices.
  EXPECT_EQ(TCoregImageVolume::GetOctTree()[0], (std::array<int, 3>{3, 3, 1}));
  auto step = MakeVolume(8, 8, 2, [](int x, int, int) { return x < 1 ? 100.0 : 0.0; });
  step->ComputeOctTree(0.01, 0, 0, 0, 0, 0, 0);
  const auto &points = TCoregImageVolume::GetOctTree();
  EXPECT_GT(points.size(), 8u);
  for (const auto &p : points)
    EXPECT_TRUE(p[0] >= 0 && p[0] < 8 && p[1] >= 0 && p[1] < 8 && p[2] >= 0 && p[2] < 2);
}

TEST_F(TCoregVolume, UniformGridsAndResampling) {
  auto v = MakeVolume(
      10, 8, 5, [](int x, int y, int z) { return 100.0 + 10 * x + 3 * y + z; }, 1.0, 1.0, 2.0);
  TCoregImageVolume grid(*v, true);
  grid.SetToUniformGrid(2.0);
  // The extent (10 - 1) * 1 mm is divided by twice the new spacing, rounded up and doubled, so the
  // size is even: 9 / 4 gives 3 and then 6. Across the slices 4 * 2 mm = 8 mm gives 2 and then 4.
  EXPECT_EQ(grid.GetNX(), 2 * static_cast<int>(std::ceil(9 * 1.0 / 4.0)));
  EXPECT_EQ(grid.GetNZ(), 4);
  EXPECT_DOUBLE_EQ(grid.GetDimY(), 2.0);
  EXPECT_FALSE(grid.IsOriginalResolution());

  // Identity map: the tricubic value at the voxels is the voxel.
  TCoregImageVolume same(*v, true);
  TMatrixD identity(4, 4);
  identity.UnitMatrix();
  // ReSample() reads one continuous block of shorts, slice after slice, so voxel i of slice z is
  // at z * 80 + i.
  std::vector<short> source(10 * 8 * 5);
  for (int z = 0; z < 5; ++z)
    for (int i = 0; i < 80; ++i)
      source[z * 80 + i] = v->GetFastValue(i, z);
  same.ReSample(identity, source.data(), 10, 8, 5);
  EXPECT_NEAR(same.GetFastDValue(4 + 10 * 3, 2), 100 + 40 + 9 + 2, 1e-3);
  // Shifted beyond the source: zeros.
  identity(0, 3) = 50.0;
  same.ReSample(identity, source.data(), 10, 8, 5);
  EXPECT_EQ(same.GetFastDValue(4 + 10 * 3, 2), 0.0);
}

TEST_F(TCoregVolume, AppliedTransformationCollectsTheSteps) {
  auto v = MakeVolume(8, 8, 4, Texture);
  TCoregTransformation t;
  t.transX = 4.0;
  t.rotZ = 0.1;
  v->UpdateAppliedTrf(t, 2.0); // no applied transformation: nothing
  TGeomTransformation applied;
  v->SetAxlAppTrf(&applied);
  v->UpdateAppliedTrf(t, 2.0);
  // The second argument divides the translation, 4.0 / 2.0 = 2.0, and leaves the rotation as it
  // is. It also shows that the first call, made without a target, was not stored up.
  EXPECT_DOUBLE_EQ(applied.GetTranslation()(0, 3), 2.0);
  EXPECT_NEAR(applied.GetRotation()(1, 0), std::sin(0.1), 1e-12);
}
