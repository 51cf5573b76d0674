// The data-modelling domain as the region curve window drives it: through
// the interface pointer, with a stand-in window answering "data wanted".

#include "pixstore/tests/StubWinDomain.h"
#include "plugins/fitbench/tests/FitbenchTestSupport.h"

#include <cmath>
#include <map>

namespace {

// Stands in for the window a domain is bound to and keeps whatever the domain publishes by name.
// The pointers are not owned, so a cookie is usable only while its domain lives. An unknown name
// gives null and adds no entry.
class CookieWindow : public StubWinDomain {
public:
  void setCookie(std::string name, void *object) override { cookies[name] = object; }
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  std::map<std::string, void *> cookies;
};

std::vector<float> Ramp(int n, float step) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i)
    v.push_back(static_cast<float>(i) * step);
  return v;
}

// The disturbance is 0.5 where the whole part of x divides by 3 and -0.25 elsewhere. It cancels
// over three consecutive whole numbers, so a fit stays close to a and b but still has residuals.
std::vector<float> Line(const std::vector<float> &x, float a, float b) {
  std::vector<float> y;
  for (float v : x)
    y.push_back(a + b * v + (static_cast<int>(v) % 3 == 0 ? 0.5f : -0.25f));
  return y;
}

// FakeCurveWindow records each notification number in seen, which lets the tests check both what
// was sent and in which order. A successful doDataMod sends 1 to ask for data, which the window
// answers by setting the curve, and then 2 when the fitted curve can be fetched. A request that
// ends early leaves only the 1.
class DataModDomainTest : public FitbenchTest {};

TEST_F(DataModDomainTest, OperationsAnswerThroughTheInterfaceInSlotOrder) {
  CookieWindow window;
  TDataModDomain domain(&window);
  // The cookie travels as void pointer, so it must have been stored as the interface pointer
  // itself. Storing the domain's address instead could give a wrong pointer after this cast, as
  // the interface need not sit at the start of the object.
  auto *dm = static_cast<TDataModDomainInterface *>(window.getCookie("DataModDomainInterface"));
  ASSERT_EQ(dm, static_cast<TDataModDomainInterface *>(&domain));
  FakeCurveWindow w(*dm);
  EXPECT_EQ(dm->getDataModel(), dmLinear); // a new domain's model
  domain.setFrameWidth(450);

  dm->end();
  EXPECT_EQ(w.seen, std::vector<int>({0}));
  std::vector<float> x = Ramp(4, 1), aif = {1, 2, 3, 4};
  std::vector<ROIstruct> y(4);
  dm->setModelData(&x, &y);
  dm->setXaxisScale(xsFlipAngle);
  dm->setYaxisScale(ysLog);
  dm->setXdataRange(1, 3);
  dm->setDataModel(dmDWI);
  dm->setAIF(&aif);
  // The one entry is still the 0 from end(); the window hears of new settings only through the
  // update calls.
  EXPECT_EQ(w.seen.size(), 1u); // setters notify nothing
  dm->updateXDataRangeVals();
  EXPECT_EQ(w.seen.back(), 4);
  EXPECT_EQ(dm->getDataModel(), dmDWI);
  EXPECT_EQ(dm->getXaxisScale(), xsFlipAngle);
  EXPECT_EQ(dm->getXmin(), 1);
  EXPECT_EQ(dm->getXmax(), 3);
  domain.setXDataOffset(7);
  domain.setXAxisOffset(2);
  EXPECT_EQ(dm->getXDataOffset(), 7);
  EXPECT_EQ(dm->getXAxisOffset(), 2);
  EXPECT_EQ(dm->getFittedCurve(), nullptr);
  EXPECT_EQ(dm->getFrameWidth(), 450);
  EXPECT_EQ(dm->getObservable(), static_cast<Observable *>(&domain));
  // The domain hands back the very vectors it was given, not copies, so the caller has to keep
  // them alive while the domain uses them.
  EXPECT_EQ(domain.getXdata(), &x);
  EXPECT_EQ(domain.getYdata(), &y);
  EXPECT_EQ(domain.getAIF(), &aif);
  EXPECT_EQ(domain.getYaxisScale(), ysLog);
  domain.updateXDataRangeLines();
  domain.updateROICurve();
  // In order: end, the range values, the range lines and the curve.
  EXPECT_EQ(w.seen, std::vector<int>({0, 4, 3, 5}));

  // Binding again publishes on the new window; the old one keeps its cookie.
  CookieWindow other;
  domain.SetRefWinDomainIF(&other);
  EXPECT_EQ(other.getCookie("DataModDomainInterface"), window.getCookie("DataModDomainInterface"));
  EXPECT_EQ(domain.getRefWinDomainIF(), &other);
  // A copy carries every field.
  TDataModDomain copy(domain);
  EXPECT_EQ(copy.getXmin(), 1);
  EXPECT_EQ(copy.getXDataOffset(), 7);
  EXPECT_EQ(copy.getDataModel(), dmDWI);
  // The copy shares the same input vector; only the pointer is duplicated.
  EXPECT_EQ(copy.getAIF(), &aif);
}

TEST_F(DataModDomainTest, RequestWithoutCurveEndsAfterDataWanted) {
  TDataModDomain domain;
  FakeCurveWindow w(domain);
  domain.setDataModel(dmKinetic);
  // No curve was set on the window, so the request stops quietly: no message, no report and no
  // notification 2.
  domain.doDataMod();
  EXPECT_EQ(w.seen, std::vector<int>({1}));
  EXPECT_TRUE(sink.texts.empty());
  EXPECT_EQ(reports.count, 0);
}

TEST_F(DataModDomainTest, WrongScaleShowsTheModelsMessage) {
  const std::string tail = ".\nPlease set to correct scale in 'Axis Options'";
  struct Case {
    DataModel model;
    std::string text;
  } cases[] = {
      {dmKinetic, "X-axis scale must be set to 'Image Time' to perform kinetic curve fit"},
      {dmT1InversionRecovery, "X-axis scale must be set to 'Inversion Time' to perform T1 relaxation fit"},
      {dmT1MultiFlip,
       "X-axis scale must be set to 'flip angle' to perform T1 relaxation fit from multi-flip series"},
      {dmT2, "X-axis scale must be set to 'Echo Time' to perform T2 relaxation fit"},
      {dmDWI, "X-axis scale must be set to 'b-value' to perform DWI curve fit"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    sink.texts.clear();
    TDataModDomain domain;
    FakeCurveWindow w(domain);
    // Image number suits none of the five models. The eight samples are otherwise present, so the
    // refusal comes from the scale alone.
    w.set(Ramp(8, 2), Line(Ramp(8, 2), 10, 1), xsImageNumber);
    domain.setDataModel(c.model);
    domain.doDataMod();
    EXPECT_EQ(sink.texts, std::vector<std::string>({c.text + tail}));
    // The scale is checked after the data has been asked for, since the window supplies the scale
    // along with the curve, and before any fit.
    EXPECT_EQ(w.seen, std::vector<int>({1}));
    EXPECT_EQ(reports.count, 0);
  }
}

TEST_F(DataModDomainTest, GammaVariateAndLineFitOnAnyScale) {
  std::vector<float> x = Ramp(20, 1), gamma;
  for (float t : x)
    gamma.push_back(t > 2 ? 50.0f * std::pow(t - 2, 2.0f) * std::exp(-(t - 2) / 1.5f) : 0.0f);
  // Neither model ties x to a physical quantity, so the same samples must fit under every scale
  // without a message.
  for (XAxisScale scale : {xsImageNumber, xsEchoTime, xsBValue}) {
    for (DataModel model : {dmGammaVariate, dmLinear}) {
      SCOPED_TRACE(std::to_string(scale) + " " + std::to_string(model));
      TDataModDomain domain;
      FakeCurveWindow w(domain);
      w.set(x, model == dmLinear ? Line(x, 3, 2) : gamma, scale);
      domain.setDataModel(model);
      domain.doDataMod();
      EXPECT_TRUE(sink.texts.empty());
      EXPECT_EQ(w.seen, std::vector<int>({1, 2}));
      EXPECT_EQ(w.fitted.size(), x.size());
    }
  }
}

TEST_F(DataModDomainTest, FitHandsOverItsCurveAndOneReport) {
  TDataModDomain domain;
  FakeCurveWindow w(domain);
  std::vector<float> x = Ramp(10, 1);
  w.set(x, Line(x, 5, -0.5f), xsTime);
  domain.setDataModel(dmLinear);
  domain.doDataMod();
  EXPECT_EQ(w.seen, std::vector<int>({1, 2}));
  ASSERT_EQ(w.fitted.size(), 10u);
  EXPECT_EQ(reports.count, 1);
  // The report is made while the domain still offers the fitted curve. Once doDataMod returns the
  // curve is gone, so a window has to take its values when notification 2 arrives, as w.fitted
  // does here.
  EXPECT_TRUE(reports.fittedDuringReport);
  EXPECT_EQ(domain.getFittedCurve(), nullptr);
  // The fitted line lies close to the samples.
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(w.fitted[i], 5 - 0.5f * x[i], 0.5f);
}

TEST_F(DataModDomainTest, FailingFitShowsUnableToFit) {
  TDataModDomain domain;
  FakeCurveWindow w(domain);
  // A zero at the middle echo makes the start rate infinite.
  std::vector<float> te = {10, 20, 30, 40, 50, 60}, s = {900, 700, 0, 400, 300, 250};
  w.set(te, s, xsEchoTime);
  domain.setDataModel(dmT2);
  domain.doDataMod();
  EXPECT_EQ(sink.texts, std::vector<std::string>({"Unable to fit curve"}));
  EXPECT_EQ(w.seen, std::vector<int>({1}));
  EXPECT_EQ(domain.getFittedCurve(), nullptr);
  EXPECT_EQ(reports.count, 0);
  // The engine's own error names its cause; the fit reports it as false.
  TCurveFitUnit u(&domain);
  EXPECT_FALSE(u.fitCurve());
  EXPECT_EQ(u.lastError(), "Unable to fit curve. Returned exception: Operation aborted");
  try {
    u.doLSQFit();
    ADD_FAILURE() << "no error";
  } catch (const std::exception &e) {
    EXPECT_STREQ(e.what(), "Unable to fit curve. Returned exception: Operation aborted");
  }
}

TEST_F(DataModDomainTest, YScaleChangesNoResult) {
  std::vector<float> te = {10, 20, 30, 40, 50, 60, 70, 80};
  std::vector<float> s;
  // Alternating errors of 4 and -3 keep the fit from being exact, so a fit on transformed signals
  // would give different values.
  for (float t : te)
    s.push_back(1000.0f * std::exp(-t / 45.0f) + (static_cast<int>(t) % 20 ? 4.0f : -3.0f));
  std::vector<std::vector<float>> results;
  for (YAxisScale scale : {ysNone, ysLog, ysDeltaR2}) {
    TDataModDomain domain;
    FakeCurveWindow w(domain);
    w.set(te, s, xsEchoTime);
    w.yScale = scale;
    domain.setDataModel(dmT2);
    domain.doDataMod();
    results.push_back(w.fitted);
  }
  // The length is checked first because three empty results would also compare equal. The
  // comparison is exact, with no tolerance: the y scale must not enter the calculation at all.
  ASSERT_EQ(results[0].size(), te.size());
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

} // namespace
