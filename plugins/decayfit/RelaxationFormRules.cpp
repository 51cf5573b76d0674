/*
 * Turns image attributes or the values of the edits into the timing lists and control states that
 * the T1 and T2 windows show. The extraction functions take the images and the current edit
 * values, and return a result that carries its messages as data, so the caller decides how to show
 * them. They share the small helpers for uniform lists and for detecting uneven steps. Nothing is
 * kept between calls.
 */
#include "plugins/decayfit/RelaxationFormRules.h"

#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// A missing list or image gives null, but k itself is not checked here; callers keep it below
// Count().
const ImagePar *ParOf(ImageList *images, int k) {
  const nImage *image = images ? images->getItem(k) : nullptr;
  return image ? image->GetImageParameters() : nullptr;
}

// Whether a later difference differs from the first one.
bool Variable(const std::vector<float> &v) {
  // Two values have a single difference, so there is nothing to compare it with. Above that, {30,
  // 60, 90} is constant and {30, 60, 120} is variable; the comparison is exact, without tolerance.
  if (v.size() < 3)
    return false;
  const float step = v[1] - v[0];
  for (size_t i = 2; i < v.size(); ++i)
    if (v[i] - v[i - 1] != step)
      return true;
  return false;
}

} // namespace

std::vector<float> RelaxationFormRules::Uniform(float first, float step, int n) {
  std::vector<float> v;
  // Multiplying instead of adding the step repeatedly keeps rounding errors from piling up. A
  // count of zero or less gives an empty list.
  for (int i = 0; i < n; ++i)
    v.push_back(first + static_cast<float>(i) * step);
  return v;
}

float RelaxationFormRules::InversionTime(const nImage *image, int ident) {
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  if (!p)
    return 0;
  // An ident other than 0 or 2 reads the trigger time. The 0 returned above for missing parameters
  // counts as no valid time in ExtractTIValues.
  return ident == 0 ? p->inversionTime : ident == 2 ? p->vendorInversionTime : p->triggerTime;
}

RelaxationFormRules::Timing RelaxationFormRules::ExtractTIValues(ImageList *images, bool fromDicom, int ident,
                                                                 float minTI, float delTI) {
  Timing t;
  t.stepCaption = "Constant TI/TD incr.";
  t.first = minTI;
  t.step = delTI;
  const int n = images ? images->Count() : 0;
  if (!fromDicom) {
    t.values = Uniform(minTI, delTI, n);
    return t;
  }
  const auto read = [&](int source) {
    std::vector<float> times;
    for (int k = 0; k < n; ++k)
      times.push_back(InversionTime(images->getItem(k), source));
    return times;
  };
  // One positive time makes the whole list valid, so {0, 50, 100} is accepted with its leading
  // zero.
  const auto valid = [](const std::vector<float> &v) {
    return std::any_of(v.begin(), v.end(), [](float x) { return x > 0; });
  };
  std::vector<float> times = read(ident);
  bool found = valid(times);
  // The default source (trigger time) is empty on most inversion-recovery
  // series, which do carry the standard attribute.
  if (!found && ident != 0)
    if (std::vector<float> standard = read(0); valid(standard)) {
      times = std::move(standard);
      found = true;
      t.status = "No valid TI in the chosen TI source: Inversion Time (0018,0082) of the images used";
    }
  const float increment = times.size() >= 2 ? times[1] - times[0] : 0;
  t.first = times.empty() ? 0 : times[0];
  // Falling or equal first times keep the stored increment: {300, 100} shows 300 with step delTI,
  // not -200. The value list still holds the times as read.
  t.step = increment > 0 ? increment : delTI;
  if (!found) {
    t.messages.push_back("Valid Inversion Times (TI) not found.\nPlease specify manually.");
    // The list the user is offered starts where the edit shows it starts.
    t.first = std::clamp(t.first, kMinTIEdit, kMaxTIEdit);
    // If the times read are zero, the start is raised to 1; with an increment of 50 and three
    // images the list is 1, 51, 101.
    t.values = Uniform(t.first, t.step, n);
    return t;
  }
  t.values = times;
  if (Variable(times)) {
    t.stepCaption = "Variable TI/TD incr.";
    t.stepEnabled = false;
  }
  return t;
}

RelaxationFormRules::Timing RelaxationFormRules::ExtractFlipAngles(ImageList *images, bool fromDicom,
                                                                   float minFA, float delFA, float &tr) {
  Timing t;
  t.stepCaption = "Constant FA incr/decr.";
  t.first = minFA;
  t.step = delFA;
  const int n = images ? images->Count() : 0;
  if (!fromDicom) {
    t.values = Uniform(minFA, delFA, n);
    return t;
  }
  std::vector<float> angles;
  bool valid = n > 0;
  float lastTR = 0;
  for (int k = 0; k < n; ++k) {
    const ImagePar *p = ParOf(images, k);
    const float a = p ? p->flipAngle : 0;
    // The last image decides the TR, even when it carries none.
    lastTR = p ? p->repetitionTime : 0;
    // Just neighbours are compared: {5, 10, 10} is refused, while {5, 10, 5} passes. One missing
    // angle also invalidates the whole list.
    if (a <= 0 || (!angles.empty() && a == angles.back()))
      valid = false;
    angles.push_back(a);
  }
  if (!valid) {
    t.messages.push_back("Unable to extract valid flip angles from Dicom headers.\nDefault values used.");
    t.values = Uniform(minFA, delFA, n);
  } else {
    t.values = angles;
    t.first = angles[0];
    // The step may be negative here, unlike for inversion times: {20, 10} gives -10.
    t.step = angles.size() >= 2 ? angles[1] - angles[0] : delFA;
    if (Variable(angles)) {
      t.stepCaption = "Variable FA incr/decr.";
      t.stepEnabled = false;
    }
  }
  // Checked apart from the angles, so both messages can appear together. Without a TR the caller's
  // value stays in tr.
  if (lastTR > 0) {
    tr = lastTR;
  } else {
    t.messages.push_back("Unable to extract TR value from Dicom header.\nDefault value used.");
  }
  return t;
}

// Decides which list holds after editing. With 5 source images, 4 edited entries are refused and
// the previous list stays, while 7 are cut to 5. A cancelled edit keeps the previous list, which
// is also cut if it is too long but is not extended if it is too short.
std::vector<float> RelaxationFormRules::CheckEditedList(const std::vector<float> &list,
                                                        const std::vector<float> *edited, int sourceCount,
                                                        std::vector<std::string> &messages) {
  std::vector<float> out = list;
  // A negative count is raised to 0 first, as the conversion to size_t would turn it into a huge
  // number.
  const size_t n = static_cast<size_t>(std::max(sourceCount, 0));
  if (edited) {
    if (edited->size() < n)
      messages.push_back("Too few entries specified (" + std::to_string(edited->size()) + ").\nShould be " +
                         std::to_string(sourceCount) + " entries");
    else
      out = *edited;
  }
  if (out.size() > n) {
    messages.push_back("Too many entries specified.\nSome values are ignored");
    out.resize(n);
  }
  return out;
}

RelaxationFormRules::T1Enabling RelaxationFormRules::EnableT1(int type, bool modulus,
                                                              bool lookLockerChecked) {
  T1Enabling e{};
  e.flipAngleGroup = type == 2;
  e.inversionGroup = type != 2;
  e.modulusReal = type == 0;
  e.lookLocker = type == 0;
  e.baseline = type == 0 && modulus;
  // The Look-Locker correction includes the inversion pulse's.
  e.inversionPulse = type != 2 && !(type == 0 && lookLockerChecked);
  return e;
}

RelaxationFormRules::EchoTimes RelaxationFormRules::ExtractTEs(ImageList *images, bool hasDicom,
                                                               bool ignoreDicom,
                                                               const std::vector<float> &list, bool fiveD,
                                                               float minTE, float delTE) {
  EchoTimes t;
  t.first = minTE;
  t.step = delTE;
  const int n = images ? images->Count() : 0;
  // ignoreDicom leads to manual entry just when the list is empty as well; with a filled list the
  // image headers are still read.
  if (!hasDicom || (ignoreDicom && list.empty())) {
    t.keepCaption = true;
    t.values = Uniform(minTE, delTE, n);
    return t;
  }
  std::vector<float> times;
  bool valid = n > 0;
  for (int k = 0; k < n; ++k) {
    const ImagePar *p = ParOf(images, k);
    const float te = p ? p->echoTime : 0;
    // A single missing echo time rejects the whole list, which is stricter than for inversion
    // times.
    if (te <= 0)
      valid = false;
    times.push_back(te);
  }
  auto caption = [&t](bool variable) {
    t.stepCaption = variable ? "Variable delta TE" : "Delta TE (ms)";
    t.stepEnabled = !variable;
  };
  if (!valid) {
    t.messages.push_back("Unable to extract valid echo times from Dicom headers.\nDefault values used.");
    t.values = Uniform(minTE, delTE, n);
    caption(false);
    return t;
  }
  const bool variable = Variable(times);
  if (fiveD) {
    std::vector<float> distinct = times;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const int ne = static_cast<int>(distinct.size());
    // Each distinct echo time must account for the same number of images: 60 images with 3 echoes
    // fit, 61 do not. On a mismatch the settings' list is returned and the caller is asked to
    // clear the 5D box.
    if (ne <= 1 || n % ne != 0) {
      t.messages.push_back("Inconsistency between number of dynamic scans and number of echoes");
      t.uncheck5D = true;
      t.values = list;
      caption(variable);
      return t;
    }
    t.values = distinct;
    t.first = distinct.front();
    t.step = distinct.back() - distinct.front();
    caption(true);
    return t;
  }
  t.values = times;
  t.first = times[0];
  // A single image has no increment: the stored one stays in the edit.
  t.step = times.size() >= 2 ? times[1] - times[0] : delTE;
  caption(variable);
  return t;
}

// Two echoes enable nothing; three allow the log-linear choice and chi-square, and four add
// temporal smoothing. Weighting and baseline are also off while log-linear is checked.
RelaxationFormRules::T2Enabling RelaxationFormRules::EnableT2(size_t echoCount, bool logLinearChecked) {
  T2Enabling e{};
  e.logLinear = echoCount > 2;
  e.weighting = e.logLinear && !logLinearChecked;
  e.baseline = e.weighting;
  e.chiSquare = e.logLinear;
  e.temporalSmoothing = echoCount > 3;
  return e;
}

int RelaxationFormRules::HistogramUpper(const nImage *image) {
  if (!image || !image->pixels || image->pixelCount <= 0)
    return 0;
  short high = 0, low = 0;
  MathUtils::findImgHistLimits(image->pixels.get(), static_cast<unsigned>(image->pixelCount), high, low, 0.9f,
                               true);
  return high;
}

int RelaxationFormRules::ManualNoiseLevel(int stored, int upper) {
  // A stored level of 50 with an upper limit of 31 becomes 15, half of 31 rounded down. A level
  // equal to the limit is kept.
  return upper < stored ? static_cast<int>(std::floor(upper * 0.5)) : stored;
}

std::string RelaxationFormRules::TemporalSmoothingCaption(int percent) {
  return "Apply temporal smoothing: (" + std::to_string(percent) + "%)";
}
