/*
 * Checks the text format in which meshes are saved and loaded, and what remains after a failure. A
 * file holds OFF, a line of counts, the vertices and then the faces, which name vertices by
 * position. Loading replaces the mesh and reads in that order, so an error in a face leaves the
 * vertices already read. Saving must either complete or leave the former file as it was. The
 * helpers write small files into a directory named after the process id, which keeps parallel runs
 * apart.
 */
#include "platform/rtl/Exception.h"
#include "plugins/skullstrip/tests/SkullstripSupport.h"
#include "testsupport/ChildProcess.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

std::string TempPath(const std::string &name) {
  const char *root = std::getenv("VELM_TEST_TMP");
  const auto dir =
      std::filesystem::path(root ? root : "/tmp") / ("skullstrip_off_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::vector<std::string> Lines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  return lines;
}

std::string Write(const std::string &name, const std::string &text) {
  const std::string path = TempPath(name);
  // The temporary stream is closed at the end of this statement, so the text is on file before the
  // path is returned.
  std::ofstream(path) << text;
  return path;
}

std::set<int> NeighbourIds(const TBETVector *v) {
  std::set<int> ids;
  for (const TBETVector *n : v->GetNeighbours())
    ids.insert(n->GetId());
  return ids;
}

// The header announces one face but the text stops after the vertices; each user appends the face
// line it wants to test.
const char *kTriangle = "OFF\n3 1 0\n1 0.5 0\n0 0 0\n0 1 0\n";

} // namespace

TEST(BETOffFile, IcosahedronLayoutAndNumberFormat) {
  TBETMesh mesh(nullptr);
  mesh.CreateFromIcosahedron(1);
  const std::string path = TempPath("ico.off");
  mesh.SaveOffFile(path);
  const auto lines = Lines(path);
  // 2 header lines, 12 vertices and 20 faces make 34, and the first face is at index 2 + 12 = 14.
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[0], "OFF");
  EXPECT_EQ(lines[1], "12 20 0");
  EXPECT_EQ(lines[2], "8.506508e-01 5.257311e-01 0.000000e+00");
  EXPECT_EQ(lines[14], "3 4 7 8");

  TBETMesh one(nullptr);
  one.LoadOffFile(Write("one.off", std::string(kTriangle) + "3 0 1 2\n"));
  one.SaveOffFile(path);
  EXPECT_EQ(Lines(path)[2], "1.000000e+00 5.000000e-01 0.000000e+00");
}

// Written beside the old mesh and renamed over it: a disk that fills up
// part-way leaves the old file, and the failure is reported.
TEST(BETOffFile, AWriteThatFailsPartWayKeepsTheOldMesh) {
  TBETMesh small(nullptr), large(nullptr);
  small.CreateFromIcosahedron(1);
  large.CreateFromIcosahedron(3);
  const std::string path = TempPath("kept.off");
  small.SaveOffFile(path);
  const std::vector<std::string> old = Lines(path);
  // The child's result tells three outcomes apart: 0 when the save did not throw, 1 when it threw
  // the expected message and 2 when the message was another.
  const int status = velm_test::RunInChild({4096}, [&] {
    try {
      large.SaveOffFile(path);
      return 0;
    } catch (const plat::Exception &e) {
      return e.Message() == "Could not save mesh to " + path ? 1 : 2;
    }
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Lines(path), old);
  // Counts the names that begin with kept.off, so a partly written file left beside the mesh under
  // such a name would raise the count to 2.
  size_t files = 0;
  for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    files += e.path().filename().string().rfind("kept.off", 0) == 0;
  EXPECT_EQ(files, 1u);
}

TEST(BETOffFile, ReadsBackWhatItWrites) {
  TBETMesh mesh(nullptr);
  mesh.CreateFromIcosahedron(3);
  // Scaling about the origin has to precede the shift, or the centre would be scaled as well.
  mesh.Rescale(70.0, TVector3D<double>(0, 0, 0));
  mesh.Translate(TVector3D<double>(96.25, -12.5, 80));
  const std::string path = TempPath("level3.off");
  mesh.SaveOffFile(path);
  TBETMesh back(nullptr);
  back.CreateFromIcosahedron(1); // replaced
  back.LoadOffFile(path);
  ASSERT_EQ(back.GetNPoints(), 162);
  ASSERT_EQ(back.GetNTriangles(), 320);
  for (int i = 0; i < 162; ++i) {
    const TBETVector *a = mesh.GetPoints()[i], *b = back.GetPoints()[i];
    EXPECT_EQ(b->GetId(), i);
    // The file keeps six decimals of the mantissa, so values do not return exactly. The relative
    // part of the tolerance covers large coordinates, the 1e-6 those close to zero.
    EXPECT_NEAR(b->x, a->x, 1e-4 * std::fabs(a->x) + 1e-6);
    EXPECT_NEAR(b->z, a->z, 1e-4 * std::fabs(a->z) + 1e-6);
    EXPECT_EQ(NeighbourIds(b), NeighbourIds(a)) << i;
    EXPECT_EQ(b->GetNTriangles(), a->GetNTriangles());
  }
  for (int t = 0; t < 320; ++t)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(back.GetTriangles()[t]->GetBETVertex(k)->GetId(),
                mesh.GetTriangles()[t]->GetBETVertex(k)->GetId());
}

TEST(BETOffFile, ReaderEdgeCases) {
  TBETMesh mesh(nullptr);
  // The count of a face is not checked and a fifth number is ignored; a line
  // of any length is read whole.
  mesh.LoadOffFile(Write("count.off", std::string(kTriangle) + "4 0 1 2 3" + std::string(400, ' ') + "\n"));
  ASSERT_EQ(mesh.GetNTriangles(), 1);
  EXPECT_EQ(mesh.GetTriangles()[0]->GetBETVertex(2)->GetId(), 2);
  EXPECT_EQ(mesh.GetPoints()[0]->y, 0.5);

  struct Case {
    const char *name, *text, *message;
  };
  // A count line needs two numbers, a vertex three and a face four. Conversion stops at the first
  // text that is no number, so "1 x 3" yields 1 element.
  const Case cases[] = {
      {"counts", "OFF\n12\n", "1 elements read from 12. Should have been 2."},
      {"vertex", "OFF\n2 0\n1 2 3\n1 x 3\n", "1 elements read from 1 x 3. Should have been 3."},
      {"face", "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1\n", "3 elements read from 3 0 1. Should have been 4."},
      // Lines that convert but make no mesh.
      {"negative vertices", "OFF\n-1 0\n", "Negative count read from -1 0."},
      {"negative faces", "OFF\n0 -2 0\n", "Negative count read from 0 -2 0."},
      {"nan", "OFF\n1 0\nnan 0 0\n", "Coordinate not finite read from nan 0 0."},
      {"inf", "OFF\n2 0\n0 0 0\n1 -inf 0\n", "Coordinate not finite read from 1 -inf 0."},
      {"degenerate", "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 0 0\n", "Degenerate face read from 3 0 0 0."},
      {"repeated corner", "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 2 1 2\n", "Degenerate face read from 3 2 1 2."},
      {"short file", "OFF\n1 0\n", "0 elements read from . Should have been 3."},
  };
  // The same mesh serves all cases, each load discarding the previous contents. The last case
  // fails on its first vertex, which is why no points are left afterwards.
  for (const Case &c : cases)
    EXPECT_EQ(Message([&] { mesh.LoadOffFile(Write(std::string(c.name) + ".off", c.text)); }), c.message)
        << c.name;
  // What was read before the failure stays.
  EXPECT_EQ(mesh.GetNPoints(), 0);
  // A face naming no vertex is missing one, whether or not it repeats it.
  for (const char *face : {"3 0 1 3\n", "3 7 7 7\n"}) {
    const std::string missing =
        Message([&] { mesh.LoadOffFile(Write("missing.off", std::string(kTriangle) + face)); });
    // Compares the beginning of the message alone; the text after the tab is left open.
    EXPECT_EQ(missing.rfind("Missing vector:\t", 0), 0u) << missing;
    EXPECT_EQ(mesh.GetNPoints(), 3);
    EXPECT_EQ(mesh.GetNTriangles(), 0);
  }

  const std::string nowhere = TempPath("none/absent.off");
  EXPECT_EQ(Message([&] { mesh.LoadOffFile(nowhere); }), "Could not open mesh file " + nowhere);
  // A regular file stands where the directory should be, so the save fails whatever the user's
  // permissions are.
  const std::string plain = Write("plain", "x"), below = plain + "/mesh.off";
  EXPECT_EQ(Message([&] { mesh.SaveOffFile(below); }), "Could not save mesh to " + below);
}
