#pragma once
// The progress window of a DCE map run, as the analysis sees it. The
// plug-in's user interface installs a maker that opens the shared progress
// dialog; without one (headless: tests, batch tools) a run shows nothing.

#include <functional>
#include <memory>
#include <string>

class DCEProgress {
public:
  virtual ~DCEProgress() = default;
  virtual void setMax(int max) = 0;
  virtual void setStep(int step) = 0;
  virtual void setCancelVisible(bool visible) = 0;
  virtual void setStatText(const std::string &text) = 0;
  virtual void setPos(int pos) = 0;
  virtual void StepBy(int n) = 0;
  virtual void Show() = 0;

  using Maker = std::function<std::unique_ptr<DCEProgress>()>;
  // Installs the maker (empty: silent) and returns the previous one.
  static Maker setMaker(Maker maker);
  // A new window from the installed maker; null when there is none.
  static std::unique_ptr<DCEProgress> Create();
};
