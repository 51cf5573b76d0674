#include "plugins/skullstrip/TBETThread.h"

#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/skullstrip/SegmentationPluginInstance.h"
#include "plugins/skullstrip/TBETMesh.h"
#include "plugins/skullstrip/TBETVolume.h"
#include "plugins/skullstrip/TSegmentationAttrib.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <atomic>
#include <cstdio>
#include <pthread.h>

namespace {

std::atomic<int> gThreads{0};
int gUnits = 0;

// Leaves the run at a checkpoint; never seen outside it.
struct RunAborted {};

constexpr int kESC = 27;
constexpr unsigned kClosing = 0, kKeyModifier = 34;
// The fitting loop lets pending events through every this many steps.
constexpr int kEventInterval = 10;

Task *CurrentTask() {
  PipeLineController *pipeline = PipeLineController::peekInstance();
  return pipeline ? pipeline->GetCurrentTask() : nullptr;
}

bool Has(unsigned long long aspects, unsigned aspect) { return (aspects >> aspect) & 1ull; }

} // namespace

// ---- TBETThread

TBETThread::TBETThread(bool createSuspended, SegmentationPluginInstance *plugin, WinDomainInterface *domain,
                       TBETUnit *unit, bool flag, bool freeOnTerminate)
    : fDomain(domain), fPlugin(plugin), fUnit(unit), fFlag(flag) {
  ++gThreads;
  SetFreeOnTerminate(freeOnTerminate);
  fVolume = std::make_unique<TBETVolume>(domain->getActiveImageArray(), domain->getSeriesGeometry());
  if (!createSuspended)
    Start();
}

TBETThread::~TBETThread() {
  Terminate();
  WaitFor();
  Clear();
  --gThreads;
}

int TBETThread::Instances() { return gThreads; }

void TBETThread::SetName() {
  // Only a running worker has a name; the sequential run keeps its caller's.
  if (!IsMainThread() && Started())
    pthread_setname_np(pthread_self(), "BETUnitThread");
}

void TBETThread::Execute() {
  SetName();
  try {
    ExecuteSequential();
  } catch (const std::exception &e) {
    ShowError(e.what());
  } catch (...) {
    ShowError("Brain extraction failed.");
  }
  // The termination handler runs after an abort as well: whoever asked for
  // it waits for the worker (serving this call) or learns of the end here.
  Synchronize([this] { Clear(); });
}

void TBETThread::OnMain(const std::function<void()> &call) {
  // A window that closed while this call waited ends the run here.
  bool gone = false;
  Synchronize([&] {
    gone = fDomainGone;
    if (!gone)
      Serve(call);
  });
  if (gone)
    throw RunAborted{};
}

void TBETThread::Serve(const std::function<void()> &call) {
  struct Count {
    int &n;
    explicit Count(int &c) : n(c) { ++n; }
    ~Count() { --n; }
  } count(fMainCalls);
  call();
}

void TBETThread::ShowError(const std::string &text) {
  // The message's own event loop may deliver ESC or a close to the unit.
  Synchronize([&] { Serve([&] { showGeneralMessage(itError, dtOK, "Error", text); }); });
}

void TBETThread::SetStatus(const std::string &text) {
  fStatusText = text;
  OnMain([this] { UpdateStatusText(); });
}

void TBETThread::CheckTerminate(int) {
  if (Terminated())
    throw RunAborted{};
}

void TBETThread::ExecuteSequential() {
  try {
    OnMain([this] {
      InitTaskProgress();
      StepTaskProgress();
    });
    const bool show3D = TSegmentationAttrib::fgShow3DMesh && fPlugin && fPlugin->HasVolumetrix();
    CheckTerminate(1);
    SetStatus("Preparing for fitting brain volume (<ESC> to abort)");
    InitInputVolume();
    CheckTerminate(2);
    SetStatus("Initializing mesh (<ESC> to abort)");
    InitMesh();
    CheckTerminate(3);
    SetStatus("Fitting brain volume (<ESC> to abort)");
    OnMain([this] { Iterate(); });
    CheckTerminate(4);
    SetStatus("Creating output data (<ESC> to abort)");
    CreateOutputVolume();
    if (show3D) {
      CheckTerminate(5);
      SetStatus("Creating texture map (<ESC> to abort)");
      CreateTextureMap();
    }
    if (TSegmentationAttrib::fgSaveMesh) {
      CheckTerminate(6);
      SetStatus("Saving mesh (<ESC> to abort)");
      SaveMesh();
    }
    CheckTerminate(7);
    SetStatus("Visualizing (<ESC> to abort)");
    OnMain([this] { Visualize2D(); });
    if (show3D) {
      CheckTerminate(8);
      SetStatus("Visualizing 3D mesh (<ESC> to abort)");
      OnMain([this] { Visualize3D(); });
    }
    OnMain([this] {
      StepTaskProgress();
      fStatusText.clear();
      UpdateStatusText();
    });
  } catch (const RunAborted &) {
  }
}

void TBETThread::InitInputVolume() {
  fVolume->SetLowerCumulativeFrac(TSegmentationAttrib::fgLowCumulativeFrac.load());
  fVolume->SetUpperCumulativeFrac(TSegmentationAttrib::fgUpCumulativeFrac.load());
  fVolume->Init();
}

void TBETThread::InitMesh() {
  fMesh = std::make_unique<TBETMesh>(fVolume.get());
  fMesh->Init();
}

void TBETThread::Iterate() {
  const int n = TSegmentationAttrib::fgNIterations;
  fDomain->setProgressBarVisible(true);
  fDomain->setProgressBar(static_cast<unsigned>(n + 9), 0);
  for (int i = 0; i < n; ++i) {
    if (Terminated())
      break;
    fMesh->Step(i, 0);
    StepProgress();
    StepTaskProgress();
    // Only a watched run lets events through: its unit handles ESC and the
    // window's close; an unwatched run's window must stay while it works.
    if (fUnit && (i + 1) % kEventInterval == 0) {
      RunFeedback::ProcessPendingEvents(PendingEvents::All);
      if (fDomainGone)
        break;
    }
  }
  if (!fDomainGone)
    fDomain->setProgressBarVisible(false);
}

void TBETThread::CreateOutputVolume() { fOutputVolume.reset(fMesh->GetOutputVolume()); }

void TBETThread::CreateTextureMap() { fMesh->CreateTextureMap(); }

void TBETThread::SaveMesh() {
  fMesh->SaveOffFile(SegmentationPluginInstance::MeshFilePath(TSegmentationAttrib::GetMeshFileName()));
}

void TBETThread::Visualize2D() {
  fResultDomain = fDomain->newDerivedDomainIF(false, fDomain->isVisual(), true, nullptr);
  if (!fResultDomain)
    throw plat::Exception("The window for the brain extraction's result could not be made.");
  for (int i = 0; i < fOutputVolume->GetNZ(); ++i) {
    std::unique_ptr<nImage> image = fOutputVolume->GetImage(i);
    if (!image)
      continue;
    // The image copies the voxels; the description is the source image's.
    const ImageList *sources = fOutputVolume->GetImageArray();
    const nImage *source = sources && i < sources->Count() ? sources->getItem(i) : nullptr;
    const ImagePar *parameters = source ? source->GetImageParameters() : nullptr;
    std::string description =
        parameters && parameters->seriesDescription ? *parameters->seriesDescription : std::string();
    // The window copies the image's attributes over the description given.
    if (ImagePar *own = image->GetImageParameters())
      own->seriesDescription = description;
    fResultDomain->addImage(image.get(), nullptr, &description, true);
  }
  fResultDomain->setContainerName(fDomain->getContainerName() + "_SkullStripped", true);
}

void TBETThread::Visualize3D() {
  if (!fResultDomain)
    return;
  fResultDomain->setCookie("BETPoints", const_cast<std::vector<TBETVector *> *>(&fMesh->GetPoints()));
  fResultDomain->setCookie("BETTriangles", const_cast<std::vector<TBETTriangle *> *>(&fMesh->GetTriangles()));
  fResultDomain->setCookie("BETTextureMap", fMesh->GetTextureMap());
  // The mesh goes with the run: nothing may point at it afterwards.
  struct ClearCookies {
    WinDomainInterface *domain;
    ~ClearCookies() {
      for (const char *name : {"BETPoints", "BETTriangles", "BETTextureMap"})
        domain->setCookie(name, nullptr);
    }
  } clear{fResultDomain};
  fPlugin->visualize3DMesh();
}

void TBETThread::UpdateStatusText() {
  if (!fDomainGone)
    fDomain->setStatusText(fStatusText);
}

void TBETThread::InitProgress(const std::string &title, int steps) {
  fProgressTitle = title;
  fProgressSteps = steps;
  if (Task *task = CurrentTask())
    task->InitProgress(title, 0, steps);
}

void TBETThread::InitTaskProgress() {
  if (CurrentTask())
    InitProgress("Extracting brain-tissue", TSegmentationAttrib::fgNIterations + 2);
}

void TBETThread::StepProgress() {
  if (!fDomainGone)
    fDomain->stepProgress();
}

void TBETThread::StepTaskProgress() {
  if (Task *task = CurrentTask())
    task->StepProgress();
}

void TBETThread::Clear() {
  fVolume.reset();
  fMesh.reset();
  fOutputVolume.reset();
  if (TBETUnit *unit = fUnit) {
    fUnit = nullptr;
    unit->EndThread();
  }
}

void TBETThread::ForgetDomain() { fDomainGone = true; }

void TBETThread::ShowInitResults() {
  if (!fVolume)
    return;
  const TVector3D<double> c = fVolume->GetCenterOfGravity();
  char text[160];
  std::snprintf(text, sizeof text, "COG:\t(%.1f, %.1f, %.1f)\tRadius:\t%.2f", c.x, c.y, c.z,
                fVolume->GetRadius());
  showGeneralMessage(itInformation, dtOK, "Information", text);
}

// ---- TBETUnit

TBETUnit::TBETUnit(SegmentationPluginInstance *plugin, WinDomainInterface *domain)
    : fThread(nullptr), fDomain(domain), fObservable(domain->getObservable()) {
  ++gUnits;
  fThread = new TBETThread(true, plugin, domain, this, false, true);
  if (fObservable)
    fObservable->attach(this);
}

TBETUnit::~TBETUnit() {
  if (fObservable)
    fObservable->detach(this);
  --gUnits;
}

int TBETUnit::Instances() { return gUnits; }

void TBETUnit::Run() {
  if (fThread)
    fThread->Start();
}

void TBETUnit::EndThread() {
  fThread = nullptr;
  if (fPendingDelete)
    delete this;
}

void TBETUnit::Abort(bool closing) {
  TBETThread *thread = fThread;
  if (closing) {
    // The window goes: nothing touches it or its observable any more.
    fObservable->detach(this);
    fObservable = nullptr;
    if (thread)
      thread->ForgetDomain();
  }
  if (thread) {
    thread->Terminate();
    if (thread->ServingMainCall()) {
      // The worker waits for the call running now (the fitting loop ends at
      // its next step); its last call then deletes this unit.
      if (!closing)
        ShowAborted();
      fPendingDelete = true;
      return;
    }
    // Serves the worker's remaining calls; its last one forgets it.
    thread->WaitFor();
  }
  if (!closing)
    ShowAborted();
  delete this;
}

void TBETUnit::ShowAborted() {
  fDomain->setStatusText("Brain extraction aborted.");
  fDomain->setProgressBarVisible(false);
}

void TBETUnit::obsUpdate(Observable *observable, unsigned long long aspects) {
  if (!fObservable || observable != fObservable)
    return;
  if (Has(aspects, kClosing)) {
    Abort(true);
    return;
  }
  if (Has(aspects, kKeyModifier) && fThread && fDomain->getKeyModifier().getKey() == kESC)
    Abort(false);
}
