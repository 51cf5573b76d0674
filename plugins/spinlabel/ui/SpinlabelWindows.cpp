/*
 * Gives the plug-in its three user-interface hooks and takes the same three away on removal, so a
 * hook added to one function needs its counterpart in the other.
 */
#include "plugins/spinlabel/ui/SpinlabelWindows.h"

#include "plugins/spinlabel/ASLPluginInstance.h"
#include "plugins/spinlabel/ui/TASLForm.h"
#include "plugins/spinlabel/ui/TMoCoForm.h"

#include <QWidget>

void InstallSpinlabelWindows() {
  ASLPluginInstance::setFormState([](QWidget *form, bool minimised) {
    if (minimised)
      form->showMinimized();
    else
      form->showNormal();
  });
  InstallASLWindowMaker();
  InstallMotionGraphs();
}

void RemoveSpinlabelWindows() {
  ASLPluginInstance::setFormState({});
  RemoveASLWindowMaker();
  RemoveMotionGraphs();
}
