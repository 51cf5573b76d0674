#pragma once
// Installs what the plug-in needs of the user interface (the module does at
// load): minimising and restoring the forms of the windows it works on,
// the ASL window and the motion graphs.
// Removing puts the previous state back.

void InstallSpinlabelWindows();
void RemoveSpinlabelWindows();
