/*
 * Keeps one process-wide set of extraction settings that start at their defaults and can be reset,
 * stepped or checked. Each atomic is consistent only by itself, so a reader may see old and new
 * values side by side while a reset is under way. The stepping methods share StepIf and may leave
 * a value just outside its range; SettingsRefusal is the check that catches this for the
 * thresholds, the gradient and the two radii. It does not look at the iteration count, the
 * cumulative fractions or the normal update fraction.
 */
#include "plugins/skullstrip/TSegmentationAttrib.h"

#include <mutex>

using A = TSegmentationAttrib;

// The defaults are compile-time constants, so these values are in place before any dynamic
// initialiser runs.
std::atomic<double> A::fgBrainMatterThreshold{A::fgDefBrainMatterThreshold};
std::atomic<int> A::fgD1{A::fgDefD1};
std::atomic<int> A::fgD2{A::fgDefD2};
std::atomic<double> A::fgFractionalThreshold{A::fgDefFractionalThreshold};
std::atomic<double> A::fgGradientThreshold{A::fgDefGradientThreshold};
std::atomic<float> A::fgLowCumulativeFrac{A::fgDefLowCumulativeFrac};
std::atomic<float> A::fgUpCumulativeFrac{A::fgDefUpCumulativeFrac};
std::atomic<int> A::fgNIterations{A::fgDefNIterations};
std::atomic<double> A::fgNIntersectionsMax{A::fgDefNIntersectionsMax};
std::atomic<double> A::fgNormalUpdateFraction{A::fgDefNormalUpdateFraction};
std::atomic<double> A::fgRMax{A::fgDefRMax};
std::atomic<double> A::fgRMin{A::fgDefRMin};
std::atomic<bool> A::fgSaveMesh{A::fgDefSaveMesh};
std::atomic<bool> A::fgShow3DMesh{A::fgDefShow3DMesh};
std::atomic<double> A::fgR{0.0};
std::atomic<bool> A::fgUserDefinedCOG{false};
std::atomic<bool> A::fgUserDefinedRad{false};

namespace {

// Being local statics, the mutex and the two objects below are built on first use, even if that
// comes from another static initialiser. The references to those two objects may be used only
// while this lock is held.
std::mutex &Lock() {
  static std::mutex m;
  return m;
}
std::string &MeshFileName() {
  static std::string name;
  return name;
}
std::optional<TVector3D<double>> &COG() {
  static std::optional<TVector3D<double>> cog;
  return cog;
}

// The value changes only when `allowed` holds for its value before the step.
template <class T, class Cond> void StepIf(std::atomic<T> &value, T step, Cond allowed) {
  // Load and store are two operations, so this counts on one writing thread at a time; readers get
  // either the old or the new value. With the bound v < 1.0, 0.95 stepped by 0.1 becomes 1.05, and
  // the next step up is ignored.
  const T v = value.load();
  if (allowed(v))
    value.store(static_cast<T>(v + step));
}

} // namespace

std::string A::GetMeshFileName() {
  // The returned copy is made before the guard releases the lock, so the caller never shares the
  // string with a writer.
  std::lock_guard<std::mutex> g(Lock());
  return MeshFileName();
}

void A::SetMeshFileName(const std::string &name) {
  std::lock_guard<std::mutex> g(Lock());
  MeshFileName() = name;
}

std::optional<TVector3D<double>> A::GetCOG() {
  std::lock_guard<std::mutex> g(Lock());
  return COG();
}

void A::SetCOG(const std::optional<TVector3D<double>> &cog) {
  std::lock_guard<std::mutex> g(Lock());
  COG() = cog;
}

void A::ResetBrainExtractionParams() {
  fgBrainMatterThreshold = fgDefBrainMatterThreshold;
  fgD1 = fgDefD1;
  fgD2 = fgDefD2;
  fgFractionalThreshold = fgDefFractionalThreshold;
  fgGradientThreshold = fgDefGradientThreshold;
  fgLowCumulativeFrac = fgDefLowCumulativeFrac;
  fgUpCumulativeFrac = fgDefUpCumulativeFrac;
  fgNIterations = fgDefNIterations;
  fgNIntersectionsMax = fgDefNIntersectionsMax;
  fgNormalUpdateFraction = fgDefNormalUpdateFraction;
  fgRMax = fgDefRMax;
  fgRMin = fgDefRMin;
  fgSaveMesh = fgDefSaveMesh;
  fgShow3DMesh = fgDefShow3DMesh;
  // SetMeshFileName takes the lock itself, and the mutex is not recursive, so this method must not
  // be called with the lock held.
  SetMeshFileName(fgDefMeshFileName);
}

void A::ResetAllParams() { ResetBrainExtractionParams(); }

void A::IncrementBrainMatterThreshold(double s) {
  StepIf(fgBrainMatterThreshold, s, [](double v) { return v < 1.0; });
}
void A::DecrementBrainMatterThreshold(double s) {
  // The step is passed negated, so callers give a positive amount in both directions.
  StepIf(fgBrainMatterThreshold, -s, [](double v) { return v > 0.0; });
}
void A::IncrementFractionalThreshold(double s) {
  StepIf(fgFractionalThreshold, s, [](double v) { return v < 1.0; });
}
void A::DecrementFractionalThreshold(double s) {
  StepIf(fgFractionalThreshold, -s, [](double v) { return v > 0.0; });
}
void A::IncrementGradientThreshold(double s) {
  StepIf(fgGradientThreshold, s, [](double v) { return v < 1.0; });
}
void A::DecrementGradientThreshold(double s) {
  StepIf(fgGradientThreshold, -s, [](double v) { return v > -1.0; });
}
void A::IncrementNormalUpdateFraction(double s) {
  StepIf(fgNormalUpdateFraction, s, [](double v) { return v < 1.0; });
}
void A::DecrementNormalUpdateFraction(double s) {
  StepIf(fgNormalUpdateFraction, -s, [](double v) { return v > 0.0; });
}
void A::IncrementRMax(double s) {
  StepIf(fgRMax, s, [](double v) { return v < 20.0; });
}
void A::DecrementRMax(double s) {
  // The bound is the other radius as it stands now. From 10 in steps of 1 with r_min at 3.33, the
  // value 4 may still drop to 3, after which SettingsRefusal reports r_min.
  StepIf(fgRMax, -s, [](double v) { return v > fgRMin.load(); });
}
void A::IncrementRMin(double s) {
  StepIf(fgRMin, s, [](double v) { return v < fgRMax.load(); });
}
void A::DecrementRMin(double s) {
  StepIf(fgRMin, -s, [](double v) { return v > 0.0; });
}
void A::IncrementLowCumulativeFrac(double s) {
  // The cast is needed because StepIf deduces a single type from both the atomic and the step.
  StepIf(fgLowCumulativeFrac, static_cast<float>(s), [](float v) { return v < fgUpCumulativeFrac.load(); });
}
void A::DecrementLowCumulativeFrac(double s) {
  StepIf(fgLowCumulativeFrac, -static_cast<float>(s), [](float v) { return v > 0.0f; });
}
void A::IncrementUpCumulativeFrac(double s) {
  StepIf(fgUpCumulativeFrac, static_cast<float>(s), [](float v) { return v < 1.0f; });
}
void A::DecrementUpCumulativeFrac(double s) {
  StepIf(fgUpCumulativeFrac, -static_cast<float>(s), [](float v) { return v > fgLowCumulativeFrac.load(); });
}

std::string A::SettingsRefusal() {
  // Written so that a value that is no number (NaN) fails too.
  const auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  if (!within(fgBrainMatterThreshold, 0, 1))
    return "The brain/non-brain matter separation must lie between 0 and 100 %.";
  if (!within(fgFractionalThreshold, 0, 1))
    return "The fractional intensity threshold must lie between 0 and 100 %.";
  // A NaN in r_max fails this comparison as well, so it is reported under r_min.
  if (!within(fgRMin, 0, fgRMax))
    return "r_min must lie between 0 and r_max.";
  // The order of the two radii has already been tested above, so what this adds is the limit of
  // 20.
  if (!within(fgRMax, fgRMin, 20))
    return "r_max must lie between r_min and 20 mm.";
  if (!within(fgGradientThreshold, -1, 1))
    return "The threshold gradient must lie between -1 and 1.";
  return {};
}
