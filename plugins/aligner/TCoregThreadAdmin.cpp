/*
 * Supervises one co-registration run on its own thread and chooses its course by whether a second
 * series was given. With two series it fits a rigid transformation between them by a
 * mutual-information search, preceded by a coarse one where needed. With one series it lets a
 * driver register the contained volumes and gathers their parameters in one matrix. The silent
 * flag decides where an inter-modal result goes: to the domain and the process object, or to the
 * manual co-registration state. Progress and messages pass through Synchronize. A stop is noticed
 * between steps and leaves as an exception, so that split series are merged on the way out.
 */
#include "plugins/aligner/TCoregThreadAdmin.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TAutoCoregDomain.h"
#include "plugins/aligner/TCoregInterpolator.h"
#include "plugins/aligner/TCoregMetric.h"
#include "plugins/aligner/TCoregOptimizer.h"
#include "plugins/aligner/TCoregProcess.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/TCoregUtils.h"
#include "plugins/aligner/TManCoregDomain.h"
#include "plugins/aligner/detail/InterModalPlan.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/geometry/TEulerAngles.h"
#include "utilities/geometry/TGeomTransformation.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

namespace {
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDeg = 0.017453292519943295;

// Signals a stop request. It does not derive from std::exception, so the handlers that turn errors
// into messages do not report a stop as a failure.
struct RunStopped {
  int code;
};

TCoregAttrib &Settings() { return *TCoregAttrib::GetInstance(); }

// The result is null without a pipeline as well as without a current task, so callers test it
// before use.
Task *CurrentTask() {
  PipeLineController *c = PipeLineController::peekInstance();
  return c ? c->GetCurrentTask() : nullptr;
}

std::string Text(const std::exception &e) {
  if (auto *own = dynamic_cast<const plat::Exception *>(&e))
    return own->Message();
  return e.what();
}

bool BatchAsked() {
  const TBatchAttrib *b = TBatchAttrib::GetInstance();
  return b->bRunning && b->bMoCoRunning;
}

// Sets the layout shared by the start values, the search steps and the limit check: entries 0 to 2
// are translations, 3 to 5 rotations in radians.
void SixParameters(const TGeomTransformation &t, double (&p)[6]) {
  TGeomTransformationUtils::GetTranslationParams(t, p[0], p[1], p[2]);
  TGeomTransformationUtils::GetRotationParams(t, p[3], p[4], p[5], TEulerAngles::eYXZ);
}

void IdentityMatrix(float (&m)[16]) {
  // In a 4 by 4 matrix stored flat, the diagonal has the indices 0, 5, 10 and 15, the multiples of
  // 5.
  for (int i = 0; i < 16; ++i)
    m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}
} // namespace

TCoregThreadAdmin::TCoregThreadAdmin(bool createSuspended, WinDomainInterface *first,
                                     WinDomainInterface *second, TCoregProcess *p, bool s)
    : firstDomain(first), secondDomain(second), process(p), silent(s) {
  // A thread started at once frees itself when it ends. One created suspended stays with its
  // creator, who may change this before the start.
  SetFreeOnTerminate(!createSuspended);
  OnTerminate = [this] { Terminator(); };
  if (!createSuspended)
    Start();
}

TCoregThreadAdmin::~TCoregThreadAdmin() {
  Terminate();
  WaitFor();
}

void TCoregThreadAdmin::CheckTerminate(int code) {
  if (Terminated())
    throw RunStopped{code};
}

void TCoregThreadAdmin::Execute() {
  if (!firstDomain)
    return;
  // The two series modes share this handler. A failure is put in the batch log when one takes it,
  // and shown in a window otherwise; a stop ends the run without a message.
  try {
    if (secondDomain)
      CoregInterModal();
    else
      CoregIntraInterModal();
  } catch (const RunStopped &) {
  } catch (const std::exception &e) {
    const std::string text = Text(e);
    try {
      Synchronize([&] {
        if (!RunFeedback::PassToBatch("\nCoreg error: " + text))
          showGeneralMessage(itError, dtOK, "Coreg error", text);
      });
    } catch (...) {
    }
  } catch (...) {
  }
}

void TCoregThreadAdmin::Terminator() {
  if (process) {
    TCoregProcess *p = process;
    // The member is cleared before the call because WorkerEnded deletes the process. The local
    // copy must not be used after it either.
    process = nullptr;
    p->WorkerEnded();
  }
  PipeLineController *c = PipeLineController::peekInstance();
  if (c && c->Running()) {
    Task *current = c->GetCurrentTask();
    // An InterCoreg task is only told that the automatic run has ended, while another current task
    // is finished here so that the pipeline moves on.
    if (current && current->GetTaskDescr() == "InterCoreg")
      c->NotifyAutoCoregFinished();
    else
      c->FinishTask(true);
  }
}

void TCoregThreadAdmin::InitTaskProgress() {
  if (Task *t = CurrentTask())
    t->InitProgress(progressCaption, 0, progressMax);
}

void TCoregThreadAdmin::StepTaskProgress() {
  if (Task *t = CurrentTask())
    t->StepProgress();
}

void TCoregThreadAdmin::InitProgress(const std::string &caption, int max) {
  // The callback on the main thread takes no arguments, so the caption and the maximum reach
  // InitTaskProgress through these members.
  progressCaption = caption;
  progressMax = max;
  Synchronize([this] { InitTaskProgress(); });
}

void TCoregThreadAdmin::StepProgress() {
  Synchronize([this] { StepTaskProgress(); });
}

// ---- Inter-modal

void TCoregThreadAdmin::CoregInterModal() {
  std::string errors;
  std::vector<WinDomainInterface *> split;
  bool flip = false;
  // Whatever happens, a series this run split is whole again afterwards.
  auto mergeBack = [&] {
    // A series that is whole already is skipped, and the list is emptied afterwards, so a second
    // call does nothing.
    for (WinDomainInterface *d : split)
      if (!d->isMultiDim())
        d->mergeMultiDim();
    split.clear();
  };
  // The manual state's transformation, while this run holds it inverted.
  TGeomTransformation *inverted = nullptr;
  try {
    if (silent) {
      // After the swap, a lone multi-dimensional series is the second one. With a dynamic first
      // and a single volume second, the two change places and flip becomes true; with two series
      // of the same kind nothing is swapped and flip stays false.
      if (firstDomain->isMultiDim() && !secondDomain->isMultiDim())
        std::swap(firstDomain, secondDomain);
      flip = !firstDomain->isMultiDim() && secondDomain->isMultiDim();
      for (WinDomainInterface *d : {firstDomain, secondDomain})
        if (d->isMultiDim()) {
          d->splitMultiDim(0);
          split.push_back(d);
        }
      // Both series start from the identity and refer to the first one, so an earlier alignment
      // does not enter this fit.
      float identity[16];
      IdentityMatrix(identity);
      firstDomain->setCoregTrfMatrix(identity);
      firstDomain->setRefWinDomainIF(firstDomain);
      secondDomain->setCoregTrfMatrix(identity);
      secondDomain->setRefWinDomainIF(firstDomain);
      secondDomain->setRefSeriesInsUID(firstDomain->getRefSeriesInsUID());
      firstDomain->applyCoregTransformation();
      secondDomain->applyCoregTransformation();
    } else {
      Synchronize([&] {
        if (auto *task = dynamic_cast<InterCoregTask *>(CurrentTask()))
          flip = task->FlipDomains();
      });
    }
    CheckTerminate(0);
    // DoSkullStrip may replace firstDomain by its stripped counterpart. The result must still name
    // the series from before that as its reference, so it is remembered here.
    WinDomainInterface *const fixedDomain = firstDomain;
    if (Settings().fBrainExtraction)
      errors += DoSkullStrip();
    InitProgress("Co-registering datasets...", 3);
    StepProgress();

    std::unique_ptr<TGeomTransformation> own;
    TGeomTransformation *T = nullptr;
    if (silent) {
      own = std::make_unique<TGeomTransformation>(nullptr, nullptr, nullptr, nullptr, false, 0.001);
      T = own.get();
    } else {
      Synchronize([&] { T = TManCoregDomain::GetInstance()->GetMgnTransformation(); });
      if (!T)
        throw plat::Exception("TCoregThreadAdmin::CoregInterModal(): Missing magnet transformation.");
    }
    // With flip set, the second series supplies the sample points and the first is interpolated.
    // The transformation has to run the other way for that, and is turned back after the search.
    if (flip) {
      T->Invert();
      if (!silent)
        inverted = T;
    }
    double initial[6];
    // Taken after the inversion, as the final values are taken before it is undone, so the limit
    // check compares both in the same direction.
    SixParameters(*T, initial);

    std::unique_ptr<TImageVolume> A, B;
    if (flip) {
      A = std::make_unique<TImageVolume>(secondDomain, nullptr, false);
      B = std::make_unique<TImageVolume>(firstDomain, nullptr, false);
      // In both branches the vertex is the centre of the second series' volume, which is A here
      // and B below.
      T->SetVertex(A->GetMgnCenterPoint());
    } else {
      A = TCoregUtils::GetReSampledVolume(firstDomain, 3.0, 3.0, 3.0);
      B = std::make_unique<TImageVolume>(secondDomain, nullptr, false);
      T->SetVertex(B->GetMgnCenterPoint());
    }
    CheckTerminate(0);
    double cost = 0.0;
    bool failed = false;
    // The coarse search works on a reduced copy and leaves its result in T, so the full search
    // starts close to the goal. When it reports an error, the full search is skipped.
    if (aligner::detail::NeedsCoarsePass(flip, A->GetNX())) {
      TImageVolume coarse(*A, true, "dummy");
      coarse.DownSample2D();
      const std::string e = RunCoregInterModal(&coarse, B.get(), T, &cost);
      errors += e;
      failed = !e.empty();
    }
    StepProgress();
    CheckTerminate(0);
    if (!failed) {
      const std::string e = RunCoregInterModal(A.get(), B.get(), T, &cost);
      errors += e;
      failed = !e.empty();
    }
    A.reset();
    B.reset();
    CheckTerminate(0);
    // Only a silent run can get here with failed set: an interactive one has shown its error in
    // RunCoregInterModal and got an empty text back.
    if (failed) {
      if (process) {
        process->SetCoregResult(TGeomTransformation(nullptr, nullptr, nullptr, nullptr, false, 0.001));
        process->SetCoregErrorMessage(errors);
        process->SetCoregCost(0.0);
      }
    } else {
      double final[6];
      SixParameters(*T, final);
      // Only the rotations are converted, since the limits for them are compared in degrees; the
      // translations stay as they are.
      for (int k = 3; k < 6; ++k) {
        final[k] *= kRadToDeg;
        initial[k] *= kRadToDeg;
      }
      StepProgress();
      if (!silent && aligner::detail::ExceedsInterLimits(initial, final, Settings().GetMaxInterTrans(),
                                                         Settings().GetMaxInterRot()))
        Synchronize([this] { WarningInter(); });
      if (flip)
        T->Invert();
      // The transformation has its own direction again. Were the pointer kept, an error from here
      // on would make the handler below invert it once more.
      inverted = nullptr;
      if (silent) {
        const TMatrixD m = T->GetMatrix();
        float values[16];
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c)
            values[4 * r + c] = static_cast<float>(m(r, c));
        // The matrix was copied row by row, so the element in row 1, column 3 is values[7]. The
        // fit was made against the stripped series where there is one, but the link goes to the
        // remembered original.
        secondDomain->setCoregTrfMatrix(values);
        secondDomain->setRefWinDomainIF(fixedDomain);
        secondDomain->setRefSeriesInsUID(fixedDomain->getRefSeriesInsUID());
        secondDomain->applyCoregTransformation();
        if (process) {
          process->SetCoregResult(TGeomTransformation(*T, 0.001));
          process->SetCoregErrorMessage(errors);
          process->SetCoregCost(cost);
        }
      } else {
        Synchronize([] { TManCoregDomain::GetInstance()->UpdateTrf(); });
      }
    }
  } catch (const RunStopped &) {
    mergeBack();
    throw;
  } catch (const std::exception &e) {
    mergeBack();
    // A failed run leaves the user's transformation as it found it.
    if (inverted)
      inverted->Invert();
    // An interactive run leaves the report to Execute. A silent one stores the error in the
    // process object, for a caller that waits for the outcome, and ends normally.
    if (!silent)
      throw;
    if (process) {
      process->SetCoregResult(TGeomTransformation(nullptr, nullptr, nullptr, nullptr, false, 0.001));
      process->SetCoregErrorMessage(errors + "An error occured (" + Text(e) +
                                    ") during automatic coregistration.");
      process->SetCoregCost(0.0);
    }
    return;
  }
  // Only a silent run splits series itself, so an interactive one has nothing to merge.
  if (silent)
    mergeBack();
}

// Runs one search between two volumes, starting from T. The caller takes the fitted transformation
// from T and the cost from the pointer; the returned text is empty unless a silent run failed.
std::string TCoregThreadAdmin::RunCoregInterModal(TImageVolume *A, TImageVolume *B, TGeomTransformation *T,
                                                  double *cost) {
  try {
    if (!A || !B || !T)
      throw plat::Exception("Missing volume.");
    // Read from right to left: a voxel index of A goes to A's position in space, through the
    // inverse of T, and then to a voxel index of B.
    TMatrixD P = B->GetInverseMatrix() * T->GetInverseMatrix() * A->GetMatrix();
    Settings().SetFinalInterpolationMethod(TCoregAttrib::eLinear);
    std::unique_ptr<TMatrixD> points = aligner::detail::UsesEdgePoints(A->GetNX())
                                           ? TCoregUtils::Get2DEdges(A, 0.4)
                                           : TCoregUtils::GetVoxelsAboveThreshold(A, 0);
    if (!points || points->GetNcols() == 0)
      throw plat::Exception("No sample points.");
    const int n = points->GetNcols();
    const int nx = A->GetNX();
    std::vector<short> fixedValues(n), movingValues(n);
    // The fixed values must be read now, while the points still hold voxel indices of A; the
    // product below overwrites them with positions in B. With nx = 256, the point (10, 2, 5) reads
    // element 10 + 256 * 2 = 522 of slice 5.
    for (int k = 0; k < n; ++k)
      fixedValues[k] =
          A->GetFastValue(static_cast<int>((*points)(0, k)) + nx * static_cast<int>((*points)(1, k)),
                          static_cast<int>((*points)(2, k)));
    *points = P * *points;
    TVectorD steps(6), parameters(6);
    // The first search steps are 0.7 of a voxel for the translations and one degree, in radians,
    // for the rotations. A voxel of 3.0 gives a step of 2.1.
    steps[0] = A->GetDimX() * 0.7;
    steps[1] = A->GetDimY() * 0.7;
    steps[2] = A->GetDimZ() * 0.7;
    for (int k = 3; k < 6; ++k)
      steps[k] = kDeg;
    double start[6];
    SixParameters(*T, start);
    for (int k = 0; k < 6; ++k)
      parameters[k] = start[k];
    // These objects work on shared buffers: the transform moves the points, the interpolator reads
    // them and fills movingValues, and the metric compares that with fixedValues. Neither vector
    // may be resized while the search runs, since the raw pointers would go stale.
    TCoregInterpolator interpolator(movingValues.data(), B, points.get());
    TRigidBodyTransform transform(B->GetTransformation(), *T, points.get());
    TMutualInformationMetric metric(fixedValues.data(), movingValues.data(), n, 64);
    TPowellOptimizer optimizer(&metric, &transform, &interpolator, parameters, &steps, 0.005);
    optimizer.Update();
    *cost = optimizer.GetFinalCost();
    return {};
  } catch (const std::exception &e) {
    *cost = 0.0;
    const std::string text = "An error occured (" + Text(e) + ") during automatic coregistration.";
    // A silent run hands the text back, which the caller counts as a failure. An interactive one
    // shows it at once and returns nothing to count.
    if (silent)
      return text;
    Synchronize([&] { showGeneralMessage(itError, dtOK, "Error", text); });
    return {};
  }
}

// Points firstDomain at the stripped series when there is one or the plugin can make it. Otherwise
// firstDomain stays as it is and the returned text says so. The whole exchange with the host
// happens on the main thread.
std::string TCoregThreadAdmin::DoSkullStrip() {
  std::string answer;
  Synchronize([&] {
    const std::string name = firstDomain->getContainerName();
    // A series stripped already is registered as it is.
    if (name.find("_SkullStripped") != std::string::npos)
      return;
    const std::string stripped = name + "_SkullStripped";
    VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
    // A stripped series left by an earlier run is found by its name and used again, without
    // another extraction.
    if (host && !host->getNamedDomainIF(stripped)) {
      host->setCurrentDomainIF(firstDomain);
      // An extraction that fails leaves no stripped series, which is
      // reported below; the registration goes on without it.
      try {
        if (VLMPluginInstanceInterface *plugin = host->getPlugin("Skullstrip"))
          plugin->performAction(2);
      } catch (const std::exception &) {
      }
    }
    WinDomainInterface *found = host ? host->getNamedDomainIF(stripped) : nullptr;
    if (found)
      firstDomain = found;
    else
      answer = "Skull stripping failed. Coregistration attempted without skull stripping.";
  });
  return answer;
}

void TCoregThreadAdmin::WarningInter() {
  // A batch run has nobody to answer a window, so it only records the failure in the batch
  // settings.
  if (BatchAsked()) {
    TBatchAttrib::GetInstance()->bMoCoFailed = true;
    return;
  }
  showGeneralMessage(
      itWarning, dtOK, "Warning",
      "Transformation parameters exceed the limitations of the co-registration!\nPlease choose your "
      "transformation parameters manually before \nre-starting automatic co-registration.");
}

// ---- Dynamic series

void TCoregThreadAdmin::CoregIntraInterModal() {
  WinDomainInterface *series = firstDomain;
  CheckTerminate(0);
  // Remembered because the series is merged at the end only if it was split here.
  const bool wasMultiDim = series->isMultiDim();
  if (wasMultiDim)
    series->splitMultiDim(0);
  bool dialogShown = false;
  auto *matrix = new TMatrixD(9, std::max(1, series->getNumberOfContainedDomains()));
  // Frees the matrix if the run ends early. Ownership passes to the series' cookie only at the
  // release below.
  std::unique_ptr<TMatrixD> owned(matrix);
  try {
    containedCount = series->getNumberOfContainedDomains();
    // Nothing to register: no cookie, and the series stays as it is now.
    if (containedCount == 0)
      return;
    CheckTerminate(0);
    if (showProgressDialog) {
      Synchronize([this] { SetupProgressDialog(); });
      dialogShown = true;
    }
    Synchronize([this] { InitIntraInter(); });
    {
      TAutoCoregDomain driver;
      driver.SetRefWinDomainIF(series);
      driver.Init();
      // TCoregThread copies the type in its constructor, so a worker built before this line would
      // keep the former one.
      Settings().SetType(TCoregAttrib::eDiffusion);
      driver.Process();
    }
    if (dialogShown) {
      Synchronize([this] { CloseProgressDialog(); });
      dialogShown = false;
    }
    CheckTerminate(0);
    // A volume that left no parameters, for example because its fit failed, keeps a column of
    // zeros.
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < containedCount; ++c)
        (*matrix)(r, c) = 0.0;
    for (int c = 0; c < containedCount; ++c) {
      WinDomainInterface *d = series->getContainedDomainIF(c);
      auto *v = d ? static_cast<TVectorD *>(d->getCookie("Coreg_trf_params")) : nullptr;
      if (!v)
        continue;
      // The vector may start at an index other than zero, hence the lower bound, and may be
      // shorter than nine; the remaining rows stay zero.
      for (int r = 0; r < 9 && r < v->GetNrows(); ++r)
        (*matrix)(r, c) = (*v)[v->GetLwb() + r];
      // The cookie is cleared before the vector is freed. Otherwise the error handler below could
      // free the same vector again.
      d->setCookie("Coreg_trf_params", nullptr);
      delete v;
    }
    Synchronize([&] {
      // A repeated run replaces the matrix of the earlier one, which has to be freed here because
      // the cookie holds only a bare pointer.
      delete static_cast<TMatrixD *>(series->getCookie("IntraInterCoregTrf"));
      series->setCookie("IntraInterCoregTrf", owned.release());
    });
  } catch (...) {
    // Stops arrive here as well as errors. The window is closed, parameters not yet collected are
    // freed and the series is made whole before the exception goes on to Execute. Volumes
    // collected already have a null cookie, and deleting null does nothing.
    if (dialogShown)
      Synchronize([this] { CloseProgressDialog(); });
    for (int c = 0; c < series->getNumberOfContainedDomains(); ++c)
      if (WinDomainInterface *d = series->getContainedDomainIF(c)) {
        delete static_cast<TVectorD *>(d->getCookie("Coreg_trf_params"));
        d->setCookie("Coreg_trf_params", nullptr);
      }
    if (wasMultiDim)
      series->mergeMultiDim();
    throw;
  }
  if (wasMultiDim)
    series->mergeMultiDim();
  series->setIsProcessed(true);
  series->setIsRealigned(true);
  // This comes after the merge, so the renaming works on the whole series and the limits are
  // checked on the finished matrix.
  Synchronize([this] {
    EndIntraInter();
    WarningIntraInter();
  });
}

// The run's progress window: the driver steps it and reads its Cancel button
// through the series' cookie "progressBar".
void TCoregThreadAdmin::SetupProgressDialog() {
  std::unique_ptr<RunProgress> dialog = RunFeedback::CreateProgress();
  if (!dialog)
    return;
  dialog->setMax(containedCount);
  dialog->setStatText("Motion correction...");
  dialog->setPos(0);
  dialog->setStep(1);
  dialog->setCancelVisible(true);
  dialog->Show();
  // From here on the cookie holds the window, and CloseProgressDialog deletes it through the same
  // name.
  firstDomain->setCookie("progressBar", dialog.release());
}

void TCoregThreadAdmin::CloseProgressDialog() {
  delete static_cast<RunProgress *>(firstDomain->getCookie("progressBar"));
  firstDomain->setCookie("progressBar", nullptr);
}

void TCoregThreadAdmin::InitIntraInter() {
  firstDomain->setStatusText("Register volumes...");
  firstDomain->setProgressBar(static_cast<unsigned>(containedCount), 0u);
}

void TCoregThreadAdmin::EndIntraInter() {
  WinDomainInterface *series = firstDomain;
  series->scrollComboChange(0u);
  if (ImageList *images = series->getActiveImageArray())
    for (int i = 0; i < images->Count(); ++i) {
      nImage *im = images->getItem(i);
      ImagePar *par = im ? im->GetImageParameters() : nullptr;
      if (!par)
        continue;
      std::string description = par->seriesDescription.value_or("");
      // Images marked before are skipped, so a second run does not give "T2_Realigned_Realigned".
      // The caption is extended only when the first image gets its mark, and so does not grow
      // either.
      if (description.find("_Realigned") != std::string::npos)
        continue;
      par->seriesDescription = description + "_Realigned";
      if (i == 0)
        series->setCaption(series->getCaption() + " (Realigned)");
    }
  series->setStatusText("");
  series->setProgressBarVisible(false);
}

void TCoregThreadAdmin::WarningIntraInter() {
  auto *m = static_cast<TMatrixD *>(firstDomain->getCookie("IntraInterCoregTrf"));
  if (!m || m->GetNcols() == 0)
    return;
  const TCoregAttrib &s = Settings();
  bool exceeded = false;
  // Each row holds one parameter over all volumes, so a single volume out of range is enough to
  // raise the warning.
  for (int k = 0; k < 9 && k < m->GetNrows(); ++k) {
    double mx = (*m)(k, 0), mn = (*m)(k, 0);
    for (int c = 1; c < m->GetNcols(); ++c) {
      mx = std::max(mx, (*m)(k, c));
      mn = std::min(mn, (*m)(k, c));
    }
    // This is the largest deviation to either side of zero: values between -2.5 and 1.0 give 2.5.
    const double extent = std::max(mx, -mn);
    // Rows 0 to 2 are checked as translations and 3 to 5 as rotations, where 0.05 radians count as
    // about 2.86 degrees. Row 7 is the scaling, with a lower and an upper limit of its own; rows 6
    // and 8 are checked as shears.
    if (k < 3)
      exceeded |= extent > s.GetMaxIntraInterTrans();
    else if (k < 6)
      // The limit is in degrees, as the graphs show the rotations.
      exceeded |= extent * kRadToDeg > s.GetMaxIntraInterRot();
    else if (k == 7)
      exceeded |= mx > s.GetMaxIntraInterScaling() || mn < s.GetMinIntraInterScaling();
    else
      exceeded |= extent > s.GetMaxIntraInterShear();
  }
  if (!exceeded)
    return;
  // As for two series, a batch run gets the flag in place of the window.
  if (BatchAsked()) {
    TBatchAttrib::GetInstance()->bMoCoFailed = true;
    return;
  }
  showGeneralMessage(
      itWarning, dtOK, "Warning",
      "At least one of the transformation parameters exceeded the limitations of the motion/eddy "
      "current correction scheme! \n\nSee the correction graphs for details.");
}
