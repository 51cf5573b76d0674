#pragma once
// Installs the maker of the T1 and T2 settings windows the plug-in opens
// (the module does at load), and removes it.

void InstallDecayfitWindows();
void RemoveDecayfitWindows();
