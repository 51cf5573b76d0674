/*
 * Hands out the two shared objects and, on load or save, moves the common ini manager to their
 * section without touching a member.
 */
#include "parameters/MCAttrib.h"

#include "parameters/SettingsField.h"

MCAttrib *MCAttrib::GetInstance() { return settingsInstance<MCAttrib>(); }

void MCAttrib::LoadFromFile() { IniSeriesdesk::getInstance(nullptr)->setSection("MCSettings"); }

void MCAttrib::SaveToFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  // writeSection is given no name, so the section has to be selected first.
  ini.setSection("MCSettings");
  ini.writeSection();
}

VAIAttrib *VAIAttrib::GetInstance() { return settingsInstance<VAIAttrib>(); }

void VAIAttrib::LoadFromFile() { IniSeriesdesk::getInstance(nullptr)->setSection("VAISettings"); }

void VAIAttrib::SaveToFile() {
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  ini.setSection("VAISettings");
  ini.writeSection();
}
