// The relaxation unit's set-up, the model set-ups, the run over the lists
// with its worker threads, the spike clipping and the limits.

#include "plugins/decayfit/RelaxationUnit.h"

#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <thread>

namespace {

// Voxels a worker takes at a time: small enough to share the disc of a
// slice evenly, large enough that taking them costs nothing.
constexpr unsigned kChunk = 64;

} // namespace

// Returns a reference so that removeOutliers can clip the field in place. Any code outside the
// named ones selects m0.
float &RelaxationValue(rlxModelParam &r, int code) {
  switch (code) {
  case rmT1:
    return r.t1;
  case rmR1:
    return r.r1;
  case rmT2:
    return r.t2;
  case rmR2:
    return r.r2;
  case rmChiSquare:
    return r.chiSquare;
  default:
    return r.m0;
  }
}

float RelaxationValue(const rlxModelParam &r, int code) {
  // The cast only shares the switch above; the value is read and returned by copy, so the record
  // is not changed.
  return RelaxationValue(const_cast<rlxModelParam &>(r), code);
}

// The fit vectors count from 1, hence one extra element each, while the weights hold two values
// per point from index 0. For 8 points y has 9 elements and weights has 16.
RelaxationUnit::FitContext::FitContext(int n, int ma)
    : y(n + 1, 0.0f), sigma(n + 1, 1.0f), params(ma + 1, 0.0f), logY(n + 1, 0.0f), weights(2 * n, 1.0),
      kept(ma + 1, 0.0f), flags(ma + 1, 0), matrices(ma) {}

// Returned by reference, so a caller can install another clock for the timestamps.
std::function<std::time_t()> &RelaxationUnit::Clock() {
  static std::function<std::time_t()> clock = [] { return std::time(nullptr); };
  return clock;
}

// A setting that is not a number, or is below 1, is ignored. The library may report 0 cores when
// it cannot tell, so the result is raised to at least 1.
int RelaxationUnit::WorkerCount() {
  if (const char *v = std::getenv("VELM_THREADS")) {
    const int n = std::atoi(v);
    if (n >= 1)
      return n;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Set-up and fitting both run here, so a constructed unit already holds its results. The
// destructor does not run when a constructor throws, which is why the progress display is closed
// before the exception is passed on.
RelaxationUnit::RelaxationUnit(WinDomainInterface *d, const std::vector<ImageList *> *lists,
                               const std::vector<int> *codes, bool t1)
    : domain(d), sliceLists(lists), mapCodes(codes), t1Mode(t1) {
  try {
    setParameters();
    makeRlxMaps();
  } catch (...) {
    progress.reset();
    throw;
  }
}

RelaxationUnit::~RelaxationUnit() {
  CleanUpTempParameters();
  progress.reset();
  if (domain)
    domain->setProgressBarVisible(false);
}

void RelaxationUnit::Notify(const std::string &text) const {
  if (RunFeedback::PassToBatch("\n" + text))
    return;
  showGeneralMessage(itWarning, dtOK, "Warning", text);
}

void RelaxationUnit::setParameters() {
  sliceCount = sliceLists ? static_cast<int>(sliceLists->size()) : 0;
  if (sliceCount == 0)
    throw plat::Exception("RelaxationUnit::setParameters():\tAt least two images are needed.");
  // The middle list sets the point count and the matrix for all of them; with 5 lists that is
  // index 2. Buffers and records are sized from it, so the other lists need images of the same
  // size.
  currentImages = (*sliceLists)[static_cast<size_t>(sliceCount / 2)];
  pointCount = currentImages ? currentImages->Count() : 0;
  if (pointCount < 2)
    throw plat::Exception("RelaxationUnit::setParameters():\tAt least two images are needed.");
  nImage *first = currentImages->First();
  pixelsPerImage = first->pixelCount;
  imageWidth = first->width;
  imageHeight = first->height;
  mapCount = mapCodes ? static_cast<int>(mapCodes->size()) : 0;
  voxelCount = pixelsPerImage * sliceCount;
  currentSlice = 0;

  const TT1RelaxationAttrib &s1 = *TT1RelaxationAttrib::GetInstance();
  const TT2RelaxationAttrib &s2 = *TT2RelaxationAttrib::GetInstance();
  // Surplus sampling values are ignored, but fewer values than images would let the model set-ups
  // read past the end of the settings list.
  const size_t values = t1Mode ? s1.fTIFAList.size() : s2.fTEList.size();
  if (values < static_cast<size_t>(pointCount))
    throw plat::Exception("RelaxationUnit::setParameters():\tOnly " + std::to_string(values) +
                          " sampling values for " + std::to_string(pointCount) + " images.");

  try {
    xValues.assign(static_cast<size_t>(pointCount) + 1, 0.0f);
    mapBuffers.assign(static_cast<size_t>(mapCount), std::vector<float>(static_cast<size_t>(pixelsPerImage)));
  } catch (const std::bad_alloc &) {
    throw plat::Exception("Out of memory in RelaxationUnit");
  }
  if (t1Mode) {
    spatialSmoothing = s1.bDoSpatSmooth;
    temporalSmoothing = s1.bDoTempSmooth;
    temporalSmoothingFactor = s1.iTempSmoothFact;
    noiseLevel = s1.iNoiseLevel;
    applyNoiseCutoff = s1.bShowNoiseLevel;
    eliminateSpikes = s1.bEliminateSpikes;
    sequenceType = s1.fSeqType;
    weighting = s1.iLSQWeighting;
  } else {
    spatialSmoothing = s2.bDoSpatSmooth;
    temporalSmoothing = s2.bDoTempSmooth;
    temporalSmoothingFactor = s2.iTempSmoothFact;
    noiseLevel = s2.iNoiseLevel;
    applyNoiseCutoff = s2.bShowNoiseLevel;
    eliminateSpikes = s2.bEliminateSpikes;
    weighting = s2.iLSQWeighting;
    logLinearOnly = s2.bDoLogLinFit;
  }
  batchRun = TBatchAttrib::GetInstance()->bRunning;
  if (batchRun)
    setBatchAnalysisOptions();

  // The model set-ups rely on pointCount, the sized xValues and, for T1, sequenceType, so they
  // come after all of these. Sequence type 2 is the flip-angle series; other types use the
  // recovery model.
  if (!t1Mode)
    initiateR2Map();
  else if (sequenceType == 2)
    initiateFAR1Map();
  else
    initiateIR_SR_R1Map();

  // No progress display is made for 5D T2 data, and the factory may return none, so later uses
  // test the pointer.
  if (t1Mode || !s2.bIs5DData) {
    progress = RunFeedback::CreateProgress();
    if (progress) {
      progress->setMax(sliceCount - 1);
      progress->setStep(1);
      progress->setCancelVisible(false);
      progress->Show();
    }
  }
  if (domain)
    domain->setProgressBarVisible(false);

  try {
    // Every record starts as excluded with zero results. Voxels still marked so are skipped later
    // if the noise cutoff applies, and their zeros remain in the maps.
    rlxModelParam empty{};
    empty.excluded = 1;
    records.assign(static_cast<size_t>(voxelCount), empty);
  } catch (const std::bad_alloc &) {
    progress.reset();
    throw plat::Exception("Out of memory in RelaxationUnit");
  }
  for (auto &l : limits) {
    l[0] = -1000.0f;
    l[1] = 1000.0f;
  }
  extractBrain();
}

// Fits parameters 1 and 2 and holds parameter 3 at the repetition time. Element 0 of each vector
// is unused. Angles are converted from degrees to radians, so 30 becomes about 0.524.
void RelaxationUnit::initiateFAR1Map() {
  const TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  paramCount = 3;
  fitFlags.assign(4, 0);
  fitFlags[1] = fitFlags[2] = 1;
  for (int i = 1; i <= pointCount; ++i)
    xValues[static_cast<size_t>(i)] = s.fTIFAList[static_cast<size_t>(i - 1)] * 0.017453292f;
  float tr = s.fFATR;
  if (tr == 0.0f) {
    tr = 100.0f;
    Notify("Invalid TR specification.\nDefault value (100 ms) used.");
  }
  // Milliseconds become seconds, so that the fitted rate is in 1/s; the default of 100 ms gives
  // 0.1.
  repetitionTime = tr / 1000.0f;
  startParams.assign(4, 0.0f);
  startParams[3] = repetitionTime;
  modelFunction = MathUtils::R1fromFAfit;
}

// Parameters 1 and 3 are always fitted. Parameter 2 is freed only for the Look-Locker or inversion
// pulse correction, and the baseline, parameter 4, only for a modulus curve of sequence type 0.
// Times go from ms to seconds, so 1500 becomes 1.5.
void RelaxationUnit::initiateIR_SR_R1Map() {
  const TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  paramCount = 4;
  fitFlags.assign(5, 0);
  fitFlags[1] = fitFlags[3] = 1;
  lookLocker = s.bDoLookLockerCorrection;
  if (s.bDoLookLockerCorrection || s.bDoInvPulseCorrection)
    fitFlags[2] = 1;
  if (s.bIsModulusCurve && s.bT1BaselineOffset && sequenceType == 0)
    fitFlags[4] = 1;
  baselineFitted = fitFlags[4] != 0;
  for (int i = 1; i <= pointCount; ++i)
    xValues[static_cast<size_t>(i)] = s.fTIFAList[static_cast<size_t>(i - 1)] / 1000.0f;
  startParams.assign(5, 0.0f);
  // The modulus model applies to sequence type 0 alone. Its sign ambiguity is what the polarity
  // trials resolve, so they are prepared only for it, and after xValues has been filled.
  modelFunction = s.bIsModulusCurve && sequenceType == 0 ? MathUtils::R1mod_exp : MathUtils::R1exp;
  if (modelFunction == MathUtils::R1mod_exp)
    MakePolarityTrials();
}

// Parameters 1 and 2 are always fitted; the baseline, parameter 3, is fitted only on request and
// otherwise stays out of the fit. Echo times go from ms to seconds, so 80 becomes 0.08.
void RelaxationUnit::initiateR2Map() {
  const TT2RelaxationAttrib &s = *TT2RelaxationAttrib::GetInstance();
  paramCount = 3;
  fitFlags.assign(4, 0);
  fitFlags[1] = fitFlags[2] = 1;
  baselineFitted = s.bR2BaselineCorrect;
  fitFlags[3] = baselineFitted ? 1 : 0;
  const int n = std::min(static_cast<int>(s.fTEList.size()), pointCount);
  for (int i = 1; i <= n; ++i)
    xValues[static_cast<size_t>(i)] = s.fTEList[static_cast<size_t>(i - 1)] / 1000.0f;
  startParams.assign(4, 0.0f);
  modelFunction = MathUtils::MonoExp;
}

void RelaxationUnit::makeRlxMaps() {
  for (int s = 0; s < sliceCount; ++s) {
    currentImages = (*sliceLists)[static_cast<size_t>(s)];
    currentSlice = s;
    // The records of all slices lie in one array, slice after slice. With 65536 pixels an image,
    // slice 2 starts at record 131072.
    sliceRecords = records.data() + static_cast<size_t>(s) * pixelsPerImage;
    if (progress) {
      progress->setStatText("Processing slice " + std::to_string(s + 1) + " of " +
                            std::to_string(sliceCount) + " ...");
      progress->Step();
    }
    getRlxParameters();
  }
  // Clipping needs the values of all slices, so it waits for the loop to end. The limits come last
  // because they must describe the clipped values.
  if (eliminateSpikes)
    removeOutliers();
  setPixelValueLimits();
}

void RelaxationUnit::getRlxParameters() {
  std::vector<unsigned> todo;
  todo.reserve(static_cast<size_t>(pixelsPerImage));
  for (int i = 0; i < pixelsPerImage; ++i) {
    rlxModelParam &r = sliceRecords[i];
    // Position and slice are written before the exclusion test, so skipped voxels carry them too.
    // With the noise cutoff off, excluded voxels are fitted like the rest.
    r.pixelIndex = i;
    r.slice = static_cast<int16_t>(currentSlice);
    if (r.excluded && applyNoiseCutoff)
      continue;
    todo.push_back(static_cast<unsigned>(i));
  }
  // A list shorter than the middle one lacks points on its curves; its voxels keep their zero
  // results and the run goes on with the next list.
  if (!currentImages || currentImages->Count() < pointCount)
    return;
  PrepareList();

  // Each voxel's record is its own, so the workers share nothing but the
  // list of voxels; the results are those of one thread.
  std::vector<std::unique_ptr<FitContext>> contexts(static_cast<size_t>(WorkerCount()));
  // Each worker creates its own context on its first piece and reuses it afterwards. A worker
  // touches only its own slot, so the vector needs no lock.
  Share(static_cast<unsigned>(todo.size()), kChunk, [&](unsigned from, unsigned to, int worker) {
    auto &c = contexts[static_cast<size_t>(worker)];
    if (!c)
      c = std::make_unique<FitContext>(pointCount, paramCount);
    for (unsigned k = from; k < to; ++k)
      FitVoxel(*c, todo[k]);
  });
}

// No more threads are used than there are pieces: 130 items in chunks of 64 make 3 pieces, hence
// at most 3 workers. With no items `work` is not called at all.
void RelaxationUnit::Share(unsigned items, unsigned chunk,
                           const std::function<void(unsigned, unsigned, int)> &work) {
  const int workers =
      static_cast<int>(std::min<unsigned>(static_cast<unsigned>(WorkerCount()), (items + chunk - 1) / chunk));
  if (workers <= 1) {
    if (items > 0)
      work(0, items, 0);
    return;
  }
  std::atomic<unsigned> next{0};
  std::vector<std::exception_ptr> errors(static_cast<size_t>(workers));
  auto run = [&](int w) {
    try {
      for (;;) {
        // The atomic step gives each piece to exactly one worker. For 130 items the starts are 0,
        // 64 and 128, and the last piece is cut to end at 130.
        const unsigned from = next.fetch_add(chunk);
        if (from >= items)
          break;
        work(from, std::min(items, from + chunk), w);
      }
    } catch (...) {
      // An exception must not leave a thread's function, so it is kept in the worker's own slot.
      // Moving the counter to the end stops the others once they finish their current piece.
      errors[static_cast<size_t>(w)] = std::current_exception();
      next.store(items);
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(workers - 1));
  for (int w = 1; w < workers; ++w)
    pool.emplace_back(run, w);
  run(0);
  // All threads are joined before the errors are read, since they use the local variables of this
  // call. If several failed, the one with the lowest worker number is raised.
  for (auto &t : pool)
    t.join();
  for (auto &e : errors)
    if (e)
      std::rethrow_exception(e);
}

// Reads one voxel's curve and fits it with the model of the current mode. It is const yet writes
// results through sliceRecords, so concurrent calls need different pixels and different contexts.
void RelaxationUnit::FitVoxel(FitContext &c, unsigned pixel) const {
  rlxModelParam *r = sliceRecords + pixel;
  // The context still holds the curve of the voxel fitted before.
  std::fill(c.y.begin(), c.y.end(), 0.0f);
  getIPData(c, pixel);
  try {
    if (!t1Mode)
      fitT2(c, r);
    else if (sequenceType == 2)
      fitT1fromFA(c, r);
    else
      fitT1fromIR_SR(c, r);
  } catch (const std::bad_alloc &) {
    // Running out of memory is no property of one voxel, so it goes on to Share and ends the whole
    // run.
    throw;
  } catch (const std::exception &) {
    // A fault inside one voxel's fit ends that voxel alone.
    r->t1 = r->r1 = r->t2 = r->r2 = r->m0 = r->chiSquare = 0.0f;
  }
}

void RelaxationUnit::removeOutliers() {
  // The six maps apart, each on a thread of its own.
  Share(kRelaxationMapCodes, 1, [this](unsigned from, unsigned to, int) {
    // One map's field is gathered from all records into a contiguous copy. Threads working on
    // different codes write different fields of the same record, so they do not conflict. Each
    // piece has its own buffer, which costs one float per voxel.
    std::vector<float> buffer(static_cast<size_t>(voxelCount));
    for (unsigned u = from; u < to; ++u) {
      const int code = static_cast<int>(u);
      for (int i = 0; i < voxelCount; ++i)
        buffer[static_cast<size_t>(i)] = RelaxationValue(records[static_cast<size_t>(i)], code);
      const float limit =
          MathUtils::eliminateOutlayers(buffer.data(), static_cast<unsigned>(voxelCount), 0.98f);
      // A limit that is no positive value comes from a map without (or with
      // a single) positive value: there is nothing to clip.
      if (!(limit > 0.0f))
        continue;
      for (auto &r : records) {
        float &v = RelaxationValue(r, code);
        if (v > limit)
          v = limit;
      }
    }
  });
}

void RelaxationUnit::setPixelValueLimits() {
  // From the start values, so that a map whose values all lie above 1000
  // still gets the minimum 1000.
  for (auto &l : limits) {
    l[0] = -1000.0f;
    l[1] = 1000.0f;
  }
  // Voxels that were not fitted take part with their zeros, so one of them is enough to bring a
  // minimum down to 0. R1 values up to 0.9 with some excluded voxels give the pair (0.9, 0).
  for (const auto &r : records)
    for (int code = 0; code < kRelaxationMapCodes; ++code) {
      const float v = RelaxationValue(r, code);
      // The running limit stands as the first argument on purpose: a NaN value then compares false
      // and leaves the limit as it was.
      limits[code][0] = std::max(limits[code][0], v);
      limits[code][1] = std::min(limits[code][1], v);
    }
}
