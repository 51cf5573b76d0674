/*
 * Moves six resting-state settings between the object and a settings manager, using one key table
 * for both directions. Members outside the table, such as ExcludeStart or FWHMX, are neither
 * loaded nor saved.
 */
#include "parameters/TRestingStateAttrib.h"

#include "parameters/SettingsField.h"

namespace {

using S = TRestingStateAttrib;

const SettingsKey<S> kKeys[] = {
    VELM_SETTING(S, DoMoCo),           VELM_SETTING(S, doGaussianSmooth), VELM_SETTING(S, doBandPassFilter),
    VELM_SETTING(S, doNoiseThreshold), VELM_SETTING(S, HpCutoff),         VELM_SETTING(S, LpCutoff),
};

const char *const kSection = "RestingStateSettings";

} // namespace

TRestingStateAttrib *TRestingStateAttrib::GetInstance() { return settingsInstance<TRestingStateAttrib>(); }

void TRestingStateAttrib::LoadFromFile(IniSeriesdesk *ini) {
  IniSeriesdesk &manager = ini ? *ini : *IniSeriesdesk::getInstance(nullptr);
  // Selected before the read, because the key table names no section.
  manager.setSection(kSection);
  loadSettingKeys(manager, *this, kKeys);
}

void TRestingStateAttrib::SaveToFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(kSection);
  saveSettingKeys(ini, *this, kKeys);
}
