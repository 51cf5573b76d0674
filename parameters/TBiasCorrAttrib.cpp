/*
 * Selects and flushes a section for two settings classes that bind no field to a key, so loading
 * and saving do the same work and leave the object's members unchanged.
 */
#include "parameters/TBiasCorrAttrib.h"

#include "parameters/SettingsField.h"

namespace {

void SelectAndFlush(const char *section) {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(section);
  // Also puts the manager back on "Misc".
  ini.writeSection();
}

} // namespace

TBiasCorrAttrib *TBiasCorrAttrib::GetInstance() { return settingsInstance<TBiasCorrAttrib>(); }
void TBiasCorrAttrib::LoadFromFile() { SelectAndFlush("BiasCorrSettings"); }
void TBiasCorrAttrib::SaveToFile() { SelectAndFlush("BiasCorrSettings"); }

TLesionsegAttrib *TLesionsegAttrib::GetInstance() { return settingsInstance<TLesionsegAttrib>(); }
void TLesionsegAttrib::LoadFromFile() { SelectAndFlush("LesionsegSettings"); }
void TLesionsegAttrib::SaveToFile() { SelectAndFlush("LesionsegSettings"); }
