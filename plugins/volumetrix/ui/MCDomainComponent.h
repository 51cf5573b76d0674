#pragma once
// Action 7 of the 3D plug-in: the multi-channel session on the active
// domain, owned by the plug-in instance until action 6.

// Installs the action-7 maker unless one is installed already.
void installMCDomainMaker();
