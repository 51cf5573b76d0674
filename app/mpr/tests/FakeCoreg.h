/*
 * Replaces the co-registration state behind its interface, so that a test can run without a
 * registration task. Switching the checkerboard and asking for the two counted updates leave their
 * trace in public members that the test reads back. The remaining setters and actions do nothing,
 * and apart from the checkerboard flag the getters give constants, null or the object itself.
 */
#pragma once
// The manual co-registration state as far as the reformat window uses it:
// the checkerboard it toggles and the updates it asks for are kept.

#include "stagechain/TManCoregDomainInterface.h"

#include <gtest/gtest.h>

class FakeCoreg : public TManCoregDomainInterface {
public:
  Observable *GetObservable() override { return this; }
  bool GetCheckerBoard() const override { return checker; }
  int GetCheckerBoardResolution() const override { return 8; }
  bool GetHidden() const override { return false; }
  float GetOpacity() const override { return 0.5f; }
  double GetPixelDimension() const override { return 1; }
  int GetPlaneDimension() const override { return 16; }
  bool GetPreview() const override { return false; }
  int GetReferenceOrientation() const override { return 0; }
  // Null here, as for the matrices, transformations and the task below: callers have to cope with
  // a state that has none.
  WinDomainInterface *GetRefWinDomainIF() override { return nullptr; }
  TMatrixD *GetRelativeMatrix() override { return nullptr; }
  TVectorD *GetSourceCenter() override { return nullptr; }
  TGeomTransformation *GetTransformation() override { return nullptr; }
  TGeomTransformation *GetMgnTransformation() override { return nullptr; }
  void Preview() override {}
  void ResetTransformations() override {}
  void Reset(InterCoregTask *) override {}
  void SetCheckerBoard(bool on) override { checker = on; }
  void SetHidden(bool) override {}
  void SetPreview(bool) override {}
  void SetRefWinDomainIF(WinDomainInterface *) override {}
  // Counts first, then checks: a call with false still raises the counter but fails the running
  // test.
  void UpdateManualTransformation(bool fromTransformation) override {
    ++updates;
    EXPECT_TRUE(fromTransformation);
  }
  void UpdateVisualizationParameters() override { ++visualizations; }
  void UpdateMgnTrf() override {}
  void UpdateAutomaticRegistrationParams() override {}
  void SetAxlTransformation(TGeomTransformation *) override {}
  void SetMgnTransformation(TGeomTransformation *) override {}
  void SetSrcVolume(TImageVolume *) override {}
  void SetCoregCenter(TVectorD *) override {}
  void SetCoregPxD(double) override {}
  void SetCoregPlD(int) override {}
  void SetCoregRelM(TMatrixD *) override {}
  InterCoregTask *GetTask() override { return nullptr; }
  void ReleaseTask() override {}
  void UpdateTrf() override {}
  bool checker = false;
  int updates = 0;
  int visualizations = 0;
};
