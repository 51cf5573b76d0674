#pragma once
// Connects the plug-in instance to its windows: the settings dialog's maker,
// the DTI interaction page's start and end, and the minimising of a mosaic's
// window. The module installs them when it loads and removes them before it
// unloads.

void InstallAnisoplugUi();
void RemoveAnisoplugUi();
