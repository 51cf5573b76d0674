/*
 * Checks how the static settings of ThreeDAttrib travel to the settings file and back. One test
 * loads with no section in the file; the other saves changed values, resets memory and loads
 * again. The settings are static and so outlive a test, which is why both tests lean on the reset
 * that VolumeTest does before and after each one. The fixture's two helpers reach the file
 * directly, so that the tests can see and place keys without going through the class.
 */
#include "plugins/volumetrix/core/ThreeDAttrib.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "plugins/volumetrix/core/tests/VolumeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ThreeDAttribTest : public VolumeTest {
protected:
  // Bypasses SaveToFile, so a test can place a key that SaveToFile leaves out.
  static void put(const std::string &key, const std::string &value) {
    plat::TIniFile(IniSeriesdesk::getFileName()).WriteString("3DSettings", key, value);
  }
  // Gives the key names without their values, in the order in which the section lists them.
  static std::vector<std::string> keys() {
    plat::TStringList list;
    plat::TIniFile(IniSeriesdesk::getFileName()).ReadSection("3DSettings", &list);
    return list.Lines();
  }
};

TEST_F(ThreeDAttribTest, MissingSectionKeepsEveryDefault) {
  ThreeDAttrib::LoadFromFile();
  EXPECT_EQ(ThreeDAttrib::TextureMappingSupported, -1);
  EXPECT_TRUE(ThreeDAttrib::DTIViewerFiberColorDir);
  EXPECT_FALSE(ThreeDAttrib::DTIViewerWinLevel);
  EXPECT_TRUE(ThreeDAttrib::DTIViewerOrientationBox);
  EXPECT_TRUE(ThreeDAttrib::DTIViewerTextureInterpolation);
  EXPECT_EQ(ThreeDAttrib::DTIViewerPosition[0], -1);
  EXPECT_EQ(ThreeDAttrib::DTIViewerPosition[1], -1);
  EXPECT_EQ(ThreeDAttrib::AVIFrameRate, 5);
  EXPECT_EQ(ThreeDAttrib::DTIViewerAnimationOutput, 0);
  EXPECT_TRUE(ThreeDAttrib::DTIViewerFiberProperties);
  EXPECT_EQ(ThreeDAttrib::DTIViewerFiberOpacity, 20);
  EXPECT_TRUE(ThreeDAttrib::DTIViewerUseRoi);
  EXPECT_FALSE(ThreeDAttrib::DTIViewerExportEnabled);
}

TEST_F(ThreeDAttribTest, TextureSupportIsReadButNeverWritten) {
  // What SaveToFile writes, in its order, with the brackets kept.
  ThreeDAttrib::TextureMappingSupported = 1;
  ThreeDAttrib::DTIViewerPosition[0] = 40;
  ThreeDAttrib::DTIViewerPosition[1] = 60;
  ThreeDAttrib::AVIFrameRate = 12;
  ThreeDAttrib::DTIViewerExportEnabled = true;
  ThreeDAttrib::SaveToFile();
  const std::vector<std::string> expected = {"DTIViewerFiberColorDir",
                                             "DTIViewerWinLevel",
                                             "DTIViewerOrientationBox",
                                             "DTIViewerTextureInterpolation",
                                             "DTIViewerPosition[0]",
                                             "DTIViewerPosition[1]",
                                             "AVIFrameRate",
                                             "DTIViewerAnimationOutput",
                                             "DTIViewerFiberProperties",
                                             "DTIViewerFiberOpacity",
                                             "DTIViewerUseRoi",
                                             "DTIViewerExportEnabled"};
  // Compares the whole list, so an added, missing or reordered key fails here, as would
  // TextureMappingSupported, set to 1 above.
  EXPECT_EQ(keys(), expected);

  // Without this reset the values 40, 60 and 12 would still be in memory, and the checks below
  // would pass even if loading did nothing.
  ThreeDAttrib::Reset();
  ThreeDAttrib::LoadFromFile();
  EXPECT_EQ(ThreeDAttrib::TextureMappingSupported, -1);
  EXPECT_EQ(ThreeDAttrib::DTIViewerPosition[0], 40);
  EXPECT_EQ(ThreeDAttrib::DTIViewerPosition[1], 60);
  EXPECT_EQ(ThreeDAttrib::AVIFrameRate, 12);
  EXPECT_TRUE(ThreeDAttrib::DTIViewerExportEnabled);

  // Only a 1 placed in the file switches it on.
  put("TextureMappingSupported", "1");
  ThreeDAttrib::LoadFromFile();
  EXPECT_EQ(ThreeDAttrib::TextureMappingSupported, 1);
}

} // namespace
