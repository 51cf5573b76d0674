#include "parameters/TBiasCorrAttrib.h"

#include "parameters/SettingsField.h"

namespace {

void selectAndFlush(const char *section) {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection(section);
  ini.writeSection();
}

} // namespace

TBiasCorrAttrib *TBiasCorrAttrib::GetInstance() { return settingsInstance<TBiasCorrAttrib>(); }
void TBiasCorrAttrib::LoadFromFile() { selectAndFlush("BiasCorrSettings"); }
void TBiasCorrAttrib::SaveToFile() { selectAndFlush("BiasCorrSettings"); }

TLesionsegAttrib *TLesionsegAttrib::GetInstance() { return settingsInstance<TLesionsegAttrib>(); }
void TLesionsegAttrib::LoadFromFile() { selectAndFlush("LesionsegSettings"); }
void TLesionsegAttrib::SaveToFile() { selectAndFlush("LesionsegSettings"); }
