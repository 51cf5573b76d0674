#pragma once
// The values-list dialog's parsing and checks, without widgets: a list of
// numbers, one per line (b-values, inversion or echo times, time points,
// chart x values), as the user types it or loads it from a text file.

#include <cstddef>
#include <string>
#include <vector>

struct TValuesListRules {
  // General number format with 4 significant digits: 1000 is "1000", 10000
  // "1E4", 0.0025 "0.0025".
  static std::string FormatValue(double value);

  struct Result {
    bool accepted = false;     // the list may replace the caller's
    std::vector<float> values; // the parsed values (when not discarded)
    std::vector<std::string> messages;
  };
  // Parses lines (blanks around a number ignored, other lines skipped);
  // callerCount is the length of the caller's list.
  static Result Parse(const std::vector<std::string> &lines, size_t callerCount, bool checkCount,
                      bool requireIncreasing);
};
