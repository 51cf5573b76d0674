#include "plugins/decayfit/ui/DecayfitWindows.h"

#include "plugins/decayfit/ui/TT1RelaxationSettingsForm.h"
#include "plugins/decayfit/ui/TT2RelaxationSettingsForm.h"

void InstallDecayfitWindows() {
  RelaxationSettingsWindow::setMaker(true,
                                     [](QWidget *owner, WinDomainInterface *window,
                                        RelaxationPluginInstance *plugin) -> RelaxationSettingsWindow * {
                                       return new TT1RelaxationSettingsForm(owner, window, plugin);
                                     });
  RelaxationSettingsWindow::setMaker(false,
                                     [](QWidget *owner, WinDomainInterface *window,
                                        RelaxationPluginInstance *plugin) -> RelaxationSettingsWindow * {
                                       return new TT2RelaxationSettingsForm(owner, window, plugin);
                                     });
}

void RemoveDecayfitWindows() {
  RelaxationSettingsWindow::setMaker(true, {});
  RelaxationSettingsWindow::setMaker(false, {});
}
