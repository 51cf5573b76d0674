#pragma once
// What the analyser's tests share besides the fakes: the settings back to
// their defaults, and the peer values of tests/vessel_peer.py.

#include "parameters/MCAttrib.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/tests/VesselFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

class VesselTest : public ::testing::Test {
protected:
  void SetUp() override {
    VAIAttrib::Perfusion() = *PerfusionAttrib::GetInstance() = PerfusionAttrib();
    ROIAnalyzer::deleteInstance();
  }
  void TearDown() override {
    ROIAnalyzer::deleteInstance();
    VAIAttrib::Perfusion() = *PerfusionAttrib::GetInstance() = PerfusionAttrib();
  }
  // The analyser's settings: the vessel analysis's own.
  PerfusionAttrib &perf() { return VAIAttrib::Perfusion(); }
};

// A gamma variate (onset 12 s, exponent 3, rate 1/1.5 s) peaking at `peak`,
// as tests/vessel_peer.py has it.
inline double GammaDeltaR2(double t, double peak) {
  const double d = t - 12.0;
  if (d <= 0.0)
    return 0.0;
  const double T = 4.5;
  return peak * std::pow(d / T, 3.0) * std::exp(3.0 * (1.0 - d / T));
}

// One line of tests/data/vessel_peer.txt: its name and its numbers.
struct PeerLine {
  std::string name;
  std::vector<double> v;
};

inline std::vector<PeerLine> ReadPeer() {
  std::ifstream in(std::string(VESSELSCOPE_TEST_DATA) + "/vessel_peer.txt");
  std::vector<PeerLine> lines;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream s(text);
    PeerLine line;
    s >> line.name;
    double x;
    while (s >> x)
      line.v.push_back(x);
    lines.push_back(std::move(line));
  }
  return lines;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
