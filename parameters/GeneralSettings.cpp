/*
 * Loads and saves the program's general settings through one key table and applies what was
 * loaded. SaveToFile passes the table on as it stands, while LoadFromFile walks it itself to swap
 * two reads. After the reads it sets the current folder, the two folder fields that follow
 * DefImageDir, and the support address used by TError, so loading changes state of the whole
 * process and not just this object.
 */
#include "parameters/GeneralSettings.h"

#include "matrixkit/TError.h"
#include "parameters/SettingsField.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace {

using S = GeneralSettings;

// In the order SaveToFile writes them.
const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, DefImageDir),
    VELM_SETTING(S, isNewWinStyleDirChange),
    VELM_SETTING(S, isPlayBackRaw),
    VELM_SETTING(S, ShowRoiInfoOnSave),
    VELM_SETTING(S, ShowRoiNoOnSave),
    VELM_SETTING(S, ShowColorbarOnSave),
    VELM_SETTING(S, FlipSPM),
    VELM_SETTING(S, CreateMultiFiles4D),
    VELM_SETTING(S, SPMSavedPixelFormat),
    VELM_SETTING(S, SaveMatFiles),
    VELM_SETTING(S, EnableZeroPad),
    VELM_SETTING(S, MaxTimeDiff),
    VELM_SETTING(S, tempResIdent),
    VELM_SETTING(S, invTimeIdent),
    VELM_SETTING(S, VLMdbName),
    VELM_SETTING(S, DicomDBisVLM),
    VELM_SETTING(S, linkScroll),
    VELM_SETTING(S, linkZoomPan),
    VELM_SETTING(S, linkSmooth),
    VELM_SETTING(S, linkWL),
    VELM_SETTING(S, linkPalette),
    VELM_SETTING(S, linkResizing),
    VELM_SETTING(S, mapOvlToGreyscale),
    VELM_SETTING(S, OvCutoff),
    VELM_SETTING(S, MosaicID),
    VELM_SETTING(S, winLW[0].Level),
    VELM_SETTING(S, winLW[0].Width),
    VELM_SETTING_CHARS(S, winLW[0].Descr, kPresetDescrChars),
    VELM_SETTING(S, winLW[1].Level),
    VELM_SETTING(S, winLW[1].Width),
    VELM_SETTING_CHARS(S, winLW[1].Descr, kPresetDescrChars),
    VELM_SETTING(S, winLW[2].Level),
    VELM_SETTING(S, winLW[2].Width),
    VELM_SETTING_CHARS(S, winLW[2].Descr, kPresetDescrChars),
    VELM_SETTING(S, winLW[3].Level),
    VELM_SETTING(S, winLW[3].Width),
    VELM_SETTING_CHARS(S, winLW[3].Descr, kPresetDescrChars),
    VELM_SETTING(S, DataTools),
    VELM_SETTING(S, EditTools),
    VELM_SETTING(S, VisualTools),
    VELM_SETTING(S, MeasureTools),
    VELM_SETTING(S, ArithmeticTools),
    VELM_SETTING(S, AnalyseTools),
    VELM_SETTING(S, PreProcessTools),
    VELM_SETTING(S, DataToolsL),
    VELM_SETTING(S, EditToolsL),
    VELM_SETTING(S, VisualToolsL),
    VELM_SETTING(S, MeasureToolsL),
    VELM_SETTING(S, ArithmeticToolsL),
    VELM_SETTING(S, AnalyseToolsL),
    VELM_SETTING(S, PreProcessToolsL),
    VELM_SETTING(S, DataToolsT),
    VELM_SETTING(S, EditToolsT),
    VELM_SETTING(S, VisualToolsT),
    VELM_SETTING(S, MeasureToolsT),
    VELM_SETTING(S, ArithmeticToolsT),
    VELM_SETTING(S, AnalyseToolsT),
    VELM_SETTING(S, PreProcessToolsT),
    VELM_SETTING(S, SclDnPxlMax),
    VELM_SETTING(S, SclFlt),
    VELM_SETTING(S, SclWin),
    VELM_SETTING(S, SclMax),
    VELM_SETTING(S, MPRSnapDist),
    VELM_SETTING(S, MPRIntrplState),
    VELM_SETTING(S, MPRCrdLblsState),
    VELM_SETTING(S, MPRSmplIntrmIntrpl),
    VELM_SETTING(S, MPRInvSliceOrder),
    VELM_SETTING(S, MPRWarnTransf),
    VELM_SETTING(S, MPRWarnSclRst),
    VELM_SETTING(S, MPRTransfToVol),
    VELM_SETTING(S, MPRLineIncr),
    VELM_SETTING(S, MPROriLbls),
    VELM_SETTING(S, MPRCrossHairs),
    VELM_SETTING(S, MPRColBar),
    VELM_SETTING(S, MPRCrgLblsVsblty),
    VELM_SETTING(S, DefaultFileSaveIndex),
    VELM_SETTING(S, MultiplePatientsInSession),
    VELM_SETTING(S, ShowMultiplePatientsWarning),
    VELM_SETTING(S, SkipDicomPixRescale),
    VELM_SETTING(S, UsePhilipsDicomPixScale),
    VELM_SETTING(S, fIsTvExp),
    VELM_SETTING(S, UseSerDescrCaption),
    VELM_SETTING(S, autoDetectMosaic),
    VELM_SETTING(S, userDefDcmGroupNo),
    VELM_SETTING(S, userDefDcmElemNo),
};
// The two positions below are counted by hand, so a changed number of entries stops the build
// until they are checked. Moving entries around keeps the count at 85 and is not caught.
static_assert(std::size(kKeys) == 85);

// Loading reads the caption and mosaic flags the other way round.
constexpr std::size_t kCaptionKey = 81;
// With 85 entries the last index is 84; the caption and mosaic flags stand third and fourth from
// the end, before the two user-defined DICOM numbers.
constexpr std::size_t kMosaicKey = 82;

} // namespace

// Never empty: when HOME is unset or set to nothing the root folder is the answer.
std::string DefaultUserFolder() {
  const char *home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

GeneralSettings *GeneralSettings::GetInstance() { return settingsInstance<GeneralSettings>(); }

void GeneralSettings::LoadFromFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  // The loads below pass a key but no section, so the section has to be chosen first.
  ini.setSection("GeneralSettings");
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    // Only the order of the reads changes: at 81 entry 82 is read, and at 82 entry 81. Field and
    // key both come from entry k, so each value still lands in its own field.
    std::size_t k = i == kCaptionKey ? kMosaicKey : i == kMosaicKey ? kCaptionKey : i;
    kKeys[k].field(*this).load(ini, kKeys[k].key);
  }
  // A folder the user chose becomes the current one (one that does not exist
  // leaves the current folder as it was); the home folder a fresh install
  // starts with does not take the program away from where it was started,
  // where its command line's folders and an unattended run's log are.
  std::error_code ec;
  // The comparison is by text: with HOME as "/home/user", a stored "/home/user/" counts as a
  // chosen folder. Passing ec makes a failed change report there instead of throwing out of the
  // load.
  if (DefImageDir != DefaultUserFolder())
    std::filesystem::current_path(DefImageDir, ec);
  // Both fields take DefImageDir even when the current folder was not changed, so currentDir can
  // differ from the folder the process is in.
  lastSaveDir = DefImageDir;
  currentDir = DefImageDir;
  // Read apart from the table, so SaveToFile does not write it. An empty address is replaced by
  // the built-in one before TError gets it; the order of these steps matters.
  ini.loadValue("SupportAddress", SupportAddress);
  if (SupportAddress.empty())
    SupportAddress = BuiltInSupportAddress();
  TError::SetSupportAddress(SupportAddress);
}

// Forwards to TError, so the default address is kept in one place.
std::string GeneralSettings::BuiltInSupportAddress() { return TError::BuiltInSupportAddress(); }

// Writes in plain table order, without the swap that loading makes.
void GeneralSettings::SaveToFile() { saveSettingSection(*this, "GeneralSettings", kKeys); }

// Stores a preset's description, cut to fit its fixed array. FitText gets two limits, the array
// size less one and kPresetDescrChars; the spare place is for the ending zero, which
// std::string::copy does not write. An empty text gives n = 0 and so an empty description.
void SetPresetDescr(WinLWPreset &preset, const std::string &text) {
  const std::size_t n = IniSeriesdesk::FitText(text, sizeof preset.Descr - 1, kPresetDescrChars);
  text.copy(preset.Descr, n);
  preset.Descr[n] = '\0';
}
