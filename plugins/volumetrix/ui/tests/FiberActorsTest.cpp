/*
 * Builds two known fibres, shows them in a real window and sends mouse events to it, then checks
 * which fibre the click picked and what is highlighted. The bytes go from a stream spec to the
 * fibre renderer, which puts actors in the window's scene, and the picking object under test
 * watches that scene. A test turns a fibre's world position into a pixel and presses there, so the
 * camera must be set and the scene drawn before the first click. The later steps of each test
 * build on the state the earlier ones leave.
 */
#include "plugins/volumetrix/ui/FiberActors.h"

#include "plugins/volumetrix/fibres/tests/FiberTestSupport.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/tests/DisplayTestSupport.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCaptionActor2D.h>
#include <vtkCommand.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTubeFilter.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two fibres along x through a 20 x 20 x 10 volume, rows 4 and 14.
class FiberActorsTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the window
    // would be made with no application behind it.
    if (IsSkipped())
      return;
    control = std::make_unique<TvtkBorlandRenderWindow>();
    control->resize(300, 300);
    control->show();
    domain = std::make_unique<SeriesDomain>(20, 20, 10, [](int, int, int) { return 0; });
    handler = std::make_unique<ImageVolumeHandler>(control.get());
    handler->init(domain.get());
    renderer = std::make_unique<FiberRenderer>(control.get(), handler.get());
    actors = std::make_unique<FiberActors>(renderer.get(), control.get());
    StreamSpec s;
    s.flags = 1;
    // The stream's y runs against the scene's: row r is stored at y = 18.5 - r and clicked at (r +
    // 0.5) * 0.8. Row 4 goes in at 14.5 and shows at 3.6, row 14 goes in at 4.5 and shows at 11.6.
    for (float row : {4.0f, 14.0f}) {
      StreamFibre f;
      for (int i = 0; i < 20; ++i)
        f.points.push_back({i + 0.5f, 18.5f - row, 4.5f});
      f.colours.assign(20, 180);
      f.stats.push_back({10.0f, 5.0f});
      s.sets[0].push_back(f);
    }
    const std::vector<uint8_t> bytes = s.Build();
    ASSERT_EQ(renderer->BuildFibers(bytes.data(), bytes.size()), 1);
    renderer->DisplayFibers();
    control->GetRenderer()->ResetCamera();
    control->Render();
    Settle();
  }
  void TearDown() override {
    // Users go before what they point to: the actors hold the renderer and the window, the
    // renderer holds the handler. After a skip these pointers are null and the resets do nothing.
    // The two shared instances are dropped so that the next test starts with new ones.
    actors.reset();
    renderer.reset();
    handler.reset();
    control.reset();
    domain.reset();
    VoiContainer::deleteInstance();
    DTILookupTable::clearInstance();
    DisplayTest::TearDown();
  }
  // The display position of world point (x, y, z).
  std::array<int, 2> Display(double x, double y, double z) {
    vtkRenderer *r = control->GetRenderer();
    r->SetWorldPoint(x, y, z, 1);
    r->WorldToDisplay();
    double *d = r->GetDisplayPoint();
    // Adding 0.5 before the cut rounds to the nearest pixel: 149.6 gives 150.
    return {static_cast<int>(d[0] + 0.5), static_cast<int>(d[1] + 0.5)};
  }
  // A left press at (x, y) as the interactor sees it.
  void Click(std::array<int, 2> at, bool shift) {
    vtkRenderWindowInteractor *iren = control->GetInteractor();
    // The third argument is the control key, the fourth shift. The position has to be set before
    // the event, which carries none itself.
    iren->SetEventInformation(at[0], at[1], 0, shift ? 1 : 0);
    iren->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    // The style holds the mouse until the button is up.
    iren->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
  }
  // The middle of fibre `row` (4 or 14), world coordinates.
  std::array<int, 2> OnFibre(int row) { return Display(10.5 * 0.9, (row + 0.5) * 0.8, 4.5 * 3.0); }

  std::unique_ptr<TvtkBorlandRenderWindow> control;
  std::unique_ptr<SeriesDomain> domain;
  std::unique_ptr<ImageVolumeHandler> handler;
  std::unique_ptr<FiberRenderer> renderer;
  std::unique_ptr<FiberActors> actors;
};

TEST_F(FiberActorsTest, ShiftClickHighlightsAFibre) {
  // Both fibres share one actor, so a pick has to find the fibre within the actor.
  ASSERT_EQ(actors->GetFiberActors().size(), 1u);
  EXPECT_TRUE(actors->IsPicking());
  Click(OnFibre(4), false);
  EXPECT_EQ(actors->GetPickedFiberActor(), nullptr);

  Click(OnFibre(4), true);
  ASSERT_NE(actors->GetPickedFiberActor(), nullptr);
  ASSERT_NE(actors->GetPickedFiberCaption(), nullptr);
  EXPECT_EQ(actors->GetPickedFiber(), 0); // row 4 is the first fibre
  auto *tube = vtkTubeFilter::SafeDownCast(actors->GetPickedFiberActor()->GetMapper()->GetInputAlgorithm());
  ASSERT_NE(tube, nullptr);
  EXPECT_EQ(tube->GetNumberOfSides(), 10);
  EXPECT_EQ(tube->GetRadius(), 2.0);
  // 20 points make 19 steps of 0.9 mm, 17.1 mm in all.
  EXPECT_EQ(std::string(actors->GetPickedFiberCaption()->GetCaption()),
            "Distance: 17.1 mm\nFA: 0.500 +- 0.000");
  EXPECT_EQ(actors->getPickedFiberColor(), 255u * 256);
  control->Render();
  Settle();

  // Empty space clears the highlight.
  Click({2, 2}, true);
  EXPECT_EQ(actors->GetPickedFiberActor(), nullptr);
  EXPECT_EQ(actors->GetPickedFiberCaption(), nullptr);
}

TEST_F(FiberActorsTest, GroupActorsAndTubesArePickedToTheirFibre) {
  EXPECT_EQ(renderer->MarkSelectedFibers(), 0);
  ASSERT_EQ(actors->GetMarkedActors().size(), 1u);
  // An empty box shows no fibre; the group still holds both.
  const int empty[6] = {0, 0, 0, 0, 0, 0};
  renderer->SelectFibers(empty);
  control->Render();
  Click(OnFibre(14), true);
  ASSERT_NE(actors->GetPickedFiberActor(), nullptr);
  // A hit on the group's actor picks all fibres of the group, not just the one under the mouse.
  EXPECT_EQ(actors->GetPickedFibers(), renderer->GetMarkedFibers(0));
  plat::TStringList lines;
  EXPECT_TRUE(actors->getPickedFiberProperties(&lines));

  // The group and the box selection have to go first, or the clicks below could hit the group
  // again instead of a single fibre.
  renderer->ClearMarkedFibers();
  EXPECT_TRUE(actors->GetMarkedActors().empty());
  renderer->ClearSelectedFibers();
  renderer->SetRenderAsTubes(true);
  renderer->DisplayFibers();
  control->Render();
  // A tube cell names its fibre through the array the tube filter passes on.
  Click(OnFibre(14), true);
  ASSERT_NE(actors->GetPickedFiberActor(), nullptr);
  EXPECT_EQ(actors->GetPickedFiber(), 1);
  Click(OnFibre(4), true);
  EXPECT_EQ(actors->GetPickedFiber(), 0);

  renderer->SetOpacity(0.5f);
  renderer->setVisibility(false, 0);
  EXPECT_EQ(actors->GetFiberActors()[0]->GetProperty()->GetOpacity(), 0.5);
  EXPECT_FALSE(actors->GetFiberActors()[0]->GetVisibility());

  // The renderer may go before its display: the actors leave the scene.
  renderer.reset();
  EXPECT_TRUE(actors->GetFiberActors().empty());
  EXPECT_FALSE(actors->IsPicking());
  // The last click left row 4 highlighted, so a count of zero covers the highlight as well as the
  // fibres. TearDown's later reset of the renderer then finds null.
  EXPECT_EQ(control->GetRenderer()->GetActors()->GetNumberOfItems(), 0);
}

} // namespace
