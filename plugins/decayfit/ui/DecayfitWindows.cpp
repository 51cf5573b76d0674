/*
 * Gives the settings-window class a maker that creates the T1 or the T2 form according to its
 * flag, and takes it away again by setting an empty maker.
 */
#include "plugins/decayfit/ui/DecayfitWindows.h"

#include "plugins/decayfit/ui/TT1RelaxationSettingsForm.h"
#include "plugins/decayfit/ui/TT2RelaxationSettingsForm.h"

void InstallDecayfitWindows() {
  RelaxationSettingsWindow::setMaker([](bool t1, QWidget *owner, WinDomainInterface *window,
                                        RelaxationPluginInstance *plugin) -> RelaxationSettingsWindow * {
    if (t1)
      return new TT1RelaxationSettingsForm(owner, window, plugin);
    return new TT2RelaxationSettingsForm(owner, window, plugin);
  });
}

void RemoveDecayfitWindows() { RelaxationSettingsWindow::setMaker({}); }
