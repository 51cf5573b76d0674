// The rules of the arithmetic settings dialog, without widgets.

#include "mapcalc/ui/TArithmSettingsRules.h"

#include "ArithmDialogTestSupport.h"
#include "mapcalc/ArithmAttrib.h"
#include "parameters/ASLAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/tests/SettingsTestEnv.h"
#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

namespace {

// Collects message texts in place of showing them, so a test can check both the wording and that
// nothing was shown.
class Messages : public MessageSink {
public:
  int showMessage(EIconType, EDialogType, const std::string &, const std::string &text) override {
    texts.push_back(text);
    return 1;
  }
  std::vector<std::string> texts;
};

// The settings objects are shared by the whole process, so each test starts by resetting all three
// to their defaults.
class ArithmRulesTest : public SettingsTest {
protected:
  void SetUp() override {
    SettingsTest::SetUp();
    *ArithmAttrib::GetInstance() = ArithmAttrib();
    *GeneralAttrib::GetInstance() = GeneralAttrib();
    *ASLAttrib::GetInstance() = ASLAttrib();
    // The earlier sink is kept and put back in TearDown, because this one is a member and
    // disappears with the fixture.
    previous = setMessageSink(&messages);
  }
  void TearDown() override {
    setMessageSink(previous);
    SettingsTest::TearDown();
  }
  ArithmAttrib &attrib() { return *ArithmAttrib::GetInstance(); }
  Messages messages;
  MessageSink *previous = nullptr;
};

// The text is repeated here in full, so a change of wording in the rules makes the tests fail.
const char *const kPcasl =
    "This option requires a dataset containing two dynamic series\nwhere the first series "
    "represents subtracted pCASL data and\nthe second series Mo (proton density) data";

// Compares a window of one image with a window of five, which take the two different opening
// paths.
TEST_F(ArithmRulesTest, ASingleImageOpensOnTheDragAndDropPage) {
  DialogDomain one(1), many(5);
  TArithmSettingsRules a(&one), b(&many);
  EXPECT_EQ(a.page, TArithmSettingsRules::DragDropPage);
  EXPECT_FALSE(a.processButton.enabled);
  a.ArithmSettingsUpdateActionUpdate();
  EXPECT_EQ(a.processCaption, "Apply");
  EXPECT_EQ(b.page, TArithmSettingsRules::ImOpPage);
  EXPECT_TRUE(b.processButton.enabled);
  EXPECT_EQ(b.processCaption, "Process");
  EXPECT_EQ(b.avgRange.value, 5);
  // Five images divided by three as integers leave an offset of at most 1.
  EXPECT_EQ(b.avgOffset.maximum, 1);
  // Opening switches the noise display off and takes the edit's 40.
  EXPECT_FALSE(many.noiseShown);
  EXPECT_EQ(attrib().NoiseLevel, 40);
  EXPECT_FALSE(attrib().ShowNoiseLevel);
}

// The cases cover a corner, a position that already fits and overruns on either side. For the
// third, 1800 + 550 passes 1920 and 900 + 645 passes 1080, so the dialog moves to 1370 and 435.
TEST_F(ArithmRulesTest, DialogPlacement) {
  struct Case {
    int left, top, x, y;
  } cases[] = {
      {-1, -1, 0, 0}, {100, 50, 100, 50}, {1800, 900, 1920 - 550, 1080 - 645}, {-30, 2000, 0, 1080 - 645}};
  int sx = -1, sy = -1; // a screen smaller than the dialog
  // The overrun rule alone would give 500 - 550 = -50, which the final check lifts to 0.
  TArithmSettingsRules::Place(10, 10, 550, 645, 500, 600, sx, sy);
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 0);
  for (const Case &c : cases) {
    int x = 0, y = 0;
    TArithmSettingsRules::Place(c.left, c.top, 550, 645, 1920, 1080, x, y);
    EXPECT_EQ(x, c.x) << c.left;
    EXPECT_EQ(y, c.y) << c.top;
  }
}

// The test domain reports a single dynamic scan and no multiple dimensions by default, so the
// layout check fails throughout this test.
TEST_F(ArithmRulesTest, PcaslNeedsTwoDynamicSeries) {
  DialogDomain d(6);
  attrib().imArithmType = 11;
  TArithmSettingsRules r(&d); // building: no message, back to "Subtract"
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(r.workingCode, 0);
  r.SiConvComboBoxChange(11);
  EXPECT_EQ(messages.texts, std::vector<std::string>{kPcasl});
  EXPECT_EQ(r.workingCode, 0);
  EXPECT_EQ(r.siConvIndex, 0);

  // "Close" never shows the message and still stores the pCASL values.
  messages.texts.clear();
  // The code is set directly because SiConvComboBoxChange would refuse 11 for this layout.
  r.workingCode = 11;
  r.pcaslNEX.value = 3;
  r.CloseActionExecute();
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(ASLAttrib::GetInstance()->GENEX, 3);
  EXPECT_TRUE(d.scrollEnabled);
  // "Process" shows it and runs nothing.
  r.ProcessBitBtnClick();
  EXPECT_EQ(messages.texts, std::vector<std::string>{kPcasl});
  EXPECT_TRUE(d.runs.empty());
}

TEST_F(ArithmRulesTest, RoiReferenceFallsBackWithoutTheRegionTool) {
  DialogDomain d(4);
  // The region tool has to be on before the dialog is built, otherwise the stored region source
  // would fall back at once.
  d.roiOn = true;
  attrib().imSource = 2;
  TArithmSettingsRules r(&d);
  EXPECT_TRUE(r.roiSource.checked);
  // Turning the tool off changes nothing in the dialog until the enabling rules run again.
  d.roiOn = false;
  r.ArithmSettingsUpdateActionUpdate();
  EXPECT_FALSE(r.roiSource.checked);
  EXPECT_TRUE(r.currentImageSource.checked);
  EXPECT_FALSE(r.roiSource.enabled);
  // The fallback reaches the settings as well: source 2 is replaced by 0.
  r.UpdateAttributes(true);
  EXPECT_EQ(attrib().imSource, 0);
}

// One dialog goes through the codes in turn, so the flags left by one code have to be corrected by
// the next: 5 disables both edits, 6 enables them and 7 disables the second again.
TEST_F(ArithmRulesTest, ConversionEditsByCode) {
  DialogDomain d(4);
  TArithmSettingsRules r(&d);
  struct Case {
    int code;
    bool par2, par3;
    const char *label1;
  } cases[] = {{5, false, false, "TE (ms):"}, {6, true, true, "TR (ms):"}, {7, false, true, "TD (ms):"}};
  for (const Case &c : cases) {
    r.SiConvComboBoxChange(c.code);
    r.ArithmSettingsUpdateActionUpdate();
    EXPECT_TRUE(r.siConvPanel.visible) << c.code;
    EXPECT_EQ(r.seqPar2.enabled, c.par2) << c.code;
    EXPECT_EQ(r.seqPar3.enabled, c.par3) << c.code;
    EXPECT_EQ(r.seqPar1Label, c.label1);
  }
  r.SiConvComboBoxChange(6);
  r.seqPar1.value = 12;
  r.seqPar2.value = 30;
  r.seqPar3.value = 1400;
  // Refreshes the operation label and the panel flag, which UpdateAttributes needs in order to
  // copy the conversion edits.
  r.ArithmSettingsUpdateActionUpdate();
  ASSERT_TRUE(r.UpdateAttributes(false));
  EXPECT_FLOAT_EQ(GeneralAttrib::GetInstance()->TR, 12);
  EXPECT_EQ(GeneralAttrib::GetInstance()->flipAngle, 30);
  EXPECT_FLOAT_EQ(attrib().t1Baseline, 1400);
  EXPECT_EQ(r.imOpLabel, "S3 = SPGR converted SI->R1");
}

// Stored limits 0 and 2 appear as 1 and 3, and edits of 2 and 5 are stored as 1 and 4.
TEST_F(ArithmRulesTest, AverageRangeCountsFromOne) {
  GeneralAttrib::GetInstance()->preBolusMin = 0;
  GeneralAttrib::GetInstance()->preBolusMax = 2;
  DialogDomain d(10);
  // The average source has to be selected before the dialog is built, because the limits are only
  // compared when that source is in use.
  attrib().imSource = 1;
  TArithmSettingsRules r(&d);
  EXPECT_EQ(r.avrgMin.value, 1);
  EXPECT_EQ(r.avrgMax.value, 3);
  r.avrgMin.value = 2;
  r.avrgMax.value = 5;
  ASSERT_TRUE(r.UpdateAttributes(false));
  EXPECT_EQ(GeneralAttrib::GetInstance()->preBolusMin, 1);
  EXPECT_EQ(GeneralAttrib::GetInstance()->preBolusMax, 4);
  EXPECT_EQ(attrib().imSource, 1);

  // The minimum is still 2, so the maximum is raised from 1 to 2 and stored as 1.
  r.avrgMax.value = 1;
  r.UpdateAttributes(false);
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Source max cannot be less than source min.\nSetting max=min"});
  EXPECT_EQ(r.avrgMax.value, 2);
  EXPECT_EQ(GeneralAttrib::GetInstance()->preBolusMax, 1);
}

// Uses the same button on two pages: the first click computes and saves, the second only saves.
TEST_F(ArithmRulesTest, ProcessRunsOnTheArithmeticPageAndSaves) {
  DialogDomain d(4);
  TArithmSettingsRules r(&d);
  r.SiConvComboBoxChange(3);
  r.avgRange.value = 2;
  r.avgWeight.value = 3;
  r.ArithmSettingsUpdateActionUpdate();
  EXPECT_TRUE(r.averagePanel.visible);
  r.ProcessBitBtnClick();
  EXPECT_EQ(d.runs, std::vector<int>{4});
  EXPECT_EQ(attrib().blockSize, 2);
  EXPECT_EQ(attrib().averageWeight, 3);
  EXPECT_EQ(value("ArithmSettings", "imArithmType"), "3");

  r.page = TArithmSettingsRules::DragDropPage;
  // Code 7 makes the factor panel visible, without which the changed factor would not be copied.
  r.ddArithmOpComboChange(7);
  EXPECT_TRUE(r.panel1.visible);
  r.f2.value = 2.5;
  r.ProcessBitBtnClick();
  EXPECT_EQ(d.runs.size(), 1u); // "Apply" computes nothing
  EXPECT_FLOAT_EQ(attrib().Arithmf2, 2.5f);
  EXPECT_EQ(value("ArithmSettings", "dd_imArithmType"), "7");
}

// Moves the level through the check box, the edit and the closing of the dialog.
TEST_F(ArithmRulesTest, NoiseThresholdFollowsTheCheckBox) {
  DialogDomain d(4);
  TArithmSettingsRules r(&d);
  r.noiseLevelEdit.value = 120;
  r.ShowNoiseLevelCheckBoxClick(true);
  EXPECT_TRUE(d.noiseShown);
  EXPECT_EQ(d.noiseLevel, 120);
  EXPECT_TRUE(attrib().ShowNoiseLevel);
  EXPECT_EQ(attrib().NoiseLevel, 120);
  r.noiseLevelEdit.value = 80;
  // Reaches the domain at once because the box is checked.
  r.NoiseLevelEditChange();
  EXPECT_EQ(d.noiseLevel, 80);
  // Closing hides the threshold but keeps the level of 80 in the settings.
  r.FormClose(12, 34);
  EXPECT_FALSE(d.noiseShown);
  EXPECT_EQ(attrib().DialogPosition[0], 12);
  EXPECT_EQ(attrib().DialogPosition[1], 34);
  EXPECT_EQ(attrib().NoiseLevel, 80);
}

} // namespace
