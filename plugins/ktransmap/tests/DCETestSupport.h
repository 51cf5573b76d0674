#pragma once
// Fixtures of the DCE tests: every settings singleton back to its defaults
// and every product folder in a scratch folder for each test, a message sink
// that records, and a dynamic series in a small fake window domain.

#include "pixstore/ImageGeometry.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/ktransmap/DCEUnit.h"
#include "plugins/ktransmap/tests/DCESynthetic.h"
#include "utilities/MessageSink.h"
#include "utilities/tests/ScratchEnv.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PermeabilityAttrib;
class TBatchAttrib;

class RecordingSink : public MessageSink {
public:
  int showMessage(EIconType icon, EDialogType, const std::string &headline,
                  const std::string &information) override {
    icons.push_back(icon);
    headlines.push_back(headline);
    texts.push_back(information);
    return 1;
  }
  std::vector<EIconType> icons;
  std::vector<std::string> headlines, texts;
};

class DCETest : public ScratchEnv {
protected:
  void SetUp() override;
  void TearDown() override;

  PermeabilityAttrib &perm();
  PerfusionAttrib &perf();
  TBatchAttrib &batch();
  // Every map switched off but the area under the curve: a cheap map that
  // needs no AIF and no fit.
  void AUCMapOnly();
  // Sets the batch flag as an unattended run does, with the batch message
  // sink it installs (removed again when `on` is false).
  void BatchRun(bool on);
  // The sampling of the next unit: dynamics first ... last, baseline end.
  void Sampling(int first, int baselineEnd, int last);
  // Writes raw little-endian floats to `path`.
  static void WriteFloats(const std::string &path, const std::vector<float> &values);

  RecordingSink sink;

private:
  MessageSink *previousSink = nullptr;
  int savedTempResIdent = 0;
};

// Curve fits on the independent data: the blood AIF arriving at 10 s as the
// AIF record, one sample per second for 300 s, the baseline up to dynamic 10.
class DCEFitTest : public DCETest {
protected:
  static constexpr int kCount = 300;
  static constexpr double kOnset = 10;

  void SetUp() override;
  // A curve unit over the series (made after the settings it reads).
  std::unique_ptr<DCEUnit> Unit();
  // The tissue sampled from a grid curve.
  static std::vector<double> Samples(const std::vector<double> &grid) {
    return dce_test::Sampled(grid, 1.0, kCount);
  }
  // The kinetic step of one curve with the model chosen.
  PermModelParam Fit(DCEUnit &unit, const std::vector<float> &tissue, KineticModel model);

  TFloatPtrList times;
  std::vector<double> plasma; // on the grid
  std::unique_ptr<AIFAttrib> aif;
};

// `groups` slice groups of `dynamics` images of w x h pixels each, held by
// a window domain that answers what the analysis asks of it.
class FakeSeries : public StubWinDomain {
public:
  FakeSeries(int groups, int dynamics, int w, int h);
  ~FakeSeries() override;

  nImage *image(int group, int dynamic) { return groupLists[group]->getItem(dynamic); }
  // Every pixel of every image from f(group, dynamic, pixel).
  void fill(const std::function<short(int, int, int)> &f);

  std::vector<ImageList *> groups; // what the unit is handed
  std::vector<bool> progressBarCalls;
  bool multiDim = false;

  ImageList *getActiveImageArray() override { return &all; }
  int getSliceCount() override { return static_cast<int>(groups.size()); }
  ImageGeometry *getSeriesGeometry() override { return &geometry; }
  bool isMultiDim() override { return multiDim; }
  void setProgressBarVisible(bool visible) override { progressBarCalls.push_back(visible); }

private:
  std::vector<std::unique_ptr<nImage>> images;
  std::vector<std::unique_ptr<ImageList>> groupLists;
  ImageList all;
  ImageGeometry geometry;
};

// The exception text of f, or "" when it raises none.
std::string FailureOf(const std::function<void()> &f);
