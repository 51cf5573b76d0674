/*
 * Turns the text lines of a paradigm into a design matrix for the linear model. ParseLine collects
 * entries per condition, FillStimVectors expands them into sampled time courses, DefStimMatrix
 * packs those into columns, and CalcDesignMatrix convolves the columns with the response and keeps
 * one sample per scan; DesignFreqRespMag then derives spectra from the result. Each stage reads
 * what the one before left in the members, so the order matters, and ClearPrevDesign has to empty
 * them before another paradigm is read. Sampling density comes from the BOLD accuracy and the
 * repetition time.
 */
#include "plugins/actmap/CBOLDDesign.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/detail/DesignText.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Larger IDs would make one empty list per number below them.
constexpr int kMaxConditionId = 256;

// The text up to the first blank and what follows from that blank on;
// false when there is no blank or nothing before it.
bool SplitAtBlank(const std::string &text, std::string &head, std::string &rest) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos)
    return false;
  head = plat::Trim(text.substr(0, blank));
  // Trimming the remainder swallows runs of blanks: "1  20 5 1" splits into "1" and "20 5 1". A
  // trailing blank yields an empty rest, which still counts as success.
  rest = plat::Trim(text.substr(blank));
  return !head.empty();
}

} // namespace

// ---- BOLDContrast

BOLDContrast::BOLDContrast() = default;
BOLDContrast::~BOLDContrast() = default;

void BOLDContrast::InitContrast(const int &n) {
  contrast = std::make_unique<TVectorD>(n);
  name = " ";
}

void BOLDContrast::SetContrast(const TVectorD &weights) { contrast = std::make_unique<TVectorD>(weights); }

int BOLDContrast::GetNoOfEntries() const { return contrast ? contrast->GetNrows() : 0; }

// Grows the vector by one entry; a contrast without weights starts with a single one.
void BOLDContrast::Resize() {
  const int n = GetNoOfEntries();
  if (!contrast)
    contrast = std::make_unique<TVectorD>(1);
  else
    contrast->ResizeTo(n + 1);
}

// The last entry is left out of the title: weights 1, -1, 0 with the name A read "[  1  -1 ]
// A".
std::string BOLDContrast::GetContrastTitle() const {
  std::string title = "[";
  for (int i = 0; i + 1 < GetNoOfEntries(); ++i)
    title += "  " + plat::FloatToStr((*contrast)[i]);
  return title + " ]    " + name;
}

// Accepts a single nonzero weight of any size, or several that cancel exactly. So 0, 2, 0 and 1,
// -1, 0 pass, while 1, 1, 0 and all zeros fail.
bool BOLDContrast::CheckContrast() const {
  int nonZero = 0;
  double sum = 0.0;
  for (int i = 0; i < GetNoOfEntries(); ++i) {
    const double w = (*contrast)[i];
    if (w != 0.0)
      ++nonZero;
    sum += w;
  }
  return nonZero > 0 && (nonZero == 1 || sum == 0.0);
}

// ---- CBOLDDesign

CBOLDDesign::CBOLDDesign(plat::TComponent *, WinDomainInterface *domain, BoldResponseFunction *response)
    : fWinDomain(domain), fResponseFunction(response) {
  BOLDAttrib *settings = BOLDAttrib::GetInstance(domain);
  fAccuracy = settings->GetAccuracy();
  // Written as a negation so that NaN is refused as well.
  if (!(fAccuracy > 0.0))
    throw plat::Exception("BOLDAttrib::GetAccuracy() : Should be greater than zero. ");
  // Stored in the shared settings, where CalcDesignMatrix takes its row count from.
  settings->Volumes = domain ? domain->getDynScanCount() : 0;
}

CBOLDDesign::~CBOLDDesign() { BOLDAttrib::GetInstance(fWinDomain)->CleanUpSelected(); }

void CBOLDDesign::Build() {
  fWinDomain = nullptr;
  fResponseFunction = nullptr;
  fStimMatrix.reset();
  fDesignMatrix.reset();
  fFreqRespMag.reset();
  fFileName = " ";
  fAccuracy = 0.0;
  fRetriveSample = 0;
  fNoOfSamples = 0;
  fRepetitionTime = 0.0;
}

int CBOLDDesign::GetRankDesMat() const { return fDesignMatrix ? fDesignMatrix->GetNcols() : 0; }

int CBOLDDesign::SamplesPerScan() const {
  // A repetition time of 2.5 s at accuracy 10 gives 25 samples per scan. The result is capped
  // before the cast because converting a double beyond int is undefined.
  const double b = std::floor(fRepetitionTime * fAccuracy + 0.5);
  return b < std::numeric_limits<int>::max() ? static_cast<int>(b) : std::numeric_limits<int>::max();
}

bool CBOLDDesign::CheckBool(const std::string &text, bool &value) {
  const std::string t = plat::Trim(text);
  if (t == "true") {
    value = true;
    return true;
  }
  if (t == "false") {
    value = false;
    return true;
  }
  return false;
}

// Empty text returns false and leaves value alone; text that is not a number leaves through the
// exception of StrToFloat. GetInt behaves the same way.
bool CBOLDDesign::GetDouble(const std::string &text, double &value) {
  const std::string t = plat::Trim(text);
  if (t.empty())
    return false;
  value = plat::StrToFloat(t);
  return true;
}

bool CBOLDDesign::GetInt(const std::string &text, int &value) {
  const std::string t = plat::Trim(text);
  if (t.empty())
    return false;
  value = plat::StrToInt(t);
  return true;
}

bool CBOLDDesign::CheckEmpty(std::string &text) {
  text = plat::Trim(text);
  return text.empty();
}

// Expects ID, onset, duration and amplitude in that order, for example "2 10 5 1". The line is
// changed in place, as tabs become blanks, and a line that begins with either is refused because
// no ID precedes it.
bool CBOLDDesign::ParseLine(std::string &line) {
  std::replace(line.begin(), line.end(), '\t', ' ');
  std::string idText, rest;
  if (!SplitAtBlank(line, idText, rest)) {
    actmap::detail::Inform("Error in the specified paradigm; Could not read a condition ID.");
    return false;
  }
  try {
    const int id = plat::StrToInt(idText);
    if (id <= 0) {
      actmap::detail::Inform(
          "Error in the specified paradigm; All condition IDs must be an integer greater than zero.");
      return false;
    }
    if (id > kMaxConditionId) {
      actmap::detail::Inform("Error in the specified paradigm; Condition IDs must not exceed 256.");
      return false;
    }
    // Condition id lives at index id - 1, so skipped numbers get empty lists. They still produce a
    // column each, which keeps column numbers tied to IDs.
    while (static_cast<int>(fConditionVectors.size()) < id)
      fConditionVectors.emplace_back();

    std::string onsetText, afterOnset;
    if (!SplitAtBlank(rest, onsetText, afterOnset)) {
      actmap::detail::Inform("Error in the specified paradigm; Could not read a condition onset.");
      return false;
    }
    const double onset = plat::StrToFloat(onsetText);
    if (onset < 0.0) {
      actmap::detail::Inform("There is an error in the design file; Condition onsets must be positive.");
      return false;
    }
    std::string durationText, amplitudeText;
    if (!SplitAtBlank(afterOnset, durationText, amplitudeText)) {
      actmap::detail::Inform("Error in the specified paradigm; Could not read the duration of a condition.");
      return false;
    }
    const double duration = plat::StrToFloat(durationText);
    if (duration < 0.0) {
      actmap::detail::Inform("Error in the specified paradigm; Condition durations must be positive.");
      return false;
    }
    if (amplitudeText.empty()) {
      actmap::detail::Inform("Error in the specified paradigm; Could not read the condition amplitude.");
      return false;
    }
    const double amplitude = plat::StrToFloat(amplitudeText);
    if (!(amplitude > 0.0)) {
      actmap::detail::Inform(
          "Error in the specified paradigm; Condition amplitude must be greater than zero.");
      return false;
    }
    fConditionVectors[id - 1].push_back(DesignCondition{onset, duration, amplitude});
    return true;
  } catch (const plat::Exception &e) {
    // The number conversions above throw on malformed text; here that becomes a message and a
    // refused line.
    actmap::detail::Inform("Could not read the specified paradigm; " + e.Message());
    return false;
  }
}

// Expands each condition into amplitudes at the sampling density, stopping with a message at the
// first entry that does not fit. Courses are appended, so fStimVectors must be empty on entry to
// stay parallel to fConditionVectors.
bool CBOLDDesign::FillStimVectors() {
  const BOLDAttrib *settings = BOLDAttrib::GetInstance(fWinDomain);
  const int b = SamplesPerScan();
  const int scans = (fWinDomain ? fWinDomain->getDynScanCount() : 0) - settings->VolumeEndOffset -
                    settings->VolumeStartOffset;
  const long long n = static_cast<long long>(b) * scans;
  // The stimulus matrix holds N x K values; a repetition time from a file
  // could ask for more than a matrix can count.
  const long long conditions = std::max<long long>(1, static_cast<long long>(fConditionVectors.size()));
  // Dividing avoids overflowing the product N x K: with 4 conditions, n may be at most 536870911.
  // The lower bound of 1 on conditions prevents a division by zero.
  if (n > std::numeric_limits<int>::max() / conditions) {
    actmap::detail::Inform("Could not load the specified paradigm; The duration of the paradigm is to long.");
    return false;
  }
  fNoOfSamples = static_cast<int>(n);
  for (std::vector<DesignCondition> &entries : fConditionVectors) {
    // The checks below compare an entry only with its predecessor, which works only on sorted
    // entries.
    std::stable_sort(entries.begin(), entries.end());
    fStimVectors.emplace_back();
    std::vector<double> &course = fStimVectors.back();
    // Sample positions stay doubles until they are known to fit (whole
    // numbers far beyond N are exact there).
    double previousStart = 0, previousEnd = 0;
    bool first = true;
    for (const DesignCondition &entry : entries) {
      double onset = entry.onset, duration = entry.duration;
      // Onsets given in scans are converted to seconds first: scan 10 at a repetition time of 2 s
      // is 20 s, or sample 200 at accuracy 10.
      if (!settings->DesignInSecons) {
        onset *= fRepetitionTime;
        duration *= fRepetitionTime;
      }
      const double start = std::floor(onset * fAccuracy + 0.5);
      const double length = std::floor(duration * fAccuracy + 0.5);
      if (start < 0) {
        actmap::detail::Inform(
            "Could not load the specified paradigm; Condition onset times should be positive.");
        return false;
      }
      // The first flag is needed because previousStart begins at 0, which is also a valid first
      // onset. Equal starts need their own test, since blocks of zero length would pass the
      // overlap test.
      if (!first && start == previousStart) {
        actmap::detail::Inform(
            "Could not load the specified paradigm; Two condition onsets cannot start at the same time.");
        return false;
      }
      if (start < previousEnd) {
        actmap::detail::Inform("Could not load the specified paradigm; Two onset blocks from the same "
                               "condition is overlapping.");
        return false;
      }
      // Must precede the inserts, as it bounds how much they allocate. A block may end exactly at
      // N, and the negated form also refuses NaN.
      if (!(start + length <= static_cast<double>(n))) {
        actmap::detail::Inform(
            "Could not load the specified paradigm; The duration of the paradigm is to long.");
        return false;
      }
      // The course is always previousEnd samples long here. With previousEnd 50, start 200 and
      // length 30, it gains 150 zeros and 30 amplitudes and ends at 230.
      course.insert(course.end(), static_cast<std::size_t>(start - previousEnd), 0.0);
      course.insert(course.end(), static_cast<std::size_t>(length), entry.amplitude);
      previousStart = start;
      previousEnd = start + length;
      first = false;
    }
  }
  return true;
}

void CBOLDDesign::DefStimMatrix() {
  const int n = fNoOfSamples;
  const int k = static_cast<int>(fStimVectors.size());
  fStimMatrix = std::make_unique<TMatrixD>(n, k);
  double *m = fStimMatrix->GetMatrixArray();
  for (int c = 0; c < k; ++c) {
    const std::vector<double> &course = fStimVectors[c];
    // A course stops at the end of its last block, so it is usually shorter than the matrix; the
    // rows after it are not written.
    const int rows = std::min<int>(n, static_cast<int>(course.size()));
    for (int r = 0; r < rows; ++r)
      m[static_cast<std::size_t>(r) * k + c] = course[r];
  }
  NotifyReadDesign();
}

// Picks the transform length m as the smallest power of two that is at least 2l, and g as the
// stimulus samples per block. Since g + l - 1 = m, the convolved block just fits and nothing wraps
// round to its start. A response of 300 samples gives m = 1024 and g = 725.
void CBOLDDesign::GetBlockSizes(const int &l, int &m, int &g) {
  m = 1;
  while (m / 2 < l)
    m *= 2;
  g = m - l + 1;
}

// Convolves each stimulus column block by block through the Fourier transform and adds the
// overlapping results, then takes one value per scan. It needs a response with at least one
// nonzero sample and throws otherwise, by which time the previous design matrix is already gone.
void CBOLDDesign::CalcDesignMatrix() {
  fDesignMatrix.reset();
  const int v = BOLDAttrib::GetInstance(fWinDomain)->Volumes;
  const int k = fStimMatrix ? fStimMatrix->GetNcols() : 0;
  const int t = fStimMatrix ? fStimMatrix->GetNrows() : 0;
  const int b = SamplesPerScan();
  const TVectorD *response = fResponseFunction ? fResponseFunction->GetResponseFunction() : nullptr;
  bool present = false;
  for (int i = 0; response && i < response->GetNrows(); ++i)
    present = present || (*response)[i] != 0.0;
  if (!present)
    throw plat::Exception("CBOLDDesign::CalcDesignMatrix() : No response function is present!!");
  const int l = response->GetNrows();
  int blockLength = 0, g = 0;
  GetBlockSizes(l, blockLength, g);
  // The transform routines count array elements from 1, hence the extra element in each buffer and
  // the j + 1 indices below.
  const unsigned long m = static_cast<unsigned long>(blockLength);

  // Every block transform carries the response as its second array. Both
  // halves of the shared transform are brought to one size first (the
  // convolution is linear, so the factor comes off at the end): the response
  // is split off the stimulus spectrum, whose rounding would swamp it.
  std::vector<double> block(m + 1), kernel(m + 1), spectrum1(2 * m + 1), spectrum2(2 * m + 1);
  double responseNorm = 0.0;
  for (int j = 0; j < l; ++j)
    responseNorm += (*response)[j] * (*response)[j];
  responseNorm = std::sqrt(responseNorm);
  fDesignMatrix = std::make_unique<TMatrixD>(v, k + 1);
  const double *stim = fStimMatrix ? fStimMatrix->GetMatrixArray() : nullptr;
  double *design = fDesignMatrix->GetMatrixArray();
  for (int c = 0; c < k; ++c) {
    // Finds where the last block starts, so that y can hold its full length: t = 2000 and g = 725
    // give starts 0, 725 and 1450, and with m = 1024 y has 2474 samples.
    int lastStart = 0;
    for (int s = 0; s <= t; s += g)
      lastStart = s;
    std::vector<double> y(static_cast<std::size_t>(lastStart) + m, 0.0);
    for (int s = 0; s <= t; s += g) {
      double blockNorm = 0.0;
      for (unsigned long j = 0; j < m; ++j) {
        const long long at = static_cast<long long>(s) + static_cast<long long>(j);
        // Only the first g places take stimulus; the zeros after them leave room for the tail of
        // the response.
        block[j + 1] = (j < static_cast<unsigned long>(g) && at < t) ? stim[at * k + c] : 0.0;
        blockNorm += block[j + 1] * block[j + 1];
      }
      // A block without stimulus adds nothing.
      if (blockNorm == 0.0)
        continue;
      // Scales the response to the norm of this block: norms of 10 and 0.5 give a balance of 20.
      // The response check above keeps the divisor from being zero.
      const double balance = std::sqrt(blockNorm) / responseNorm;
      for (unsigned long j = 0; j < m; ++j)
        kernel[j + 1] = j < static_cast<unsigned long>(l) ? (*response)[static_cast<int>(j)] * balance : 0.0;
      MathUtils::twofft(block.data(), kernel.data(), spectrum1.data(), spectrum2.data(), m);
      // Multiplies the spectra as complex numbers, with real parts at odd and imaginary parts at
      // even indices.
      for (unsigned long j = 1; j <= 2 * m; j += 2) {
        const double re = spectrum1[j] * spectrum2[j] - spectrum1[j + 1] * spectrum2[j + 1];
        const double im = spectrum1[j] * spectrum2[j + 1] + spectrum1[j + 1] * spectrum2[j];
        spectrum1[j] = re;
        spectrum1[j + 1] = im;
      }
      // The inverse transform does not scale its result, so the sum below divides by m along with
      // the balance.
      MathUtils::FFT1D(spectrum1.data(), m, -1);
      // Blocks overlap by L - 1 samples; past those the sum is a copy.
      for (unsigned long j = 0; j < m; ++j)
        y[s + j] += spectrum1[2 * j + 1] / (static_cast<double>(m) * balance);
    }
    for (int i = 0; i < v; ++i) {
      // With 25 samples per scan and fRetriveSample 3, scan 4 reads sample 103. Scans past the end
      // of the convolved course get 0.
      const long long at = static_cast<long long>(i) * b + fRetriveSample;
      design[static_cast<std::size_t>(i) * (k + 1) + c] = at < static_cast<long long>(y.size()) ? y[at] : 0.0;
    }
  }
  // The last column is the constant term, which makes the matrix one column wider than the number
  // of conditions.
  for (int i = 0; i < v; ++i)
    design[static_cast<std::size_t>(i) * (k + 1) + k] = 1.0;
  NotifyNewModel();
}

// Computes the magnitude spectrum of each design column except the constant one. Without a design
// matrix it returns early and leaves any earlier spectra in place.
void CBOLDDesign::DesignFreqRespMag() {
  if (!fDesignMatrix)
    return;
  fFreqRespMag.reset();
  const int r = fDesignMatrix->GetNrows();
  const int cols = fDesignMatrix->GetNcols();
  const unsigned long n = 2 * static_cast<unsigned long>(MathUtils::GetSmallestInPowerOf2(r));
  fFreqRespMag = std::make_unique<TMatrixD>(static_cast<int>(n), cols - 1);
  std::vector<double> data(2 * n + 1);
  const double *design = fDesignMatrix->GetMatrixArray();
  double *out = fFreqRespMag->GetMatrixArray();
  for (int c = 0; c + 1 < cols; ++c) {
    // The transform works in place, so the previous column's result must be cleared for the
    // imaginary parts and the padding to be zero.
    std::fill(data.begin(), data.end(), 0.0);
    for (int i = 0; i < r; ++i)
      data[2 * i + 1] = design[static_cast<std::size_t>(i) * cols + c];
    MathUtils::FFT1D(data.data(), n, 1);
    for (unsigned long i = 0; i < n; ++i)
      out[i * (cols - 1) + c] =
          std::sqrt(data[2 * i + 1] * data[2 * i + 1] + data[2 * i + 2] * data[2 * i + 2]);
  }
}

// Observers hear of the deletion only if there was a design matrix, and at that moment it is
// already gone while the stimulus data is still held. Accuracy and repetition time are kept.
void CBOLDDesign::ClearPrevDesign() {
  if (fDesignMatrix) {
    fDesignMatrix.reset();
    NotifyModelDelete();
  }
  fStimMatrix.reset();
  fFreqRespMag.reset();
  fStimVectors.clear();
  fConditionVectors.clear();
  fContrastVec.clear();
  fFileName = " ";
  BOLDAttrib::GetInstance(fWinDomain)->CleanUpSelected();
}

// Appends deep copies to out without emptying it. The caller owns the raw pointers and must delete
// them; a contrast without weights is copied without weights.
void CBOLDDesign::GetCopyContrastVec(std::vector<BOLDContrast *> &out) const {
  for (const auto &contrast : fContrastVec) {
    auto copy = std::make_unique<BOLDContrast>();
    if (contrast->GetContrast())
      copy->SetContrast(*contrast->GetContrast());
    copy->SetContrastName(contrast->GetContrastName());
    out.push_back(copy.release());
  }
}

// As with the contrasts, each appended list is a new object that the caller must delete, and empty
// conditions are included so that positions still match IDs.
void CBOLDDesign::GetCopyConditionVector(std::vector<std::vector<DesignCondition> *> &out) const {
  for (const auto &entries : fConditionVectors)
    out.push_back(new std::vector<DesignCondition>(entries));
}
