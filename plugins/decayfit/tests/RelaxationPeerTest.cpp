// The unit's fits against SciPy's curve_fit (method "lm") and NumPy's
// polyfit on the same stored signals from the same start values; the peer's
// values are made by curve_fit_peer.py beside this file.

#include "plugins/decayfit/tests/RelaxationTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

// Reads blocks of sample points, signals and reference parameters from a text file, lays each
// block's signals out as pixels of a one-slice series, fits them with RelaxationUnit and compares
// each record with its reference row. Signals and params run in parallel, so row j of one belongs
// to row j of the other. The shared T1 and T2 settings must be filled before Run, because the unit
// is built inside it.
struct PeerBlock {
  std::vector<float> values;
  std::vector<std::vector<double>> signals, params;
};

// Each block is a header (name, n, rows), n sample points, then rows of n signals, one separator
// token and two parameters. Reading ends at the first header that fails to parse, so a file that
// can't be opened gives an empty map.
std::map<std::string, PeerBlock> ReadPeer() {
  std::ifstream in(std::string(DECAYFIT_TEST_DATA) + "/curve_fit_peer.txt");
  std::map<std::string, PeerBlock> blocks;
  std::string name;
  int n = 0, rows = 0;
  while (in >> name >> n >> rows) {
    PeerBlock &b = blocks[name];
    b.values.resize(static_cast<size_t>(n));
    for (float &v : b.values)
      in >> v;
    for (int r = 0; r < rows; ++r) {
      std::vector<double> y(static_cast<size_t>(n)), p(2);
      std::string bar;
      for (double &v : y)
        in >> v;
      in >> bar >> p[0] >> p[1];
      b.signals.push_back(y);
      b.params.push_back(p);
    }
  }
  return blocks;
}

class RelaxationPeerTest : public RelaxationTest {
protected:
  // Voxel j of the block at the j-th pixel of the disc; the rest of the disc
  // repeats voxel 0. Answers the records of the block's voxels.
  std::vector<rlxModelParam> Run(const PeerBlock &b, bool t1Mode) {
    const int n = static_cast<int>(b.values.size());
    RelaxationDomain d(1, n);
    std::vector<int> where;
    for (int p = 0; p < kSide * kSide; ++p)
      if (InDisc(p))
        where.push_back(p);
    // Maps a pixel to its voxel, with -1 for background. The block needs at least one signal and
    // no more signals than the disc has pixels.
    std::vector<int> voxel(kSide * kSide, -1);
    for (size_t j = 0; j < where.size(); ++j)
      voxel[static_cast<size_t>(where[j])] = j < b.signals.size() ? static_cast<int>(j) : 0;
    d.fill([&](int, int k, int p) {
      const int j = voxel[static_cast<size_t>(p)];
      return j < 0 ? 0.0 : b.signals[static_cast<size_t>(j)][static_cast<size_t>(k)];
    });
    RelaxationUnit unit(&d, d.slices(), &codes, t1Mode);
    std::vector<rlxModelParam> out;
    for (size_t j = 0; j < b.signals.size(); ++j)
      out.push_back(unit.getRecords()[where[j]]);
    return out;
  }
  // The allowance scales with the reference: want 1000 at 1e-3 allows 1. A want of 0 demands
  // equality, and a NaN result fails.
  static void ExpectRelative(double got, double want, double tolerance, const std::string &what) {
    EXPECT_LE(std::fabs(got - want), tolerance * std::fabs(want)) << what << ": " << got << " vs " << want;
  }
};

TEST_F(RelaxationPeerTest, NonLinearFitsEqualCurveFit) {
  const auto peer = ReadPeer();
  ASSERT_EQ(peer.size(), 4u);
  t1().bEliminateSpikes = false;

  const PeerBlock &fa = peer.at("flipangle");
  // The loop below runs over the records, so a block without rows would otherwise pass with
  // nothing compared.
  ASSERT_EQ(fa.signals.size(), 200u);
  t1().fSeqType = 2;
  t1().fFATR = 15;
  t1().fTIFAList = fa.values;
  auto records = Run(fa, true);
  for (size_t j = 0; j < records.size(); ++j) {
    ExpectRelative(records[j].m0, fa.params[j][0], 1e-3, "flip-angle M0 " + std::to_string(j));
    ExpectRelative(records[j].r1, fa.params[j][1], 1e-3, "flip-angle R1 " + std::to_string(j));
  }

  const PeerBlock &ir = peer.at("inversion");
  // The same list that held flip angles for sequence type 2 now holds inversion times for type 0.
  t1().fSeqType = 0;
  t1().fTIFAList = ir.values;
  records = Run(ir, true);
  for (size_t j = 0; j < records.size(); ++j) {
    ExpectRelative(records[j].m0, ir.params[j][0], 1e-3, "inversion M0 " + std::to_string(j));
    ExpectRelative(records[j].r1, ir.params[j][1], 1e-3, "inversion R1 " + std::to_string(j));
  }

  const PeerBlock &t2fit = peer.at("t2");
  t2().fTEList = t2fit.values;
  records = Run(t2fit, false);
  for (size_t j = 0; j < records.size(); ++j) {
    ExpectRelative(records[j].m0, t2fit.params[j][0], 1e-3, "T2 M0 " + std::to_string(j));
    ExpectRelative(records[j].r2, t2fit.params[j][1], 1e-3, "T2 R2 " + std::to_string(j));
  }
}

TEST_F(RelaxationPeerTest, LogLinearT2EqualsPolyfit) {
  const auto peer = ReadPeer();
  const PeerBlock &b = peer.at("loglinear");
  // A straight-line fit to logarithms has a closed solution with no stopping point, which allows a
  // tolerance ten times tighter than above.
  t2().bDoLogLinFit = true;
  t2().fTEList = b.values;
  const auto records = Run(b, false);
  for (size_t j = 0; j < records.size(); ++j) {
    ExpectRelative(records[j].m0, b.params[j][0], 1e-4, "M0 " + std::to_string(j));
    ExpectRelative(records[j].r2, b.params[j][1], 1e-4, "R2 " + std::to_string(j));
  }
}

} // namespace
