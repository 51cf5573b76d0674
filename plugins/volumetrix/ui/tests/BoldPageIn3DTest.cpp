// The 3D view beside the BOLD page must draw the discs the 2D views show,
// thresholded through the page's T-Value field and its track bar. Then the
// routes by which a map could be drawn at another T than the one the page
// shows, or after its model has gone.

#include "plugins/volumetrix/ui/tests/BoldPageFixture.h"

namespace {

TEST_F(BoldPageIn3D, TheThreeDViewDrawsTheDiscsTheTwoDViewsShow) {
  ASSERT_NE(Analyse(), nullptr);
  ASSERT_EQ(structural->getOverlaySpecList() ? structural->getOverlaySpecList()->size() : 0u, 1u);
  OpenReformat();

  // The BOLD page alone has no 3D view to show the maps in.
  TBOLDFrame *page = OpenBoldPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Eventually([&] { return !page->ViewIn3DCheckBox->isEnabled(); }));
  ViewIn3D(page);
  const Discs all{0, 1, 2};
  EXPECT_EQ(ShownIn2D(), all);
  EXPECT_EQ(ShownIn3D(), all);

  // The threshold the page applies is the one it writes back into its field.
  const auto applied = [&] { return page->TValueEdit->text().toDouble(); };
  // 10, typed with Enter: the first disc only.
  Type(page->TValueEdit, "10");
  ASSERT_NEAR(applied(), 10, 0.5);
  EXPECT_EQ(Above(applied()), Discs{0});
  EXPECT_EQ(ShownIn2D(), Discs{0});
  EXPECT_EQ(ShownIn3D(), Discs{0});
  // The BOLD window's own bar follows, to that T in the window's own scale.
  TBoldForm *form = TBoldForm::GetInstance(boldSeries.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->TValueEdit->text(), page->TValueEdit->text());
  int own = -1;
  form->GetProcess()->GetScrollPosition(applied(), own, form->TValueLMDTrackBar->maximum());
  EXPECT_GT(own, 0);
  EXPECT_EQ(form->TValueLMDTrackBar->value(), own);

  // The bar dragged to 5 and let go: the first two.
  QSlider *bar = page->TValueLMDTrackBar;
  bar->setSliderDown(true);
  bar->setValue(static_cast<int>(5 * bar->maximum() / page->LargestT()));
  bar->setSliderDown(false);
  ASSERT_NEAR(applied(), 5, 0.5);
  EXPECT_EQ(Above(applied()), (Discs{0, 1}));
  EXPECT_EQ(ShownIn2D(), (Discs{0, 1}));
  EXPECT_EQ(ShownIn3D(), (Discs{0, 1}));

  // A key on the bar moves it at once, to its top too, where nothing is left.
  for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_End}) {
    QTest::keyClick(bar, key);
    EXPECT_EQ(ShownIn3D(), ShownIn2D()) << "at t = " << applied();
  }
  EXPECT_EQ(ShownIn2D(), Discs{});

  // Without the DTI page the box goes grey again.
  reformat->Action("fDTIAction")->trigger();
  EXPECT_TRUE(Eventually([&] { return !page->ViewIn3DCheckBox->isEnabled(); }));
}

// ---- The routes to a map drawn at another T than the one the page shows,
// or drawn after its model has gone

class BoldMapRoutes;
struct Route {
  const char *name;
  // Walks the route as the user does; answers the BOLD page it leaves open.
  TBOLDFrame *(BoldMapRoutes::*walk)();
  int entries; // the page's entries at the end
  Discs drawn; // the discs the views draw then
};

void PrintTo(const Route &route, std::ostream *out) { *out << route.name; }

class BoldMapRoutes : public BoldPageIn3D, public ::testing::WithParamInterface<Route> {
public:
  // T 10 typed in the BOLD window before the structural is dropped: the maps
  // the drop lays, and the page, take it.
  TBOLDFrame *TypedBeforeTheDrop() {
    TBoldForm *form = Run(boldSeries.get());
    if (!form)
      return nullptr;
    Type(form->TValueEdit, "10");
    EXPECT_EQ(form->TValueEdit->text().toStdString(), "10");
    Drop(form);
    TBOLDFrame *page = OpenPageIn3D();
    if (page) {
      EXPECT_EQ(page->TValueEdit->text().toStdString(), form->TValueEdit->text().toStdString());
    }
    return page;
  }

  // As above, after a BOLD window opened on the structural (the DTI series)
  // was closed unused: it is the first window the page knows, and has no
  // analysis to take a T and P from.
  TBOLDFrame *AfterAnUnusedWindow() {
    host->active = structural.get();
    bold->performAction(0); // Modules > BOLD fMRI analysis
    TBoldForm *unused = TBoldForm::GetInstance(structural.get());
    if (!unused || !unused->isVisible()) {
      ADD_FAILURE() << "no BOLD window opened on the structural";
      return nullptr;
    }
    EXPECT_TRUE(structural->getShowNoiseLevel());
    unused->close();
    EXPECT_FALSE(unused->isVisible());
    EXPECT_FALSE(structural->getShowNoiseLevel()) << "its noise marking stays on the image window";
    bold->performAction(0);
    EXPECT_TRUE(unused->isVisible());
    EXPECT_TRUE(structural->getShowNoiseLevel()) << "shown again, it marks the noise again";
    unused->close();
    TBoldForm *form = Run(boldSeries.get());
    if (!form)
      return nullptr;
    Type(form->TValueEdit, "10");
    Drop(form);
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    EXPECT_EQ(TBoldForm::GetInstances().front(), unused) << "the route needs the unused window first";
    EXPECT_EQ(page->TValueEdit->text().toStdString(), form->TValueEdit->text().toStdString());
    EXPECT_EQ(page->PValueEdit->text().toStdString(), form->PValueEdit->text().toStdString());
    return page;
  }

  // A P-Value typed on the page re-thresholds the 3D view at the T it gives:
  // from t 0 up to that of p 2.04e-10, and from 10 down to 0 with p 1.
  TBOLDFrame *PTypedOnThePage() {
    if (!Analyse())
      return nullptr;
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    Type(page->PValueEdit, "2.04e-10");
    EXPECT_GT(page->TValueEdit->text().toDouble(), 8.5);
    ExpectDrawnAtThePagesT(page, "p 2.04e-10");
    EXPECT_EQ(ShownIn2D(), Discs{0});
    Type(page->TValueEdit, "10");
    Type(page->PValueEdit, "1");
    EXPECT_EQ(page->TValueEdit->text().toStdString(), "0");
    return page;
  }

  // In the BOLD window, back to the design list and a design file that
  // cannot be read chosen: OK at the question that the model will be
  // deleted, the error box closed.
  TBOLDFrame *ADesignThatCannotBeRead() {
    std::ofstream(BOLDAttrib::GetDesignPath() + "broken.des") << "no design";
    TBoldForm *form = Analyse();
    TBOLDFrame *page = form ? OpenPageIn3D() : nullptr;
    if (!page)
      return nullptr;
    Type(page->TValueEdit, "10");
    ExpectDrawnAtThePagesT(page, "before the design");
    form->BtnPrevious->click();
    form->BtnPreviousCpy->click();
    auto items = form->DesignListBox->findItems("broken", Qt::MatchExactly);
    if (items.size() != 1) {
      ADD_FAILURE() << "no design \"broken\" listed";
      return nullptr;
    }
    form->DesignListBox->setCurrentItem(items[0]);
    items[0]->setSelected(true);
    sink.texts.clear();
    form->BtnNext->click();
    EXPECT_EQ(sink.texts.size(), 2u) << "the question and the error";
    EXPECT_EQ(form->PageControlMain->currentIndex(), 0);
    return page;
  }

  // Reset in the BOLD window while the reformat window is open.
  TBOLDFrame *ResetInTheBoldWindow() {
    TBoldForm *form = Analyse();
    TBOLDFrame *page = form ? OpenPageIn3D() : nullptr;
    if (!page)
      return nullptr;
    Type(page->TValueEdit, "10");
    form->BtnClearAll->click();
    EXPECT_EQ(form->PageControlMain->currentIndex(), 0);
    return page;
  }

  // Two analyses on the structural, each of its own BOLD series (the second
  // with disc C alone), all maps at T 10; the first series' image window
  // closes: the second's map is left, on its own.
  TBOLDFrame *ItsImageWindowClosedBesideASecond() {
    if (!Analyse())
      return nullptr;
    secondSeries = BoldSeries(secondWindow, {0, 0, 15}, 2);
    TBoldForm *second = Run(secondSeries.get());
    if (!second)
      return nullptr;
    Drop(second);
    TBOLDFrame *page = OpenPageIn3D();
    if (!page)
      return nullptr;
    EXPECT_EQ(page->listContrast->count(), 2);
    page->CheckThresholdAll->click();
    Type(page->TValueEdit, "10");
    EXPECT_EQ(ShownIn2D(), (Discs{0, 2}));
    boldSeries.reset();
    boldWindow.domain = nullptr;
    // The map left is laid again, its swatch shown.
    if (page->listContrast->count() == 1) {
      EXPECT_TRUE(page->SwatchVisible(0));
    }
    return page;
  }

protected:
  // The 2D and the 3D views draw the discs that hold a t above the T the
  // page shows, in the maps laid on the structural.
  void ExpectDrawnAtThePagesT(TBOLDFrame *page, const char *when) {
    SCOPED_TRACE(when);
    const double t = page->TValueEdit->text().toDouble();
    const Discs above = Above(t);
    int voxels = 0, pixels = 0;
    EXPECT_EQ(ShownIn2D(&voxels), above) << "at t = " << t << ": " << voxels << " voxels shown in 2D";
    EXPECT_EQ(ShownIn3D(&pixels), above) << "at t = " << t << ": " << pixels << " map pixels in 3D";
  }
};

TEST_P(BoldMapRoutes, TheViewsDrawTheMapsAtThePagesTWhileTheirModelLasts) {
  const Route &route = GetParam();
  velm_test::FakePlugin &database = host->Add("Studybase");
  TBOLDFrame *page = (this->*route.walk)();
  ASSERT_NE(page, nullptr);
  Settle(100);
  EXPECT_EQ(page->listContrast->count(), route.entries);
  ExpectDrawnAtThePagesT(page, "at the end of the route");
  EXPECT_EQ(ShownIn2D(), route.drawn);
  // A T typed then is taken by the maps listed, and by no other.
  Type(page->TValueEdit, "10");
  ExpectDrawnAtThePagesT(page, "T 10 typed then");
  if (route.entries > 0)
    return;
  // Nothing to save: "Save maps..." says so and asks the database nothing.
  EXPECT_EQ(reformat->Model().OverlayCount(), 0);
  sink.texts.clear();
  page->SaveContrastButton->click();
  EXPECT_TRUE(database.performed.empty());
  EXPECT_EQ(sink.texts, std::vector<std::string>{"There are no activation maps to save."});
}

const Route kRoutes[] = {
    {"TypedBeforeTheDrop", &BoldMapRoutes::TypedBeforeTheDrop, 1, {0}},
    {"AfterAnUnusedWindow", &BoldMapRoutes::AfterAnUnusedWindow, 1, {0}},
    {"PTypedOnThePage", &BoldMapRoutes::PTypedOnThePage, 1, {0, 1, 2}},
    {"ADesignThatCannotBeRead", &BoldMapRoutes::ADesignThatCannotBeRead, 0, {}},
    {"ResetInTheBoldWindow", &BoldMapRoutes::ResetInTheBoldWindow, 0, {}},
    {"ItsImageWindowClosedBesideASecond", &BoldMapRoutes::ItsImageWindowClosedBesideASecond, 1, {2}},
};
INSTANTIATE_TEST_SUITE_P(Routes, BoldMapRoutes, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route> &info) { return info.param.name; });

} // namespace
