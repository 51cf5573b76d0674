// The VAI strip's decisions on a series: "Set as ADC series" and a series
// dropped on the functional panel.

#include "plugins/vesselscope/VAIStripRules.h"
#include "app/tests/AppTestSupport.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"
#include "plugins/vesselscope/ROIAnalyzer.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// Stands in for a dropped perfusion series whose number of echo times is chosen by each table row;
// the drop is refused or accepted partly on getTeCount().
class EchoWindow : public TestWindow {
public:
  int echoes;
  explicit EchoWindow(int echoes_) : TestWindow("perfusion"), echoes(echoes_) {}
  int getTeCount() override { return echoes; }
};

// Sets up a loaded structural series with the real analyser attached to it. The analyser is a
// singleton, so it is deleted both before and after each test; otherwise it would keep pointing at
// a window of a test that has ended.
struct VAIStripTest : ::testing::Test {
  StateMCDomain domain;
  ListHost host;
  TestWindow structural{"T1"};
  MessageCatcher messages;

  void SetUp() override {
    ROIAnalyzer::deleteInstance();
    structural.cookies["MCDomainInterface"] = static_cast<TMCDomainInterface *>(&domain);
    ROIAnalyzer::getInstance()->setInterface(&structural);
    domain.r_getMPRDomain = &structural;
    // The plug-in writes into the domain's own call log, so one list holds the order of plug-in
    // runs and domain calls. The dropped series test relies on this to compare the two positions.
    host.Add("Volumetrix").onPerform = [this](unsigned i) {
      domain.calls.push_back("Volumetrix " + std::to_string(i));
    };
    // Attaching the analyser may already have logged domain calls; the tests start from an empty
    // log.
    domain.calls.clear();
  }
  void TearDown() override { ROIAnalyzer::deleteInstance(); }
};

TEST_F(VAIStripTest, SetAsADCseries) {
  TestWindow map, dynamic, single;
  map.derived = true;
  dynamic.multiDim = true;
  // Records the ADC series it is given.
  struct ADCDomain : StateMCDomain {
    WinDomainInterface *adc = nullptr;
    void setADCDomain(WinDomainInterface *w) override { adc = w; }
  };
  // Each row gives the window, the messages expected and the window the domain should end up with.
  // A null window is refused silently, while derived and dynamic images are refused with a
  // message.
  const struct {
    WinDomainInterface *window;
    Calls messages;
    WinDomainInterface *adc;
  } table[] = {
      {nullptr, {}, nullptr},
      {&map, {"Derived images cannot be set as ADC series"}, nullptr},
      {&dynamic, {"dynamic image series cannot be set as ADC series"}, nullptr},
      {&single, {}, &single},
  };
  for (const auto &row : table) {
    messages.texts.clear();
    // A fresh domain for each row, so a series accepted by one row cannot satisfy the next.
    ADCDomain adcDomain;
    vaistrip::SetAsADCseries(row.window, &adcDomain);
    EXPECT_EQ(messages.texts, row.messages);
    EXPECT_EQ(adcDomain.adc, row.adc);
  }
}

TEST_F(VAIStripTest, ADroppedSeries) {
  // The rows walk through the refusals and then the two accepted cases. "set" means the domain
  // holds the window as its functional series afterwards; "extracted" means the analyser asked for
  // the scan list. Without Volumetrix the series stays set, although the message reports an abort
  // and nothing is extracted.
  const struct {
    const char *name;
    int echoes;
    bool multiDim, canConvert, volumetrix;
    int orientation;
    Calls windowCalls;
    const char *message; // null: none
    bool set, extracted;
  } table[] = {
      {"three echo times, after its scroll switch",
       3,
       true,
       false,
       true,
       0,
       {"scrollComboChange(0)", "scrollAndUpdate(0)", "scrollComboChange(1)"},
       "Sorry, the perfusion series can only contain one or two echo times ",
       false,
       false},
      {"a failed conversion",
       2,
       false,
       false,
       true,
       0,
       {"set4D"},
       "Unable to create 4D dynamic series.",
       false,
       false},
      {"undetermined orientation",
       2,
       true,
       false,
       true,
       3,
       {"scrollComboChange(0)", "scrollAndUpdate(0)", "scrollComboChange(1)"},
       "Sorry, unable to determine image orientation for selected perfusion series.",
       false,
       false},
      {"a converted dual-echo series", 2, false, true, true, 0, {"set4D"}, nullptr, true, true},
      {"without Volumetrix",
       1,
       true,
       false,
       false,
       0,
       {"scrollComboChange(0)", "scrollAndUpdate(0)", "scrollComboChange(1)"},
       "3D module not found. Operation aborted",
       true,
       false},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.name);
    EchoWindow w(row.echoes);
    w.multiDim = row.multiDim;
    w.canConvert4D = row.canConvert;
    w.orientation = row.orientation;
    // The plug-in list is not refilled, so the row without Volumetrix has to stay the last one in
    // the table.
    if (!row.volumetrix)
      host.plugins.clear();
    messages.texts.clear();
    domain.calls.clear();
    vaistrip::DisplayNonMPRDomain(&host, &domain, &w);
    EXPECT_EQ(w.calls, row.windowCalls);
    EXPECT_EQ(messages.texts, row.message ? Calls{row.message} : Calls{});
    EXPECT_EQ(domain.r_getFuncDomain, row.set ? &w : nullptr);
    // Volumetrix shows the series before the analyser reads it.
    const auto shown = std::find(domain.calls.begin(), domain.calls.end(), "Volumetrix 5");
    const auto read = std::find(domain.calls.begin(), domain.calls.end(), "get4DScanList(false)");
    EXPECT_EQ(shown != domain.calls.end(), row.volumetrix && row.set);
    // If the series was read but not shown, "shown" is the end iterator and the comparison fails,
    // so this also catches a read without any display.
    EXPECT_TRUE(read == domain.calls.end() || shown < read);
    EXPECT_EQ(domain.Count("get4DScanList"), row.extracted ? 1 : 0);
    // The window dies at the end of this round. Clearing the pointer keeps the domain from holding
    // a dangling one and lets the next row start without a functional series.
    domain.r_getFuncDomain = nullptr;
  }
}

// The fixture gives the domain this same window as its MPR series. The empty call list shows that
// the refusal comes before the window is scrolled or converted.
TEST_F(VAIStripTest, TheStructuralSeriesIsNotAFunctionalOne) {
  vaistrip::DisplayNonMPRDomain(&host, &domain, &structural);
  EXPECT_EQ(messages.texts, Calls{"Sorry, cannot use same data for structural and functional series"});
  EXPECT_TRUE(structural.calls.empty());
}

} // namespace
