/*
 * Loads and saves the diffusion tensor settings and supplies the folders of the gradient
 * configurations. kKeys ties each stored name to its field and drives saving, while the two name
 * lists decide what loading reads and in which order. A new stored field therefore needs an entry
 * in kKeys and its name in one of the lists; with the entry alone it would be written but not read
 * back. The folder functions work independently of the settings section.
 */
#include "plugins/anisoplug/DTIAttrib.h"

#include "parameters/ScreenSize.h"
#include "parameters/SettingsField.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/filesFolders.h"

#include <filesystem>
#include <system_error>

namespace {

using S = DTIAttrib;

// In the order the section is written.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, DoDTIAnatomicReference),
    VELM_SETTING(S, TracksSaveFile),
    VELM_SETTING(S, FiberTrackingDescription),
    VELM_SETTING(S, SaveFiberTracks),
    VELM_SETTING(S, MaxFAIntensityScale),
    VELM_SETTING(S, FiberTrackingFAThreshold),
    VELM_SETTING(S, FiberTrackingAngleThreshold),
    VELM_SETTING(S, FiberTrackingMethod),
    VELM_SETTING(S, FiberTrackingMinLength),
    VELM_SETTING(S, FiberTrackingNumSeeds),
    VELM_SETTING(S, DoFiberTracking),
    VELM_SETTING(S, fDoDTImap),
    VELM_SETTING(S, fDoDTI_FA_map),
    VELM_SETTING(S, fDoDTI_TraceW_map),
    VELM_SETTING(S, fDoDTI_meandiff_map),
    VELM_SETTING(S, fDoDTI_eigenvalues_map),
    VELM_SETTING(S, fDoDTIMotionCorrection),
    VELM_SETTING(S, fDoDTIEddyCorrection),
    VELM_SETTING(S, fDoDTIInterpolateTo),
    VELM_SETTING(S, doSmooth),
    VELM_SETTING(S, NoiseLevel),
    VELM_SETTING(S, AutoDetectNoiseLevel),
    VELM_SETTING(S, ShowNoiseLevel),
    VELM_SETTING(S, DialogPosition[0]),
    VELM_SETTING(S, DialogPosition[1]),
    VELM_SETTING(S, DoAveraging),
    VELM_SETTING(S, DTIConfigOverrideHeader),
};

// The dialog is placed between these two groups when no position is stored.
const char *const kLoadHead[] = {"DoDTIAnatomicReference",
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
                                 "DialogPosition[1]"};
const char *const kLoadTail[] = {"DoAveraging", "DTIConfigOverrideHeader"};

std::string EnsureFolder(const std::string &folder) {
  // create_directories also makes missing parents and accepts a folder that already exists, so
  // this can run on each request. Because ec is passed, a file system error is stored there
  // instead of thrown.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec); // answered all the same when it fails
  return folder;
}

} // namespace

// The two parts are joined without a separator, so the documents path has to bring its own.
DTIAttrib::DTIAttrib() : TracksSaveFile(filesFolders::getPersonalDocuments() + "fibertracts.ftr") {}

DTIAttrib *DTIAttrib::GetInstance() { return settingsInstance<DTIAttrib>(); }

void DTIAttrib::LoadFromFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection("DTISettings");
  loadSettingKeys(ini, *this, kKeys, kLoadHead);
  // Tested after the first group because that group reads DialogPosition. Both values must be -1
  // to count as unset; a pair such as (-1, 200) is kept. A 1920 x 1080 screen gives (960, 270).
  if (DialogPosition[0] == -1 && DialogPosition[1] == -1) {
    const ScreenSize screen = primaryScreenSize();
    DialogPosition[0] = screen.width / 2;
    DialogPosition[1] = screen.height / 4;
  }
  loadSettingKeys(ini, *this, kKeys, kLoadTail);
}

void DTIAttrib::SaveToFile() { saveSettingSection(*this, "DTISettings", kKeys); }

std::string DTIAttrib::GetConfigurationPath(bool user) {
  std::string folder = EnsureFolder(filesFolders::getCommonVelmoraneFolder() + "DTI_Configurations/");
  // The parent folder is created first and stays the result when user is false. Since the path
  // carries its closing '/', callers append a file name directly, as CheckForUserConfigs does.
  if (user)
    folder = EnsureFolder(folder + "User/");
  return folder;
}
