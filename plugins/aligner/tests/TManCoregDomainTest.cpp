/*
 * Drives the shared manual co-registration state through its setters and checks both the values it
 * keeps and the exact sequence of notifications it sends. The fixture attaches an AspectLog, which
 * turns the bit mask of a notification into a list of aspect numbers, so an expectation such as
 * {{8}, {2}} means two notifications in that order. Tests clear the log between steps, since it
 * otherwise keeps growing.
 */
#include "plugins/aligner/TManCoregDomain.h"
#include "pixstore/TImageVolume.h"
#include "plugins/aligner/tests/CoregRunSupport.h"
#include "stagechain/Task.h"
#include "utilities/geometry/TGeomTransformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Records the aspects of every notification, one set per call.
struct AspectLog : Observer {
  void obsUpdate(Observable *, unsigned long long aspects) override {
    std::vector<int> set;
    for (int i = 0; i < 64; ++i)
      if (Domain::containsAspect(aspects, i))
        set.push_back(i);
    calls.push_back(set);
  }
  std::vector<std::vector<int>> calls;
};

class ManualState : public CoregRunTest {
protected:
  void SetUp() override {
    CoregRunTest::SetUp();
    state = TManCoregDomain::GetInstance();
    state->attach(&log);
  }
  // The log is detached while the state still exists, and the singleton is deleted so that the
  // next test starts from a fresh one.
  void TearDown() override {
    state->detach(&log);
    TManCoregDomain::DeleteInstance();
    CoregRunTest::TearDown();
  }
  void Preview(bool on) {
    TCoregAttrib::GetInstance()->SetPreviewState(on ? TCoregAttrib::ePreviewOn : TCoregAttrib::ePreviewOff);
  }
  TManCoregDomain *state = nullptr;
  AspectLog log;
};

using Calls = std::vector<std::vector<int>>;

TEST_F(ManualState, RotationsAreStoredInRadiansAndReadInDegrees) {
  Preview(false);
  state->SetRotationAP(90);
  EXPECT_DOUBLE_EQ(state->GetRotationAP(), 90.0);
  TGeomTransformation t(nullptr, nullptr, nullptr, nullptr, false, 0.001);
  state->SetAxlTransformation(&t);
  state->SetRotationRL(0); // writes the parameters into the transformation
  double x, y, z;
  t.GetEulerAngles().GetAngles(x, y, z);
  // 90 degrees went in, so the AP angle, the y component, must be pi / 2 in the transformation.
  EXPECT_DOUBLE_EQ(y, std::numbers::pi / 2);
  state->SetTranslationIS(4.0);
  EXPECT_DOUBLE_EQ(t.GetTranslation()(2, 3), 4.0);
  // t lives on the stack and the singleton outlives it until TearDown, so the pointer is taken
  // back first.
  state->SetAxlTransformation(nullptr);
}

TEST_F(ManualState, SettersNotifyEightThenTwoWithPreview) {
  Preview(false);
  state->SetTranslationRL(3.0); // no axial transformation: only the parameter changes
  EXPECT_EQ(state->GetTranslationRL(), 3.0);
  EXPECT_EQ(log.calls, (Calls{{8}}));
  log.calls.clear();
  Preview(true);
  state->SetScaleIS(1.1);
  EXPECT_EQ(log.calls, (Calls{{8}, {2}}));
  log.calls.clear();
  state->ResetRotations();
  EXPECT_EQ(log.calls, (Calls{{2, 4}, {8}}));
  log.calls.clear();
  EXPECT_EQ(state->GetMgnTransformation(), nullptr);
  EXPECT_EQ(log.calls, (Calls{{15}}));
}

TEST_F(ManualState, DisplayAttributesAndHiddenState) {
  TImageVolume source(nullptr, nullptr, false);
  state->SetSrcVolume(&source);
  state->SetCheckerBoardResolution(3);
  // Resolution is an exponent: 3 gives 2^3 = 8 squares, and 2 further down gives 4.
  // UpdateVisualizationParameters goes the other way, from a count of 8 back to 3.
  EXPECT_EQ(source.checkerCount, 8);
  state->SetCheckerBoardResolution(1);
  source.checkerCount = 8;
  state->UpdateVisualizationParameters();
  EXPECT_EQ(state->GetCheckerBoardResolution(), 3);
  log.calls.clear();

  state->SetHidden(true);
  state->SetCheckerBoard(true);
  state->SetCheckerBoardResolution(2);
  state->SetPaletteIndex(1);
  state->SetOpacity(0.5f);
  // Five setters, two notifications: while hidden, the checker board switch reaches the volume
  // without reporting aspect 11, which it does report once the overlay is visible again.
  EXPECT_EQ(log.calls, (Calls{{12}, {10}}));
  EXPECT_TRUE(source.disabled);
  EXPECT_TRUE(source.checkerboard);
  EXPECT_EQ(source.checkerCount, 4);
  EXPECT_FLOAT_EQ(source.opacity, 0.5f);
  log.calls.clear();
  state->SetHidden(false);
  state->SetCheckerBoard(false);
  EXPECT_EQ(log.calls, (Calls{{12}, {11}}));
  state->SetSrcVolume(nullptr);

  // Without a source volume the state changes and tells its observers.
  log.calls.clear();
  state->SetOpacity(0.25f);
  state->SetCheckerBoard(true);
  EXPECT_FLOAT_EQ(state->GetOpacity(), 0.25f);
  EXPECT_EQ(log.calls, (Calls{{10}, {11}}));
  EXPECT_EQ(state->GetReferenceOrientation(), 0);
}

TEST_F(ManualState, ResetBindsATaskOnce) {
  VolumeSeries reference(8, 8, 2, 1, 1, 1, Blobs, {}), source(8, 8, 2, 1, 1, 1, Blobs, {});
  auto *task = new InterCoregTask(8, &reference, &source);
  PipeLineController::getInstance()->AddTask(task);
  Preview(true);
  state->Reset(task);
  EXPECT_EQ(state->GetTask(), task);
  EXPECT_EQ(log.calls, (Calls{{18}, {2}}));
  log.calls.clear();
  state->Reset(task);
  EXPECT_TRUE(log.calls.empty());
  state->ReleaseTask();
  EXPECT_EQ(state->GetTask(), nullptr);
  EXPECT_TRUE(log.calls.empty());
  // Even with no task bound, Reset(nullptr) reports 18; the 2 is absent although preview is on.
  state->Reset(nullptr);
  EXPECT_EQ(log.calls, (Calls{{18}}));
}

} // namespace
