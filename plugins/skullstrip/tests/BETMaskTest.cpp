/*
 * Checks how a surface mesh turns a synthetic volume into a mask, an output volume and a texture
 * map. Ball supplies the voxels, PlaceSphere lets Init place the mesh and then scales it to a
 * known radius, and the tests compare the results with the distance from the centre. In the mask,
 * 0 marks voxels that are kept and 1 those that are removed. The fill starts at a seed near the
 * vertices' mean and spreads until it meets the drawn surface, so the surface has to be closed and
 * in its final place before an output is first requested.
 */
#include "plugins/skullstrip/tests/SkullstripSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using bet_test::Volume;

namespace {

class BETMask : public bet_test::Settings {};

// A ball of 1000 (radius 12 voxels) on -50, a negative voxel inside it and a
// bright one in a corner.
short Ball(int x, int y, int z) {
  if (x == 18 && y == 16 && z == 16)
    return -300;
  if (x == 1 && y == 1 && z == 1)
    return 2000;
  const int dx = x - 16, dy = y - 16, dz = z - 16;
  // The boundary belongs to the ball: (16, 16, 28) gives 144 and so 1000, while (16, 16, 29) gives
  // 169 and so -50.
  return dx * dx + dy * dy + dz * dz <= 144 ? 1000 : -50;
}

class ProbeMesh : public TBETMesh {
public:
  using TBETMesh::TBETMesh;
  // Adds a small tetrahedron around c (its vertices' mean is c).
  void AddTetrahedron(const TVector3D<double> &c, double s) {
    // The offsets sum to zero on every axis, which is what keeps the vertices' mean at c.
    const double d[4][3] = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}};
    TBETVector *v[4];
    for (int i = 0; i < 4; ++i) {
      // The id is the number of points before the push, so ids go on matching positions in
      // fPoints.
      v[i] = new TBETVector(c.x + d[i][0], c.y + d[i][1], c.z + d[i][2], GetNPoints(), 0.0);
      fPoints.push_back(v[i]);
    }
    // Every edge occurs in two faces, once in each direction (0-1 in the first, 1-0 in the
    // second), so the surface is closed and evenly oriented.
    const int f[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    for (const auto &t : f)
      fTriangles.push_back(new TBETTriangle(v[t[0]], v[t[1]], v[t[2]]));
  }
};

// The mesh placed by Init on the ball, scaled to a sphere of radius r.
void PlaceSphere(TBETMesh &mesh, double r) {
  mesh.Init();
  // The factor takes Init's mesh to be a sphere of half the estimated radius: for an estimate of
  // 12 and r = 10 it is 10 / 6. Init must come first because it supplies both the radius and the
  // centre.
  mesh.Rescale(r / (0.5 * mesh.GetRadius()), *mesh.GetCentre());
}

// Uses voxel indices directly as coordinates, which matches the centre only while voxels have unit
// size.
double Distance(int x, int y, int z, const TVector3D<double> &c) {
  return std::sqrt((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) + (z - c.z) * (z - c.z));
}

std::string TempPath(const std::string &name) {
  const char *root = std::getenv("VELM_TEST_TMP");
  const auto dir =
      std::filesystem::path(root ? root : "/tmp") / ("skullstrip_mask_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

} // namespace

TEST_F(BETMask, OutputIsTheInputInsideTheSurfaceAndZeroOutside) {
  Volume v(32, 32, 32, Ball);
  v.volume.Init();
  TBETMesh mesh(&v.volume);
  PlaceSphere(mesh, 10.0);
  const TVector3D<double> c = *mesh.GetCentre();
  std::unique_ptr<TBETVolume> out(mesh.GetOutputVolume());
  EXPECT_EQ(mesh.GetOutputVolume(), out.get()); // made once
  TBETVolume *mask = mesh.GetMask();
  int inside = 0;
  for (int z = 0; z < 32; ++z)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const double d = Distance(x, y, z, c);
        const short m = mask->GetValue(x, y, z), o = out->GetValue(x, y, z);
        ASSERT_TRUE(m == 0 || m == 1);
        EXPECT_EQ(o, m ? 0 : v.volume.GetValue(x, y, z)) << x << " " << y << " " << z;
        // The surface has radius 10, and voxels between 9 and 11 are left unchecked because
        // rounding the surface to voxels can put them on either side. A ball of radius 9 holds
        // about 3050 voxels, hence the bound of 2500 below.
        if (d < 9.0) {
          EXPECT_EQ(m, 0) << x << " " << y << " " << z;
          ++inside;
        }
        if (d > 11.0) {
          EXPECT_EQ(m, 1) << x << " " << y << " " << z;
        }
      }
  EXPECT_GT(inside, 2500);
  EXPECT_EQ(out->GetValue(18, 16, 16), -300);
  EXPECT_EQ(out->GetValue(0, 0, 0), 0); // -50 outside

  // ApplyMask does not create what it needs: it asks for the mask first and then for the output
  // volume, with a message for each.
  TBETMesh fresh(&v.volume);
  EXPECT_EQ(Message([&] { fresh.ApplyMask(); }), "ApplyMask:\tMask missing");
  fresh.CreateMask();
  EXPECT_EQ(Message([&] { fresh.ApplyMask(); }), "ApplyMask:\tOutput volume missing");
}

TEST_F(BETMask, SeedOnTheSurfaceIsClearedAndTheFillGoesOn) {
  Volume v(32, 32, 32, Ball);
  v.volume.Init();
  ProbeMesh mesh(&v.volume);
  PlaceSphere(mesh, 10.0);
  const TVector3D<double> c = *mesh.GetCentre();
  // A tetrahedron drawn onto the seed voxel keeps the vertices' mean.
  const TVector3D<double> seed(std::trunc(c.x) + 0.1, std::trunc(c.y) + 0.1, std::trunc(c.z) + 0.1);
  mesh.AddTetrahedron(seed, 0.2);
  mesh.CreateMask();
  TBETVolume *mask = mesh.GetMask();
  // The seed voxel itself must end up 0, and so must voxels 5 and about 6.7 away, which shows that
  // the fill got past the tetrahedron. The voxel 13 away lies beyond the radius of 10 and stays 1.
  EXPECT_EQ(mask->GetValue(16, 16, 16), 0);
  EXPECT_EQ(mask->GetValue(16 + 5, 16, 16), 0);
  EXPECT_EQ(mask->GetValue(16, 16 - 6, 16 + 3), 0);
  EXPECT_EQ(mask->GetValue(16, 16, 16 + 13), 1);
}

TEST_F(BETMask, AGapInTheSurfaceLetsTheFillThroughAndRemovesNothing) {
  Volume v(32, 32, 32, Ball);
  v.volume.Init();
  TBETMesh sphere(&v.volume);
  sphere.Init();
  TBETMesh coarse(&v.volume);
  coarse.CreateFromIcosahedron(2);
  coarse.Translate(*sphere.GetCentre());
  coarse.Rescale(10.0, *sphere.GetCentre());
  const std::string closed = TempPath("closed.off"), open = TempPath("open.off");
  coarse.SaveOffFile(closed);
  {
    std::ifstream in(closed);
    std::ofstream out(open);
    std::string line;
    for (int i = 0; std::getline(in, line); ++i)
      if (i == 1)
        out << "42 79 0\n";
      else if (i != 2 + 42 + 40) // one face out of the middle
        out << line << "\n";
  }
  for (const auto &[path, removes] : {std::pair{closed, true}, {open, false}}) {
    TBETMesh mesh(&v.volume);
    mesh.Init();
    // Loading comes after Init so that the surface tested is the one from the file and not the one
    // Init places.
    mesh.LoadOffFile(path);
    std::unique_ptr<TBETVolume> out(mesh.GetOutputVolume());
    int changed = 0;
    for (int z = 0; z < 32; ++z)
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
          changed += out->GetValue(x, y, z) != v.volume.GetValue(x, y, z);
    // The background is -50, so clearing it counts as a change. A sphere of radius 10 holds at
    // most about 4200 of the 32768 voxels, which leaves 10000 as a loose bound; through the gap
    // the fill reaches everything and the output equals the input.
    if (removes)
      EXPECT_GT(changed, 10000) << path;
    else
      EXPECT_EQ(changed, 0) << path;
  }
}

TEST_F(BETMask, TextureMapTakesTheInputScaledByTheOutputsMaximum) {
  Volume v(32, 32, 32, Ball);
  v.volume.Init();
  TBETMesh mesh(&v.volume);
  PlaceSphere(mesh, 10.0);
  std::unique_ptr<TBETVolume> out(mesh.GetOutputVolume());
  mesh.CreateTextureMap();
  // 20480 is 20 * 4^5, level 6 in the counting of CreateFromIcosahedron, and a closed mesh of this
  // kind has half as many vertices plus two.
  EXPECT_EQ(mesh.GetNTriangles(), 20480);
  EXPECT_EQ(mesh.GetNPoints(), 10242);
  const TTextureMap *map = mesh.GetTextureMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetNX(), 32);
  EXPECT_EQ(map->GetDimZ(), 1.0f);
  // The divisor is 1000 and not 2000 because the bright corner voxel lies outside the surface and
  // is missing from the output. That voxel still maps to 510, so values are not limited to 255.
  const float scale = 255.0f / 1000.0f;
  EXPECT_EQ(map->GetCoord(16, 16, 16), scale * 1000.0f);
  EXPECT_EQ(map->GetCoord(1, 1, 1), scale * 2000.0f); // outside the brain, from the input
  EXPECT_EQ(map->GetCoord(0, 0, 0), 0.0f);            // negative
  EXPECT_EQ(map->GetCoord(18, 16, 16), 0.0f);

  // An output without a positive maximum gives zeros.
  Volume dark(32, 32, 32, [](int x, int y, int z) -> short {
    const int dx = x - 16, dy = y - 16, dz = z - 16;
    return dx * dx + dy * dy + dz * dz <= 144 ? 1000 : 0;
  });
  dark.volume.Init();
  TBETMesh far(&dark.volume);
  far.Init();
  // A surface outside the volume leaves nothing of the output.
  far.Translate(TVector3D<double>(100, 100, 100));
  // The surface must be moved before this call, since the output volume is made once and later
  // calls return the same one.
  std::unique_ptr<TBETVolume> darkOut(far.GetOutputVolume());
  EXPECT_EQ(darkOut->GetMax(true), 0);
  far.CreateTextureMap();
  EXPECT_EQ(far.GetTextureMap()->GetMax(), 0.0f);
}

TEST_F(BETMask, CheckMaskNeighboursFillsAnEnclosedRegion) {
  // A closed box wall of 0 in a mask of 1: filling from inside clears the
  // inside only, a box of 50^3 voxels without running out of stack.
  Volume v(60, 60, 60, Ball);
  v.volume.Init();
  TBETMesh mesh(&v.volume);
  mesh.Init();
  TBETVolume *mask = mesh.GetMask();
  for (int z = 0; z < 60; ++z)
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        // The range conditions end the six planes at the box's edges; without them (2, 0, 0) would
        // count as wall too. The inside runs from 3 to 56, which is 54^3 = 157464 voxels.
        const bool wall = (x == 2 || x == 57 || y == 2 || y == 57 || z == 2 || z == 57) && x >= 2 &&
                          x <= 57 && y >= 2 && y <= 57 && z >= 2 && z <= 57;
        mask->SetValue(x, y, z, wall ? 0 : 1);
      }
  mesh.CheckMaskNeighbours(30, 30, 30);
  EXPECT_EQ(mask->GetValue(3, 3, 3), 0);
  EXPECT_EQ(mask->GetValue(56, 56, 56), 0);
  EXPECT_EQ(mask->GetValue(1, 30, 30), 1);
  EXPECT_EQ(mask->GetValue(59, 59, 59), 1);
}
