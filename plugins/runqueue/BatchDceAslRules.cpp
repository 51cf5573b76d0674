/*
 * Translates batch settings and results into codes, preset values and lines of text. One model
 * table serves the lookups between list index, code and name. The two record functions turn a
 * settings struct into an ordered list of entries, leaving out those that do not apply, and
 * SaveRecord writes such a list to the path RecordPath builds. The row functions follow the column
 * order of the header constants beside them. Nothing is remembered between calls.
 */
#include "plugins/runqueue/BatchDceAslRules.h"

#include "parameters/ASLAttrib.h"
#include "utilities/StringEdit.h"

#include <cstdio>

namespace batchrules {

namespace {

const char *Bool(bool value) { return value ? "true" : "false"; }

// A row's position in the table is its index in the model list, so reordering rows changes what a
// stored index means.
struct Model {
  int code;
  const char *text;
};
// KineticModelCode and KineticModelIndex use a literal 5 as their bound, so a new row has to be
// matched there. KineticModelText follows the table's own length.
const Model kModels[] = {{200, "Extended Tofts"},
                         {150, "Tofts-Kermode"},
                         {100, "Patlak"},
                         {250, "Two-compartment exchange"},
                         {1000, "Incremental model"}};

} // namespace

// The %g format drops trailing zeros, so 1650.0 is written as "1650".
std::string RealText(double value) {
  // Formatted without the C locale's separator, then given ".".
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  std::string s(text);
  // snprintf follows the C locale, which may use a comma. This format writes no digit grouping, so
  // a comma found here can only be the decimal separator.
  for (char &c : s)
    if (c == ',')
      c = '.';
  return s;
}

// Index 3 gives 250, while -1, as a list without a selection reports, leaves the current code in
// place.
int KineticModelCode(int index, int current) {
  return index >= 0 && index < 5 ? kModels[index].code : current;
}

std::optional<int> KineticModelIndex(int code) {
  for (int i = 0; i < 5; ++i)
    if (kModels[i].code == code)
      return i;
  return std::nullopt;
}

// An unknown code gives an empty text, and the record then shows the label with nothing after it.
std::string KineticModelText(int code) {
  for (const Model &m : kModels)
    if (m.code == code)
      return m.text;
  return {};
}

std::string SignalConversionText(int type) {
  switch (type) {
  case 0:
    return "SI to deltaR2";
  case 1:
    return "Percent enhancement";
  case 2:
    return "Absolute enhancement";
  case 3:
    return "Spoiled GRE";
  case 4:
    return "Saturation recovery";
  default:
    return "None";
  }
}

std::optional<double> T1BloodPreset(int item) {
  if (item == 1)
    return 1650.0;
  if (item == 2)
    return 1350.0;
  return std::nullopt;
}

std::optional<double> T1RefTissuePreset(int item) {
  // Items count from 1 and the array from 0, so item 3 gives 791. Item 0 and anything above 6 give
  // no value.
  const double values[] = {4163, 1445, 791, 4282, 1006, 639};
  if (item >= 1 && item <= 6)
    return values[item - 1];
  return std::nullopt;
}

// The entries appear in a fixed order, but their number varies, because dependent settings are
// written only when the setting they belong to is in effect.
std::vector<std::string> DceRecordLines(const DceRecord &r) {
  std::vector<std::string> l;
  l.push_back("File prefix: " + r.prefix);
  l.push_back("Kinetic model: " + KineticModelText(r.kineticModel));
  // Only source 3 is written as a population AIF; any other value is described as coming from a
  // file.
  if (r.aifSource == 3) {
    const char *marker = r.popAIFType == 0   ? "(PopAIF1)"
                         : r.popAIFType == 1 ? "(PopAIF2)"
                                             : "(Step-response AIF)";
    l.push_back(std::string("AIF source: Population AIF ") + marker);
  } else {
    // This is a single entry holding two lines of text, so the number of entries is not the number
    // of lines in the file.
    l.push_back("AIF source: AIF from file:" + r.aifFileName +
                "\nUse carry-on AIF: " + Bool(r.useCarryOnAIF));
  }
  // The pixel-wise setting is recorded only together with the global estimate. Without that
  // estimate the fixed delay takes their place.
  if (r.estimateGlobalDelay) {
    l.push_back(std::string("Estimate global delay: ") + Bool(true));
    l.push_back(std::string("Estimate pixel-wise delay: ") + Bool(r.estimatePixelWiseDelay));
  } else {
    l.push_back("AIF-tissue delay fixed to (timepoints) : " + std::to_string(short(r.fixedDelay)));
  }
  // The float is widened before printing, which exposes its rounding: the default 0.45f is
  // recorded as 0.449999988079071.
  l.push_back("Hematocrit Scaling Factor: " + RealText(double(r.hctFactor)));
  l.push_back("Enhancement threshold: " + std::to_string(short(r.enhThreshold)));
  l.push_back(std::string("doTempSmooth: ") + Bool(r.doTempSmooth));
  if (r.doTempSmooth)
    l.push_back("TempSmooth factor: " + std::to_string(r.lowPassFilterFact));
  l.push_back(std::string("Do nearest neighbour SpatSmooth: ") + Bool(r.doSmooth));
  l.push_back(std::string("Do Gaussian SpatSmooth: ") + Bool(r.gaussSmooth));
  l.push_back(std::string("RemoveSpikes: ") + Bool(r.removeSpikes));
  l.push_back(std::string("DoMotionCorr: ") + Bool(r.motionCorrection));
  l.push_back("Signal conversion type: " + SignalConversionText(r.siConvType));
  if (NeedsBaselineT1(r.siConvType))
    l.push_back(r.fixedT1 ? "Fixed T1 baseline: " + RealText(double(r.t1BaselineValue))
                          : "T1 baseline from T1 map: " + r.t1Map);
  return l;
}

// Works like DceRecordLines, with the motion correction, outlier, Mo and normalization details
// each depending on their own switch.
std::vector<std::string> AslRecordLines(const AslRecord &r) {
  std::vector<std::string> l;
  l.push_back("File prefix: " + r.prefix);
  l.push_back(std::string("Do MoCo: ") + Bool(r.doMoCo));
  if (r.doMoCo) {
    l.push_back(std::string("Separate MoCo label-ctl: ") + Bool(r.splitMoCo));
    l.push_back(std::string("Initial MoCo first l-c image pair: ") + Bool(r.initMoCo));
  }
  l.push_back(std::string("Correct l-c time-lag: ") + Bool(r.timeLagCorr));
  l.push_back(std::string("Gaussian smoothing: ") + Bool(r.smooth));
  l.push_back(std::string("Remove outliers from raw data: ") + Bool(r.excludeOutliers));
  if (r.excludeOutliers) {
    l.push_back(std::string("Main metric: ") + (r.rawOutliers ? "Intensity" : "deltaM"));
    l.push_back(std::string("Outlier measure: ") + (r.outlierSD ? "std.dev." : "mean"));
  }
  l.push_back(" ------\n");
  l.push_back("TR :" + RealText(r.tr));
  // The leading line feed in this and similar entries leaves an empty line before them in the
  // file.
  l.push_back("\nPLD :" + RealText(r.pld));
  l.push_back("\nLD :" + RealText(r.ld));
  l.push_back("\nT1 blood :" + RealText(r.t1Blood));
  l.push_back("\nLabelling efficiency :" + RealText(r.labelEff));
  l.push_back("\nPart coeff (lambda) :" + RealText(r.lambda));
  // Sources 2 and 3 record their smoothing and T1 correction, with the reference tissue T1 only
  // when that correction is on. Any other value is recorded as a fixed Mo.
  if (r.moSource == 2) {
    l.push_back("Mo from control images");
    l.push_back(std::string("\nGaussian smooth Mo from ctl: ") + Bool(r.smoothMo));
    l.push_back(std::string("\nUse avg of ctl images: ") + Bool(r.useAvgCtl));
    l.push_back(std::string("\nCorrect for incomplete T1-recovery in ctl images: ") + Bool(r.correctT1));
    if (r.correctT1)
      l.push_back("\nT1 of ref tissue: " + RealText(r.t1Ref));
  } else if (r.moSource == 3) {
    l.push_back("Mo image file: " + r.moImageName);
    l.push_back(std::string("\nGaussian smooth Mo: ") + Bool(r.smoothMo));
    l.push_back(std::string("\nCorrect for incomplete T1-recovery in Mo images: ") + Bool(r.correctT1));
    if (r.correctT1)
      l.push_back("\nT1 of ref tissue: " + RealText(r.t1Ref));
  } else {
    l.push_back("Fixed Mo: " + RealText(r.moValue));
  }
  if (r.normMethod == 3) {
    l.push_back("Normalization to global CBF: " + RealText(r.globalCBF) + " mL/100g/min");
    if (r.sliceWise)
      l.push_back("Slice-wise");
  } else {
    // Method 3 was handled above, so everything except 2 is recorded as no normalization.
    l.push_back(r.normMethod == 2 ? "Normalization: Percent lbl-ctl difference" : "Normalization: none");
  }
  return l;
}

// Base "/data" and prefix "A" give "/data/Config_A.txt". The prefix alone tells records in one
// folder apart, so the same prefix gives the same path again.
std::string RecordPath(const std::string &base, const std::string &prefix) {
  return base + "/Config_" + prefix + ".txt";
}

void SaveRecord(const std::string &path, const std::vector<std::string> &lines) {
  StringEdit record;
  for (const std::string &line : lines)
    record.add(line);
  record.saveToFile(path);
}

const char *const kBatHeader = "Path; TissueBAT; AIFBAT";

std::string BatLine(const std::string &seriesFolder, int tissueBAT, int aifBAT) {
  return seriesFolder + ";" + std::to_string(tissueBAT) + ";" + std::to_string(aifBAT);
}

// Eight columns, in the order in which AslStatsLine joins its fields; a change to one has to be
// made in the other.
const char *const kAslStatsHeader =
    "Path; Mean;CoV;Mean MoCo rotation; Mean MoCo translation;MAX MoCo rotation; "
    "MAX MoCo translation;#outliers removed";

std::string AslStatsLine(const std::string &seriesFolder, const ASLStats &s) {
  return seriesFolder + ";" + RealText(double(s.Mean)) + ";" + RealText(double(s.CoV)) + ";" +
         RealText(double(s.MeanMoCoRotation)) + ";" + RealText(double(s.MeanMoCoTranslation)) + ";" +
         RealText(double(s.MaxMoCoRotation)) + ";" + RealText(double(s.MaxMoCoTranslation)) + ";" +
         std::to_string(s.OutliersRemoved);
}

} // namespace batchrules
