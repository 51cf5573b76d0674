/*
 * Hands out the GeneralAttrib object; no key table, so nothing is stored.
 */
#include "parameters/GeneralAttrib.h"

#include "parameters/SettingsField.h"

GeneralAttrib *GeneralAttrib::GetInstance() { return settingsInstance<GeneralAttrib>(); }
