#pragma once
// Process-wide services: the globals the host program hands to every package,
// the observable model base with its aspect sets, and the count of image
// series being loaded into windows.

#include "utilities/Observable.h"

#include <functional>
#include <string>

class QWidget;
class QScreen;
class QApplication;

// Filled once by the main program while its main window is being built;
// packages only read it.
class NApplicationGlobals {
public:
  std::string exeName;                 // full path of the running executable
  QWidget *mainForm = nullptr;         // the main window
  QScreen *screen = nullptr;           // cursor and monitor services
  QApplication *application = nullptr; // message processing, title

  // The single instance, created on first use; never destroyed.
  static NApplicationGlobals *GetInstance();
};

// Counts the series being loaded: one guard per load, alive while it runs.
class CurrentImageWinLoaders {
public:
  CurrentImageWinLoaders();
  ~CurrentImageWinLoaders();
  // A copy would be counted down by its destructor without having been
  // counted up, so guards cannot be copied; assignment leaves the count alone.
  CurrentImageWinLoaders(const CurrentImageWinLoaders &) = delete;
  CurrentImageWinLoaders &operator=(const CurrentImageWinLoaders &) { return *this; }

  static unsigned short getNumberOfLoadingFrames();
  // Called when the first load starts and when the last one ends, on the
  // thread of that load: the main window disables and enables the commands
  // that act on a series by it. None by default.
  static std::function<void()> &onLoadingChanged();
};

// The base of every observable model. Aspect n is bit n modulo 64.
class Domain : public Observable {
public:
  Domain() = default;
  Domain(const Domain &) = default;
  Domain &operator=(const Domain &) = default;
  ~Domain() override = default;

  static unsigned long long makeAspectSet(int n) { return 1ULL << (n & 63); }
  static bool containsAspect(unsigned long long set, int n) { return (set >> (n & 63)) & 1ULL; }
  static bool intersectsAspects(unsigned long long a, unsigned long long b) { return (a & b) != 0; }
};
