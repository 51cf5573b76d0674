#pragma once
// The enabled, checked and visible states of the main window's commands as
// one function of the active image window's domain, whether any image window
// exists, and the few window facts the domain does not hold. The main window
// evaluates it for every command whenever it is idle.

#include "pixstore/WinDomainInterface.h"

#include <string>
#include <vector>

class WinDomain;

struct MainActionContext {
  WinDomain *active = nullptr; // the active image window's domain, or null
  bool anyWindow = false;      // the main window has at least one child window
  // The picture size of the active window (its smoothing needs a square one).
  int pictureWidth = 256, pictureHeight = 256;
  bool roiBufferViewOpen = false; // the active window's value buffer view
  bool clipboardHasText = false;
  // The host's active domain (a domain without window counts), for the reformat command.
  WinDomain *hostActiveDomain = nullptr;
  // The command's own checked state before the update (the histogram rule without window).
  bool ownChecked = false;
  // A series is being loaded: every command that acts on a series waits for
  // the load's end (the load lets events through so that ESC can stop it).
  bool loading = false;
};

struct MainActionState {
  bool enabled = false;
  bool checked = false;
  bool setsChecked = false; // the command is a mode that shows as checked
};

// The state of the command named `action` (its object name); commands
// without a rule are always enabled. While a series loads, the commands with
// a rule are disabled and keep their checked state.
MainActionState MainActionRule(const std::string &action, const MainActionContext &context);
// Every command name MainActionRule has a rule for.
const std::vector<std::string> &MainActionRuleNames();

// The palette type of a palette command, or -1 for any other command.
int PaletteTypeOfAction(const std::string &action);

// The display size command's label for a domain's display size.
struct ImageSizeLabel {
  std::string caption, hint;
  int imageIndex;
};
ImageSizeLabel ImageSizeCommandLabel(DisplaySize size);
// The size the command switches to: 256 to 512 to 768 to 256; false for an unknown size.
bool NextDisplaySize(DisplaySize size, DisplaySize &next);
