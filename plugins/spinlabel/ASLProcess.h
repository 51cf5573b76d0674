#pragma once
// Motion correction of an ASL series by the co-registration plug-in
// Aligner, over the whole series or separately over the label and the
// control dynamics. ASLProcess runs it on a worker for the ASL window and
// reports through its observable (aspect 0 when it has ended, in every
// case); TMoCoUnit runs it on the caller's thread for the batch
// quantification and stores the motion metrics.
//
// Aligner fills the window cookie "Translation Vectors" (a std::vector of
// TVectorD*) with nine vectors per run: 0-2 rotations in degrees, 6-8
// translations in mm, one element per volume.

#include "platform/thread/Thread.h"
#include "utilities/NApplicationGlobals.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TVectorD;
class VLMHostInterface;
class VLMPluginInstanceInterface;
class WinDomainInterface;

using MotionList = std::vector<TVectorD *>;

// "Too much motion in the following volume(s), 3, 17" for the volumes whose
// largest rotation or translation exceeds 10; empty when none does.
std::string MotionWarningText(const MotionList &list);

struct MotionMetrics {
  float meanRotation = 0, maxRotation = 0, meanTranslation = 0, maxTranslation = 0;
};
// Mean absolute and largest absolute values of vectors 0-2 and 6-8.
MotionMetrics MotionMetricsOf(const MotionList &list);
// Widens min and max by the values of the vectors with index in [first, last).
void MotionMinMax(const MotionList &list, double &min, double &max, int first, int last);
// Vector `index`; 9 or more raise "ASLProcess::GetTranslationVec : Index out
// of bounce...", an index past the list's end std::out_of_range.
TVectorD *MotionVector(const MotionList &list, int index);

// The steps of one correction, shared by both drivers. `onMain` runs a
// domain operation where the domains may notify widgets; `stopped` is
// asked between steps.
class MotionCorrectionRun {
public:
  struct Hooks {
    std::function<void(const std::function<void()> &)> onMain = [](const std::function<void()> &f) { f(); };
    std::function<bool()> stopped = [] { return false; };
    std::function<void(const std::string &, int)> initProgress = [](const std::string &, int) {};
    std::function<void()> stopProgress = [] {};
    // Waits (worker) until no pipeline task runs; nothing by default.
    std::function<void()> waitForPipeline = [] {};
    // Runs Aligner's action 3 on the window: through the pipeline (the
    // process) or directly (the unit).
    std::function<bool()> align;
  };
  MotionCorrectionRun(WinDomainInterface *domain, VLMHostInterface *host, MotionList *list, Hooks hooks);

  void wholeSeries();
  // False when asked to stop after the control pass.
  bool split(bool initMoCo, bool showAlignerGraphs);
  VLMPluginInstanceInterface *aligner();

private:
  void alignOrThrow();

  WinDomainInterface *domain;
  VLMHostInterface *host;
  MotionList *list;
  Hooks hooks;
  VLMPluginInstanceInterface *alignerPlugin = nullptr;
};

class ASLProcess;

class ASLThread : public plat::TThread {
public:
  ASLThread(bool createSuspended, ASLProcess *process);
  ~ASLThread() override;
  void checkTerminate() const;
  const std::string &errorText() const { return error; }

  void InitProgress(const std::string &caption, int maximum);
  void StepProgress();
  void StopProgress();
  void SetProgress(int position, int maximum);
  static void SetProgress(int position, int maximum, void *user);

protected:
  void Execute() override;

private:
  void ShowException();
  ASLProcess *process;
  std::string error;
};

class ASLProcess : public Domain, public Observer {
public:
  ASLProcess(WinDomainInterface *domain, VLMHostInterface *host);
  ~ASLProcess() override;
  ASLProcess(const ASLProcess &) = delete;
  ASLProcess &operator=(const ASLProcess &) = delete;

  void Run();
  void MotionCorrection(ASLThread *thread);
  void MoCoSplit(ASLThread *thread);
  void MotionCorrWarning();
  void NotifyMocoFinnished();
  void GetMinMax(double &min, double &max, const int &first, const int &last) const;
  TVectorD *GetTranslationVec(const int &index) const;
  ASLThread *GetThread() const { return worker; }
  WinDomainInterface *GetWinDomain() const { return domain; }
  Observable *getObservable() { return this; }
  const MotionList &GetMotionList() const { return list; }
  // Destroys the process.
  void EndThread();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // Shows the motion graphs of a finished correction modally; installed by
  // the user interface, nothing without one.
  using GraphsWindow = std::function<void(ASLProcess *)>;
  static GraphsWindow setGraphsWindow(GraphsWindow show);

private:
  friend class ASLThread;
  // The end on the main thread: aspect 0 to the observers, the pipeline's
  // running task finished, the process freed.
  void Terminator();
  MotionCorrectionRun::Hooks hooksFor(ASLThread *thread);

  WinDomainInterface *domain;
  VLMHostInterface *host;
  ASLThread *worker = nullptr; // frees itself
  MotionList list;
  bool ending = false;
};

class TMoCoUnit {
public:
  explicit TMoCoUnit(WinDomainInterface *domain, VLMHostInterface *host = nullptr);
  ~TMoCoUnit();
  TMoCoUnit(const TMoCoUnit &) = delete;
  TMoCoUnit &operator=(const TMoCoUnit &) = delete;

  void doMoCo();
  void MoCoSplit();
  void getMoCoMetrics();
  void getMinMax(double &min, double &max, const int &first, const int &last);
  TVectorD *GetTranslationVec(const int &index);

private:
  MotionCorrectionRun run();
  WinDomainInterface *domain;
  VLMHostInterface *host;
  MotionList list;
};
