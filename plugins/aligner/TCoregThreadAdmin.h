#pragma once
// The worker behind every automatic co-registration run: with two domains it
// moves the second onto the first by a rigid mutual-information search
// (inter-modal, silent or interactive); with one it corrects the volumes of
// a dynamic series against its first volume (motion and eddy currents) and
// leaves the parameters as "IntraInterCoregTrf" on the series. Everything
// that touches windows, the pipeline or the manual state runs on the main
// thread through Synchronize.

#include "platform/thread/Thread.h"

#include <string>

class TCoregProcess;
class TGeomTransformation;
class TImageVolume;
class WinDomainInterface;

class TCoregThreadAdmin : public plat::TThread {
public:
  TCoregThreadAdmin(bool createSuspended, WinDomainInterface *first, WinDomainInterface *second,
                    TCoregProcess *process, bool silent);
  ~TCoregThreadAdmin() override;

  void ShowProgressDialog() { showProgressDialog = true; }
  // Main thread, once the thread has ended on its own.
  void Terminator();
  // One search; the answer is an error text, empty on success.
  std::string RunCoregInterModal(TImageVolume *fixed, TImageVolume *moving, TGeomTransformation *t,
                                 double *cost);
  std::string DoSkullStrip();
  void ForgetProcess() { process = nullptr; }

  // The limits check of a dynamic-series run (main thread).
  void WarningIntraInter();
  void WarningInter();

protected:
  void Execute() override;

private:
  void CoregInterModal();
  void CoregIntraInterModal();
  void SetupProgressDialog();
  void CloseProgressDialog();
  void InitIntraInter();
  void EndIntraInter();
  void InitTaskProgress();
  void StepTaskProgress();
  void InitProgress(const std::string &caption, int max);
  void StepProgress();
  void CheckTerminate(int code);

  int progressMax = 0;
  std::string progressCaption;
  WinDomainInterface *firstDomain;
  WinDomainInterface *secondDomain;
  TCoregProcess *process;
  bool showProgressDialog = false;
  bool silent;
  int containedCount = 0;
};
