// The whole extraction on a synthetic head: the mask must overlap the
// head's brain. tests/head_phantom.py runs the same steps in NumPy on the
// same kind of head; its Dice values are quoted beside each case.

#include "plugins/skullstrip/tests/SkullstripSupport.h"

using A = TSegmentationAttrib;

namespace {

class HeadPhantom : public bet_test::Settings {};

struct Case {
  const char *name;
  int nx, ny, nz;
  float dx, dy, dz;
  double sigma, fraction;
};

} // namespace

TEST_F(HeadPhantom, MaskMatchesTheBrain) {
  const Case cases[] = {
      {"1.5 mm, noise 20", 128, 128, 100, 1.5f, 1.5f, 1.5f, 20, 0.5},         // NumPy 0.941
      {"1.5 mm, noise 40", 128, 128, 100, 1.5f, 1.5f, 1.5f, 40, 0.5},         // NumPy 0.957
      {"1 x 1 x 3 mm", 192, 192, 50, 1.0f, 1.0f, 3.0f, 20, 0.5},              // NumPy 0.949
      {"fractional threshold 0.3", 128, 128, 100, 1.5f, 1.5f, 1.5f, 20, 0.3}, // NumPy 0.957
      {"fractional threshold 0.7", 128, 128, 100, 1.5f, 1.5f, 1.5f, 20, 0.7}, // NumPy 0.921
  };
  for (const Case &c : cases) {
    const bet_test::Head head = bet_test::MakeHead(c.nx, c.ny, c.nz, c.dx, c.dy, c.dz, c.sigma, 1234);
    bet_test::Volume v(
        c.nx, c.ny, c.nz, [&](int x, int y, int z) { return head.At(x, y, z); }, c.dx, c.dy, c.dz);
    A::fgFractionalThreshold = c.fraction;
    v.volume.SetLowerCumulativeFrac(A::fgLowCumulativeFrac);
    v.volume.SetUpperCumulativeFrac(A::fgUpCumulativeFrac);
    v.volume.Init();
    TBETMesh mesh(&v.volume);
    mesh.Init();
    for (int i = 0; i < A::fgNIterations; ++i)
      mesh.Step(i, 0.0);
    std::unique_ptr<TBETVolume> out(mesh.GetOutputVolume());
    const TBETVolume *mask = mesh.GetMask();
    long both = 0, found = 0, truth = 0, wrong = 0;
    for (int z = 0; z < c.nz; ++z)
      for (int y = 0; y < c.ny; ++y)
        for (int x = 0; x < c.nx; ++x) {
          const bool in = mask->GetValue(x, y, z) == 0, brain = head.brain[head.Index(x, y, z)];
          both += in && brain;
          found += in;
          truth += brain;
          wrong += out->GetValue(x, y, z) != (in ? head.At(x, y, z) : 0);
        }
    const double dice = 2.0 * both / (found + truth);
    EXPECT_GE(dice, 0.92) << c.name;
    EXPECT_EQ(wrong, 0) << c.name;
    std::printf("%-26s Dice %.3f\n", c.name, dice);
  }
}
