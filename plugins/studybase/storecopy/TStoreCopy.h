#pragma once
// Copying the image store to a new folder: every file InstanceTable names,
// at the same path relative to the store, never over an existing file, with
// an estimate of the time left for large stores. Nothing in the old folder
// is touched and the database is only read.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace plat {
class TIBDatabase;
}

namespace studybase {

// The estimate's text for a time left of `days` (a fraction of a day): only
// the hours, minutes and seconds within the day count.
std::string RemainingTimeText(double days);

// Whether the copy shows an estimate after the n-th copied file of `rows`.
bool EstimateDue(int64_t rows, int64_t n);

class TStoreCopy {
public:
  using Clock = std::chrono::steady_clock;

  // Folders without a trailing '/'.
  TStoreCopy(plat::TIBDatabase &db, std::string oldFolder, std::string newFolder);

  // Called with the number of rows before the first copy.
  std::function<void(int64_t rows)> OnStart;
  // Called after each counted file with the count so far.
  std::function<void(int64_t n)> OnStep;
  // Called with each new estimate text.
  std::function<void(const std::string &text)> OnEstimate;
  // The clock of the estimates; tests put their own.
  std::function<Clock::time_point()> Now = [] { return Clock::now(); };

  // True when every file was copied.
  bool CopyAll();
  bool HadErrors() const { return fHadErrors; }
  int64_t Copied() const { return fCopied; }
  int64_t Failed() const { return fFailed; }

  static constexpr const char *ErrorText =
      "There were errors copying files. \nNOTE: Image data in the original location has not been deleted.";

private:
  // Copies one store path; false when it failed.
  bool CopyOne(const std::string &relative);

  plat::TIBDatabase &fDb;
  std::string fOld, fNew;
  std::string fLastFolder; // the last target folder made
  bool fHadErrors = false;
  int64_t fCopied = 0, fFailed = 0;
};

// Copies a file, failing when the target exists; 0 or the errno.
int CopyFileExclusive(const std::string &source, const std::string &target);

} // namespace studybase
