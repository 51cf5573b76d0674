/*
 * Turns AIF files into curves, measures and averages those curves, and formats the text lines that
 * a batch perfusion run writes out. Text comes in through ReadAIFLines, which hands each field to
 * ReadNumber and stops at the first one that is no number. The resulting plain float vectors feed
 * the area, peak and averaging functions as well as RetestTable. The record lines are built from
 * the shared settings objects as they stand at the time of the call, plus the texts passed in.
 * QualityHeader and QualityLine must be called with the same autoAIF value, or the columns no
 * longer match.
 */
#include "plugins/runqueue/BatchPerfusion.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/Stats.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace batchperfusion {

namespace {

// Blank or empty text gives an empty string, which ReadNumber then refuses; without the early
// return, substr would be given a start of npos and throw.
std::string Trim(const std::string &text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The whole text must read as a number.
bool ReadNumber(const std::string &text, float &value) {
  const std::string t = Trim(text);
  const char *begin = t.data(), *end = t.data() + t.size();
  // from_chars accepts a leading minus but no plus, so "+1.5" is read from the "1".
  if (!t.empty() && *begin == '+')
    ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // Checking ptr against end refuses trailing text: "1.5x" parses as 1.5 but stops before the "x",
  // so the result is false although value has been set.
  return !t.empty() && ec == std::errc() && ptr == end;
}

std::string Fixed4(double value) { return plat::FloatToStrF(value, plat::TFloatFormat::ffFixed, 15, 4); }
std::string General15(double value) { return plat::FloatToStrF(value, plat::TFloatFormat::ffGeneral, 15, 0); }
std::string Bool(bool value) { return value ? "true" : "false"; }

} // namespace

AIFValues ReadAIFLines(const std::vector<std::string> &lines) {
  AIFValues r;
  if (lines.empty())
    return r;
  // The value is pushed even when the text is no number, so after a failure the list ends with an
  // entry that means nothing; callers must test invalid before using values.
  auto take = [&r](const std::string &text) {
    float v = 0;
    if (!ReadNumber(text, v))
      r.invalid = true;
    r.values.push_back(v);
  };
  // The first line alone decides the layout for the whole file; in the semicolon layout the later
  // lines are ignored.
  r.semicolonLayout = lines[0].find(';') != std::string::npos;
  if (r.semicolonLayout) {
    std::string rest = lines[0];
    // Each pass takes the text before the first ";" and cuts it off together with the ";". "1;2;"
    // gives 1, leaves "2;", gives 2 and leaves nothing. A lone ";" at the end is under two
    // characters and stops the loop, so "1;;" gives just 1, whereas "1;;2" passes an empty text to
    // take and is invalid.
    for (auto pos = rest.find(';'); pos != std::string::npos && rest.size() >= 2 && !r.invalid;
         pos = rest.find(';')) {
      take(rest.substr(0, pos));
      rest.erase(0, pos + 1);
    }
  } else {
    for (const std::string &line : lines) {
      // A line without ";" makes find return npos, and substr then takes the whole line. A blank
      // line is an empty text and so makes the file invalid.
      take(line.substr(0, line.find(';')));
      if (r.invalid)
        break;
    }
  }
  return r;
}

// The two end points count half: 2, 4, 6 give 1 + 4 + 3 = 8. A single value counts half too, and
// an empty curve gives 0.
float AIFArea(const std::vector<float> &values) {
  float area = 0;
  for (size_t i = 0; i < values.size(); ++i)
    area += (i == 0 || i + 1 == values.size()) ? 0.5f * values[i] : values[i];
  return area;
}

int AIFPeakIndex(const std::vector<float> &values) {
  int peak = 0;
  // Starting at 0 with a strict comparison keeps the first of equal peaks and passes over negative
  // values: 0, 5, 5 gives index 1.
  float highest = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] > highest) {
      highest = values[i];
      peak = int(i);
    }
  return peak;
}

void AverageAligned(std::vector<float> &kept, std::vector<float> later, int lag) {
  const size_t n = std::min(kept.size(), later.size());
  std::vector<float> early(kept.begin(), kept.begin() + long(n));
  // Both copies are cut to the shared length so the averaging loop can index them alike; points of
  // kept beyond n are left as they were.
  later.resize(n);
  // The earlier curve moves: its first |lag| values stay as they were.
  std::vector<float> &moved = lag > 0 ? early : later;
  // The copy runs from the end so that each source value is read before it is overwritten. With a
  // shift of 1, the curve 1, 2, 3, 4 becomes 1, 1, 2, 3. A shift of n or more moves nothing.
  const size_t shift = size_t(std::abs(lag));
  for (size_t k = n; k-- > shift;)
    moved[k] = moved[k - shift];
  for (size_t k = 0; k < n; ++k)
    kept[k] = (early[k] + later[k]) * 0.5f;
}

std::string AveragedAIFLine(const std::vector<float> &values) {
  std::string line;
  for (float v : values)
    line += Fixed4(v) + ";";
  return line;
}

std::vector<std::string> PerfConfigLines(const PerfConfigTexts &texts) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  std::vector<std::string> l;
  l.push_back("File prefix: " + texts.prefix);
  l.push_back("fRemoveVessels: " + Bool(p.fRemoveVessels));
  // Dependent settings are listed only when their parent switch is on, so the number of lines in
  // the record varies.
  if (p.fRemoveVessels) {
    l.push_back("useMTTcluster: " + Bool(p.fUseMTTcluster));
    l.push_back("useSIcluster: " + Bool(p.fUseSIcluster));
  }
  l.push_back("fLeakageCorrect: " + Bool(p.fLeakageCorrect));
  if (p.fLeakageCorrect) {
    if (p.fLeakageCorrMethod == 0)
      l.push_back("fLeakageCorrMethod: Weissskoff");
    if (p.fLeakageCorrMethod == 1) {
      l.push_back("fLeakageCorrMethod: Residue based");
      if (p.fParametricResidueFit) {
        l.push_back("Parametric residue fit");
        l.push_back(p.MTTfromAUC ? "MTT from corrected CBV" : "Corrected CBV from parametric MTT");
      }
      if (b.bGlobalResCorr)
        l.push_back("Global residue correction");
    }
    l.push_back("fDetectPosNegLeakage: " + Bool(p.fDetectPosNegLeakage));
    l.push_back("fKtransCutoff: " + General15(double(p.fKtransCutoff)));
    l.push_back("Remove non-brain from reference mask: " + Bool(p.fExclNonBrainFromRefMask));
  }
  l.push_back("Gamma var fit: " + Bool(p.FPfit_type == 2));
  l.push_back("normalizeAUC: " + Bool(p.normalizeAUC));
  if (p.normalizeAUC)
    l.push_back("refTissue: " + std::to_string(p.refTissue));
  l.push_back("DoAIFDeconv: " + Bool(p.fDoAIFDeconv));
  if (p.fDoAIFDeconv) {
    l.push_back(std::string("SVDthresType: ") + (p.SVDThresType == 1 ? "Iterative" : "truncated"));
    if (p.SVDThresType == 0)
      l.push_back("SVD threshold: " + texts.svdThreshold);
    l.push_back("IsDelayInsensitiveSVD: " + Bool(p.IsDelayInsensitiveSVD));
    l.push_back("doBlindAIFDetection: " + Bool(p.doBlindAIFDetection));
    if (b.iAIFMode == 1) {
      const char *scopes[] = {"Global", "SliceWise", "BestSlice"};
      // A scope outside 0 to 2 leaves the text after the colon empty instead of indexing past the
      // table.
      l.push_back(std::string("AIFScope: ") + (p.AIFScope >= 0 && p.AIFScope <= 2 ? scopes[p.AIFScope] : ""));
      l.push_back("AIFTargetPixelCount: " + std::to_string(p.AIFTargetPixelCount));
      if (p.fSaveBlindAIF) {
        l.push_back("AIF saved to file: " + b.sPerfPrefix + "bAIF.txt");
        l.push_back("Saved AIF is PV corrected: " + Bool(p.fSavedAIFIsPVCorrected));
      }
    } else if (b.iAIFMode == 2) {
      l.push_back("AIF read from file: " + b.sAIFfName);
      l.push_back("Use carry-on AIF: " + Bool(b.bUseCarryOnAIF));
    } else {
      l.push_back(std::string("Population based AIF: ") + (p.fPopAIFType != 0 ? "PopAIF2" : "PopAIF1"));
    }
  }
  const char *conversions[] = {"SI to deltaR2", "Percent enhancement", "Absolute enhancement", "Spoiled GRE",
                               "Saturation recovery"};
  // The table order is the numbering of fSIConvType, so the two must change together; a number
  // outside 0 to 4 reads "None".
  l.push_back(std::string("Signal conversion type: ") +
              (p.fSIConvType >= 0 && p.fSIConvType <= 4 ? conversions[p.fSIConvType] : "None"));
  if (p.fSIConvType == 3 || p.fSIConvType == 4)
    l.push_back(p.fFixedT1Baseline ? "Fixed T1 baseline: " + General15(double(p.fT1BaselineValue))
                                   : "T1 baseline from T1 map: " + b.sT1BaselineMap);
  l.push_back("getCBVFromRes: " + Bool(p.getCBVFromRes));
  l.push_back("TissueScalingFactor: " + texts.scalingFactor);
  l.push_back("doTempSmooth: " + Bool(p.fDoTempSmooth));
  if (p.fDoTempSmooth)
    l.push_back("TempSmooth factor: " + std::to_string(p.fLowPassFilterFact));
  l.push_back("do nearest neightbour SpatSmooth: " + Bool(p.fDoSpatSmooth));
  l.push_back("do Gaussian SpatSmooth: " + Bool(b.bGaussSmooth));
  l.push_back("RemoveSpikes: " + Bool(texts.removeSpikes));
  l.push_back("DoMotionCorr: " + Bool(texts.motionCorrection));
  return l;
}

// The header ends with ";" while QualityLine puts ";" in front of its extra group; both give nine
// columns, or twelve with autoAIF.
std::string QualityHeader(bool autoAIF) {
  std::string header =
      "Path;Total variance (delR2) ; Max variance (slice); Min variance (slice); Baseline SD "
      "(delR2);SNR (delR2) ;SNR (raw);BAT;NoiseLevel;";
  if (autoAIF)
    header += "Peak AIF; Area under AIF; Roughness; ";
  return header;
}

std::string QualityLine(const std::string &seriesFolder, const ImageQA &q, bool autoAIF) {
  std::string line = seriesFolder + ";" + Fixed4(q.totalVariance) + ";" + Fixed4(q.maxVariance) + ";" +
                     Fixed4(q.minVariance) + ";" + Fixed4(q.baselineSD) + ";" + Fixed4(q.snrDelR2) + ";" +
                     Fixed4(q.snrRaw) + ";" + std::to_string(q.bat) + ";" + General15(double(q.noiseLevel));
  if (autoAIF)
    line += ";" + Fixed4(q.peakAIF) + ";" + Fixed4(q.areaUnderAIF) + ";" + Fixed4(q.roughness);
  return line;
}

void RetestTable::add(const std::vector<float> &curve) {
  if (curve.empty())
    return;
  // The first curve that is not empty fixes the number of time points; longer curves added later
  // are cut to it.
  if (sum.empty()) {
    sum.assign(curve.size(), 0.0f);
    squares.assign(curve.size(), 0.0f);
    highest.assign(curve.size(), 0.0f);
    lowest.assign(curve.size(), 1000.0f);
  }
  // A shorter curve adds its own time points only.
  for (size_t j = 0; j < sum.size() && j < curve.size(); ++j) {
    const float v = curve[j];
    sum[j] += v;
    squares[j] += v * v;
    highest[j] = std::max(highest[j], v);
    lowest[j] = std::min(lowest[j], v);
  }
}

std::vector<std::string> RetestTable::lines(int repetitions) const {
  std::vector<std::string> out;
  const float n = float(repetitions);
  for (size_t j = 0; j < sum.size(); ++j) {
    const float mean = sum[j] / n;
    // Sample variance from the running sums: 2 and 4 over two repetitions give sum 6 and squares
    // 20, so (20 - 18) / 1 = 2 and a deviation of 1.4142.
    const float variance = (squares[j] - sum[j] * sum[j] / n) / (n - 1);
    // Rounding can push the difference slightly below zero; the square root is taken only of a
    // positive variance.
    const float sd = variance > 0 ? std::sqrt(variance) : variance;
    out.push_back(Fixed4(mean) + ";" + Fixed4(sd) + ";" + Fixed4(highest[j]) + ";" + Fixed4(lowest[j]));
  }
  return out;
}

} // namespace batchperfusion
