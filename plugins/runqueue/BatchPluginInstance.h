#pragma once
// The batch plug-in "Runqueue": one menu action that opens a batch settings
// window, and the execute entry points that window's "Process" calls, each
// running one analysis over all case folders through a TBatchUnit. While a
// run is under way the runner reaches the newest window's case list,
// progress bar and status label through this instance. Main thread only.

#include "modloader/MakerSlot.h"
#include "modloader/PluginInfo.h"

#include <string>

class BatchPluginInstance;
class QWidget;
class VLMHostInterface;
namespace plat {
class TStringList;
}

// The run's progress bar and status label as the runner drives them.
class BatchProgressBar {
public:
  virtual void setVisible(bool visible) = 0;
  virtual void setMaximum(int maximum) = 0;
  virtual void setPosition(int position) = 0;
  virtual int position() const = 0;
  virtual void stepIt() = 0;

protected:
  ~BatchProgressBar() = default;
};

class BatchStatusLabel {
public:
  virtual void setVisible(bool visible) = 0;
  // Shows the text and repaints at once.
  virtual void setCaption(const std::string &text) = 0;
  virtual std::string caption() const = 0;

protected:
  ~BatchStatusLabel() = default;
};

// What the runner sees of a batch settings window. The module installs the
// window's maker where there is a screen.
class BatchSettingsView
    : public MakerSlot<BatchSettingsView, BatchSettingsView *(QWidget *owner, BatchPluginInstance *plugin,
                                                              VLMHostInterface *host)> {
public:
  virtual plat::TStringList *getDirList() = 0;
  virtual plat::TStringList *getImgList() = 0;
  virtual BatchProgressBar *getProgressBar() = 0;
  virtual BatchStatusLabel *getStatusLabel() = 0;
  virtual void updateListIndex(int i) = 0;
  // Shows the window non-modally.
  virtual void showWindow() = 0;

protected:
  ~BatchSettingsView() = default;
};
VELM_DECLARE_MAKER_SLOT(BatchSettingsView);

class BatchPluginInstance final : public PluginInstanceBase {
public:
  BatchPluginInstance();
  // Registers itself with the host.
  explicit BatchPluginInstance(VLMHostInterface *host);
  BatchPluginInstance(const BatchPluginInstance &) = default;
  BatchPluginInstance &operator=(const BatchPluginInstance &) = default;
  // Saves the batch settings.
  ~BatchPluginInstance();

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  // Only while no image window is active.
  bool isActionEnabled(unsigned i) override;
  // Opens a new settings window whatever the index.
  bool performAction(unsigned i) override;

  BatchSettingsView *getSettingsWindow() const { return settingsWindow; }
  // The window forgets itself here as it goes.
  void windowDestroyed(BatchSettingsView *window);

  // Null until a window was opened.
  plat::TStringList *getDirList();
  plat::TStringList *getImgList();
  BatchProgressBar *getProgressBar();
  BatchStatusLabel *getStatusLabel();
  void updateListIndex(int i);

  void executePerfAnalysis();
  void executeDCEAnalysis();
  void executeASLAnalysis();
  void executeNormalizeAndMask();
  void executeArithmAnalysis();
  void executeResampleToRef();
  void executeMiscAnalysis();
  void executeT1RelaxAnalysis();
  void executeT2RelaxAnalysis();
  void executeDWIAnalysis();
  void executeImPixelExtraction();
  void executeMotionCorr();
  void executeCoreg();
  void executeImgConv();
  void executeROIAnalysis();
  void executeDCAnalysis();
  void executeTumorSegm();

  // The package this module was loaded from, set by the module as it loads.
  static void setPackage(const PluginPackage &package);

private:
  BatchSettingsView *settingsWindow = nullptr; // owned by the main window
};

// The package's entry and exit: one instance, registered with the host that
// ModloaderReference holds (nothing without one), deleted at exit.
bool loadBatch();
void unloadBatch();
BatchPluginInstance *loadedBatchInstance();
