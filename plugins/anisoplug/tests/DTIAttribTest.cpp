/*
 * Checks how the diffusion tensor settings travel to and from the settings file, and how the
 * configuration folders come into being. The fixture writes and lists keys of the DTISettings
 * section directly, so loading and saving are each tested against the file itself and not only
 * against one another. Each load goes into a fresh object, which shows the defaults wherever a key
 * is missing. The screen size comes from a replaceable provider and decides the dialog's place
 * when none is stored. The tests work on real files and folders, so the order of writing, loading
 * and removing within each one matters.
 */
#include "plugins/anisoplug/DTIAttrib.h"
#include "parameters/ScreenSize.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "plugins/anisoplug/tests/DiffusionTestSupport.h"
#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class DTIAttribTest : public DiffusionTest {
protected:
  void TearDown() override {
    // The provider is global, so the fixed screen of one test would otherwise reach the next.
    setScreenSizeProvider(nullptr);
    DiffusionTest::TearDown();
  }
  static void put(const std::string &key, const std::string &value) {
    plat::TIniFile(IniSeriesdesk::getFileName()).WriteString("DTISettings", key, value);
  }
  // Returns the key names in the order in which they stand in the file, which the save test relies
  // on.
  static std::vector<std::string> keys() {
    plat::TStringList list;
    plat::TIniFile(IniSeriesdesk::getFileName()).ReadSection("DTISettings", &list);
    return list.Lines();
  }
};

TEST_F(DTIAttribTest, MissingSectionKeepsDefaultsAndPlacesTheDialog) {
  // Odd sizes show the rounding: 1921 / 2 gives 960 and 1083 / 4 gives 270, both with the fraction
  // dropped.
  setScreenSizeProvider([] { return ScreenSize{1921, 1083}; });
  DTIAttrib a;
  a.LoadFromFile();
  EXPECT_EQ(a.DialogPosition[0], 960);
  EXPECT_EQ(a.DialogPosition[1], 270);
  EXPECT_EQ(a.TracksSaveFile, filesFolders::getPersonalDocuments() + "fibertracts.ftr");
  EXPECT_EQ(a.FiberTrackingDescription, "My fiber tracts");
  EXPECT_FLOAT_EQ(a.FiberTrackingFAThreshold, 0.25f);
  EXPECT_EQ(a.FiberTrackingMethod, 1);
  EXPECT_TRUE(a.fDoDTImap && a.fDoDTI_FA_map && a.DoFiberTracking && a.AutoDetectNoiseLevel);
  EXPECT_FALSE(a.fDoDTI_TraceW_map || a.DoAveraging || a.doSmooth || a.DTIConfigOverrideHeader);
  EXPECT_EQ(a.NoiseLevel, 40);
  EXPECT_EQ(a.fDoDTIInterpolateTo, 0);

  // A stored -1 is a real position and must not be taken for a missing value. It has to come back
  // unchanged instead of the computed 960.
  put("DialogPosition[0]", "-1");
  put("DialogPosition[1]", "200");
  DTIAttrib b;
  b.LoadFromFile();
  EXPECT_EQ(b.DialogPosition[0], -1);
  EXPECT_EQ(b.DialogPosition[1], 200);
}

TEST_F(DTIAttribTest, SavedKeysLoadBackInTheirOrder) {
  // Values such as method 0, noise level 77 and FA threshold 0.3 differ from the defaults 1, 40
  // and 0.25, so the second object can have them only from the file.
  DTIAttrib a;
  a.DoDTIAnatomicReference = true;
  a.TracksSaveFile = "/tmp/tracts.ftr";
  a.FiberTrackingDescription = "Arcuate";
  a.SaveFiberTracks = true;
  a.MaxFAIntensityScale = 0.5f;
  a.FiberTrackingFAThreshold = 0.3f;
  a.FiberTrackingAngleThreshold = 0.8f;
  a.FiberTrackingMethod = 0;
  a.FiberTrackingMinLength = 12.5f;
  a.FiberTrackingNumSeeds = 4;
  a.DoFiberTracking = false;
  a.fDoDTImap = false;
  a.fDoDTI_FA_map = false;
  a.fDoDTI_TraceW_map = true;
  a.fDoDTI_meandiff_map = true;
  a.fDoDTI_eigenvalues_map = true;
  a.fDoDTIMotionCorrection = true;
  a.fDoDTIEddyCorrection = true;
  a.fDoDTIInterpolateTo = 256;
  a.doSmooth = true;
  a.NoiseLevel = 77;
  a.AutoDetectNoiseLevel = false;
  a.ShowNoiseLevel = false;
  a.DialogPosition[0] = 11;
  a.DialogPosition[1] = 22;
  a.DoAveraging = true;
  a.DTIConfigOverrideHeader = true;
  // Set although it has no key in the list below: the loaded object must show false again, which
  // proves that this flag lasts for the session only.
  a.DisplayMaps = true;
  a.SaveToFile();

  const std::vector<std::string> expected = {"DoDTIAnatomicReference",
                                             "TracksSaveFile",
                                             "FiberTrackingDescription",
                                             "SaveFiberTracks",
                                             "MaxFAIntensityScale",
                                             "FiberTrackingFAThreshold",
                                             "FiberTrackingAngleThreshold",
                                             "FiberTrackingMethod",
                                             "FiberTrackingMinLength",
                                             "FiberTrackingNumSeeds",
                                             "DoFiberTracking",
                                             "fDoDTImap",
                                             "fDoDTI_FA_map",
                                             "fDoDTI_TraceW_map",
                                             "fDoDTI_meandiff_map",
                                             "fDoDTI_eigenvalues_map",
                                             "fDoDTIMotionCorrection",
                                             "fDoDTIEddyCorrection",
                                             "fDoDTIInterpolateTo",
                                             "doSmooth",
                                             "NoiseLevel",
                                             "AutoDetectNoiseLevel",
                                             "ShowNoiseLevel",
                                             "DialogPosition[0]",
                                             "DialogPosition[1]",
                                             "DoAveraging",
                                             "DTIConfigOverrideHeader"};
  // Comparing whole lists makes an added, missing, renamed or moved key fail alike.
  EXPECT_EQ(keys(), expected);

  DTIAttrib b;
  b.LoadFromFile();
  EXPECT_TRUE(b.DoDTIAnatomicReference);
  EXPECT_EQ(b.TracksSaveFile, "/tmp/tracts.ftr");
  EXPECT_EQ(b.FiberTrackingDescription, "Arcuate");
  EXPECT_TRUE(b.SaveFiberTracks);
  // The numbers pass through text, so they are compared with a tolerance of a few units in the
  // last place.
  EXPECT_FLOAT_EQ(b.MaxFAIntensityScale, 0.5f);
  EXPECT_FLOAT_EQ(b.FiberTrackingFAThreshold, 0.3f);
  EXPECT_FLOAT_EQ(b.FiberTrackingAngleThreshold, 0.8f);
  EXPECT_EQ(b.FiberTrackingMethod, 0);
  EXPECT_FLOAT_EQ(b.FiberTrackingMinLength, 12.5f);
  EXPECT_EQ(b.FiberTrackingNumSeeds, 4);
  EXPECT_FALSE(b.DoFiberTracking || b.fDoDTImap || b.fDoDTI_FA_map);
  EXPECT_TRUE(b.fDoDTI_TraceW_map && b.fDoDTI_meandiff_map && b.fDoDTI_eigenvalues_map);
  EXPECT_TRUE(b.fDoDTIMotionCorrection && b.fDoDTIEddyCorrection);
  EXPECT_EQ(b.fDoDTIInterpolateTo, 256);
  EXPECT_TRUE(b.doSmooth);
  EXPECT_EQ(b.NoiseLevel, 77);
  EXPECT_FALSE(b.AutoDetectNoiseLevel || b.ShowNoiseLevel);
  EXPECT_EQ(b.DialogPosition[0], 11);
  EXPECT_EQ(b.DialogPosition[1], 22);
  EXPECT_TRUE(b.DoAveraging && b.DTIConfigOverrideHeader);
  EXPECT_FALSE(b.DisplayMaps);
}

TEST_F(DTIAttribTest, ConfigurationFoldersAreMadeOnFirstUse) {
  const std::string common = filesFolders::getCommonVelmoraneFolder();
  // Removing a folder that is not there is no error, so the test starts from the same state on any
  // machine.
  std::filesystem::remove_all(common + "DTI_Configurations");
  EXPECT_EQ(DTIAttrib::GetInstance()->GetConfigurationPath(false), common + "DTI_Configurations/");
  EXPECT_TRUE(std::filesystem::is_directory(common + "DTI_Configurations"));
  // Asking for the common path must not create the user's subfolder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(common + "DTI_Configurations/User"));
  // Removed again so that the next call has to make both levels. It goes to the same instance, so
  // a folder made once may not simply be remembered as present.
  std::filesystem::remove_all(common + "DTI_Configurations");
  EXPECT_EQ(DTIAttrib::GetInstance()->GetConfigurationPath(true), common + "DTI_Configurations/User/");
  EXPECT_TRUE(std::filesystem::is_directory(common + "DTI_Configurations/User"));
}

} // namespace
