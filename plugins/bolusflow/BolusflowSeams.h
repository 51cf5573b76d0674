#pragma once
// What the headless perfusion engine needs of the user interface, installed by
// the plug-in module: the progress window, the hourglass cursor, the handling
// of pending events during a run and the perfusion window. Without them
// (tests, batch tools) a run shows nothing and action 0 opens no window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AIFAttrib;
class ImageList;
class PerfusionPluginInstance;
class TPointList;
class WinDomainInterface;

class PerfusionProgress {
public:
  virtual ~PerfusionProgress() = default;
  virtual void setMax(int max) = 0;
  virtual void setStep(int step) = 0;
  virtual void setCancelVisible(bool visible) = 0;
  virtual void setStatText(const std::string &text) = 0;
  virtual void setPos(int pos) = 0;
  virtual void StepBy(int n) = 0;
  virtual void Show() = 0;
};

// The perfusion window of one series as the plug-in instance drives it; the
// domain cookie "AIFWin" points to one.
class AIFWindowInterface {
public:
  virtual ~AIFWindowInterface() = default;
  // The AIF the user chose; null when there is none.
  virtual AIFAttrib *getAIFAttrib() = 0;
  virtual TPointList *GetAIFPixels() = 0;
  // Whether the window shows its series converted to concentration.
  virtual bool wantsSignalConversion() = 0;
  virtual void setArithmDomain(WinDomainInterface *domain) = 0;
  virtual void updateMeanSICurve(bool redraw) = 0;
  virtual void minimise() = 0;
  virtual void restore() = 0;
};

class BolusflowSeams {
public:
  using ProgressMaker = std::function<std::unique_ptr<PerfusionProgress>()>;
  // Opens the perfusion window on a series and answers it (null: none opened).
  using AIFWindowMaker =
      std::function<AIFWindowInterface *(WinDomainInterface *, ImageList *, PerfusionPluginInstance *)>;

  static ProgressMaker &progressMaker();
  // Shows the hourglass and answers what restores the previous cursor.
  static std::function<std::function<void()>()> &waitCursor();
  // Handles pending paint and timer events; input events stay queued, so the
  // series cannot be closed while a run uses it.
  static std::function<void()> &processEvents();
  static AIFWindowMaker &aifWindowMaker();

  static std::unique_ptr<PerfusionProgress> CreateProgress();
  static void ProcessPendingEvents();

  // The seed source of the k-means restarts: the clock unless replaced.
  static std::function<uint32_t()> &seedSource();
  static uint32_t NextSeed();
};

// Shows the hourglass while it lives; the cursor comes back also on failure.
class WaitCursorGuard {
public:
  WaitCursorGuard();
  ~WaitCursorGuard();
  WaitCursorGuard(const WaitCursorGuard &) = delete;
  WaitCursorGuard &operator=(const WaitCursorGuard &) = delete;

private:
  std::function<void()> restore;
};
