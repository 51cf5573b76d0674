/*
 * Runs the fibre tracker on synthetic tensor fields whose tracts are known in advance and compares
 * the fibres, and the byte stream written from them, with values worked out by hand. A field
 * function gives each voxel a direction or nothing, and Tracker() turns a series and such a field
 * into a tracker ready for DoTracking. Settings go through the shared DTIAttrib instance and
 * volumes of interest through a TDiffusionDomain handed to SetROIs, both before the tracking they
 * should affect. The tracker is itself a shared instance, so tests that loop over cases delete it
 * at the end of each pass. FillOutputTracks then serialises the last run, and the stream tests
 * read the result both by hand and with the reader.
 */
#include "plugins/anisoplug/FiberTracker.h"

#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/FiberTractStream.h"
#include "plugins/anisoplug/TDiffusionDomain.h"
#include "plugins/anisoplug/tests/FiberTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace {

using Dir = std::optional<std::array<float, 3>>;

// A tube along x through rows 30-33 of slices 9-11.
Field TubeX(float fa = 0.8f) {
  return Tract(
      [](int, int y, int z) -> Dir {
        if (y >= 30 && y <= 33 && z >= 9 && z <= 11)
          return std::array<float, 3>{1, 0, 0};
        return std::nullopt;
      },
      fa);
}

// Points are continuous and voxel v covers the range from v up to but not including v + 1. The
// inclusive rows 30-33 and slices 9-11 of TubeX therefore become the half-open ranges 30 to 34 and
// 9 to 12.
bool InTube(const FiberTrack::Point &p) { return p[1] >= 30 && p[1] < 34 && p[2] >= 9 && p[2] < 12; }

// Angle (degrees, from +x towards +y) and radius of a point about (cx, cy).
double AngleOf(const FiberTrack::Point &p, double cx, double cy) {
  // atan2 answers from -180 to 180, so an arc from 0 to 90 degrees has no jump in its angles and
  // hi - lo is its true extent.
  return std::atan2(p[1] - cy, p[0] - cx) * 180 / M_PI;
}
double RadiusOf(const FiberTrack::Point &p, double cx, double cy) { return std::hypot(p[0] - cx, p[1] - cy); }

// Voxels of a ring band about (cx, cy) in slice 10, tangent directions.
Field Ring(double cx, double cy, double r, double fromDeg, double toDeg) {
  // Captures by value, because the returned field is called after the parameters of Ring are gone.
  return Tract([=](int x, int y, int z) -> Dir {
    // Distances are taken from the voxel centre, hence the 0.5. For Ring(12, 12, 20, 0, 90), voxel
    // (32, 12) has dx = 20.5 and dy = 0.5, so rr is about 20.51 and a about 1.4 degrees, which
    // lies inside the band.
    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    const double rr = std::hypot(dx, dy), a = std::atan2(dy, dx) * 180 / M_PI;
    if (z != 10 || std::fabs(rr - r) > 1.0 || a < fromDeg || a > toDeg)
      return std::nullopt;
    // This is the unit radius vector turned by 90 degrees. The band test above has already
    // rejected voxels near the centre, so rr is not near zero for the radius of 20 used here.
    return std::array<float, 3>{static_cast<float>(-dy / rr), static_cast<float>(dx / rr), 0.0f};
  });
}

// Kept as a float because it serves both as a direction component and as a threshold. The dot
// product of (1, 0, 0) and (kCos30, 0.5, 0) is then exactly kCos30, which lets
// TurningAngleThreshold test equality without rounding error.
const float kCos30 = static_cast<float>(std::cos(30 * M_PI / 180));

// A slab that runs along x up to column 31 and turns by 30 degrees from 32 on.
Field Kink() {
  return Tract([](int x, int y, int z) -> Dir {
    if (z < 8 || z > 12 || y < 4 || y > 60)
      return std::nullopt;
    if (x < 32)
      return std::array<float, 3>{1, 0, 0};
    return std::array<float, 3>{kCos30, 0.5f, 0};
  });
}

} // namespace

// The tube fills all 64 columns, 4 rows and 3 slices, so one seed per voxel gives 768 fibres of
// about 64 in length. The static point counter of FiberTrack has to agree with the sum over the
// tracks, since the stream stores that counter as its point total.
TEST_F(TrackingTest, TubeAlongXGivesFibresLyingInItAsLongAsTheTube) {
  TensorSeries series(64, 64, 20);
  FiberTracker &t = Tracker(series, TubeX());
  t.DoTracking(nullptr);
  // Every tube voxel seeds one fibre, and each runs the whole tube.
  ASSERT_EQ(t.GetNumberOfTracks(), 64 * 4 * 3);
  int64_t points = 0;
  for (const auto &track : t.GetTracks()) {
    points += track->GetNumberOfVoxels();
    EXPECT_NEAR(track->GetLength(), 64.0f, 1.0f);
    for (const auto &p : track->GetVoxelList())
      ASSERT_TRUE(InTube(p)) << p[0] << " " << p[1] << " " << p[2];
    // The fibre runs from the forward end (+x) to the backward end.
    EXPECT_GT(track->GetVoxelList().front()[0], track->GetVoxelList().back()[0]);
  }
  EXPECT_EQ(FiberTrack::GetNAssignedPoints(), points);
}

TEST_F(TrackingTest, QuarterCircleInOneSliceIsFollowedToItsEnd) {
  TensorSeries series(64, 64, 20);
  const double cx = 12, cy = 12;
  FiberTracker &t = Tracker(series, Ring(cx, cy, 20, 0, 90));
  t.DoTracking(nullptr);
  ASSERT_GT(t.GetNumberOfTracks(), 0);
  double widest = 0;
  for (const auto &track : t.GetTracks()) {
    // Both start outside the range of AngleOf, so the first point sets them.
    double lo = 360, hi = -360;
    for (const auto &p : track->GetVoxelList()) {
      // The band admits voxel centres up to 1.0 off the radius, and a point can lie further out
      // than the centre of its voxel, so the tolerance is wider than the band.
      ASSERT_NEAR(RadiusOf(p, cx, cy), 20.0, 1.5);
      ASSERT_GE(p[2], 10.0f);
      ASSERT_LT(p[2], 11.0f);
      lo = std::min(lo, AngleOf(p, cx, cy));
      hi = std::max(hi, AngleOf(p, cx, cy));
    }
    // Only the widest fibre is judged. Seeds near the edge of the band may give shorter fibres
    // without failing the test.
    widest = std::max(widest, hi - lo);
  }
  // From one end of the arc to the other.
  EXPECT_GT(widest, 84.0);
}

TEST_F(TrackingTest, ClosedRingEndsEveryWalk) {
  TensorSeries series(64, 64, 20);
  // The range from -180 to 180 covers everything atan2 can answer, so no voxel is left out by
  // angle and the ring has no end where a walk could stop.
  FiberTracker &t = Tracker(series, Ring(32, 32, 20, -180, 180));
  // Method 0 searches from seeds, so only the voxels of the volume below start a walk. Without it
  // each voxel of the ring would start one of these very long walks.
  DTIAttrib::GetInstance()->FiberTrackingMethod = 0;
  TDiffusionDomain view;
  view.SetRefDomain(&series);
  // One seed region on the ring (view coordinates run y and z backwards).
  TDiffusionDomainInterface::VoxelList seeds;
  // All four voxels lie in the band, with centres about 19.5 or 20.5 from (32, 32). Row 31 becomes
  // view row 32, and slice 10 becomes view slice 9.
  for (int x = 51; x <= 52; ++x)
    for (int y = 31; y <= 32; ++y)
      seeds.push_back({x, 63 - y, 19 - 10});
  view.AddCurrentVoi(&seeds);
  // SetROIs takes the volumes from the view, so it has to follow AddCurrentVoi and precede
  // DoTracking.
  t.SetROIs(&view);
  t.DoTracking(nullptr);
  ASSERT_GT(t.GetNumberOfTracks(), 0);
  int longest = 0;
  for (const auto &track : t.GetTracks()) {
    // A walk is limited to grid size times slice count, 64 * 20 = 1280 steps. Two walks in
    // opposite directions plus the seed point give at most 2561 points.
    EXPECT_LE(track->GetNumberOfVoxels(), 2 * 64 * 20 + 1);
    longest = std::max(longest, track->GetNumberOfVoxels());
  }
  // The walks went round and round until their step limit.
  EXPECT_GT(longest, 64 * 20);
}

TEST_F(TrackingTest, TurningAngleThreshold) {
  struct Case {
    // A cosine, not an angle: a larger value allows less turning. The bend of Kink is 30 degrees,
    // so 0.75 (41.4 degrees) lets fibres through and 0.9 (25.8 degrees) stops them. The last case
    // is the next float above the cosine of the bend, the smallest change that must stop them.
    float threshold;
    bool passes;
  } cases[] = {
      {0.75f, true},  // 41.4 degrees
      {0.9f, false},  // 25.8 degrees
      {kCos30, true}, // |cos| equal to the threshold continues
      {std::nextafter(kCos30, 1.0f), false},
  };
  for (const Case &c : cases) {
    TensorSeries series(64, 64, 20);
    DTIAttrib::GetInstance()->FiberTrackingAngleThreshold = c.threshold;
    FiberTracker &t = Tracker(series, Kink());
    t.DoTracking(nullptr);
    ASSERT_GT(t.GetNumberOfTracks(), 0) << c.threshold;
    int crossing = 0;
    for (const auto &track : t.GetTracks()) {
      // Columns 31 to 33 are left out on purpose. A fibre that stops right at the bend near column
      // 32 may reach slightly past it and must not count as crossing.
      bool before = false, after = false;
      for (const auto &p : track->GetVoxelList()) {
        before = before || p[0] < 31;
        after = after || p[0] > 33;
      }
      crossing += before && after;
    }
    // Not every fibre reaches the bend even when the angle is allowed. One seeded at column 60,
    // row 10 drops about 16 rows on its 28 columns back and leaves the slab below row 4 first.
    // Hence more than half is asked for, while a forbidden angle must give none at all.
    if (c.passes)
      EXPECT_GT(crossing, t.GetNumberOfTracks() / 2) << c.threshold;
    else
      EXPECT_EQ(crossing, 0) << c.threshold;
    // The next case must start with a new tracker, and this one is dropped while the series it was
    // given still exists.
    FiberTracker::deleteInstance();
  }
}

TEST_F(TrackingTest, FaEqualToTheThresholdSeedsAndStepsBelowItEnds) {
  TensorSeries series(64, 64, 20);
  const Field tube = TubeX(0.25f);
  // Wraps the tube and lowers the FA of column 40 to the float just below 0.25. The other tube
  // voxels sit exactly on the threshold and must still seed and be walked through, while column 40
  // cuts the tube in two.
  FiberTracker &t = Tracker(series, [tube](int x, int y, int z) {
    auto v = tube(x, y, z);
    if (v && v->fa == 0.25f && x == 40)
      v->fa = std::nextafter(0.25f, 0.0f);
    return v;
  });
  t.DoTracking(nullptr);
  ASSERT_GT(t.GetNumberOfTracks(), 0);
  for (const auto &track : t.GetTracks()) {
    // Fibres are stored from their +x end to their -x end, so front() holds the largest x and
    // back() the smallest. Column 40 covers 40 to 41, and a fibre has to lie wholly on one side of
    // it.
    const float lo = track->GetVoxelList().back()[0], hi = track->GetVoxelList().front()[0];
    EXPECT_TRUE(hi <= 40.0f || lo >= 41.0f) << lo << " " << hi;
  }
}

TEST_F(TrackingTest, SeedsPerVoxelAndSearchFromSeedWithoutVois) {
  TensorSeries series(64, 64, 20);
  FiberTracker &t = Tracker(series, TubeX());
  DTIAttrib::GetInstance()->FiberTrackingNumSeeds = 3;
  t.DoTracking(nullptr);
  ASSERT_EQ(t.GetNumberOfTracks(), 3 * 64 * 4 * 3);
  // Each voxel's three fibres start from three different points.
  std::set<std::pair<float, float>> starts;
  for (const auto &track : t.GetTracks())
    starts.insert({track->GetVoxelList().front()[1], track->GetVoxelList().front()[2]});
  EXPECT_EQ(starts.size(), static_cast<size_t>(t.GetNumberOfTracks()));

  // A search from seed without volumes has nowhere to start. The run must also discard the 2304
  // fibres of the run before and bring the static point counter back to 0.
  DTIAttrib::GetInstance()->FiberTrackingMethod = 0;
  t.SetROIs(nullptr);
  t.DoTracking(nullptr);
  EXPECT_EQ(t.GetNumberOfTracks(), 0);
  EXPECT_EQ(FiberTrack::GetNAssignedPoints(), 0);
}

TEST_F(TrackingTest, GridSizeIndexAndFa) {
  TensorSeries tall(64, 96, 5);
  FiberTracker &t = FiberTracker::getInstance();
  t.Init(&tall, &tall);
  // The grid is square and takes the larger of 64 and 96, so coordinates up to 95 are usable on
  // both axes.
  EXPECT_EQ(t.GetGridSize(), 96);
  EXPECT_EQ(t.GetSliceCount(), 5);
  const int16_t voxel[3] = {3, 95, 4};
  EXPECT_EQ(t.GetFAValue(voxel), -1.0f);
  // Init alone does not make the tracker initialised for a series. It takes at least one tensor,
  // and until then a voxel's FA reads as -1.
  EXPECT_FALSE(t.IsInitialized(&tall));
  const float d[3] = {0, 1, 0};
  t.FillTensor(3, 95, 4, d, 0.6f);
  EXPECT_EQ(t.GetFAValue(voxel), 0.6f);
  EXPECT_TRUE(t.IsInitialized(&tall));
  // The strides are one more than the grid size and the slice count: 3 * 582 + 95 * 6 + 4 = 2320.
  // A point is cut down to its voxel, so 3.9, 95.2 and 4.7 give the same index.
  EXPECT_EQ(t.GetIndex(voxel), 3 * 97 * 6 + 95 * 6 + 4);
  const float point[3] = {3.9f, 95.2f, 4.7f};
  EXPECT_EQ(t.GetIndex(point), t.GetIndex(voxel));
  for (const auto &bad : {std::array<int16_t, 3>{97, 0, 0}, std::array<int16_t, 3>{0, 0, -1}})
    EXPECT_EQ(FailureOf([&] { t.GetIndex(bad.data()); }), "FiberTracker::GetIndex : Index out of range");

  // A square power-of-two series the fit interpolates to 128.
  DTIAttrib::GetInstance()->fDoDTIInterpolateTo = 128;
  TensorSeries square(64, 64, 2);
  square.image(0)->parameters->pixelSpacingRow = 2.0f;
  square.image(0)->parameters->pixelSpacingColumn = 2.0f;
  t.Init(&square, &square);
  EXPECT_EQ(t.GetGridSize(), 128);
  EXPECT_FLOAT_EQ(t.GetVoxelSize()[0], 1.0f);
  EXPECT_FLOAT_EQ(t.GetVoxelSize()[1], 1.0f);

  // The series closing empties the tracker.
  square.Close();
  EXPECT_EQ(t.GetTensorCount(), 0u);
  EXPECT_EQ(t.GetObservedDomain(), nullptr);
}

// Two tubes: X along x (rows 20-23, slices 4-6), Y along y (columns 40-43,
// slices 12-14). A is a box on X; B covers Y's middle and the upper half of
// X near its end.
class VoiTracking : public TrackingTest {
protected:
  static Field Tubes() {
    return Tract([](int x, int y, int z) -> Dir {
      // The slices of X (4-6) and Y (12-14) do not meet, so no fibre passes from one tube to the
      // other and z alone tells which tube a fibre is in. Each tube has 64 * 4 * 3 = 768 voxels.
      if (y >= 20 && y <= 23 && z >= 4 && z <= 6)
        return std::array<float, 3>{1, 0, 0};
      if (x >= 40 && x <= 43 && z >= 12 && z <= 14)
        return std::array<float, 3>{0, 1, 0};
      return std::nullopt;
    });
  }
  // Image coordinates into view coordinates.
  static void Box(TDiffusionDomainInterface::VoxelList &list, int x0, int x1, int y0, int y1, int z0,
                  int z1) {
    // Both ends of each range are included. The constants 63 and 19 fit only a series of 64 rows
    // and 20 slices: row 20 becomes 43 and slice 4 becomes 15.
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y)
        for (int z = z0; z <= z1; ++z)
          list.push_back({x, 63 - y, 19 - z});
  }
  void SetUp() override {
    TrackingTest::SetUp();
    // A holds 3 * 4 * 3 = 36 voxels and is crossed by every fibre of X. B holds 36 voxels across
    // the whole of Y and 18 on rows 22-23 of X, so it is crossed by all fibres of Y and the upper
    // half of X.
    Box(a, 10, 12, 20, 23, 4, 6);
    Box(b, 40, 43, 30, 32, 12, 14);
    Box(b, 50, 52, 22, 23, 4, 6);
  }
  TDiffusionDomainInterface::VoxelList a, b;
};

TEST_F(VoiTracking, VoiTypesSelectFibres) {
  auto inX = [](const FiberTrack &t) { return t.GetVoxelList().front()[2] < 7; };
  auto upper = [](const FiberTrack &t) { return t.GetVoxelList().front()[1] >= 22; };
  using T = TDiffusionDomainInterface;
  struct Case {
    std::vector<std::pair<T::VoiType, bool>> vois; // type, A (else B)
    int method;
    // Fibres left after selection. In the exhaustive search AND A keeps the 768 of X, and NOT B
    // removes 768 of Y and 384 of X from 1536. From seed, the 36 voxels of A give 36 fibres. With
    // NOT B the 18 in rows 22-23 are dropped, as are the fibres seeded in B itself, which leaves
    // 18.
    int expected;
    std::function<bool(const FiberTrack &)> kept;
  } cases[] = {
      {{{T::AND, true}}, 1, 768, inX},
      // The 90 voxels of A and B seed nothing in an exhaustive search.
      {{{T::OR, true}, {T::OR, false}}, 1, 1536 - 90, [](const FiberTrack &) { return true; }},
      {{{T::NOT, false}}, 1, 384, [&](const FiberTrack &t) { return inX(t) && !upper(t); }},
      {{{T::AND, true}, {T::NOT, false}}, 1, 384, [&](const FiberTrack &t) { return inX(t) && !upper(t); }},
      // Search from seed starts only in A.
      {{{T::AND, true}}, 0, 36, inX},
      {{{T::OR, true}, {T::NOT, false}}, 0, 18, [&](const FiberTrack &t) { return inX(t) && !upper(t); }},
  };
  for (const Case &c : cases) {
    TensorSeries series(64, 64, 20);
    FiberTracker &t = Tracker(series, Tubes());
    DTIAttrib::GetInstance()->FiberTrackingMethod = static_cast<int16_t>(c.method);
    TDiffusionDomain view;
    view.SetRefDomain(&series);
    for (const auto &[type, isA] : c.vois) {
      // AddCurrentVoi gives a new volume the pending type, so the type has to be set first.
      view.SetPendingVoi(type);
      view.AddCurrentVoi(isA ? &a : &b);
    }
    t.SetROIs(&view);
    t.DoTracking(nullptr);
    EXPECT_EQ(t.GetNumberOfTracks(), c.expected) << &c - cases;
    for (const auto &track : t.GetTracks())
      ASSERT_TRUE(c.kept(*track)) << &c - cases;
    FiberTracker::deleteInstance();
  }
}

// Seeds by the type of the volume a voxel lies in, whatever the fibres
// are then selected by: an exhaustive search seeds every voxel but those
// of OR volumes, a search from seed only the voxels of volumes, NOT too.
TEST_F(VoiTracking, SeedsByVolumeType) {
  using T = TDiffusionDomainInterface;
  // Both voxels are image coordinates inside tube X, so they have a tract either way. Only
  // membership in the volume tells them apart.
  const int16_t inA[3] = {11, 21, 5}, outside[3] = {30, 21, 5};
  for (T::VoiType type : {T::AND, T::OR, T::NOT})
    for (int method : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " method " << method);
      TensorSeries series(64, 64, 20);
      FiberTracker &t = Tracker(series, Tubes());
      DTIAttrib::GetInstance()->FiberTrackingMethod = static_cast<int16_t>(method);
      TDiffusionDomain view;
      view.SetRefDomain(&series);
      view.SetPendingVoi(type);
      view.AddCurrentVoi(&a);
      t.SetROIs(&view);
      t.DoTracking(nullptr);
      EXPECT_EQ(t.IsValidSeed(inA), method == 0 || type != T::OR);
      EXPECT_EQ(t.IsValidSeed(outside), method != 0);
      FiberTracker::deleteInstance();
    }
}

TEST_F(VoiTracking, TooManyVolumesOfInterest) {
  TensorSeries series(64, 64, 20);
  FiberTracker &t = Tracker(series, Tubes());
  TDiffusionDomain view;
  view.SetRefDomain(&series);
  // The view accepts the same list 33 times, each call adding another volume. The limit is
  // enforced only when the tracker takes them over in SetROIs.
  for (int i = 0; i < 33; ++i)
    view.AddCurrentVoi(&a);
  EXPECT_EQ(FailureOf([&] { t.SetROIs(&view); }), "Too many volumes of interest");
}

// ---- stream

namespace {

// A read position over the stream. The numbers begin at offset 17, which is not a multiple of
// four, so they are copied out with memcpy instead of being read through a cast pointer. Tests
// also move `at` themselves to step over bytes they do not decode.
struct Bytes {
  const std::vector<uint8_t> &b;
  size_t at = 0;
  int32_t Int() {
    int32_t v;
    std::memcpy(&v, &b[at], 4);
    at += 4;
    return v;
  }
  float Float() {
    float v;
    std::memcpy(&v, &b[at], 4);
    at += 4;
    return v;
  }
};

} // namespace

TEST_F(TrackingTest, StreamParsesFieldByField) {
  TensorSeries series(16, 16, 3);
  // One value off the diagonal shows the order in which the matrix is written. Row by row it comes
  // fourth in the stream, column by column it would come thirteenth.
  series.geometry[0][3] = -12.5f;
  DTIAttrib &s = *DTIAttrib::GetInstance();
  s.fDoDTI_TraceW_map = true;
  s.fDoDTI_eigenvalues_map = true;
  s.FiberTrackingMinLength = 5;
  s.FiberTrackingDescription = "Bündel"; // bytes, not characters
  FiberTracker &t = Tracker(series, Tract([](int, int y, int z) -> Dir {
                              if (y == 5 && z == 1)
                                return std::array<float, 3>{1, 0, 0};
                              return std::nullopt;
                            }));
  // Attributes of the tract voxels: trace-weighted, then three eigenvalues.
  for (int x = 0; x < 16; ++x)
    for (float v : {10.0f + x, 1.0f, 2.0f, 3.0f})
      t.FillAttribute(x, 5, 1, v);
  t.DoTracking(nullptr);
  t.FillOutputTracks();
  // The cookie holds the address of the tracker's own buffer, not a copy.
  ASSERT_EQ(host->cookies["FiberTracking_Output"], t.GetOutput());
  const std::vector<uint8_t> &out = *t.GetOutput();

  ASSERT_EQ(std::string(out.begin(), out.begin() + 16), "Velmorane-Fibers");
  EXPECT_EQ(out[16], 0);
  Bytes r{out, 17};
  // The stored length counts the terminating zero, so an empty UID has length 1 and is followed by
  // a single zero byte.
  EXPECT_EQ(r.Int(), 1); // empty UID
  EXPECT_EQ(out[r.at++], 0);
  EXPECT_EQ(r.Int(), 16);
  EXPECT_EQ(r.Int(), 3);
  EXPECT_EQ(r.Int(), 1); // orientation
  EXPECT_EQ(r.Int(), 1); // slice-order flag
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(r.Float(), series.geometry[i / 4][i % 4]);
  EXPECT_EQ(r.Int(), 1 | 2 | 8);
  const int32_t T = r.Int();
  EXPECT_EQ(T, 16 * 16 * 3);
  int32_t last = -1;
  // Each tensor record is a voxel index followed by 12 bytes that are skipped here. Indices must
  // strictly ascend, which also rules out duplicates, and starting from -1 lets index 0 pass.
  for (int i = 0; i < T; ++i) {
    const int32_t index = r.Int();
    EXPECT_GT(index, last);
    last = index;
    r.at += 12;
  }
  EXPECT_EQ(r.Int(), 1);
  const int32_t F = r.Int();
  EXPECT_EQ(F, t.GetNumberOfTracks());
  ASSERT_GT(F, 0);
  EXPECT_EQ(r.Int(), FiberTrack::GetNAssignedPoints());
  const int32_t D = r.Int();
  // The ü takes two bytes in UTF-8, so six characters give a length of 7.
  EXPECT_EQ(D, 7);
  EXPECT_EQ(std::string(out.begin() + static_cast<long>(r.at), out.begin() + static_cast<long>(r.at) + D),
            "Bündel");
  // Unlike the UID, the description has no terminating zero, and the next number follows at once.
  r.at += static_cast<size_t>(D);
  EXPECT_EQ(r.Float(), 0.25f);
  // The setting holds a cosine but the stream holds the angle in radians: acos(0.75) is about
  // 0.7227.
  EXPECT_NEAR(r.Float(), 0.7227f, 1e-4);
  EXPECT_EQ(r.Float(), 5.0f);
  EXPECT_EQ(r.Float(), 1.0f);
  // Adds up the size from the layout, independently of the read position. Both must end at the
  // size of the stream.
  size_t expected = r.at;
  for (const auto &track : t.GetTracks()) {
    const int n = r.Int();
    ASSERT_EQ(n, track->GetNumberOfVoxels());
    for (const auto &p : track->GetVoxelList())
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(r.Float(), p[k]);
    // FA, trace-weighted, three eigenvalues: sum and sum of squares each.
    double fa = 0, tw = 0, tw2 = 0;
    for (const auto &p : track->GetVoxelList()) {
      const int index = static_cast<int>(p[3]);
      // Recovers the column from the voxel index kept as the fourth value of a point. The strides
      // are 17 * 4 = 68 and 4, so voxel (2, 5, 1) has index 157, and 157 / 68 gives 2. The
      // trace-weighted value there was filled as 10 + 2.
      const int vx = index / (17 * 4);
      fa += 0.8;
      tw += 10.0 + vx;
      tw2 += (10.0 + vx) * (10.0 + vx);
    }
    EXPECT_NEAR(r.Float(), fa, 1e-4);
    EXPECT_NEAR(r.Float(), 0.64 * n, 1e-4);
    EXPECT_NEAR(r.Float(), tw, 1e-3);
    EXPECT_NEAR(r.Float(), tw2, 1e-2);
    for (float lambda : {1.0f, 2.0f, 3.0f}) {
      EXPECT_FLOAT_EQ(r.Float(), lambda * n);
      EXPECT_FLOAT_EQ(r.Float(), lambda * lambda * n);
    }
    for (const auto &p : track->GetVoxelList())
      EXPECT_EQ(r.Int(), static_cast<int32_t>(p[3]));
    // Point count, three floats per point, five pairs of sums, then one index per point. A fibre
    // of 16 points takes 4 + 192 + 40 + 64 = 300 bytes.
    expected += 4 + 12u * n + 5 * 8 + 4u * n;
  }
  EXPECT_EQ(r.at, out.size());
  EXPECT_EQ(expected, out.size());

  // The reader takes the same fields.
  const FiberTractData d = ParseFiberTractStream(out.data(), out.size());
  EXPECT_EQ(d.uid, "");
  ASSERT_EQ(d.sets.size(), 1u);
  EXPECT_EQ(d.sets[0].fibers.size(), static_cast<size_t>(F));
  EXPECT_EQ(d.sets[0].description, "Bündel");
  EXPECT_EQ(d.tensors.size(), static_cast<size_t>(T));
}

TEST_F(TrackingTest, EmptyRunsAttributesWithoutValuesAndTheSavedFile) {
  TensorSeries series(16, 16, 3);
  series.uid = "1.2.3";
  DTIAttrib &s = *DTIAttrib::GetInstance();
  s.fDoDTI_FA_map = false;
  s.fDoDTI_TraceW_map = s.fDoDTI_meandiff_map = s.fDoDTI_eigenvalues_map = true;
  s.FiberTrackingMinLength = 5;
  s.SaveFiberTracks = true;
  s.TracksSaveFile = root + "/tracts.ftr";
  FiberTracker &t = Tracker(series, Tract([](int, int y, int z) -> Dir {
                              if (y == 5 && z == 1)
                                return std::array<float, 3>{1, 0, 0};
                              return std::nullopt;
                            }));
  t.DoTracking(nullptr);
  t.FillOutputTracks();
  FiberTractData d = ParseFiberTractStream(t.GetOutput()->data(), t.GetOutput()->size());
  EXPECT_EQ(d.uid, "1.2.3");
  ASSERT_GT(d.sets[0].fibers.size(), 0u);
  for (const auto &f : d.sets[0].fibers) {
    // Trace-weighted, mean diffusivity and three eigenvalues make five values with two sums each.
    // No attribute was ever filled in this test, so the sums have to be 0 and not be left out.
    ASSERT_EQ(f.statistics.size(), 2u * 5);
    for (float v : f.statistics)
      EXPECT_EQ(v, 0.0f);
  }
  std::ifstream file(s.TracksSaveFile, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, *t.GetOutput());
  EXPECT_EQ(ReadFiberTractFile(s.TracksSaveFile).sets[0].fibers.size(), d.sets[0].fibers.size());

  // Nothing kept: a complete stream with no fibres and no points; a file
  // that cannot be written is reported and the stream still stored.
  s.FiberTrackingMinLength = 1000;
  s.TracksSaveFile = root; // a folder
  t.DoTracking(nullptr);
  t.FillOutputTracks();
  d = ParseFiberTractStream(t.GetOutput()->data(), t.GetOutput()->size());
  EXPECT_EQ(d.sets[0].fibers.size(), 0u);
  EXPECT_EQ(d.sets[0].pointCount, 0);
  // Exactly one message in all, so the successful save earlier reported nothing. The text in the
  // brackets depends on the failure, and only what surrounds it is compared.
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0].rfind("An exception occured (", 0), 0u);
  EXPECT_NE(sink.texts[0].find(") while writing tracts to output file."), std::string::npos);
  EXPECT_EQ(sink.icons[0], itError);
  EXPECT_EQ(host->cookies["FiberTracking_Output"], t.GetOutput());

  // Clearing withdraws the cookie.
  t.ClearOutput();
  EXPECT_EQ(host->cookies["FiberTracking_Output"], nullptr);
}

TEST(FiberTractStreamReader, RejectsMalformedStreams) {
  // Built by hand as the smallest stream with one fibre of two points. No attributes are switched
  // on, so no sums stand between the coordinates and the voxel indices.
  std::vector<uint8_t> good;
  {
    const std::string magic = "Velmorane-Fibers";
    good.assign(magic.begin(), magic.end());
    good.push_back(0);
    auto put = [&](int32_t v) {
      // Lowest byte first. The conversion to unsigned keeps the shift well defined for negative
      // values.
      for (int i = 0; i < 4; ++i)
        good.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(1);
    good.push_back(0);
    for (int32_t v : {4, 2, 1, 1})
      put(v);
    for (int i = 0; i < 16; ++i)
      put(0);
    put(0); // attributes
    put(0); // tensors
    put(1); // sets
    put(1); // fibres
    put(2); // points
    put(0); // description
    for (int i = 0; i < 4; ++i)
      put(0);
    put(2); // n
    for (int i = 0; i < 6; ++i)
      put(0);
    put(3);
    put(4);
  }
  // The unspoilt stream must parse, so that each failure below can only come from its one change.
  EXPECT_EQ(ParseFiberTractStream(good.data(), good.size()).sets[0].fibers[0].voxels[1], 4);
  struct Case {
    const char *what;
    // Changes one place in a copy of the good stream. Byte 21 ends the UID. The fibre count starts
    // at 114, and 0x7f in its top byte turns 1 into 2130706433. Counting back from the end over 8
    // bytes of indices and 24 of coordinates gives the top byte of the fibre's point count, and
    // 0x80 makes that negative.
    std::function<void(std::vector<uint8_t> &)> spoil;
  } cases[] = {
      {"magic", [](auto &b) { b[0] = 'X'; }},
      {"layout", [](auto &b) { b[16] = 1; }},
      {"truncated", [](auto &b) { b.pop_back(); }},
      {"trailing", [](auto &b) { b.push_back(0); }},
      {"uid terminator", [](auto &b) { b[21] = 'a'; }},
      {"huge fibre count", [](auto &b) { b[17 + 4 + 1 + 16 + 64 + 12 + 3] = 0x7f; }},
      {"negative point count", [](auto &b) { b[b.size() - 8 - 24 - 1] = 0x80; }},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> b = good;
    c.spoil(b);
    EXPECT_THROW(ParseFiberTractStream(b.data(), b.size()), plat::Exception) << c.what;
  }
}
