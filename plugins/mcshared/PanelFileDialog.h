#pragma once
// A file dialog's request from an analysis panel over a multi-channel domain
// (Layerblend's and Vesselscope's); the answer is the chosen path.

#include <string>

struct PanelFileDialog {
  bool save = false;
  std::string title, filter, defaultExt, fileName;
};
