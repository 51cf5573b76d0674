/*
 * Isolates each test from global state and builds the data it runs on. DCETest resets the settings
 * singletons and swaps in a recording sink, then undoes the global hooks at the end; DCEFitTest
 * adds a synthetic series on top. A fit test adjusts settings, times or AIF first, then calls Unit
 * and passes the unit to Fit, since results come from the settings in force at those calls.
 * FakeSeries supplies whole images instead of single curves.
 */
#include "plugins/ktransmap/tests/DCETestSupport.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/MCAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathUtils.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>

void DCETest::SetUp() {
  ScratchEnv::SetUp();
  *PermeabilityAttrib::GetInstance() = PermeabilityAttrib();
  *PerfusionAttrib::GetInstance() = PerfusionAttrib();
  *TBatchAttrib::GetInstance() = TBatchAttrib();
  *MCAttrib::GetInstance() = MCAttrib();
  *GeneralAttrib::GetInstance() = GeneralAttrib();
  // GeneralSettings is not reset like the others, so this one value is saved and put back in
  // TearDown.
  savedTempResIdent = GeneralSettings::GetInstance()->tempResIdent;
  previousSink = setMessageSink(&sink);
}

void DCETest::TearDown() {
  // The sink is a member of the fixture, so the global pointer to it has to go before the fixture
  // is destroyed.
  setMessageSink(previousSink);
  GeneralSettings::GetInstance()->tempResIdent = savedTempResIdent;
  RunFeedback::progressMaker() = nullptr;
  RunFeedback::batchMessageSink() = nullptr;
  ScratchEnv::TearDown();
}

PermeabilityAttrib &DCETest::perm() { return *PermeabilityAttrib::GetInstance(); }
PerfusionAttrib &DCETest::perf() { return *PerfusionAttrib::GetInstance(); }
TBatchAttrib &DCETest::batch() { return *TBatchAttrib::GetInstance(); }

void DCETest::AUCMapOnly() {
  // A newly added map flag has to be switched off here too, or tests relying on a single map will
  // get more.
  PermeabilityAttrib &s = perm();
  s.fDoK12map = s.fDoK21map = s.fDoVeMap = s.fDoVpMap = s.fDoWashInMap = s.fDoWashOutMap = false;
  s.fDoTTPmap = s.fDoPeakMap = s.fDoBFmap = s.fDoBATmap = s.fDoModelMap = s.fDoErrorMap = false;
  s.fDoAUCmap = true;
}

void DCETest::BatchRun(bool on) {
  // A test may leave this on: TearDown removes the sink and the next SetUp resets the flag.
  batch().bRunning = on;
  RunFeedback::batchMessageSink() = on ? &TBatchAttrib::AppendExternalError : nullptr;
}

void DCETest::Sampling(int first, int baselineEnd, int last) {
  // Dynamics count from 0 and both ends are included: Sampling(0, 10, 15) leaves 6 fit rows,
  // dynamics 10 to 15.
  perm().baselineMin = first;
  perm().baselineMax = baselineEnd;
  perm().fLastImage = last;
}

void DCETest::WriteFloats(const std::string &path, const std::vector<float> &values) {
  std::string bytes(values.size() * 4, '\0');
  for (size_t i = 0; i < values.size(); ++i) {
    uint32_t bits;
    // Copying the bits and shifting them out low byte first gives the same file on any byte order:
    // 1.0f is 0x3F800000 and is written as 00 00 80 3F.
    std::memcpy(&bits, &values[i], 4);
    for (int b = 0; b < 4; ++b)
      bytes[4 * i + b] = static_cast<char>(bits >> (8 * b));
  }
  writeFile(path, bytes);
}

void DCEFitTest::SetUp() {
  DCETest::SetUp();
  Sampling(0, 10, kCount - 1);
  times = dce_test::UniformTimes(kCount, 1.0);
  aif = dce_test::AIFRecord(dce_test::BloodSamples(kOnset, 1.0, kCount));
  // 299 s on the 0.01 s grid make 29901 points; Samples takes every 100th, so the 300th sample is
  // the last point, 29900.
  plasma = dce_test::PlasmaOnGrid(kOnset, kCount - 1);
  perm().AIFSource = 2;
}

std::unique_ptr<DCEUnit> DCEFitTest::Unit() {
  const std::vector<float> zeros(kCount, 0.0f);
  return std::make_unique<DCEUnit>(&times, zeros.data(), aif.get());
}

PermModelParam DCEFitTest::Fit(DCEUnit &unit, const std::vector<float> &tissue, KineticModel model) {
  perm().KineticModel = model;
  // The unit's curve counts from 1, tissue from 0 by dynamic: with firstDynamic 3, curve[1] takes
  // tissue[3]. Tissue must reach the unit's last dynamic, as the index is not checked.
  for (int k = 1; k <= unit.sampleCount; ++k)
    unit.curve[k] = tissue[static_cast<size_t>(unit.firstDynamic + k - 1)];
  PermModelParam r;
  unit.getKineticParamsFromDeconv(&r, nullptr);
  return r;
}

FakeSeries::FakeSeries(int groupCount, int dynamics, int w, int h) {
  for (int g = 0; g < groupCount; ++g) {
    auto list = std::make_unique<ImageList>();
    for (int d = 0; d < dynamics; ++d) {
      auto im = std::make_unique<nImage>(nullptr, "/data/dce/g" + std::to_string(g) + "d" +
                                                      std::to_string(d) + ".dcm");
      im->width = w;
      im->height = h;
      im->pixelCount = w * h;
      im->Allocate();
      im->GetImageParameters()->modality = MOD_MR;
      list->Add(im.get());
      // Images run group by group, so image d of group g is item g * dynamics + d: the second
      // group of 3 dynamics starts at 3.
      all.Add(im.get());
      images.push_back(std::move(im));
    }
    groups.push_back(list.get());
    groupLists.push_back(std::move(list));
  }
  geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
  geometry.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      geometry.M[i][j] = geometry.baseM[i][j] = i == j ? 1.0f : 0.0f;
  geometry.xdim = geometry.ydim = geometry.zdim = 1;
}

FakeSeries::~FakeSeries() {
  MathUtils::FreeMatrix(geometry.M, 1, 4, 1, 4);
  MathUtils::FreeMatrix(geometry.baseM, 1, 4, 1, 4);
}

void FakeSeries::fill(const std::function<short(int, int, int)> &f) {
  for (size_t g = 0; g < groupLists.size(); ++g)
    for (int d = 0; d < groupLists[g]->Count(); ++d) {
      // The image is shared with the all list, so the values show up there as well.
      nImage *im = groupLists[g]->getItem(d);
      for (int p = 0; p < im->pixelCount; ++p)
        im->pixels[p] = f(static_cast<int>(g), d, p);
    }
}

std::string FailureOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    // Exceptions not derived from std::exception pass on to the caller.
    return e.what();
  }
  return {};
}
