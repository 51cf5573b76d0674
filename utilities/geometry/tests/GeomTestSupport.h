/*
 * Builds small matrices and vectors from literals and compares them through gtest assertion
 * results, so a failed check names the element and both values. The message recorder swaps the
 * library's global error handler for the span of one object and keeps its texts in storage shared
 * by the whole process. A test must therefore create it before the call whose report it wants to
 * read.
 */
#pragma once
// Helpers of the geometry tests: matrices from rows, comparisons, recording
// the matrix library's messages, and a scratch folder.

#include "matrixkit/TError.h"
#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace geomtest {

inline TMatrixD Unit() {
  TMatrixD m(4, 4);
  m.UnitMatrix();
  return m;
}

// The first row sets the column count, so the list must not be empty and no later row may be
// longer.
inline TMatrixD Rows(std::initializer_list<std::initializer_list<double>> rows) {
  TMatrixD m(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()));
  int i = 0;
  for (const auto &r : rows) {
    int j = 0;
    for (double v : r)
      m(i, j++) = v;
    ++i;
  }
  return m;
}

inline TVectorD Vec(std::initializer_list<double> values) {
  TVectorD v(static_cast<int>(values.size()));
  int i = 0;
  for (double x : values)
    v[i++] = x;
  return v;
}

// The negated <= makes a NaN difference fail, and an eps of 0 asks for equal values.
inline ::testing::AssertionResult Near(const TMatrixD &a, const TMatrixD &b, double eps) {
  if (a.GetNrows() != b.GetNrows() || a.GetNcols() != b.GetNcols())
    return ::testing::AssertionFailure() << "shapes differ";
  for (int i = 0; i < a.GetNrows(); ++i)
    for (int j = 0; j < a.GetNcols(); ++j)
      if (!(std::abs(a(i, j) - b(i, j)) <= eps))
        return ::testing::AssertionFailure()
               << "element (" << i << "," << j << "): " << a(i, j) << " vs " << b(i, j);
  return ::testing::AssertionSuccess();
}

// Compares just the listed values, so a must have at least that many elements.
inline ::testing::AssertionResult NearVec(const TVectorD &a, std::initializer_list<double> b, double eps) {
  int i = 0;
  for (double x : b) {
    if (!(std::abs(a[i] - x) <= eps))
      return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << x;
    ++i;
  }
  return ::testing::AssertionSuccess();
}

// Records "location|message" of every report while it lives; the handler
// returns, so nothing aborts.
class Messages {
public:
  // Clearing on construction keeps reports of an earlier recorder out of this one.
  Messages() : fPrevious(TError::SetErrorHandler(&Handler)) { Store().clear(); }
  ~Messages() { TError::SetErrorHandler(fPrevious); }
  Messages(const Messages &) = delete;
  Messages &operator=(const Messages &) = delete;
  const std::vector<std::string> &All() const { return Store(); }
  std::string Last() const { return Store().empty() ? std::string() : Store().back(); }

private:
  TError::ErrorHandlerFunc_t fPrevious;
  // The handler is static and gets no object, hence the static store.
  static std::vector<std::string> &Store() {
    static std::vector<std::string> s;
    return s;
  }
  static void Handler(int, bool, const char *location, const char *message) {
    Store().push_back(std::string(location ? location : "") + "|" + message);
  }
};

// Creates the base folder but no folder inside name, so "missing-dir/x" gives a path that cannot
// be opened.
inline std::string TempPath(const std::string &name) {
  const char *dir = std::getenv("VELM_TEST_TMP");
  std::string d = dir && *dir ? dir : "/tmp";
  std::filesystem::create_directories(d);
  return d + "/" + name;
}

} // namespace geomtest
