#include "plugins/skullstrip/tests/SkullstripSupport.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

using A = TSegmentationAttrib;
using bet_test::Length;
using bet_test::Volume;

namespace {

class BETDeformation : public bet_test::Settings {};

// Sets the mesh's fields the way Init takes them from a volume.
class ProbeMesh : public TBETMesh {
public:
  using TBETMesh::TBETMesh;
  explicit ProbeMesh(const TBETMesh &other) : TBETMesh(other) {}
  void Place(const TVector3D<double> &centre, double radius, float dim, int n, short t, short tLow,
             double tm) {
    fCentre = std::make_unique<TVector3D<double>>(centre);
    fRadius = radius;
    fDims[0] = fDims[1] = fDims[2] = dim;
    fNX = fNY = fNZ = n;
    fT = t;
    fTLow = tLow;
    fTM = tm;
  }
  void SetL(double l) { fL = l; }
};

} // namespace

TEST_F(BETDeformation, StepConstants) {
  TBETMesh mesh(nullptr);
  mesh.CreateFromIcosahedron(2);
  mesh.Step(1, 0);
  EXPECT_NEAR(mesh.GetBt(), 0.82645, 5e-6);
  EXPECT_NEAR(mesh.GetE(), 0.20015, 5e-6);
  EXPECT_NEAR(mesh.GetF(), 29.955, 5e-4);
  EXPECT_DOUBLE_EQ(mesh.GetBt(), std::pow(0.5, 0.275));
}

TEST_F(BETDeformation, MeanEdgeLengthIsRecomputedAtSteps0And50AndEveryHundredth) {
  ProbeMesh mesh(nullptr);
  mesh.CreateFromIcosahedron(3);
  const double l = TBETMesh(mesh).FindMediumDistanceOfNeighbours();
  for (const auto &[step, recomputed] :
       {std::pair{0, true}, {50, true}, {100, true}, {200, true}, {150, false}, {1, false}, {99, false}}) {
    mesh.SetL(-1.0);
    ProbeMesh copy(mesh);
    copy.SetL(-1.0);
    copy.Step(step, 0);
    if (recomputed)
      EXPECT_NEAR(copy.GetMeanEdgeLength(), l, 1e-12) << step;
    else
      EXPECT_EQ(copy.GetMeanEdgeLength(), -1.0) << step;
  }
}

TEST_F(BETDeformation, WithoutSamplesInsideTheVolumeASphereOnlyShrinks) {
  // A sphere of radius 4 mm around (100, 100, 100) over a 10-voxel volume:
  // every inward sample lies outside, so f3 is 0 and only the curvature
  // force moves the sphere, inward.
  bet_test::Volume v(10, 10, 10, [](int, int, int) { return short(1000); });
  ProbeMesh mesh(&v.volume);
  mesh.CreateFromIcosahedron(5);
  const TVector3D<double> c(100, 100, 100);
  mesh.Translate(c);
  mesh.Rescale(4.0, c);
  mesh.Place(c, 8.0, 1.0f, 10, 100, 10, 1000.0);
  auto radii = [&](double &lo, double &hi) {
    double sum = 0;
    lo = 1e9, hi = 0;
    for (const TBETVector *p : mesh.GetPoints()) {
      const double r = Length(TVector3D<double>(p->x - c.x, p->y - c.y, p->z - c.z));
      lo = std::min(lo, r);
      hi = std::max(hi, r);
      sum += r;
    }
    return sum / mesh.GetNPoints();
  };
  double lo, hi, previous = radii(lo, hi);
  ProbeMesh smoothOnly(mesh);
  for (int i = 0; i < 20; ++i) {
    mesh.Step(i, 0);
    // Nothing of the move comes from intensities.
    A::fgNormalUpdateFraction = 0.0;
    smoothOnly.Step(i, 0);
    A::fgNormalUpdateFraction = 0.05;
    for (int k = 0; k < mesh.GetNPoints(); k += 101)
      ASSERT_EQ(mesh.GetPoints()[k]->y, smoothOnly.GetPoints()[k]->y) << i;
    const double mean = radii(lo, hi);
    EXPECT_LT(mean, previous - 1e-3) << i;
    EXPECT_LT(hi - lo, 0.05 * hi) << i; // still a sphere
    previous = mean;
  }
}

TEST_F(BETDeformation, IntensityForceAlongTheNormal) {
  // A sphere inside a uniform volume of 500 = tm with t_low 100 and bt 0.5:
  // Imin = Imax = 500, t_l = 300, f3 = 2 * 200 / 400 = 1, so each vertex
  // moves by 0.05 l n beyond where the smoothing alone takes it.
  Volume v(60, 60, 60, [](int, int, int) { return short(500); });
  ProbeMesh mesh(&v.volume);
  mesh.CreateFromIcosahedron(5);
  const TVector3D<double> c(30, 30, 30);
  mesh.Translate(c);
  mesh.Rescale(20.0, c);
  mesh.Place(c, 20.0, 1.0f, 60, 150, 100, 500.0);
  A::fgFractionalThreshold = std::pow(0.5, 1 / 0.275);
  TBETMesh reference(mesh);
  ProbeMesh inside(reference);
  inside.SetL(reference.FindMediumDistanceOfNeighbours());
  TBETMesh smoothOnly(inside);
  A::fgNormalUpdateFraction = 0.0;
  smoothOnly.Step(1, 0);
  A::fgNormalUpdateFraction = 0.05;
  inside.Step(1, 0);
  const double l = inside.GetMeanEdgeLength();
  for (int i = 0; i < inside.GetNPoints(); i += 97) {
    const TBETVector *p = reference.GetPoints()[i];
    const TVector3D<double> n = p->GetNeighbourhoodNormal();
    const TBETVector *moved = inside.GetPoints()[i], *smooth = smoothOnly.GetPoints()[i];
    EXPECT_NEAR(moved->x - smooth->x, 0.05 * l * 1.0 * n.x, 1e-9) << i;
    EXPECT_NEAR(moved->z - smooth->z, 0.05 * l * 1.0 * n.z, 1e-9) << i;
  }
}

TEST_F(BETDeformation, GradientThresholdOneRadiusAboveTheCentre) {
  // bt' = min(1, bt + 0.5) = 1 one radius above the centre: t_l = Imax and
  // f3 = 2 (Imin - Imax) / (Imax - t_low) = 0 in a uniform volume, while at
  // the centre's height bt' = bt gives f3 > 0.
  Volume v(60, 60, 60, [](int, int, int) { return short(500); });
  ProbeMesh mesh(&v.volume);
  mesh.CreateFromIcosahedron(5);
  const TVector3D<double> c(30, 30, 20);
  mesh.Translate(c);
  mesh.Rescale(10.0, c);
  mesh.Place(c, 10.0, 1.0f, 60, 150, 100, 500.0);
  mesh.SetL(mesh.FindMediumDistanceOfNeighbours());
  TBETMesh smoothOnly(mesh);
  A::fgNormalUpdateFraction = 0.0;
  smoothOnly.Step(1, 0);
  A::fgNormalUpdateFraction = 0.05;
  A::fgGradientThreshold = 0.5;
  const TBETMesh before(mesh);
  mesh.Step(1, 0);
  // The highest vertex lies about one radius above the centre.
  int top = 0, equator = 0;
  for (int i = 0; i < before.GetNPoints(); ++i) {
    const TBETVector *p = before.GetPoints()[i];
    if (p->z > before.GetPoints()[top]->z)
      top = i;
    if (std::fabs(p->z - 20.0) < std::fabs(before.GetPoints()[equator]->z - 20.0))
      equator = i;
  }
  ASSERT_GT(before.GetPoints()[top]->z, 29.9);
  EXPECT_NEAR(mesh.GetPoints()[top]->z, smoothOnly.GetPoints()[top]->z, 1e-12);
  const double bt = std::pow(0.5, 0.275) + 0.5 * (before.GetPoints()[equator]->z - 20.0) / 10.0;
  ASSERT_LT(bt, 0.9);
  const TVector3D<double> n = before.GetPoints()[equator]->GetNeighbourhoodNormal();
  const double f3 = 2.0 * (500 - (400 * bt + 100)) / 400;
  EXPECT_NEAR(mesh.GetPoints()[equator]->x - smoothOnly.GetPoints()[equator]->x,
              0.05 * mesh.GetMeanEdgeLength() * f3 * n.x, 1e-9);
  EXPECT_NEAR(mesh.GetPoints()[equator]->y - smoothOnly.GetPoints()[equator]->y,
              0.05 * mesh.GetMeanEdgeLength() * f3 * n.y, 1e-9);
}

TEST_F(BETDeformation, IntersectionsAgainstCopiesAndOtherMeshes) {
  TBETMesh mesh(nullptr), coarse(nullptr);
  mesh.CreateFromIcosahedron(5);
  coarse.CreateFromIcosahedron(4);
  EXPECT_EQ(mesh.GetIntersections(TBETMesh(mesh)), 0.0);
  EXPECT_EQ(Message([&] { mesh.GetIntersections(coarse); }),
            "Differing mesh disallows evaluation of intersections:\t2562 points vs 642 points");
  // Flattened, the two hemispheres lie on each other: vertices that are not
  // neighbours come closer than the mean edge length.
  TBETMesh flat(coarse);
  for (TBETVector *p : flat.GetPoints())
    p->z *= 0.05;
  EXPECT_GT(flat.GetIntersections(coarse), 1.0);
  EXPECT_EQ(coarse.GetIntersections(flat), 0.0);
}

TEST_F(BETDeformation, AStepAfterAChangeOfTheMeshUsesTheNewConnectivity) {
  bet_test::Volume v(40, 40, 40, [](int x, int, int) { return static_cast<short>(x < 20 ? 500 : 100); });
  ProbeMesh mesh(&v.volume);
  mesh.CreateFromIcosahedron(3);
  const TVector3D<double> c(20, 20, 20);
  mesh.Translate(c);
  mesh.Rescale(10.0, c);
  mesh.Place(c, 20.0, 1.0f, 40, 150, 100, 500.0);
  mesh.Step(0, 0);
  for (int change = 0; change < 2; ++change) {
    if (change == 0) {
      mesh.Retessellate();
    } else {
      const std::string path =
          std::string(std::getenv("VELM_TEST_TMP") ? std::getenv("VELM_TEST_TMP") : "/tmp") +
          "/skullstrip_step_" + std::to_string(::getpid()) + ".off";
      // The same counts over other vertices (each face index moved on by
      // one): only the mesh's own record of the change tells the step.
      mesh.SaveOffFile(path);
      std::vector<std::string> lines;
      {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
          lines.push_back(line);
      }
      const int n = mesh.GetNPoints();
      for (size_t k = 2 + static_cast<size_t>(n); k < lines.size(); ++k) {
        int a, b, d;
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "3 %d %d %d", &a, &b, &d), 3);
        lines[k] = "3 " + std::to_string((a + 1) % n) + " " + std::to_string((b + 1) % n) + " " +
                   std::to_string((d + 1) % n);
      }
      {
        std::ofstream out(path);
        for (const std::string &line : lines)
          out << line << "\n";
      }
      mesh.LoadOffFile(path);
      std::remove(path.c_str());
    }
    ProbeMesh fresh(static_cast<const TBETMesh &>(mesh));
    mesh.Step(0, 0);
    fresh.Step(0, 0);
    ASSERT_EQ(mesh.GetNPoints(), fresh.GetNPoints());
    for (int i = 0; i < mesh.GetNPoints(); ++i)
      ASSERT_EQ(mesh.GetPoints()[i]->x, fresh.GetPoints()[i]->x) << change << " " << i;
  }
}
