/*
 * Aligns the volumes of a series to a reference on a worker thread, in one of two modes given by
 * the type copied from the settings at construction. Motion correction prepares derivative and
 * weight volumes in the constructor, then fits each volume by repeated small steps; the diffusion
 * mode fits a volume in one call and leaves nine numbers on its domain. Both loops fetch the next
 * volume from the driver through Synchronize and end when it is null. A stop request travels as an
 * exception from CheckTerminate up to Execute, where errors are turned into messages.
 */
#include "plugins/aligner/TCoregThread.h"

#include "matrixkit/TVectorD.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TAutoCoregDomain.h"
#include "plugins/aligner/TCoregImageVolume.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/TCoregUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <cmath>
#include <exception>
#include <string>

#include <pthread.h>

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Thrown by CheckTerminate to leave the run; Execute swallows it.
struct RunStopped {
  int code;
};

TCoregAttrib &Settings() { return *TCoregAttrib::GetInstance(); }

// The reference built here and the motion-correction source are padded; the diffusion source is
// passed with pad false and keeps its size.
void PrepareVolume(TImageVolume &v, bool pad) {
  v.SetOwnership();
  if (pad) {
    v.SetZeroPadFraction(Settings().GetZeroPadFraction());
    v.PadZeros();
  }
  v.SetShortData2Double();
}

// EstimateTransform keeps its rotations in degrees, while Transform is given radians. The factor
// is therefore applied just before the call and its inverse just after, so that steps are again
// added in degrees.
void ScaleRotations(TCoregTransformation &t, double f) {
  t.rotX *= f;
  t.rotY *= f;
  t.rotZ *= f;
}
} // namespace

int TCoregThread::fgCount = 0;

TCoregThread::TCoregThread(bool createSuspended, TAutoCoregDomain *d, WinDomainInterface *series,
                           TImageVolume *ref)
    : driver(d), reference(ref), referenceDomain(series), type(Settings().GetType()) {
  Init();
  if (!createSuspended)
    Start();
}

// Only coregReference is set here and reference stays null. The settings must therefore hold the
// diffusion type, because the motion-correction setup reads the volume behind reference.
TCoregThread::TCoregThread(bool createSuspended, TAutoCoregDomain *d, WinDomainInterface *series,
                           TCoregImageVolume *ref)
    : driver(d), coregReference(ref), referenceDomain(series), type(Settings().GetType()) {
  Init();
  if (!createSuspended)
    Start();
}

TCoregThread::TCoregThread(bool createSuspended, TAutoCoregDomain *d, WinDomainInterface *series)
    : driver(d), referenceDomain(series), type(Settings().GetType()) {
  if (series && series->isMultiDim()) {
    ImageList first;
    ImageList *all = series->getAllImageArray();
    const int slices = series->getSliceCount();
    const int dynamics = series->getDynScanCount();
    for (int i = 0; all && i < slices; ++i) {
      // Picks the first dynamic of each slice. With 3 slices and 10 dynamics, the indices are 0,
      // 1, 2 when the slices of one dynamic lie together, and 0, 10, 20 when the dynamics of one
      // slice do.
      const int index = series->getSeqSlices() ? i : i * dynamics;
      if (index < all->Count())
        first.Add(all->getItem(index));
    }
    ownReference = std::make_unique<TCoregImageVolume>(&first, series->getSeriesGeometry(), -1, nullptr);
  } else {
    ownReference = std::make_unique<TCoregImageVolume>(series, nullptr);
  }
  // Padding has to be done before Init, which derives its rotation step from the padded size and
  // copies this volume for the derivatives.
  PrepareVolume(*ownReference, true);
  ownReference->SetName("Reference Volume");
  reference = ownReference.get();
  coregReference = ownReference.get();
  Init();
  if (!createSuspended)
    Start();
}

TCoregThread::~TCoregThread() {
  // Execute uses the members: the thread ends before they go.
  Terminate();
  WaitFor();
  fgCount = 0;
}

// Runs inside the constructors, so the preparation is done on the creating thread before the
// worker starts. The diffusion type needs none; another type is refused here.
void TCoregThread::Init() {
  if (type == TCoregAttrib::eIntraModal)
    InitIntraMod();
  else if (type != TCoregAttrib::eDiffusion)
    throw plat::Exception("TCoregThread::Init():\ttab " + std::to_string(type) + " is not implemented.");
}

// RunStopped does not derive from std::exception, so it passes the handlers that report errors.
// The code is carried along, but Execute does not look at it.
void TCoregThread::CheckTerminate(int code) {
  if (Terminated())
    throw RunStopped{code};
}

void TCoregThread::InitIntraMod() {
  SetupAlignmentParams();
  CreateWeights();
  InitStep();
}

// Fills alignmentVolumes with the reference first, then its derivatives by rotation about X, Y, Z
// and by translation along X, Y, Z. InitStep and Step receive the volumes in this order, so a
// change here affects both.
void TCoregThread::SetupAlignmentParams() {
  alignmentVolumes.clear();
  alignmentVolumes.push_back(std::make_unique<TImageVolume>(*reference, true, "Reference Volume"));
  int nx, ny, nz;
  reference->GetPaddedNs(nx, ny, nz);
  const double delta = Settings().GetDelta();
  double d[3];
  reference->GetDims(d[0], d[1], d[2]);
  // The rotation step is delta divided by the mean padded size: 64, 64 and 32 voxels give 3 *
  // delta / 160. Larger volumes get a smaller angle, since a turn moves their outer voxels
  // farther.
  const double b = 3.0 * delta / (nx + ny + nz);
  static const char *const kRotNames[3] = {"dRef/dRotX", "dRef/dRotY", "dRef/dRotZ"};
  static const char *const kTransNames[3] = {"dRef/dTransX", "dRef/dTransY", "dRef/dTransZ"};
  auto derivative = [&](const char *name, auto set, double step, double factor) {
    TImageVolume pVol(*reference, true, "pVol");
    TImageVolume nVol(*reference, true, "nVol");
    TCoregTransformation p, n;
    set(p, step);
    set(n, -step);
    TCoregUtils::Transform(pVol, pVol, p);
    TCoregUtils::Transform(nVol, nVol, n);
    auto out = std::make_unique<TImageVolume>(*reference, true, name);
    TCoregUtils::EstDerivative(*out, pVol, nVol, factor);
    alignmentVolumes.push_back(std::move(out));
  };
  using Setter = void (*)(TCoregTransformation &, double);
  const Setter rot[3] = {[](TCoregTransformation &t, double v) { t.rotX = v; },
                         [](TCoregTransformation &t, double v) { t.rotY = v; },
                         [](TCoregTransformation &t, double v) { t.rotZ = v; }};
  const Setter trans[3] = {[](TCoregTransformation &t, double v) { t.transX = v; },
                           [](TCoregTransformation &t, double v) { t.transY = v; },
                           [](TCoregTransformation &t, double v) { t.transZ = v; }};
  for (int a = 0; a < 3; ++a) {
    CheckTerminate(0);
    // The two volumes lie 2b radians apart, so the slope per radian needs a factor of 1 / (2b).
    // Multiplying by pi / 180 makes it a slope per degree, the unit in which the fit adds its
    // rotations, and gives (pi / 360) / b.
    derivative(kRotNames[a], rot[a], b, (M_PI / 360.0) / b);
  }
  for (int a = 0; a < 3; ++a) {
    CheckTerminate(0);
    const double s = d[a] * delta;
    // Here the volumes lie 2s apart, s being delta voxels along this axis, so 0.5 / s is the plain
    // central difference.
    derivative(kTransNames[a], trans[a], s, 0.5 / s);
  }
}

void TCoregThread::CreateWeights() {
  CheckTerminate(0);
  // The weight is a copy of the reference itself, filtered in place for the smoothed type. The two
  // types that throw end the construction of the worker.
  switch (Settings().GetWeightType()) {
  case TCoregAttrib::eUnsmoothed:
    weightVolume = std::make_unique<TImageVolume>(*reference, true, "Weight Volume");
    break;
  case TCoregAttrib::eSmoothed:
    weightVolume = std::make_unique<TImageVolume>(*reference, true, "Weight Volume");
    TCoregUtils::GetGSWeightVolume(*weightVolume);
    break;
  case TCoregAttrib::eSmoothedFrequency:
    throw plat::Exception(
        "Weigth volume using gaussian filter, smoothed in frequency, is not implemented correctly yet.");
  case TCoregAttrib::eDynamicVariance:
    throw plat::Exception("Registration using dynamic variance as weight is not implemented yet.");
  }
  if (weightVolume)
    weightVolume->SetName("Weight Volume");
}

// Workers coordinate this preparation through a state kept in the shared settings: one that finds
// it done returns at once, and one that finds it under way waits for the outcome.
void TCoregThread::InitStep() {
  CheckTerminate(0);
  TCoregAttrib &s = Settings();
  if (s.IsInitState(TCoregAttrib::eInitialised))
    return;
  while (s.IsInitState(TCoregAttrib::eInitialising))
    std::this_thread::yield();
  if (s.IsInitState(TCoregAttrib::eInitialised))
    return;
  s.SetInitState(TCoregAttrib::eInitialising);
  try {
    std::vector<TImageVolume *> d;
    for (auto &v : alignmentVolumes)
      d.push_back(v.get());
    TCoregUtils::InitStep(*weightVolume, d);
  } catch (...) {
    // Without this reset the workers waiting above would never leave their loop. After it, a
    // waiting worker falls through and tries the preparation itself.
    s.SetInitState(TCoregAttrib::eNotInitialised);
    throw;
  }
  s.SetInitState(TCoregAttrib::eInitialised);
}

// All six movements must be within their limits, a value equal to the limit included. Scale and
// deformation changes do not count. The rotations are compared in degrees.
bool TCoregThread::IsCloseEnough(const TCoregTransformation &step) const {
  return std::fabs(step.transX) <= thresholdX && std::fabs(step.transY) <= thresholdY &&
         std::fabs(step.transZ) <= thresholdZ && std::fabs(step.rotX) <= rotationThreshold &&
         std::fabs(step.rotY) <= rotationThreshold && std::fabs(step.rotZ) <= rotationThreshold;
}

// The limits follow the voxel size of the volume being fitted: a voxel of 3.0 gives 3.0 * 0.007 =
// 0.021.
void TCoregThread::CalculateTranslationThresholds(const TImageVolume &v) {
  thresholdX = translationFactor * v.GetDimX();
  thresholdY = translationFactor * v.GetDimY();
  thresholdZ = translationFactor * v.GetDimZ();
}

void TCoregThread::Execute() {
  const std::string name = "CoregThread" + std::to_string(fgCount++);
  // Linux accepts at most 15 characters for a thread name and rejects a longer one. The prefix
  // takes 11, which leaves room for four digits.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  try {
    Register();
  } catch (const RunStopped &) {
  } catch (const std::exception &e) {
    const plat::Exception *own = dynamic_cast<const plat::Exception *>(&e);
    const std::string text = own ? own->Message() : std::string(e.what());
    // Shown on the main thread; unattended runs keep it in the batch log.
    try {
      Synchronize([&] {
        if (!RunFeedback::PassToBatch("\nCoreg error: " + text))
          showGeneralMessage(itError, dtOK, "Coreg error", text);
      });
    } catch (...) {
    }
  } catch (...) {
    try {
      Synchronize([] { showGeneralMessage(itError, dtOK, "Coreg error", ""); });
    } catch (...) {
    }
  }
}

void TCoregThread::Register() {
  // A driver that is not in its running state hands out no work, so the thread ends without
  // touching a volume.
  if (!driver || !driver->IsState(Running))
    return;
  if (type == TCoregAttrib::eIntraModal)
    RegisterIntraMod();
  else if (type == TCoregAttrib::eDiffusion)
    RegisterInterMod();
  else
    throw plat::Exception("TCoregThread::Register():\ttab " + std::to_string(type) + " is not implemented.");
}

void TCoregThread::RegisterIntraMod() {
  Settings().SetInterpolationState(TCoregAttrib::eIntermediate);
  while (!Terminated()) {
    Synchronize([this] { GetSrcDomain(); });
    if (!sourceDomain)
      break;
    CheckTerminate(0);
    // EstimateTransform leaves the shared state at eFinal, so it is set back before the next
    // volume's trial steps.
    Settings().SetInterpolationState(TCoregAttrib::eIntermediate);
    EstimateTransform();
  }
}

void TCoregThread::RegisterInterMod() {
  while (!Terminated()) {
    Synchronize([this] { GetSrcDomain(); });
    if (!sourceDomain)
      break;
    CheckTerminate(0);
    EstimateInterTransform();
  }
}

void TCoregThread::GetSrcDomain() { sourceDomain = driver->GetNextContainedDomain(); }

void TCoregThread::SetTransformation() {
  if (sourceDomain && finalTransformation)
    driver->SetTransformation(*sourceDomain, *finalTransformation);
}

void TCoregThread::EstimateTransform() {
  TImageVolume source(sourceDomain, nullptr, false);
  source.SetName("Source Volume");
  PrepareVolume(source, true);
  CalculateTranslationThresholds(source);
  TCoregTransformation F, S;
  std::vector<TImageVolume *> d;
  for (auto &v : alignmentVolumes)
    d.push_back(v.get());
  const int maxIter = Settings().GetMaxIter();
  int i = 0;
  bool converged = false;
  for (; i < maxIter; ++i) {
    CheckTerminate(0);
    // Each pass resamples the untouched source with the whole transformation so far. Resampling
    // the previous result instead would add interpolation blur with each pass.
    TImageVolume working(source, true, "Working Volume");
    ScaleRotations(F, kDegToRad);
    TCoregUtils::Transform(working, working, F);
    ScaleRotations(F, kRadToDeg);
    S = TCoregTransformation();
    TCoregUtils::Step(working, d, S);
    F.rotX += S.rotX;
    F.rotY += S.rotY;
    F.rotZ += S.rotZ;
    F.scaleX *= S.scaleX;
    F.scaleY *= S.scaleY;
    F.scaleZ *= S.scaleZ;
    F.transX += S.transX;
    F.transY += S.transY;
    F.transZ += S.transZ;
    for (int k = 0; k < 8; ++k)
      F.deform[k] += S.deform[k];
    // The test comes after the step has been added, so the last small step is part of the result.
    if (IsCloseEnough(S)) {
      converged = true;
      break;
    }
  }
  (void)converged;
  Settings().SetInterpolationState(TCoregAttrib::eFinal);
  // The counter is still zero when the first step was already small enough, or when no pass is
  // allowed. The volume then skips the resampling and reports a default transformation.
  if (i == 0) {
    F = TCoregTransformation();
  } else {
    ScaleRotations(F, kDegToRad);
    TCoregUtils::Transform(source, source, F);
    ScaleRotations(F, kRadToDeg);
  }
  source.UpdateTransformedWinDomain();
  finalTransformation = std::make_unique<TVectorD>(9);
  // The driver receives the values in this order, with the rotations back in degrees.
  const double p[9] = {F.rotX, F.rotY, F.rotZ, F.scaleX, F.scaleY, F.scaleZ, F.transX, F.transY, F.transZ};
  for (int k = 0; k < 9; ++k)
    (*finalTransformation)[k] = p[k];
  Synchronize([this] { SetTransformation(); });
}

void TCoregThread::EstimateInterTransform() {
  Settings().SetInterpolationState(TCoregAttrib::eIntermediate);
  TCoregImageVolume source(sourceDomain, nullptr);
  PrepareVolume(source, false);
  TCoregTransformation F;
  TCoregUtils::CoregIntraInterMod(*coregReference, source, F);
  auto *params = new TVectorD(9);
  // Parameters excluded from the fit are stored as zero, whatever F holds for them.
  for (int p = 0; p < 9; ++p)
    (*params)[p] = TCoregUtils::OptimizeParam(p, 0) ? F.RegistrationParameter(p) : 0.0;
  // Freed by the dynamic-series run that collects them.
  Synchronize([&] { sourceDomain->setCookie("Coreg_trf_params", params); });
  source.UpdateTransformedWinDomain();
}
