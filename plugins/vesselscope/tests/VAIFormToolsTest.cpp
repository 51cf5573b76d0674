// The VAI window's tools where they differ from the multi-channel window's:
// each case starts from a state, runs one handler and checks the flags, the
// buttons and the calls on the domain.

#include "plugins/vesselscope/VAIFormTools.h"
#include "app/tests/AppTestSupport.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Calls = std::vector<std::string>;

// One row of the table: setup puts the domain and the window's flags in a starting state, handler
// is run once, then calls and check are compared with the outcome.
struct ToolCase {
  const char *name;
  std::function<void(StateMCDomain &, VAIFormTools &)> setup;
  // A pointer to member, so the loop needs the parentheses in (tools.*c.handler)() to call it on
  // that row's tools.
  void (VAIFormTools::*handler)();
  // The complete list in order: an extra query fails the case just as a missing command does.
  Calls calls;
  std::function<void(const StateMCDomain &, const VAIFormTools &)> check;
};

TEST(VAIFormToolsTest, HandlersThatDifferFromTheMultiChannelWindow) {
  const ToolCase cases[] = {
      {"tracing over the functional viewer ends ROI measuring and keeps the VOI",
       [](StateMCDomain &d, VAIFormTools &t) {
         // Window 4 is the functional viewer here. The handler asks for the active window first,
         // and the answer decides whether pixel editing and the VOI survive.
         d.r_getActiveDispWin = 4;
         d.r_targetVoiOn = true;
         t.fRoiOn = t.fPixEditOn = true;
       },
       &VAIFormTools::PixTraceInteractionToolButtonClick,
       {"getActiveDispWin()", "setRoiState(false, true)", "setInteractionMode(1, true)"},
       [](const StateMCDomain &d, const VAIFormTools &t) {
         EXPECT_TRUE(d.r_targetVoiOn);
         EXPECT_TRUE(t.fPixEditOn);
         EXPECT_FALSE(t.fRoiOn);
         EXPECT_TRUE(t.fPxTraceOn);
       }},
      {"tracing over a structural viewer also ends pixel editing and the VOI",
       [](StateMCDomain &d, VAIFormTools &t) {
         // Window 2 takes the other branch: the same flags as above now also bring
         // setPixEditState(false, true) and the VOI toggle.
         d.r_getActiveDispWin = 2;
         d.r_targetVoiOn = true;
         t.fRoiOn = t.fPixEditOn = true;
       },
       &VAIFormTools::PixTraceInteractionToolButtonClick,
       {"getActiveDispWin()", "setPixEditState(false, true)", "targetVoiOn()", "targetVoiOn()",
        "toggleTargetVoi()", "setRoiState(false, true)", "setInteractionMode(1, true)"},
       [](const StateMCDomain &d, const VAIFormTools &t) {
         // The fake's toggleTargetVoi really flips this value, so the check shows that the VOI
         // went off and was not toggled twice.
         EXPECT_FALSE(d.r_targetVoiOn);
         EXPECT_FALSE(t.fPixEditOn || t.fRoiOn);
       }},
      {"lesion segmentation starts without any VOI",
       [](StateMCDomain &, VAIFormTools &) {},
       &VAIFormTools::PixEditActionExecute,
       {"setPixEditState(true, true)"},
       [](const StateMCDomain &d, const VAIFormTools &t) {
         EXPECT_TRUE(t.fPixEditOn && t.pixEditChecked && t.buttons.lesionSegmDown);
         EXPECT_TRUE(d.r_getPixEditOn);
       }},
      {"lesion segmentation ends ROI measuring, by the window's flags only",
       [](StateMCDomain &d, VAIFormTools &t) {
         d.r_targetVoiOn = true; // switched on elsewhere: fVoiOn stays false
         t.fRoiOn = true;
       },
       &VAIFormTools::PixEditActionExecute,
       {"setRoiState(false, true)", "setPixEditState(true, true)"},
       [](const StateMCDomain &d, const VAIFormTools &) { EXPECT_TRUE(d.r_targetVoiOn); }},
      {"reset by the window's flags leaves a VOI switched on elsewhere",
       [](StateMCDomain &d, VAIFormTools &) {
         d.r_targetVoiOn = true;
         // The domain reports both ROI and VOI as on, yet the expected list holds only Reset():
         // the handler goes by the window's own flags and does not query the domain.
         d.r_getRoiOn = true;
       },
       &VAIFormTools::ResetToolButtonClick,
       {"Reset()"},
       [](const StateMCDomain &d, const VAIFormTools &) { EXPECT_TRUE(d.r_targetVoiOn); }},
      {"reset switches off what the flags say is on",
       [](StateMCDomain &d, VAIFormTools &t) {
         // The domain and fVoiOn must both say on. The flag leads to the query targetVoiOn(), and
         // its answer to the toggle; toggling a VOI that is already off would switch it on.
         d.r_targetVoiOn = true;
         t.fRoiOn = t.fPixEditOn = t.fVoiOn = true;
       },
       &VAIFormTools::ResetToolButtonClick,
       {"setRoiState(false, true)", "setPixEditState(false, true)", "targetVoiOn()", "toggleTargetVoi()",
        "Reset()"},
       [](const StateMCDomain &, const VAIFormTools &t) {
         EXPECT_FALSE(t.fRoiOn || t.fPixEditOn || t.fVoiOn);
       }},
      {"ROI measuring on while tracing ends in mode 0 with the image button down",
       [](StateMCDomain &d, VAIFormTools &t) {
         d.r_getVoiIsSet = true; // not asked: the flag stays false, the VOI stays
         // fRoiOn is left unset, so the same handler that ends measuring in the next case starts
         // it here. Pixel editing ends and mode 0 is set before the ROI state goes on.
         t.fPixEditOn = true;
       },
       &VAIFormTools::fRoiActionExecute,
       {"setPixEditState(false, true)", "setInteractionMode(0, true)", "setRoiState(true, true)"},
       [](const StateMCDomain &d, const VAIFormTools &t) {
         EXPECT_EQ(d.r_getInteractionMode, TMCDomainInterface::imNone);
         EXPECT_TRUE(t.buttons.imgInteractionDown);
         EXPECT_FALSE(t.buttons.pixTraceDown);
         EXPECT_FALSE(t.fPxTraceOn || t.fPixEditOn);
       }},
      {"ROI measuring off restores tracing",
       [](StateMCDomain &, VAIFormTools &t) { t.fRoiOn = true; },
       &VAIFormTools::fRoiActionExecute,
       {"setInteractionMode(1, true)", "setRoiState(false, true)"},
       [](const StateMCDomain &, const VAIFormTools &t) {
         // Going off runs the other way: mode 1, tracing, is set before the ROI state is cleared,
         // and the flag and the button must agree.
         EXPECT_TRUE(t.fPxTraceOn && t.buttons.pixTraceDown);
       }},
      {"the image button clears tracing and ends pixel editing",
       [](StateMCDomain &, VAIFormTools &t) { t.fPixEditOn = true; },
       &VAIFormTools::ImgInteractionToolButtonClick,
       {"setPixEditState(false, true)", "setInteractionMode(0, true)"},
       [](const StateMCDomain &, const VAIFormTools &t) { EXPECT_FALSE(t.fPxTraceOn || t.fPixEditOn); }},
  };
  for (const ToolCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A new domain and new tools for each row keep flags from leaking into the next. The domain is
    // declared first because tools holds a pointer to it and is destroyed before it.
    StateMCDomain domain;
    VAIFormTools tools{&domain};
    MessageCatcher messages;
    c.setup(domain, tools);
    // Drops whatever setup recorded, so the comparison sees the handler's calls alone.
    domain.calls.clear();
    (tools.*c.handler)();
    EXPECT_EQ(domain.calls, c.calls);
    // None of these handlers may show a message, whatever the starting state.
    EXPECT_TRUE(messages.texts.empty());
    // Runs even when the call list differs, because EXPECT does not end the test; one run reports
    // both kinds of mismatch.
    c.check(domain, tools);
  }
}

} // namespace
