/*
 * Checks the model behind the diffusion view: which numbered aspect each operation sends to
 * observers, what it stores, and what it refuses without a message to them. The fixture builds a
 * view on a small series and attaches a recorder, and tests compare the recorded aspects with a
 * list. Further tests follow the view to its partners: the shared DTIAttrib settings, the shared
 * FiberTracker, the host's cookies and the task queue. These partners are shared state, so the
 * order of setting, updating and calling matters in those tests.
 */
#include "plugins/anisoplug/TDiffusionDomain.h"

#include "parameters/GeneralSettings.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/FiberTracker.h"
#include "plugins/anisoplug/tests/FiberTestSupport.h"
#include "stagechain/Task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Unpacks each 64-bit aspect set into numbers. Aspects sent together are listed in ascending
// order, and separate notifications follow one another.
struct AspectRecorder : Observer {
  void obsUpdate(Observable *, unsigned long long aspects) override {
    for (int n = 0; n < 64; ++n)
      if (Domain::containsAspect(aspects, n))
        seen.push_back(n);
    if (onNotify)
      onNotify();
  }
  std::vector<int> seen;
  // Called while the notification is still running, for values that exist only then.
  std::function<void()> onNotify;
};

// Attaches the recorder last, so nothing sent while the view is set up is recorded. TearDown
// detaches through `view`, which therefore must not be null when a test ends.
class DiffusionDomainTest : public TrackingTest {
protected:
  void SetUp() override {
    TrackingTest::SetUp();
    view = std::make_unique<TDiffusionDomain>();
    view->SetRefDomain(&series);
    view->Init();
    view->attach(&recorder);
  }
  void TearDown() override {
    view->detach(&recorder);
    view.reset();
    TrackingTest::TearDown();
  }
  TensorSeries series{32, 24, 10};
  std::unique_ptr<TDiffusionDomain> view;
  AspectRecorder recorder;
};

} // namespace

TEST_F(DiffusionDomainTest, SettersNotifyTheirAspects) {
  TDiffusionDomain &d = *view;
  // The same object, reached once as the class and once through its interface.
  TDiffusionDomainInterface &i = d;
  TDiffusionDomainInterface::VoxelList voxels;
  double pair[2] = {3.7, 9.2};
  const float red[3] = {0, 1, 0};
  struct Case {
    std::function<void()> call;
    // The cases share one view and depend on their order. A volume is added (22) before it is
    // shown or retyped (24, 25), and the volumes are cleared (23) after that; fibre groups follow
    // the same pattern with 26, 28, 29 and 27.
    int aspect;
  } cases[] = {
      {[&] { i.ChangeRefDomain(&series); }, 2},
      {[&] { i.SetSliceIndex(0, 31); }, 3},
      {[&] { i.SetSliceIndex(1, 0); }, 4},
      {[&] { i.SetSliceIndex(2, 9); }, 5},
      {[&] { i.ProjectView(2); }, 8},
      {[&] { d.SetPlaneVisibility(1, true); }, 10},
      {[&] { d.SetPlaneVisibility(2, false); }, 14},
      {[&] { i.SetPlaneOpacity(0.5f); }, 15},
      {[&] { d.SetFiberOpacity(0.5f); }, 16},
      {[&] { i.RoiOn(); }, 17},
      {[&] { i.RoiOff(); }, 18},
      {[&] { i.VoiOn(); }, 19},
      {[&] { i.VoiOff(); }, 20},
      {[&] { d.SetPendingVoi(TDiffusionDomainInterface::NOT); }, 21},
      {[&] { i.AddCurrentVoi(&voxels); }, 22},
      {[&] { d.ShowVoi(0); }, 24},
      {[&] { d.SetVoiType(0, TDiffusionDomainInterface::OR); }, 25},
      {[&] { d.ClearVois(); }, 23},
      {[&] { d.GroupFibersInVois("g"); }, 26},
      {[&] { d.SetGroupedFiberColor(0, red); }, 28},
      {[&] { d.SetGroupedFiberName(0, "h"); }, 29},
      {[&] { d.ClearGroupedFibers(); }, 27},
      {[&] { d.LoadVois(); }, 31},
      {[&] { d.NotifyTrackingComplete(); }, 32},
      {[&] { d.ExportFibers(); }, 33},
      {[&] { d.SetHideOverlays(true); }, 34},
      {[&] { d.SetVolumeView(true); }, 35},
      {[&] { i.SetActiveVolumeClippingPlane(4); }, 36},
      {[&] { d.SetActiveVolumeClippingPlanePos(pair); }, 36},
      {[&] { d.ShowVolumeOpacityFunction(); }, 37},
      {[&] { i.SetWindowLevel(400, 40); }, 38},
      {[&] { d.StartAnimation(); }, 39},
      {[&] { d.ResetAnimation(); }, 40},
      {[&] { d.RotateRoll(5); }, 41},
      {[&] { d.Zoom(true); }, 42},
      {[&] { d.SaveAnimation(TDiffusionDomainInterface::AVIMovie, 12); }, 43},
      {[&] { i.SetHasDTIOverlay(true); }, 45},
  };
  for (const Case &c : cases) {
    recorder.seen.clear();
    c.call();
    // Exactly one aspect, so an extra notification fails as much as a missing one.
    EXPECT_EQ(recorder.seen, std::vector<int>{c.aspect}) << c.aspect;
  }
  EXPECT_EQ(d.GetSliceIndex(0), 31);
  double out[2];
  // The positions were set for active plane 4 and are read back under index 1. Fractions are cut
  // off, not rounded: 3.7 becomes 3 and 9.2 becomes 9.
  d.GetVolumeClippingPlanesPos(1, out);
  EXPECT_EQ(out[0], 3.0);
  EXPECT_EQ(out[1], 9.0);
  EXPECT_EQ(d.GetAnimationSteps(), 12);
  EXPECT_EQ(d.GetAnimationOutput(), TDiffusionDomainInterface::AVIMovie);
  EXPECT_TRUE(d.GetZoomIn());

  // Operations that only store.
  recorder.seen.clear();
  i.SetHasFibers(true);
  i.SetHasOverlay(true);
  i.SetZoomFactor(2.0f);
  i.SetVolumeClippingRange(1, 80.0);
  i.SetVolumeClippingPlanesPos(2, pair);
  d.SetDTIOpacityControl(true);
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_TRUE(i.HasFibers());
  EXPECT_EQ(i.GetZoomFactor(), 2.0f);
  EXPECT_EQ(d.GetVolumeClippingRange(1), 80.0);
  EXPECT_TRUE(i.GetDTIOpacityControl());
}

TEST_F(DiffusionDomainTest, OutOfRangeIndicesChangeAndSendNothing) {
  TDiffusionDomain &d = *view;
  const float rgb[3] = {0, 0, 1};
  // The view starts at the middle of the 32 x 24 x 10 volume.
  const int before[3] = {d.GetSliceIndex(0), d.GetSliceIndex(1), d.GetSliceIndex(2)};
  EXPECT_EQ(before[0], 16);
  EXPECT_EQ(before[1], 12);
  EXPECT_EQ(before[2], 5);
  // One past the last column, which is 31. The calls below use a negative index, an axis beyond 2,
  // and volumes and groups that do not exist yet.
  d.SetSliceIndex(0, 32);
  d.SetSliceIndex(1, -1);
  d.SetSliceIndex(3, 0);
  d.SetPlaneVisibility(3, false);
  d.SetVoiType(0, TDiffusionDomainInterface::NOT);
  d.SetGroupedFiberName(0, "x");
  d.SetGroupedFiberColor(-1, rgb);
  d.ProjectView(3);
  EXPECT_TRUE(recorder.seen.empty());
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(d.GetSliceIndex(a), before[a]);
    EXPECT_TRUE(d.GetPlaneVisibility(a));
  }
}

TEST_F(DiffusionDomainTest, CurrentPositionRunsYAndZBackwards) {
  // 2 mm voxels, origin at (-31, -23, -9).
  series.geometry[0][0] = series.geometry[1][1] = series.geometry[2][2] = 2.0f;
  series.geometry[0][3] = -31;
  series.geometry[1][3] = -23;
  series.geometry[2][3] = -9;
  // The centre voxel (16, 12, 5) in patient coordinates.
  view->SetCurrentPosition(-31 + 32.0, -23 + 24.0, -9 + 10.0);
  EXPECT_EQ(view->GetSliceIndex(0), 16);
  EXPECT_EQ(view->GetSliceIndex(1), 24 - 1 - 12);
  EXPECT_EQ(view->GetSliceIndex(2), 10 - 1 - 5);
  EXPECT_EQ(recorder.seen, (std::vector<int>{3, 4, 5}));
}

TEST_F(DiffusionDomainTest, PlaneVisibilityFollowsTheAnatomy) {
  series.orientation = 0; // axial
  // Set again so that the view takes the orientation changed just above.
  view->SetRefDomain(&series);
  view->SetPlaneVisibility(0, false);
  TensorSeries sagittal(16, 16, 4);
  sagittal.orientation = 2;
  // The hidden plane has to follow its anatomical direction, not its index. Plane 0 of the axial
  // volume corresponds to plane 2, the slice plane, of the sagittal one.
  view->ChangeRefDomain(&sagittal);
  EXPECT_EQ(view->GetRefDomain(), &sagittal);
  EXPECT_TRUE(view->GetPlaneVisibility(0));
  EXPECT_TRUE(view->GetPlaneVisibility(1));
  EXPECT_FALSE(view->GetPlaneVisibility(2));
  EXPECT_EQ(view->GetVolumeDimension(2), 4);
  EXPECT_EQ(view->GetSliceIndex(2), 2);
  // `sagittal` is destroyed at the end of this test, before the view, so the view must let go of
  // it here.
  view->SetRefDomain(nullptr);
}

TEST_F(DiffusionDomainTest, InitiateTrackingChecksAndQueuesOneTask) {
  FakePlugin &plugin = host->Add("Anisoplug");
  DTIAttrib::GetInstance()->FiberTrackingMethod = 0;
  // A changed setting reaches the view through this call, so it follows each change of DTIAttrib.
  view->UpdateTrackingAttributes();
  view->InitiateTracking();
  DTIAttrib::GetInstance()->FiberTrackingMethod = 1;
  view->UpdateTrackingAttributes();
  view->InitiateTracking();
  // Marks the series as a DTI dataset, which moves the third attempt on to the next check, the one
  // for tensor data.
  host->cookies["FiberTracking_Domain"] = &series;
  view->InitiateTracking();
  ASSERT_EQ(sink.texts.size(), 3u);
  EXPECT_EQ(sink.texts[0],
            "You have selected to perform 'Search from seed' tracking, but not seed-region has been "
            "specified. In order to define the seed-region, use the ROI/VOI tool to add a "
            "seed-region.");
  EXPECT_EQ(sink.icons[0], itInformation);
  EXPECT_EQ(sink.texts[1], "Current dataset is not a DTI dataset.");
  EXPECT_EQ(sink.texts[2], "Current dataset does not contain any tensor data.");
  EXPECT_EQ(sink.icons[2], itError);
  // Each refused attempt gave one message and queued nothing.
  EXPECT_EQ(PipeLineController::getInstance()->GetTasks().size(), 0u);

  FiberTracker &t = FiberTracker::getInstance();
  t.Init(&series, &series);
  const float d[3] = {1, 0, 0};
  // A single tensor is enough to pass the check for tensor data.
  t.FillTensor(1, 2, 3, d, 0.7f);
  view->InitiateTracking();
  ASSERT_EQ(PipeLineController::getInstance()->GetTasks().size(), 1u);
  auto *task = dynamic_cast<DTITask *>(PipeLineController::getInstance()->GetCurrentTask());
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->GetActionIndex(), 7);
  EXPECT_EQ(task->GetRefDomain(), &series);
  EXPECT_EQ(task->GetDiffusionDomainIF(), view.get());
  // The queued task and the action performed by the plug-in carry the same index.
  EXPECT_EQ(plugin.performed, std::vector<unsigned>{7});
}

TEST_F(DiffusionDomainTest, RotationStepsLiveOnlyDuringTheirNotification) {
  std::vector<float> steps;
  // The step has to be read inside the notification, because it is back to 0 once RotateAzimuth
  // returns.
  recorder.onNotify = [&] { steps.push_back(view->GetAzimuthRot()); };
  view->RotateAzimuth(30);
  // The argument is the angle to reach, not the step. Going from 30 to 50 sends a step of 20, and
  // the camera angle then stands at 50.
  view->RotateAzimuth(50);
  EXPECT_EQ(steps, (std::vector<float>{30, 20}));
  EXPECT_EQ(view->GetAzimuthRot(), 0.0f);
  EXPECT_EQ(view->GetCameraAngle(0), 50.0f);
  view->ResetAnimation();
  EXPECT_EQ(view->GetCameraAngle(0), 0.0f);
}

TEST_F(DiffusionDomainTest, GroupsVoisAndTheirDescription) {
  // Clearing sends its notification even when there is no group, and the current index is then -1.
  // Later each new group becomes the current one, counted from 0.
  view->ClearGroupedFibers();
  EXPECT_EQ(recorder.seen, std::vector<int>{27});
  EXPECT_EQ(view->GetCurrentGroupIndex(), -1);
  view->GroupFibersInVois("first");
  view->GroupFibersInVois("second");
  EXPECT_EQ(view->GetCurrentGroupIndex(), 1);
  const TDiffusionDomainInterface::FiberGroup *g = view->GetFiberGroup(1);
  EXPECT_EQ(g->name, "second");
  EXPECT_EQ(g->color[0], 1.0f);
  EXPECT_EQ(g->color[1], 0.0f);
  EXPECT_EQ(g->color[2], 0.0f);
  EXPECT_NE(g->properties, nullptr);

  // The description prompt: Cancel keeps everything, OK stores and tells.
  std::string asked;
  // The description is still empty, so this prompt returns false and acts as Cancel.
  view->descriptionPrompt = [&](const std::string &prompt, std::string &text) {
    asked = prompt;
    if (text.empty())
      return false;
    text += "!";
    return true;
  };
  recorder.seen.clear();
  view->SaveVois();
  EXPECT_EQ(asked, "Enter a description for this VOI:");
  EXPECT_TRUE(recorder.seen.empty());
  view->descriptionPrompt = [](const std::string &, std::string &text) {
    text = "optic radiation";
    return true;
  };
  view->SaveVois();
  EXPECT_EQ(view->GetVoiDescription(), "optic radiation");
  EXPECT_EQ(recorder.seen, std::vector<int>{30});
}

TEST_F(DiffusionDomainTest, ExportAndExportFormat) {
  series.multiDim = true;
  view->ExportFibers();
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0],
            "You can not export data on a dynamic image series. Change the underlying dataset to a "
            "3D/structural dataset and try again.");
  EXPECT_EQ(sink.icons[0], itWarning);
  // The refusal comes before the export notification, which would be aspect 33.
  EXPECT_TRUE(recorder.seen.empty());
  view->SetExportFormat(1);
  EXPECT_TRUE(GeneralSettings::GetInstance()->mapOvlToGreyscale);
  // Clears the value in memory, so that finding it set after loading proves it came from the file.
  GeneralSettings::GetInstance()->mapOvlToGreyscale = false;
  GeneralSettings::GetInstance()->LoadFromFile();
  EXPECT_TRUE(GeneralSettings::GetInstance()->mapOvlToGreyscale); // saved at once
  // Init takes the export format from the settings, where a set mapOvlToGreyscale stands for
  // format 1.
  view->Init();
  EXPECT_EQ(view->GetExportFormat(), 1);
}

TEST_F(DiffusionDomainTest, TrackingParametersAndVoxelFa) {
  DTIAttrib &s = *DTIAttrib::GetInstance();
  view->UpdateTrackingAttributes();
  // The view works in degrees while DTIAttrib stores the cosine: 0.75 reads as 41.41 degrees, and
  // setting 60 degrees stores 0.5.
  EXPECT_NEAR(view->GetTrackingAngleThreshold(), 41.41f, 0.01f);
  view->SetTrackingAngleThreshold(60.0f);
  EXPECT_EQ(view->GetTrackingAngleThreshold(), 60.0f);
  EXPECT_NEAR(s.FiberTrackingAngleThreshold, 0.5f, 1e-6);
  view->SetTrackingFAThreshold(0.3f);
  view->SetTrackingMinLength(12.0f);
  view->SetTrackingSeedsPerVoxel(2);
  view->SetTrackingMethod(0);
  EXPECT_EQ(s.FiberTrackingFAThreshold, 0.3f);
  EXPECT_EQ(s.FiberTrackingMinLength, 12.0f);
  EXPECT_EQ(s.FiberTrackingNumSeeds, 2);
  EXPECT_EQ(s.FiberTrackingMethod, 0);
  EXPECT_EQ(view->GetTrackingFAThreshold(), 0.3f);

  short voxel[3] = {1, 2, 3};
  EXPECT_EQ(view->GetVoxelFAValue(voxel), -1.0f);
  FiberTracker &t = FiberTracker::getInstance();
  t.Init(&series, &series);
  const float d[3] = {1, 0, 0};
  t.FillTensor(1, 2, 3, d, 0.7f);
  EXPECT_EQ(view->GetVoxelFAValue(voxel), -1.0f); // no "InputDomain" yet
  // The FA lookup goes through this cookie of the series. Without it the answer stays -1 although
  // the tracker holds a tensor for the voxel.
  series.cookies["InputDomain"] = &series;
  EXPECT_EQ(view->GetVoxelFAValue(voxel), 0.7f);
}

TEST_F(DiffusionDomainTest, DestructionNotifiesAndDropsTheTracker) {
  // Creates the shared tracker, so that its removal by the view's destructor can be seen.
  FiberTracker::getInstance();
  view.reset();
  EXPECT_EQ(recorder.seen, (std::vector<int>{1, 23, 27}));
  EXPECT_EQ(FiberTracker::peekInstance(), nullptr);
  // TearDown detaches the recorder from `view` and needs an object there.
  view = std::make_unique<TDiffusionDomain>();
}
