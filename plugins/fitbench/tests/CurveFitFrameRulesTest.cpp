// The curve-fit frame's rules without widgets, and the plug-in instance's
// action with a stand-in frame, host and window.

#include "parameters/GeneralAttrib.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/fitbench/DataModPluginInstance.h"
#include "plugins/fitbench/TCurveFitFrameRules.h"
#include "plugins/fitbench/TDataModAttrib.h"
#include "plugins/fitbench/tests/FitbenchTestSupport.h"
#include "testsupport/FakeHost.h"

#include <map>
#include <memory>

namespace {

// Drives the curve-fit frame's rules through a plain struct of controls, then the plug-in instance
// that opens the frame for a window. A test edits the controls; Update derives the model and the
// enabled states, UpdateSettings stores the open page in the settings singletons, and FitCurve
// runs the fit through the domain. Observers record the aspects the domain sends, so many checks
// compare that list and clear it between steps. The settings are shared by the whole process,
// which is why the fixture resets them before each test.
class CurveFitFrameRulesTest : public FitbenchTest {
protected:
  void SetUp() override {
    FitbenchTest::SetUp();
    *GeneralAttrib::GetInstance() = GeneralAttrib();
  }
};

DataModel ModelOf(const TCurveFitFrameRules &rules) { return rules.domain()->getDataModel(); }

} // namespace

TEST_F(CurveFitFrameRulesTest, ModelFollowsTheOpenPage) {
  TCurveFitFrameRules rules;
  CurveFitControls &c = rules.controls;
  struct Case {
    CurveFitPage page;
    int seqType;
    bool multiEcho;
    DataModel model;
  } cases[] = {
      {cpKinetic, 0, true, dmKinetic},        {cpT1, 0, true, dmT1InversionRecovery},
      {cpT1, 1, true, dmT1InversionRecovery}, {cpT1, 2, true, dmT1MultiFlip},
      {cpExponential, 0, true, dmT2},         {cpExponential, 0, false, dmDWI},
      {cpLinear, 0, true, dmLinear},          {cpGamma, 0, true, dmGammaVariate},
  };
  // One rules object runs through all rows, so a row also shows that the model follows a change of
  // page and does not stick.
  for (const Case &k : cases) {
    c.page = k.page;
    c.seqType = k.seqType;
    c.multiEcho = k.multiEcho;
    rules.Update();
    EXPECT_EQ(ModelOf(rules), k.model) << k.page << " " << k.seqType;
    EXPECT_TRUE(c.fitEnabled);
  }
  // Pre-process keeps the last model and has no fit.
  c.page = cpPreProcess;
  rules.Update();
  // The expected model is simply that of the table's last row; a new last row changes this value
  // too.
  EXPECT_EQ(ModelOf(rules), dmGammaVariate);
  EXPECT_FALSE(c.fitEnabled);
}

TEST_F(CurveFitFrameRulesTest, EnablingRules) {
  TCurveFitFrameRules rules;
  CurveFitControls &c = rules.controls;
  // seq and modulus are the inputs, the other flags the expected state. Baseline offset needs both
  // sequence type 0 and a modulus curve; the rows for types 1 and 2 keep modulus true to show that
  // the type alone turns it off.
  struct T1Case {
    int seq;
    bool modulus;
    bool offset, lookLocker, invPulse, tr;
  } t1cases[] = {
      {0, true, true, true, true, false},
      {0, false, false, true, true, false}, // "Real curve" disables "Baseline offset"
      {1, true, false, false, true, false},
      {2, true, false, false, false, true},
  };
  c.page = cpT1;
  for (const T1Case &k : t1cases) {
    c.seqType = k.seq;
    c.modulus = k.modulus;
    rules.Update();
    EXPECT_EQ(c.baselineOffsetEnabled, k.offset) << k.seq;
    EXPECT_EQ(c.lookLockerEnabled, k.lookLocker) << k.seq;
    EXPECT_EQ(c.invPulseEnabled, k.invPulse) << k.seq;
    EXPECT_EQ(c.trVisible, k.tr) << k.seq;
    // The TR control and the inversion recovery group exclude each other: exactly one of them is
    // visible.
    EXPECT_EQ(c.irGroupVisible, !k.tr) << k.seq;
  }
  // Fix Vp only for the extended Tofts model.
  c.page = cpKinetic;
  for (int i = 0; i < 5; ++i) {
    c.kineticIndex = i;
    rules.Update();
    EXPECT_EQ(c.fixedVpEnabled, i == 0) << i;
    EXPECT_EQ(c.fixVpEnabled, i == 0) << i;
  }
  // The order off, then on, leaves both switches on, so the AIF checks below run with the standard
  // AIF chosen.
  for (bool on : {false, true}) {
    c.washIn = on;
    c.stdAIF = on;
    rules.Update();
    EXPECT_EQ(c.kinRangeEnabled, on);
    EXPECT_EQ(c.stdAIFSpecsVisible, on);
  }
  // The AIF from a curve, and the delay options with it, need an AIF list.
  rules.Update();
  EXPECT_FALSE(c.aifFromCurveEnabled);
  EXPECT_FALSE(c.autoDelayEnabled);
  EXPECT_FALSE(c.tissueDelayEnabled);
  std::vector<float> aif = {1, 2, 3};
  rules.domain()->setAIF(&aif);
  // setAIF only stores the pointer in the domain; the controls learn of the list at the next
  // Update.
  rules.Update();
  EXPECT_TRUE(c.aifFromCurveEnabled);
  EXPECT_TRUE(c.autoDelayEnabled);
  EXPECT_TRUE(c.tissueDelayEnabled);
}

TEST_F(CurveFitFrameRulesTest, LoadsFromTheSettings) {
  // The settings are written before the rules object is made, because its constructor is what
  // loads them. Code 100 is the third kinetic entry, hence index 2 below.
  perm().KineticModel = 100;
  // The control has the opposite sense of the setting: automatic detection off shows as washIn on.
  perm().fAutoDetectWashInRange = false;
  perm().WashInRangeMin = 4;
  perm().WashInRangeMax = 17;
  // This and the next setting are deliberately the reverse of what the frame shows, proving that
  // the starting AIF choice does not come from the settings.
  perm().fUsePopAIF = false;
  perm().fAIFFromCurve = true;
  perm().fFixedDelay = 3;
  perf().fGammaA = 3.456f;
  perf().fLSQWeight = 37.8f;
  t2().bR2BaselineCorrect = true;
  t1().bIsModulusCurve = false;
  t1().fFATR = 12.5f;
  GeneralAttrib::GetInstance()->tempSmooth = 15;
  TCurveFitFrameRules rules;
  const CurveFitControls &c = rules.controls;
  EXPECT_EQ(c.kineticIndex, 2);
  EXPECT_TRUE(c.washIn);
  EXPECT_EQ(c.kinMin, 4);
  EXPECT_EQ(c.kinMax, 17);
  // The population AIF is always where the frame starts.
  EXPECT_TRUE(c.stdAIF);
  EXPECT_FALSE(c.aifFromCurve);
  EXPECT_EQ(c.tissueDelay, 3);
  // Start values are shown as text rounded to two decimals, 3.456 as "3.46", while the weight
  // below is cut to a whole number, 37.8 to 37.
  EXPECT_EQ(c.gammaA, "3.46");
  EXPECT_EQ(c.gammaC, "2.00");
  EXPECT_EQ(c.lsqWeight, 37);
  EXPECT_TRUE(c.baselineCorr);
  EXPECT_FALSE(c.modulus);
  EXPECT_DOUBLE_EQ(c.tr, 12.5);
  EXPECT_EQ(c.smoothing, 15);
  EXPECT_EQ(rules.domain()->getDataModel(), dmLinear);

  // The kinetic list both ways, and an unknown code shows the first entry.
  const int codes[] = {200, 150, 100, 999, 50};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(TCurveFitFrameRules::KineticIndexOfCode(codes[i]), i);
    EXPECT_EQ(TCurveFitFrameRules::KineticCodeOfIndex(i), codes[i]);
  }
  // Codes outside the list fall back to index 0, whose own code is 200.
  EXPECT_EQ(TCurveFitFrameRules::KineticIndexOfCode(250), 0);
  EXPECT_EQ(TCurveFitFrameRules::KineticIndexOfCode(1), 0);

  // A new domain starts with the model fitted last.
  TDataModAttrib::GetInstance()->fDefaultModel = dmGammaVariate;
  // The default model is read at construction, so a second rules object is needed to see the
  // change.
  TCurveFitFrameRules next;
  EXPECT_EQ(next.domain()->getDataModel(), dmGammaVariate);
}

TEST_F(CurveFitFrameRulesTest, UpdateSettingsStoresTheOpenPageOnly) {
  TCurveFitFrameRules rules;
  CurveFitControls &c = rules.controls;
  c.page = cpT1;
  c.seqType = 2;
  c.lookLocker = true; // disabled by multi-flip: stored false
  c.invPulse = true;
  c.tr = 33;
  c.kineticIndex = 3; // another page's: not stored
  c.smoothing = 40;
  // Update has to run before UpdateSettings: it works out which options are disabled, and a
  // disabled option is stored as false even when its box is ticked.
  rules.Update();
  ASSERT_TRUE(rules.UpdateSettings());
  EXPECT_EQ(t1().fSeqType, 2);
  EXPECT_FALSE(t1().bDoLookLockerCorrection);
  EXPECT_FALSE(t1().bDoInvPulseCorrection);
  EXPECT_FLOAT_EQ(t1().fFATR, 33.0f);
  // Still the default, although index 3 was chosen above, because the kinetic page is not open.
  EXPECT_EQ(perm().KineticModel, 200);
  // The filter percentage belongs to no page and is stored whichever one is open.
  EXPECT_EQ(GeneralAttrib::GetInstance()->tempSmooth, 40);

  c.page = cpKinetic;
  c.fixVp = true;
  c.aifFromCurve = true;
  // The stored delay is a whole number; 4.9 is cut to 4, not rounded to 5.
  c.tissueDelay = 4.9;
  c.washIn = true;
  c.kinMin = 3;
  c.kinMax = 9;
  rules.Update(); // extended Tofts not chosen, no AIF list: both disabled
  ASSERT_TRUE(rules.UpdateSettings());
  // Index 3, set while the T1 page was open, is stored now that its own page is: code 999.
  EXPECT_EQ(perm().KineticModel, 999);
  EXPECT_FALSE(perm().fFixVp);
  EXPECT_FALSE(perm().fAIFFromCurve);
  EXPECT_EQ(perm().fFixedDelay, 4);
  EXPECT_FALSE(perm().fAutoDetectWashInRange);
  EXPECT_EQ(perm().WashInRangeMin, 3);
  EXPECT_EQ(perm().WashInRangeMax, 9);

  c.page = cpExponential;
  // Chooses the diffusion side of the exponential page, so biExp goes to the diffusion settings
  // and the T2 flag stays false.
  c.multiEcho = false;
  c.biExp = true;
  c.baselineCorr = true;
  ASSERT_TRUE(rules.UpdateSettings());
  EXPECT_EQ(dwi().ExpModel, 1);
  EXPECT_TRUE(dwi().BaselineCorrect);
  EXPECT_FALSE(t2().bBiExpFit);

  // Gamma starts: 0 and text become 0.1; a range whose first is not below
  // its last is refused with nothing more stored.
  c.page = cpGamma;
  c.gammaA = "0";
  c.gammaB = "abc";
  c.gammaC = "3.5";
  c.gammaMin = 8;
  c.gammaMax = 8;
  c.lsqWeight = 20;
  c.smoothing = 70;
  // The order of storing shows here: the three start values are already written when the range is
  // refused, whereas range, weight and filter come later and keep their old values 0, 1 and 40.
  EXPECT_FALSE(rules.UpdateSettings());
  EXPECT_FLOAT_EQ(perf().fGammaA, 0.1f);
  EXPECT_FLOAT_EQ(perf().fGammaB, 0.1f);
  EXPECT_FLOAT_EQ(perf().fGammaC, 3.5f);
  EXPECT_EQ(sink.texts, std::vector<std::string>{"Invalid specification of image range."});
  EXPECT_EQ(perf().GammaFitRangeMax, 0);
  EXPECT_FLOAT_EQ(perf().fLSQWeight, 1.0f);
  EXPECT_EQ(GeneralAttrib::GetInstance()->tempSmooth, 40);
  // With 8 to 20 the same controls pass, and the values held back before are now stored.
  c.gammaMax = 20;
  EXPECT_TRUE(rules.UpdateSettings());
  EXPECT_EQ(perf().GammaFitRangeMin, 8);
  EXPECT_EQ(perf().GammaFitRangeMax, 20);
  EXPECT_FLOAT_EQ(perf().fLSQWeight, 20.0f);

  c.page = cpLinear;
  c.linMin = 6;
  rules.UpdateSettings();
  // On the linear page the first point also becomes the domain's x axis offset, where the drawn
  // line begins.
  EXPECT_EQ(rules.domain()->getXAxisOffset(), 6);
}

TEST_F(CurveFitFrameRulesTest, RangesTravelBetweenFrameAndWindow) {
  TCurveFitFrameRules rules;
  FakeCurveWindow window(*rules.domain());
  CurveFitControls &c = rules.controls;
  // Only the length matters here: 20 values make 19 the last valid index.
  std::vector<float> x(20);
  rules.domain()->setModelData(&x, nullptr);

  // Linear: the points typed, within the curve, the line drawn from the first.
  c.linMin = 5;
  c.linMax = 10;
  rules.LinMinChanged();
  EXPECT_EQ(rules.domain()->getXmin(), 5);
  EXPECT_EQ(rules.domain()->getXmax(), 10);
  EXPECT_EQ(rules.domain()->getXAxisOffset(), 5);
  c.linMin = 1;
  c.linMax = 25;
  // The typed 25 is limited to 19, the last index. The offset stays 5 although the first point is
  // now 1, because only LinMinChanged moves it.
  rules.LinMaxChanged();
  EXPECT_EQ(rules.domain()->getXmin(), 1);
  EXPECT_EQ(rules.domain()->getXmax(), 19);
  EXPECT_EQ(rules.domain()->getXAxisOffset(), 5);
  // Without x values (a request refused before) the range stays as typed.
  rules.domain()->setModelData(nullptr, nullptr);
  c.linMax = 15;
  rules.LinMaxChanged();
  EXPECT_EQ(rules.domain()->getXmax(), 15);
  rules.domain()->setModelData(&x, nullptr);
  c.kinMin = 2;
  c.kinMax = 7;
  rules.KinModRangeChanged();
  EXPECT_EQ(rules.domain()->getXmax(), 7);
  c.gammaMin = 4;
  c.gammaMax = 9;
  rules.GammaVarRangeChanged();
  EXPECT_EQ(rules.domain()->getXmin(), 4);
  // One aspect 3 for each of the five change calls above, including the one made without x values.
  EXPECT_EQ(window.seen, (std::vector<int>{3, 3, 3, 3, 3}));

  // Aspect 4 writes the open model's edits and sends nothing back.
  window.seen.clear();
  int written = 0;
  // Runs while the rules write the edits. acceptEdits is false during that time, so the change
  // call inside is ignored; otherwise a widget's own change signal would send the range back to
  // the window as aspect 3.
  rules.onRangesWritten = [&] {
    ++written;
    EXPECT_FALSE(rules.acceptEdits());
    rules.KinModRangeChanged(); // what a widget's change signal would do
  };
  // The model is set on the domain directly and no page is switched: the domain's model decides
  // which pair of edits gets written.
  rules.domain()->setDataModel(dmKinetic);
  rules.domain()->setXdataRange(11, 15);
  rules.domain()->updateXDataRangeVals();
  EXPECT_EQ(c.kinMin, 11);
  EXPECT_EQ(c.kinMax, 15);
  EXPECT_EQ(rules.domain()->getXAxisOffset(), 0);
  rules.domain()->setDataModel(dmLinear);
  rules.domain()->setXdataRange(6, 12);
  rules.domain()->updateXDataRangeVals();
  EXPECT_EQ(c.linMin, 6);
  EXPECT_EQ(c.linMax, 12);
  // For the linear model the offset follows the first point of the new range; for the kinetic
  // model above it went to 0.
  EXPECT_EQ(rules.domain()->getXAxisOffset(), 6);
  EXPECT_EQ(written, 2);
  EXPECT_TRUE(rules.acceptEdits());
  // Two updates from the window and nothing else: an aspect 3 in this list would mean the
  // callback's change call got through.
  EXPECT_EQ(window.seen, (std::vector<int>{4, 4}));

  // The filter: label, stored percentage and aspect 5.
  window.seen.clear();
  rules.SmoothingChanged(25);
  EXPECT_EQ(c.filterLabel, "25 %");
  EXPECT_EQ(GeneralAttrib::GetInstance()->tempSmooth, 25);
  EXPECT_EQ(window.seen, std::vector<int>{5});

  rules.Reset();
  EXPECT_DOUBLE_EQ(c.m1, 0.144);
  EXPECT_DOUBLE_EQ(c.m2, 0.0111);
  EXPECT_DOUBLE_EQ(c.D, 0.1);
  EXPECT_DOUBLE_EQ(c.a1, 4.0);
  EXPECT_DOUBLE_EQ(c.a2, 4.77);
  EXPECT_DOUBLE_EQ(c.r1, 4.5);

  // Hide ends the domain for the window.
  window.seen.clear();
  window.dm.getObservable()->detach(&window);
  window.dm.getObservable()->attach(&window);
  // Observers get aspect 0 first, then the rules let go of the domain, so domain() returns null
  // from here on.
  rules.End();
  EXPECT_EQ(window.seen, std::vector<int>{0});
  EXPECT_EQ(rules.domain(), nullptr);
}

TEST_F(CurveFitFrameRulesTest, FitCurveStoresTheModelAndFitsEvenAfterARefusedRange) {
  TCurveFitFrameRules rules;
  FakeCurveWindow window(*rules.domain());
  std::vector<float> x, y;
  for (int i = 0; i < 12; ++i) {
    x.push_back(static_cast<float>(i));
    y.push_back(3.0f + 2.0f * i);
  }
  window.set(x, y, xsImageNumber);
  rules.controls.page = cpGamma;
  // A range from 5 to 2 makes UpdateSettings refuse, yet FitCurve carries on: the model is still
  // stored and data is still requested.
  rules.controls.gammaMin = 5;
  rules.controls.gammaMax = 2;
  rules.FitCurve();
  EXPECT_EQ(sink.texts.front(), "Invalid specification of image range.");
  EXPECT_EQ(TDataModAttrib::GetInstance()->fDefaultModel, dmGammaVariate);
  // Only the first aspect is checked, since this test does not fix how the gamma fit itself ends.
  EXPECT_EQ(window.seen.front(), 1);

  sink.texts.clear();
  window.seen.clear();
  // Compared as a difference, so the count does not depend on whether the gamma fit above also
  // reported.
  const int before = reports.count;
  rules.controls.page = cpLinear;
  rules.FitCurve();
  EXPECT_EQ(TDataModAttrib::GetInstance()->fDefaultModel, dmLinear);
  EXPECT_EQ(reports.count, before + 1);
  // A complete fit shows the window exactly two aspects, the data request and then the finished
  // curve.
  EXPECT_EQ(window.seen, (std::vector<int>{1, 2}));
  ASSERT_EQ(window.fitted.size(), x.size());
  // The data lie exactly on y = 3 + 2x, so the fitted value at x = 5 is 3 + 10 = 13.
  EXPECT_NEAR(window.fitted[5], 13.0f, 1e-3);

  // Pre-process has no fit.
  window.seen.clear();
  rules.controls.page = cpPreProcess;
  rules.FitCurve();
  EXPECT_TRUE(window.seen.empty());
}

// ---- The plug-in instance

namespace {

class CookieWindow : public StubWinDomain {
public:
  void setCookie(std::string name, void *object) override { cookies[name] = object; }
  // find is used because operator[] would add an empty entry for each name asked for. A missing
  // cookie is reported as null.
  void *getCookie(std::string name) override {
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }
  bool canDoImageArithm() override { return arithmetic; }
  std::map<std::string, void *> cookies;
  bool arithmetic = true;
};

// The frame singleton as the user interface keeps it; a "panel" is any
// pointer to an int here, and `refused` is no panel.
class FrameStandIn : public CurveFitFrameAccess {
public:
  // Creates the rules on first use and counts creations, so tests can tell whether an action got
  // as far as the frame and whether it reused it.
  TCurveFitFrameRules &getInstance() override {
    if (!frame) {
      frame = std::make_unique<TCurveFitFrameRules>();
      ++made;
    }
    return *frame;
  }
  void setParent(void *p) override {
    // The check comes before the assignment, so a refused parent leaves the previous one in place.
    if (p == &refused)
      throw plat::Exception("TCurveFitFrame::setParent():\tImproper parent (not TWinControl).");
    parent = p;
  }
  void Show() override {
    if (!parent)
      throw plat::Exception("TCurveFitFrame::Show():\tMissing parent.");
    // Uses frame without a check: getInstance has to be called before Show.
    frame->domain()->setFrameWidth(TCurveFitFrameRules::kFrameWidth);
  }
  std::unique_ptr<TCurveFitFrameRules> frame;
  void *parent = nullptr;
  int made = 0;
  int refused = 0;
};

class DataModInstanceTest : public CurveFitFrameRulesTest {
protected:
  void SetUp() override {
    CurveFitFrameRulesTest::SetUp();
    // Installed before loadDataMod, with the previous access kept, so the action reaches this
    // frame; TearDown unloads first and then puts the old access back.
    previous = setCurveFitFrameAccess(&frames);
    host.active = &window;
    loadDataMod();
    instance = loadedDataModInstance();
  }
  void TearDown() override {
    unloadDataMod();
    setCurveFitFrameAccess(previous);
    CurveFitFrameRulesTest::TearDown();
  }
  velm_test::FakeHost host;
  CookieWindow window;
  FrameStandIn frames;
  DataModPluginInstance *instance = nullptr;
  CurveFitFrameAccess *previous = nullptr;
  int panel = 0;
};

} // namespace

TEST_F(DataModInstanceTest, WhatTheHostSees) {
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(host.registered.size(), 1u);
  EXPECT_EQ(instance->getName(), "Fitbench");
  EXPECT_EQ(instance->getNumActions(), 1u);
  // Index 1 lies beyond the single action and still gets the same texts: the index is not checked
  // for these queries.
  for (unsigned i : {0u, 1u}) {
    EXPECT_EQ(instance->getActionName(i), "Curve Fit Analysis");
    EXPECT_EQ(instance->getActionDescription(i), "Apply curve fit to dynamic ROI curves");
    EXPECT_EQ(instance->getQualifiedActionName(i), "Fitbench::Curve Fit Analysis");
    EXPECT_FALSE(instance->isMenuAction(i));
    EXPECT_FALSE(instance->isShortCutAction(i));
    EXPECT_FALSE(instance->isCombinedAction(i));
  }
  EXPECT_TRUE(instance->isActionEnabled(0));
  // The action needs both an active window and one that allows image arithmetic; the two
  // conditions are taken away one after the other.
  window.arithmetic = false;
  EXPECT_FALSE(instance->isActionEnabled(0));
  host.active = nullptr;
  EXPECT_FALSE(instance->isActionEnabled(0));
  // Without a window action 0 does nothing.
  EXPECT_TRUE(instance->performAction(0));
  EXPECT_EQ(frames.made, 0);
  // Index 1 does nothing.
  host.active = &window;
  // The parent cookie is present now, so a frame that still is not made can only be due to the
  // index.
  window.cookies["CurveFitFrameParent"] = &panel;
  EXPECT_TRUE(instance->performAction(1));
  EXPECT_EQ(frames.made, 0);
}

TEST_F(DataModInstanceTest, ActionZeroOpensTheFrameForTheWindow) {
  // Caught by hand because the exact text is compared, which EXPECT_THROW cannot do.
  try {
    instance->performAction(0);
    FAIL() << "no error";
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "DataModPluginInstance::initDataMod():\tCookie CurveFitFrameParent not found.");
  }
  // The cookie is looked up before the frame is requested, so a window without it leaves no frame
  // behind.
  EXPECT_EQ(frames.made, 0);

  window.cookies["CurveFitFrameParent"] = &frames.refused;
  EXPECT_THROW(instance->performAction(0), plat::Exception);

  // Without an observer: the domain is published but a fit gets no data.
  window.cookies["CurveFitFrameParent"] = &panel;
  EXPECT_TRUE(instance->performAction(0));
  TDataModDomain *domain = frames.frame->domain();
  // Cookies are void pointers and the domain has several bases, whose addresses may differ. The
  // pointer has to be stored as the interface type for a reader to cast it back correctly.
  EXPECT_EQ(window.cookies["DataModDomainInterface"], static_cast<TDataModDomainInterface *>(domain));
  EXPECT_EQ(domain->getFrameWidth(), 450);
  // Nobody answers the data request, so the fit ends quietly, with neither a message nor a report.
  domain->doDataMod();
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_EQ(reports.count, 0);

  // With the window's observer, attached once per run.
  TDataModDomain probe;
  // Constructed on a separate domain, so any link to the frame's domain can only have been made by
  // the action through the observer cookie.
  FakeCurveWindow curveWindow(probe);
  window.cookies["DataModDomainObserver"] = static_cast<Observer *>(&curveWindow);
  EXPECT_TRUE(instance->performAction(0));
  // The second run is the point: if it attached the observer again, the single update below would
  // arrive twice.
  EXPECT_TRUE(instance->performAction(0));
  // The three successful runs and the refused one share a single frame.
  EXPECT_EQ(frames.made, 1);
  EXPECT_EQ(frames.parent, &panel);
  // Drops whatever arrived while the frame was being opened, so the list below holds only the
  // aspect of updateROICurve.
  curveWindow.seen.clear();
  domain->updateROICurve();
  EXPECT_EQ(curveWindow.seen, std::vector<int>{5});
}
