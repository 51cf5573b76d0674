#pragma once
// Shared helpers of the numeric toolbox tests.

#include "utilities/math/MathUtils.h"

#include "platform/rtl/Exception.h"

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

// The message of the plat::Exception raised by f, or "<no error>".
template <class F> std::string ErrorText(F f) {
  try {
    f();
  } catch (const plat::Exception &e) {
    return e.Message();
  }
  return "<no error>";
}

// A 1-based n x m float or double matrix from the toolbox, released at the end.
template <class T> struct Mat {
  int r, c;
  T **m;
  Mat(int rows, int cols, std::initializer_list<T> values = {}) : r(rows), c(cols) {
    if constexpr (std::is_same_v<T, float>)
      m = MathUtils::GetMatrix(1, r, 1, c);
    else
      m = MathUtils::GetDMatrix(1, r, 1, c);
    auto it = values.begin();
    for (int i = 1; i <= r; ++i)
      for (int j = 1; j <= c; ++j)
        m[i][j] = it != values.end() ? *it++ : T(0);
  }
  ~Mat() {
    if constexpr (std::is_same_v<T, float>)
      MathUtils::FreeMatrix(m, 1, r, 1, c);
    else
      MathUtils::FreeDMatrix(m, 1, r, 1, c);
  }
  Mat(const Mat &) = delete;
  Mat &operator=(const Mat &) = delete;
  T *operator[](int i) const { return m[i]; }
};

// A 1-based vector: element 0 is unused.
inline std::vector<float> Vec1(std::initializer_list<float> values) {
  std::vector<float> v{0.0f};
  v.insert(v.end(), values);
  return v;
}
