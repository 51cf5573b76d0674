// The multi-channel window's tools without widgets: which flags, buttons and
// domain calls each handler leaves, and the states the action updates give.

#include "plugins/layerblend/MCFormTools.h"
#include "app/tests/AppTestSupport.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// The domain is declared before the tools, which receive its address, so it is built first and
// destroyed last. GoogleTest makes a new fixture for each test, so flags and recorded calls start
// fresh.
struct MCFormToolsTest : ::testing::Test {
  StateMCDomain domain;
  MCFormTools tools{&domain};
  MessageCatcher messages;
};

// The same handler is pressed twice: the first press enters interaction mode 0 (imNone), the
// second goes back to mode 1, tracing. Whole call lists are compared, so an added query or a
// changed order fails the test as well.
TEST_F(MCFormToolsTest, RoiMeasuringOnLeavesTracingAndOffRestoresIt) {
  tools.fRoiActionExecute();
  EXPECT_TRUE(tools.fRoiOn);
  EXPECT_FALSE(tools.fPxTraceOn);
  EXPECT_TRUE(tools.buttons.imgInteractionDown);
  EXPECT_FALSE(tools.buttons.pixTraceDown);
  EXPECT_EQ(domain.r_getInteractionMode, TMCDomainInterface::imNone);
  EXPECT_EQ(domain.calls, (Calls{"getVoiIsSet()", "setInteractionMode(0, true)", "setRoiState(true, true)"}));

  domain.calls.clear();
  tools.fRoiActionExecute();
  EXPECT_FALSE(tools.fRoiOn);
  EXPECT_TRUE(tools.fPxTraceOn);
  EXPECT_TRUE(tools.buttons.pixTraceDown);
  EXPECT_FALSE(tools.buttons.imgInteractionDown);
  EXPECT_EQ(domain.calls,
            (Calls{"getVoiIsSet()", "setInteractionMode(1, true)", "setRoiState(false, true)"}));
}

// Tools that exclude each other are ended before the new one starts: pixel editing goes first,
// then the VOI, and only then are the mode and the ROI state set. The domain must report the VOI
// as on, because toggleTargetVoi is a toggle and would otherwise switch it on.
TEST_F(MCFormToolsTest, RoiMeasuringOnEndsPixelEditingAndTheVoi) {
  domain.r_getVoiIsSet = true;
  domain.r_targetVoiOn = true;
  tools.fPixEditOn = true;
  tools.ImgInteractionToolButtonClick(); // leaves fPxTraceOn: the switch-off step still runs
  EXPECT_TRUE(tools.fPxTraceOn);
  domain.calls.clear();
  tools.fRoiActionExecute();
  EXPECT_EQ(domain.calls,
            (Calls{"getVoiIsSet()", "setPixEditState(false, true)", "targetVoiOn()", "toggleTargetVoi()",
                   "setInteractionMode(0, true)", "setRoiState(true, true)"}));
  EXPECT_FALSE(tools.fPixEditOn);
  EXPECT_FALSE(tools.fVoiOn);
  EXPECT_FALSE(domain.r_targetVoiOn);
}

// Three presses are followed: refused without a VOI, accepted with one, then switched off. The
// refusal must leave the domain untouched apart from the query.
TEST_F(MCFormToolsTest, LesionSegmentationNeedsAVoiAndHidesTheMaskWhenSwitchedOff) {
  tools.PixEditActionExecute();
  EXPECT_EQ(messages.texts,
            (Calls{"Volume of interest must be defined before initiating lesion segmentation"}));
  EXPECT_FALSE(tools.fPixEditOn);
  EXPECT_EQ(domain.calls, (Calls{"getVoiIsSet()"}));

  domain.r_getVoiIsSet = true;
  domain.r_targetVoiOn = true;
  tools.fRoiOn = true;
  domain.calls.clear();
  tools.PixEditActionExecute();
  EXPECT_TRUE(tools.fPixEditOn);
  EXPECT_TRUE(tools.pixEditChecked);
  EXPECT_FALSE(tools.fRoiOn);
  EXPECT_FALSE(domain.r_targetVoiOn);
  EXPECT_EQ(domain.Calls("setPixEditState"), (Calls{"setPixEditState(true, true)"}));

  // Off again, even with no VOI left: the mask goes before the state.
  domain.r_getVoiIsSet = false;
  // getVoiIsSet is still asked and answers false here, but that blocks only switching on.
  // Otherwise a user who lost the VOI could not leave segmentation.
  domain.calls.clear();
  tools.PixEditActionExecute();
  EXPECT_FALSE(tools.fPixEditOn);
  EXPECT_EQ(domain.calls, (Calls{"getVoiIsSet()", "targetVoiOn()", "setDisplayLesionMask(false)",
                                 "setPixEditState(false, true)"}));
}

TEST_F(MCFormToolsTest, TheVoiEndsRoiMeasuringAndSwitchesTheInteractionMode) {
  tools.fRoiOn = true;
  domain.r_targetVoiOn = true;
  tools.fVoiActionExecute();
  // It was on: ROI off, toggled off, tracing mode.
  EXPECT_FALSE(tools.fRoiOn);
  EXPECT_EQ(domain.calls,
            (Calls{"getActiveDispWin()", "targetVoiOn()", "setRoiState(false, true)",
                   "setIsModifiedMaskVoi(true)", "toggleTargetVoi()", "setIsModifiedMaskVoi(true)",
                   "targetVoiOn()", "setInteractionMode(1, true)"}));
  // The first press left the domain's VOI off, so this one switches it on, with mode 0 in place of
  // tracing.
  domain.calls.clear();
  tools.fVoiActionExecute();
  EXPECT_EQ(domain.calls.back(), "setInteractionMode(0, true)");
  EXPECT_TRUE(tools.buttons.voiDown);

  // Never while the functional viewer is the active display.
  domain.r_getActiveDispWin = 4;
  domain.calls.clear();
  tools.fVoiActionExecute();
  EXPECT_EQ(domain.calls, (Calls{"getActiveDispWin()"}));
}

// The ROI and VOI states are asked of the domain, while pixel editing is taken from the tools' own
// flag, so no query for it appears in the list.
TEST_F(MCFormToolsTest, ResetSwitchesOffWhatTheDomainAndTheFlagReport) {
  domain.r_getRoiOn = true;
  domain.r_targetVoiOn = true;
  tools.fPixEditOn = true;
  tools.ResetToolButtonClick();
  EXPECT_EQ(domain.calls, (Calls{"getRoiOn()", "setRoiState(false, true)", "setPixEditState(false, true)",
                                 "targetVoiOn()", "targetVoiOn()", "toggleTargetVoi()", "Reset()"}));
  EXPECT_FALSE(tools.fRoiOn || tools.fPixEditOn || tools.fVoiOn);

  // With everything already off, the second press makes no state changes but still ends in
  // Reset().
  domain.calls.clear();
  tools.ResetToolButtonClick();
  EXPECT_EQ(domain.calls, (Calls{"getRoiOn()", "targetVoiOn()", "Reset()"}));
}

// Here the ROI is judged by fRoiOn and not by getRoiOn, unlike in Reset. The tracing mode comes
// last, after the other tools have been switched off.
TEST_F(MCFormToolsTest, TracingButtonEndsEveryToolThenTraces) {
  tools.fPixEditOn = tools.fRoiOn = true;
  domain.r_targetVoiOn = true;
  tools.PixTraceInteractionToolButtonClick();
  EXPECT_EQ(domain.calls,
            (Calls{"setPixEditState(false, true)", "targetVoiOn()", "targetVoiOn()", "toggleTargetVoi()",
                   "setRoiState(false, true)", "setInteractionMode(1, true)"}));
}

// Choosing a shape must not start measuring: the shape's number goes to the domain and fRoiOn
// stays false.
TEST_F(MCFormToolsTest, TheRoiShapeIsOnlyRecorded) {
  tools.SetRoiShape(TMCDomainInterface::rtRectangle);
  EXPECT_EQ(domain.calls, (Calls{"setRoiType(2)"}));
  EXPECT_FALSE(tools.fRoiOn);
}

// The expected states are filled by position, so reordering the fields of MCToolStates shifts the
// values in each row. The leading number is the ROI icon: 57 for the spline, 29 for freehand, 60
// for the rectangle.
TEST_F(MCFormToolsTest, UpdatesFollowTheDomain) {
  const struct {
    const char *label;
    int dispWin;
    bool pixEdit, hasOverlay, coreg;
    TMCDomainInterface::eRoiType roi;
    MCToolStates expected;
  } table[] = {
      {"structural panel",
       1,
       false,
       true,
       false,
       TMCDomainInterface::rtSpline,
       {57, false, true, false, true, true, true, false, true, true, true}},
      {"pixel editing",
       2,
       true,
       false,
       false,
       TMCDomainInterface::rtFreehand,
       {29, false, true, true, true, false, false, false, true, false, false}},
      {"functional viewer, co-registration check",
       4,
       false,
       true,
       true,
       TMCDomainInterface::rtRectangle,
       {60, false, true, false, false, true, true, false, false, true, false}},
  };
  // One fixture serves all the rows, so each row must set every domain answer it depends on, or it
  // would inherit the previous row's.
  for (const auto &row : table) {
    SCOPED_TRACE(row.label);
    domain.r_getActiveDispWin = row.dispWin;
    domain.r_getPixEditOn = row.pixEdit;
    domain.r_getHasOverlay = row.hasOverlay;
    domain.r_getCheckCoregStatusOn = row.coreg;
    domain.r_getRoiType = row.roi;
    const MCToolStates s = tools.Update();
    const MCToolStates &e = row.expected;
    EXPECT_EQ(s.roiIcon, e.roiIcon);
    EXPECT_EQ(s.pixEditEnabled, e.pixEditEnabled);
    EXPECT_EQ(s.pixEditChecked, e.pixEditChecked);
    EXPECT_EQ(s.pixTraceEnabled, e.pixTraceEnabled);
    EXPECT_EQ(s.imgInteractionEnabled, e.imgInteractionEnabled);
    EXPECT_EQ(s.voiEnabled, e.voiEnabled);
    EXPECT_EQ(s.maskEnabled, e.maskEnabled);
    EXPECT_EQ(s.ovlEnabled, e.ovlEnabled);
  }
  // This sets the tools' own flag, where the table set the domain's answer: the flag disables the
  // ROI action. Shape number 7 has no icon and gives -1.
  tools.fPixEditOn = true;
  EXPECT_FALSE(tools.Update().roiEnabled);
  EXPECT_EQ(MCFormTools::RoiIcon(7), -1);
}

} // namespace
