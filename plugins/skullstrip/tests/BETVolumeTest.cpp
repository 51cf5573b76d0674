/*
 * Checks how a volume derives its brain threshold, centre of gravity and radius from its voxels,
 * and when user settings take their place. Init runs these steps in order: the cumulative
 * thresholds give t, and the voxels above t give the centre and the radius. The settings are
 * static and shared, so they must be set before the first Init, whose results are kept from then
 * on.
 */
#include "plugins/skullstrip/tests/SkullstripSupport.h"

using A = TSegmentationAttrib;
using bet_test::Volume;

namespace {

class BETVolume : public bet_test::Settings {};

// Exposes the cumulative thresholds to set them for the later steps.
class ProbeVolume : public TBETVolume {
public:
  using TBETVolume::TBETVolume;
  // Stands in for the threshold steps of Init, so that the centre and the radius can be tested
  // with chosen numbers.
  void SetThresholds(short lo, short up, short t) {
    fLowCumulativeThr = lo;
    fUpCumulativeThr = up;
    fT = t;
  }
  const TVector3D<double> *Centre() const { return fCenterOfGravity.get(); }
  double Radius() const { return fRadius; }
};

} // namespace

TEST_F(BETVolume, ThresholdIsTruncatedFromTheCumulativeOnes) {
  // Values 0 … 999: t_low 18, t_up 979 (as the measured volume finds them).
  Volume v(10, 10, 10, [](int x, int y, int z) { return static_cast<short>(x + 10 * y + 100 * z); });
  EXPECT_EQ(Message([&] { v.volume.GetT(); }), "TBETVolume must be initialized.");
  v.volume.Init();
  EXPECT_EQ(v.volume.GetLowCumulativeThr(), 18);
  EXPECT_EQ(v.volume.GetUpCumulativeThr(), 979);
  EXPECT_EQ(v.volume.GetT(), 114); // 18 + 961 * 0.1 = 114.1
  A::fgBrainMatterThreshold = 0.25;
  EXPECT_EQ(v.volume.FindBrainNonBrainThreshold(), 258); // 18 + 240.25
  // A second Init keeps the first result.
  A::fgBrainMatterThreshold = 0.5;
  v.volume.Init();
  EXPECT_EQ(v.volume.GetT(), 258);
  const double r = v.volume.GetRadius();
  // User values set after the first Init have no effect: the radius stays as it was measured.
  A::fgUserDefinedRad = true;
  A::fgR = 3.0;
  v.volume.Init();
  EXPECT_EQ(v.volume.GetRadius(), r);

  // Both constructors carry the thresholds over; the first also copies the voxels, the second
  // fills them with the given value.
  TBETVolume copy(v.volume, true), filled(v.volume, static_cast<short>(1));
  EXPECT_EQ(copy.GetT(), 258);
  EXPECT_EQ(filled.GetT(), 258);
  EXPECT_EQ(copy.GetValue(3, 2, 1), 123);
  EXPECT_EQ(filled.GetValue(3, 2, 1), 1);

  TBETVolume empty(nullptr, nullptr);
  EXPECT_EQ(Message([&] { empty.Init(); }), "Missing image array. Image volume could not be initialized.");
}

TEST_F(BETVolume, CentreWeighsVoxelsAboveTClampedAtTheUpperThreshold) {
  // t_low 10, t_up 50, t 20: voxel (1,0,0) = 30 weighs 20, voxel (3,0,0) = 90 weighs 40, 20 itself not.
  Volume v(
      4, 2, 2,
      [](int x, int y, int z) -> short {
        if (y || z)
          return 0;
        return x == 1 ? 30 : x == 3 ? 90 : x == 2 ? 20 : 0;
      },
      2.0f, 1.0f, 1.0f);
  ProbeVolume p(&v.series.list, &v.geometry.g);
  p.SetThresholds(10, 50, 20);
  ASSERT_NE(p.FindCenterOfGravity(), nullptr);
  // The weight is min(value, t_up) - t_low: 30 - 10 = 20 and 50 - 10 = 40. The mean index is 140 /
  // 60 = 2.33, and the voxel width of 2 mm makes it 4.67 mm.
  EXPECT_DOUBLE_EQ(p.Centre()->x, (20.0 * 1 + 40.0 * 3) / 60.0 * 2.0);
  EXPECT_DOUBLE_EQ(p.Centre()->y, 0.0);
  p.FindRadius(); // two voxels of 2 mm^3
  // The radius is that of a sphere with the volume of the voxels above t, here 4 mm^3, which gives
  // about 0.98 mm.
  EXPECT_DOUBLE_EQ(p.Radius(), std::cbrt(0.75 * 4.0 / 3.14159265358979323846));
}

TEST_F(BETVolume, RadiusOfABallOfKnownVoxelCount) {
  // A ball of radius 6 voxels of 1 x 1 x 2 mm at 1000 on 0.
  int count = 0;
  Volume v(
      20, 20, 20,
      [&](int x, int y, int z) -> short {
        const int dx = x - 10, dy = y - 10, dz = z - 10;
        const bool in = dx * dx + dy * dy + dz * dz <= 36;
        // Counts while the volume is being filled, so the expected radius rests on the same
        // voxels; this needs one call per voxel.
        count += in;
        return in ? 1000 : 0;
      },
      1.0f, 1.0f, 2.0f);
  v.volume.Init();
  ASSERT_LT(v.volume.GetT(), 1000);
  EXPECT_NEAR(v.volume.GetRadius(), std::cbrt(0.75 * count * 2.0 / 3.14159265358979323846), 1e-12);
  const TVector3D<double> c = v.volume.GetCenterOfGravity();
  EXPECT_NEAR(c.x, 10.0, 1e-12);
  // The centre is in mm: index 10 times the voxel depth of 2.
  EXPECT_NEAR(c.z, 20.0, 1e-12);
}

TEST_F(BETVolume, UserCentreAndRadiusAreTakenExactly) {
  Volume v(10, 10, 10, [](int x, int, int) { return static_cast<short>(100 * x); });
  A::fgUserDefinedCOG = true;
  A::fgUserDefinedRad = true;
  // The centre lies outside the volume in y, which shows that user values are not limited to its
  // bounds.
  A::SetCOG(TVector3D<double>(1.25, -3.5, 7.125));
  A::fgR = 33.3;
  v.volume.Init();
  const TVector3D<double> c = v.volume.GetCenterOfGravity();
  EXPECT_EQ(c.x, 1.25);
  EXPECT_EQ(c.y, -3.5);
  EXPECT_EQ(c.z, 7.125);
  EXPECT_EQ(v.volume.GetRadius(), 33.3);
}

TEST_F(BETVolume, NothingAboveTLeavesTheCentreUnsetAndTheMeshUnplaced) {
  Volume v(6, 6, 6, [](int, int, int) { return short(0); });
  v.volume.Init();
  EXPECT_FALSE(v.volume.HasCenterOfGravity());
  EXPECT_EQ(v.volume.GetRadius(), 0.0);
  // The volume accepts the empty result without an error; it is the mesh's Init that throws,
  // before it has created any point.
  TBETMesh mesh(&v.volume);
  EXPECT_EQ(Message([&] { mesh.Init(); }),
            "No voxel above the brain/non-brain threshold; the brain cannot be placed.");
  EXPECT_EQ(mesh.GetNPoints(), 0);
}
