#pragma once
// The DCE and ASL batch tabs' rules that need no window: the kinetic model
// codes behind the model list, the T1 presets of the ASL pickers, the texts
// of the settings records the window writes after a run, and the lines of
// the arrival-time and statistics lists the runs collect.

#include <optional>
#include <string>
#include <vector>

struct ASLStats;

namespace batchrules {

// A single-precision setting widened to double, 15 significant digits,
// "." as the decimal separator whatever the locale.
std::string RealText(double value);

// Model list index 0 to 4 to its code (200, 150, 100, 250, 1000); any
// other index answers `current`.
int KineticModelCode(int index, int current);
// The list index of a code; none for an unknown code (the list stays).
std::optional<int> KineticModelIndex(int code);
std::string KineticModelText(int code);
std::string SignalConversionText(int type);
// Conversions 3 and 4 need a baseline T1.
inline bool NeedsBaselineT1(int type) { return type == 3 || type == 4; }

// "Select ref T1" pickers: the item's T1 in ms, none for items that leave the edit.
std::optional<double> T1BloodPreset(int item);
std::optional<double> T1RefTissuePreset(int item);

struct DceRecord {
  std::string prefix;
  int kineticModel = 200;
  int aifSource = 3; // 2 from file, 3 population
  int popAIFType = 0;
  std::string aifFileName;
  bool useCarryOnAIF = false;
  bool estimateGlobalDelay = true;
  bool estimatePixelWiseDelay = false;
  int fixedDelay = 0;
  float hctFactor = 0.45f;
  int enhThreshold = 0;
  bool doTempSmooth = false;
  int lowPassFilterFact = 0;
  bool doSmooth = false;
  bool gaussSmooth = false;
  bool removeSpikes = false; // the DCE page's own box
  bool motionCorrection = false;
  int siConvType = 0;
  bool fixedT1 = true;
  float t1BaselineValue = 1000;
  std::string t1Map;
};
std::vector<std::string> DceRecordLines(const DceRecord &r);

// The ASL record is written from the tab's controls.
struct AslRecord {
  std::string prefix;
  bool doMoCo = false, splitMoCo = false, initMoCo = false;
  bool timeLagCorr = false, smooth = false, excludeOutliers = false;
  bool rawOutliers = false, outlierSD = false;
  double tr = 0, pld = 0, ld = 0, t1Blood = 0, labelEff = 0, lambda = 0;
  int moSource = 1; // 1 fixed, 2 from control images, 3 from image
  double moValue = 0;
  std::string moImageName;
  bool smoothMo = false, useAvgCtl = false, correctT1 = false;
  double t1Ref = 0;
  int normMethod = 1; // 1 none, 2 percent, 3 global CBF
  double globalCBF = 0;
  bool sliceWise = false;
};
std::vector<std::string> AslRecordLines(const AslRecord &r);

// base + "/Config_" + prefix + ".txt"
std::string RecordPath(const std::string &base, const std::string &prefix);
// Saves the lines with CRLF ends; line feeds inside an entry stay as they are.
void SaveRecord(const std::string &path, const std::vector<std::string> &lines);

extern const char *const kBatHeader;
std::string BatLine(const std::string &seriesFolder, int tissueBAT, int aifBAT);
extern const char *const kAslStatsHeader;
std::string AslStatsLine(const std::string &seriesFolder, const ASLStats &stats);

} // namespace batchrules
