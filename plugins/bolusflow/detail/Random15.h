#pragma once
// The clustering's uniform draws: one 15-bit generator per search, seeded
// once, so the restarts of one search differ from each other.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bolusflow::detail {

class Random15 {
public:
  explicit Random15(uint32_t seed) : state(seed) {}
  // 0 .. 32767.
  int Next() {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  // floor((n - 1) * r / 32767 + 0.5), kept inside 0 .. n - 1.
  int Index(int n) {
    if (n <= 1)
      return 0;
    const int i = static_cast<int>(std::floor((n - 1) * (Next() / 32767.0) + 0.5));
    return std::clamp(i, 0, n - 1);
  }

private:
  uint32_t state;
};

} // namespace bolusflow::detail
