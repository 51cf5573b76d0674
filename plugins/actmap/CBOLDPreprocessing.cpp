/*
 * Changes a dynamic series in place, so each step works on the pixels the step before it left.
 * Slice timing turns the acquisition order into one rank per slice and then resamples each pixel's
 * time course with a spline. Motion correction splits the series, lets a plug-in work on it and
 * shares a list of motion vectors with it through a window cookie. The motion queries read that
 * list, so they have nothing to report until it is filled. Smoothing and filtering take their
 * widths from the window's settings and leave the arithmetic to the window and a filter object.
 */
#include "plugins/actmap/CBOLDPreprocessing.h"

#include "matrixkit/TVectorD.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/TBOLDProcess.h"
#include "stagechain/TemporalHighPassFilter.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/geometry/GaussSmoothStruct.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/StoredPixels.h"

#include <algorithm>
#include <cmath>

// ---- SliceTimeCorr

SliceTimeCorr::SliceTimeCorr(WinDomainInterface *domain) : fWinDomain(domain) {}
SliceTimeCorr::~SliceTimeCorr() = default;

// Codes 7 and above, or below 1, throw before any rank is written, so an order set earlier stays
// in force.
void SliceTimeCorr::SetSliceOrder(const int &code) {
  switch (code) {
  case 1:
    SetInterleavedOddOrder(true);
    break;
  case 2:
    SetInterleavedOddOrder(false);
    break;
  case 3:
    SetInterleavedEvenOrder(true);
    break;
  case 4:
    SetInterleavedEvenOrder(false);
    break;
  case 5:
    SetSequentialOrder(true);
    break;
  case 6:
    SetSequentialOrder(false);
    break;
  case 7:
    throw plat::Exception(
        "SliceTimeCorr::SetSliceOrder() : Bunched Aquisition correction is not implemented.");
  default:
    throw plat::Exception("SliceTimeCorr::SetSliceOrder() : Undefined slice order...");
  }
}

void SliceTimeCorr::DetSliceOrder() {
  throw plat::Exception("SliceTimeCorr::DetSliceOrder() : Function not implemented yet. ");
}

// acquisitionOrder lists the 0-based slices in the order they were taken.
void SliceTimeCorr::SetRanks(const std::vector<int> &acquisitionOrder) {
  // Inverts the list: the place in the acquisition becomes the value stored at the slice. The
  // order 0, 2, 4, 1, 3 gives slices 0 to 4 the ranks 1, 4, 2, 5, 3. Each index must occur once
  // and lie below the list's size, because the vector is exactly that long.
  fSliceOrder = std::make_unique<TVectorD>(static_cast<int>(acquisitionOrder.size()));
  for (std::size_t r = 0; r < acquisitionOrder.size(); ++r)
    (*fSliceOrder)[acquisitionOrder[r]] = static_cast<double>(r + 1);
}

namespace {

// The slices of one parity (0 even, 1 odd 0-based index), upwards or downwards.
void AppendParity(std::vector<int> &order, int n, int parity, bool ascending) {
  if (ascending) {
    for (int s = parity; s < n; s += 2)
      order.push_back(s);
  } else {
    // Going down starts at the highest index of the wanted parity. With n = 6 and parity 0, top
    // drops from 5 to 4 and the slices are 4, 2, 0. With n = 0 the loop does not run.
    int top = n - 1;
    if ((top & 1) != parity)
      --top;
    for (int s = top; s >= 0; s -= 2)
      order.push_back(s);
  }
}

} // namespace

void SliceTimeCorr::SetInterleavedOddOrder(bool ascending) {
  // Without a window the count is 0 and the rank vector comes out empty.
  const int n = fWinDomain ? fWinDomain->getSliceCount() : 0;
  std::vector<int> order;
  // The odd slices counted from 1 are the even 0-based indices.
  AppendParity(order, n, 0, ascending);
  // The direction holds for both passes: five slices descending are taken as 4, 2, 0, 3, 1.
  AppendParity(order, n, 1, ascending);
  SetRanks(order);
}

void SliceTimeCorr::SetInterleavedEvenOrder(bool ascending) {
  const int n = fWinDomain ? fWinDomain->getSliceCount() : 0;
  std::vector<int> order;
  // Only the order of the two passes differs from the odd-first case: five slices ascending are
  // taken as 1, 3, 0, 2, 4.
  AppendParity(order, n, 1, ascending);
  AppendParity(order, n, 0, ascending);
  SetRanks(order);
}

void SliceTimeCorr::SetSequentialOrder(bool ascending) {
  const int n = fWinDomain ? fWinDomain->getSliceCount() : 0;
  std::vector<int> order;
  // Descending with four slices gives 3, 2, 1, 0, so slice 0 gets rank 4.
  for (int i = 0; i < n; ++i)
    order.push_back(ascending ? i : n - 1 - i);
  SetRanks(order);
}

void SliceTimeCorr::ProcessSliceTimeCorr(const double &tr, BOLDThread *thread) {
  // Written as a negation so that a NaN repetition time is turned away as well.
  if (!(tr > 0.0))
    return;
  if (thread) {
    thread->InitProgress("Applying slice-time correction", fWinDomain ? fWinDomain->getSliceCount() : 0);
    SplineTimeCorr(tr, thread);
    thread->StopProgress();
  } else {
    SplineTimeCorr(tr, nullptr);
  }
}

void SliceTimeCorr::SplineTimeCorr(const double &tr, BOLDThread *thread) {
  // SetSliceOrder must have run first; without ranks the pixels stay as they are and no error is
  // raised.
  if (!fWinDomain || !fSliceOrder)
    return;
  const int s = fWinDomain->getSliceCount();
  const int d = fWinDomain->getDynScanCount();
  const nImage *current = fWinDomain->getCurrentImage();
  const int n = current ? current->pixelCount : 0;
  // The end slopes below are differences between neighbouring volumes, so at least two are needed.
  if (d < 2 || n <= 0)
    return;
  const bool seq = fWinDomain->getSeqDynScans();
  // The spline routines count from 1, so element 0 of each array is unused.
  std::vector<double> x(d + 1), y(d + 1), y2(d + 1);
  std::vector<int16_t *> planes(d);
  for (int slice = 0; slice < s && slice < fSliceOrder->GetNrows(); ++slice) {
    const double rank = (*fSliceOrder)[slice];
    // The slice taken first already lies on the target times k * tr and needs no shift.
    if (rank == 1.0)
      continue;
    ImageList list;
    fWinDomain->generateImageArray(slice + 1, d, s, seq, &list);
    for (int k = 0; k < d; ++k)
      planes[k] = list.getItem(k)->pixels.get();
    // The true sampling times of this slice. With tr = 2, four slices and rank 3 the delay is 1,
    // so the samples lie at 1, 3, 5 and are read off the curve at 0, 2, 4. Time 0 therefore lies
    // ahead of the first sample.
    for (int k = 0; k < d; ++k)
      x[k + 1] = (tr / s) * (rank - 1.0) + k * tr;
    for (int j = 0; j < n; ++j) {
      // The time course is copied out before anything is written back, which is what allows the
      // planes to be overwritten below.
      for (int k = 0; k < d; ++k)
        y[k + 1] = planes[k][j];
      // The spline is clamped at both ends to the slope between the two outermost samples. With
      // two volumes both slopes are equal.
      const double yp1 = (y[2] - y[1]) / (x[2] - x[1]);
      const double ypn = (y[d] - y[d - 1]) / (x[d] - x[d - 1]);
      MathUtils::spline(x.data(), y.data(), d, yp1, ypn, y2.data());
      for (int k = 0; k < d; ++k) {
        double value = 0.0;
        MathUtils::splint(x.data(), y.data(), y2.data(), d, k * tr, &value);
        planes[k][j] = utilities::RoundToShort(value);
      }
    }
    if (thread)
      thread->StepProgress();
  }
}

// ---- CBOLDPreprocessing

CBOLDPreprocessing::CBOLDPreprocessing(WinDomainInterface *domain) : fWinDomain(domain) {}

// The window may be gone by now: its cookie is left alone.
CBOLDPreprocessing::~CBOLDPreprocessing() { FreeMotion(false); }

// Clears the cookie only if it still points at this list, so a list set by someone else is left
// alone. Pass true only while the window is known to exist.
void CBOLDPreprocessing::FreeMotion(bool clearCookie) {
  if (!fMotion)
    return;
  // The window still holds the cookie; it must not point at freed memory.
  if (clearCookie && fWinDomain && fWinDomain->getCookie("Translation Vectors") == fMotion.get())
    fWinDomain->setCookie("Translation Vectors", nullptr);
  // The list holds plain pointers and owns the vectors, so resetting the list alone would leak
  // them.
  for (TVectorD *v : *fMotion)
    delete v;
  fMotion.reset();
}

void CBOLDPreprocessing::SliceTimeCorrection(BOLDThread *thread) {
  const BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);
  fSliceTimeCorr = std::make_unique<SliceTimeCorr>(fWinDomain);
  // Interleaved, odd first and descending gives 2; the odd setting has no effect on a sequential
  // order.
  int code;
  if (settings->SliceTimeInterleaved)
    code = settings->SliceTimeOdd ? (settings->SliceTimeAscending ? 1 : 2)
                                  : (settings->SliceTimeAscending ? 3 : 4);
  else
    code = settings->SliceTimeAscending ? 5 : 6;
  // The order has to be set before processing, which does nothing without ranks.
  fSliceTimeCorr->SetSliceOrder(code);
  fSliceTimeCorr->ProcessSliceTimeCorr(settings->RepetitionTime, thread);
}

void CBOLDPreprocessing::MotionCorrection(BOLDThread *thread) {
  if (!fWinDomain)
    return;
  // Turned away before anything is changed: the vectors of an earlier run and their cookie
  // survive.
  if (fWinDomain->getImageGeometryImOrient() != 1) {
    const std::string text =
        "Motion correction can only be performed for image time-series which have an axial orientation.";
    if (thread)
      thread->Inform(text);
    else
      showGeneralMessage(itInformation, dtOK, "Velmorane", text);
    return;
  }
  FreeMotion(true);
  fMotion = std::make_unique<MotionVectors>();
  // Set before the plug-in runs, so that it can find the list. Ownership stays with fMotion.
  fWinDomain->setCookie("Translation Vectors", fMotion.get());

  int first = 0, second = 0;
  // Notes the displayed position before the split, in the index order the storage layout calls
  // for. These numbers count from 1, hence the - 1 when mergeBack restores them.
  if (const nImage *current = fWinDomain->getCurrentImage()) {
    first = fWinDomain->getSeqSlices() ? current->dynamicNo : current->sliceNo;
    second = fWinDomain->getSeqSlices() ? current->sliceNo : current->dynamicNo;
  }
  // Found before the series is split: without it nothing is split.
  if (!fCoregPlugin) {
    VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
    fCoregPlugin = host ? host->getPlugin("Aligner") : nullptr;
  }
  if (!fCoregPlugin)
    throw plat::Exception("Automatic coregistration frame could not be started.");

  fWinDomain->splitMultiDim(BOLDAttrib::GetInstance(fWinDomain)->VolumeStartOffset);
  // The series is merged back whatever the co-registration does.
  auto mergeBack = [&] {
    fWinDomain->mergeMultiDim();
    if (thread)
      thread->StopProgress();
    fWinDomain->setCurrentImage(first - 1, second - 1);
  };
  // A refusal by the plug-in is turned into an exception, so both kinds of failure take the same
  // path: merge first, then pass the error on.
  try {
    if (thread)
      thread->InitProgress("Applying motion correction", fWinDomain->getNumberOfContainedDomains());
    if (!fCoregPlugin->performAction(3))
      throw plat::Exception("Automatic coregistration frame could not be started.");
  } catch (...) {
    mergeBack();
    throw;
  }
  mergeBack();
}

void CBOLDPreprocessing::MotionCorrWarning() {
  // Entries 0 to 2 are read as rotations and 6 to 8 as translations, so fewer than nine vectors
  // cannot be judged.
  if (!fMotion || fMotion->size() < 9)
    return;
  std::string text = "Too much motion in the following volume(s)";
  bool any = false;
  const TVectorD &first = *(*fMotion)[0];
  for (int i = 0; i < first.GetNrows(); ++i) {
    double translation = 0.0, rotation = 0.0;
    for (int v = 0; v < 3; ++v) {
      const TVectorD &r = *(*fMotion)[v];
      const TVectorD &t = *(*fMotion)[6 + v];
      if (i < r.GetNrows())
        rotation = std::max(rotation, std::fabs(r[i]));
      if (i < t.GetNrows())
        translation = std::max(translation, std::fabs(t[i]));
    }
    // The largest absolute value of the three axes counts, and exactly 10 still passes. Volumes
    // are reported by their index from 0.
    if (translation > 10.0 || rotation > 10.0) {
      text += ", " + plat::IntToStr(i);
      any = true;
    }
  }
  if (any)
    showGeneralMessage(itWarning, dtOK, "Warning", text);
}

bool CBOLDPreprocessing::MotionIsEstimated() const { return fMotion && !fMotion->empty(); }

TVectorD *CBOLDPreprocessing::GetTranslationVec(const int &i) const {
  // The returned vector still belongs to this object and is deleted when the next motion
  // correction starts.
  if (i < 0 || i > 8 || !fMotion || i >= static_cast<int>(fMotion->size()))
    throw plat::Exception("CBOLDPreprocessing::GetTranslationVec : Index out of bounce...");
  return (*fMotion)[i];
}

void CBOLDPreprocessing::GetMinMax(double &minimum, double &maximum, const int &from, const int &to) const {
  if (!fMotion)
    return;
  // Only widens the caller's range, so both values must be initialised beforehand. The end is
  // exclusive: from 6 to 9 covers vectors 6, 7 and 8.
  for (int i = std::max(from, 0); i < to && i < static_cast<int>(fMotion->size()); ++i) {
    const TVectorD &v = *(*fMotion)[i];
    for (int k = 0; k < v.GetNrows(); ++k) {
      minimum = std::min(minimum, v[k]);
      maximum = std::max(maximum, v[k]);
    }
  }
}

int CBOLDPreprocessing::EstimateSugestedThreshold() const {
  if (!fWinDomain)
    return 0;
  const ImageList *images = fWinDomain->getActiveImageArray();
  const int s = fWinDomain->getSliceCount();
  if (!images || s <= 0 || images->Count() == 0)
    return 0;
  double sum = 0.0;
  // Only the first s images enter the mean, as many as one volume has slices.
  for (int i = 0; i < s && i < images->Count(); ++i) {
    const nImage *image = images->getItem(i);
    for (int j = 0; j < image->pixelCount; ++j)
      sum += image->pixels[j];
  }
  const double mean = sum / (static_cast<double>(s) * images->First()->pixelCount);
  // A quarter of the mean, rounded to the nearest integer: a mean of 410 gives 102.5 and so 103.
  return static_cast<int>(std::floor(0.25 * mean + 0.5));
}

void CBOLDPreprocessing::GaussianSmoothing(BOLDThread *thread) {
  if (!fWinDomain)
    return;
  const BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);
  GaussSmoothStruct record;
  nImage *current = fWinDomain->getCurrentImage();
  // The window fills the record first; the widths from the settings are written afterwards so that
  // they are the ones that count.
  fWinDomain->setGaussRes(&record, current ? current->GetImageParameters() : nullptr);
  record.fwhhX = static_cast<float>(settings->FwhmX);
  record.fwhhY = static_cast<float>(settings->FwhmY);
  record.fwhhZ = static_cast<float>(settings->FwhmZ);
  const bool threeD = settings->SpatialSmoothingDim == "3D";
  if (thread)
    thread->InitProgress("Applying spatial smoothing", 0);
  fWinDomain->smoothImages(&record, threeD,
                           static_cast<void (*)(int, int, void *)>(&BOLDThread::SetProgress));
  if (thread)
    thread->StopProgress();
}

namespace {

// The filter's steps as the worker thread's progress; the thread's own
// InitProgress and StopProgress frame them.
class ThreadSteps : public RunProgress {
public:
  explicit ThreadSteps(BOLDThread &thread) : fThread(thread) {}
  void setMax(int) override {}
  void setStep(int) override {}
  void setCancelVisible(bool) override {}
  void setStatText(const std::string &) override {}
  void setPos(int) override {}
  // One step of the filter is one step of the thread, which matches the slice count given to
  // InitProgress.
  void Step() override { fThread.StepProgress(); }
  void StepBy(int n) override {
    for (int i = 0; i < n; ++i)
      fThread.StepProgress();
  }
  void Show() override {}
  // The filter is never told to stop through this adapter.
  bool getCanceled() const override { return false; }

private:
  BOLDThread &fThread;
};

} // namespace

void CBOLDPreprocessing::HighpassFiltering(BOLDThread *thread) {
  if (!fWinDomain)
    return;
  const BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);
  if (thread)
    thread->InitProgress("Applying high-pass filter", fWinDomain->getSliceCount());
  fFilter = std::make_unique<TemporalHighPassFilter>(fWinDomain);
  // The adapter lives until the end of this call; without a thread the filter gets null and
  // reports nothing.
  std::unique_ptr<ThreadSteps> steps = thread ? std::make_unique<ThreadSteps>(*thread) : nullptr;
  fFilter->HpFilterData(settings->HpWavelength, settings->RepetitionTime, steps.get());
  if (thread)
    thread->StopProgress();
}
