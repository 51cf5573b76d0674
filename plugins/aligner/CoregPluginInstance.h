#pragma once
// The co-registration plug-in "Aligner" as the host sees it: thirteen host
// actions (0 the drag registration on the modifier "c", the rest reached by
// index from the pipeline and the analysis modules), action 13 restoring a
// saved co-registration matrix and action 14 the silent registration of the
// host's current series' contained series onto it, whose result callers
// read back through TCoregResultInterface. Main thread only.

#include "modloader/PluginInfo.h"
#include "stagechain/TCoregResultInterface.h"
#include "utilities/geometry/TGeomTransformation.h"

#include <functional>
#include <memory>
#include <string>

class VLMHostInterface;
class WinDomainInterface;

class CoregPluginInstance : public PluginInstanceBase, public TCoregResultInterface {
public:
  CoregPluginInstance();
  // Registers itself with the host (which then calls init).
  explicit CoregPluginInstance(VLMHostInterface *host);
  CoregPluginInstance(const CoregPluginInstance &) = delete;
  CoregPluginInstance &operator=(const CoregPluginInstance &) = delete;
  virtual ~CoregPluginInstance();

  // ---- VLMPluginInstanceInterface
  bool isActionEnabled(unsigned i) override;
  bool performAction(unsigned i) override;

  // ---- TCoregResultInterface
  TGeomTransformation GetCoregResult() override { return TGeomTransformation(lastResult, 0.001); }
  std::string GetErrorMessage() override { return lastErrorMessage; }
  double GetCoregCost() override { return lastCost; }

  const float *getSavedMatrix() const { return savedMatrix.get(); }

  // The loaded module file, set by the module when it loads.
  static void setPackagePath(const std::string &path);
  // Opens the correction graphs of a series (action 7); installed by the
  // module's window library.
  static std::function<void(WinDomainInterface *)> &ShowGraphs();
  // The co-registration page, installed by the module's window library:
  // `open` shows it with the manual state (action 1) and answers false where
  // there is no place for it, `close` takes both out again (action 2),
  // `select` brings it to the front (action 8). Unset, action 1 fails and
  // the others show nothing.
  struct Page {
    std::function<bool()> open;
    std::function<void()> close;
    std::function<void()> select;
  };
  static Page &CoregPage();

private:
  void dragCoreg();
  void beginManualCoreg();
  void endManualCoreg();
  void beginAutoIntraModalCoreg();
  void beginAutoIntraInterModalCoreg();
  void beginPerfusionAutoCoreg(bool coarse);
  void showAutoIntraInterModalForm();
  void beginAutoInterModalCoreg();
  void addIntraInterCoregTask();
  void restoreOriginalAffineMatrix();
  void beginSilentAutoInterModalCoreg();
  // False when the user declines to redo an earlier co-registration.
  bool PrepareInterModal(WinDomainInterface *source, WinDomainInterface *reference);
  void SaveMatrix(WinDomainInterface *source);

  std::unique_ptr<float[]> savedMatrix;
  TGeomTransformation lastResult;
  std::string lastErrorMessage;
  double lastCost = 0.0;
};

// The package's load and unload: one instance, registered with the host
// that ModloaderReference holds (nothing without a host).
void loadCoreg();
void unloadCoreg();
CoregPluginInstance *coregInstance();
