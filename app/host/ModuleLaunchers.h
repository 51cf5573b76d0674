#pragma once
// The main window's own commands that start particular actions of other
// modules: batch analyses, brain extraction, bias-field correction, tumour
// segmentation and the database module's window, saving and loading wizard.
// Each finds its module by name through the host and performs one fixed
// action; the module works on the host's active domain. The rules that show
// and enable the commands live here too, so that they run without widgets.

class VLMHostInterface;

class ModuleLaunchers {
public:
  enum Command {
    OpenDcmDb,  // "Studybase" 0
    SaveDb,     // "Studybase" 1
    OpenWizard, // "Studybase" 5
    Perf,       // "Bolusflow" 2 with bDoVAIAnalysis, else 1
    DCE,        // "Ktransmap" 1
    Rlx,        // "Decayfit" 2
    Bet,        // "Skullstrip" 1
    B1Corr,     // "Fieldfix" 1
    TumorSegm,  // "Lesionseg" 2
    ASL,        // "Spinlabel" 1
    DWI         // "Anisoplug" 9
  };

  static const char *PluginOf(Command command);
  static unsigned ActionOf(Command command);
  // False, doing nothing, when the module is not loaded.
  static bool Launch(VLMHostInterface *host, Command command);
  // T1 maps (action 2) or T2 maps (3) of "Decayfit".
  static bool LaunchDecayfit(VLMHostInterface *host, bool t1);

  // What an update handler sets; a command without a rule for a property
  // leaves it as it is.
  struct State {
    bool setsVisible = false;
    bool visible = true;
    bool setsEnabled = false;
    bool enabled = true;
  };
  // imageWindowActive: the active child window is an image window.
  static State Update(VLMHostInterface *host, Command command, bool imageWindowActive);
};
