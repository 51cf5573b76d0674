#pragma once
// Text rules of the batch perfusion runs: the AIF file reader, the plain-text
// configuration record written after a run, the image quality table and the
// test-retest table. Everything reads the shared settings objects; nothing
// here touches a window.

#include <string>
#include <vector>

struct ImageQA;

namespace batchperfusion {

// The values of an AIF file's lines. A first line holding ";" gives the
// texts before each ";" of that line (a value after the last ";" is not
// read); otherwise each line gives the text before its first ";" or the
// whole line. Decimal numbers use "." whatever the locale.
struct AIFValues {
  std::vector<float> values;
  bool semicolonLayout = false;
  bool invalid = false; // a text that is no number
};
AIFValues ReadAIFLines(const std::vector<std::string> &lines);

// Trapezoid area with unit spacing.
float AIFArea(const std::vector<float> &values);
// The 0-based index of the first largest value above 0; 0 when none is.
int AIFPeakIndex(const std::vector<float> &values);

// Delays the earlier of two curves by the lag (positive: `later` comes later)
// and averages the first min(length) points into `kept`.
void AverageAligned(std::vector<float> &kept, std::vector<float> later, int lag);
// Each value with four decimals followed by ";".
std::string AveragedAIFLine(const std::vector<float> &values);

// The configuration record's lines. The texts are the window's: the prefix
// edit, the SVD threshold and scaling factor edits as they show, and the
// two boxes read back from the window.
struct PerfConfigTexts {
  std::string prefix;
  std::string svdThreshold;
  std::string scalingFactor;
  bool removeSpikes = false;
  bool motionCorrection = false;
};
std::vector<std::string> PerfConfigLines(const PerfConfigTexts &texts);

// The quality table's first line and one case's line.
std::string QualityHeader(bool autoAIF);
std::string QualityLine(const std::string &seriesFolder, const ImageQA &record, bool autoAIF);

// Running sums of the AIFs the repetitions of a test-retest run end with,
// sized by the first curve.
class RetestTable {
public:
  void add(const std::vector<float> &curve);
  bool empty() const { return sum.empty(); }
  // mean;sd;max;min per time point, over `repetitions`.
  std::vector<std::string> lines(int repetitions) const;

private:
  std::vector<float> sum, squares, highest, lowest;
};

} // namespace batchperfusion
