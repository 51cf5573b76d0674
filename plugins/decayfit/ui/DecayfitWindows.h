#pragma once
// Installs the makers of the T1 and T2 settings windows the plug-in opens
// (the module does at load), and removes them.

void InstallDecayfitWindows();
void RemoveDecayfitWindows();
