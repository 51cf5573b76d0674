#pragma once
// The BOLD window's decisions that need no widgets: the design files of the
// design folder, and the steps a processing run is given from the window's
// check boxes and fields. Questions and messages go through the message
// sink; main thread only.

#include <string>
#include <vector>

class BOLDAttrib;

namespace actmap {

// The last part of a design name after any "/" or "\": names come from the
// list or from other modules and must not reach outside the design folder.
std::string DesignNameOnly(const std::string &name);

// <folder>/<name>.des, the name cut to its last part.
std::string DesignFilePath(const std::string &folder, const std::string &name);

// Names (without ".des") of the regular files in `folder` ending in ".des",
// sorted; upper-case extensions are not listed.
std::vector<std::string> GetDesignList(const std::string &folder);

// Removes <name>.des and <name>.DES from the folder; no message.
void DeleteDesignFile(const std::string &folder, const std::string &name);

// Copies `source` into the folder under its own file name, never over an
// existing file; false (nothing changed) when the copy cannot be made.
bool ImportDesign(const std::string &folder, const std::string &source);

// A check box of the window: whether it is ticked and still enabled (a step
// already carried out keeps its box disabled).
struct StepBox {
  bool checked = false;
  bool enabled = true;
  bool On() const { return checked && enabled; }
};

struct RunControls {
  StepBox preproc, sliceTime, motion, spatial, highpass, glm;
  bool tempSmooth = true;     // "Temporal Smoothing On"
  std::string tempSmoothText; // the FWHM field in seconds
};

struct RunPlan {
  bool abandoned = false;
  std::vector<std::string> steps;
  bool clearModel = false; // preprocessing again: the estimated model goes
  bool updateNoiseDisplay = false;
  bool uncheckSpatial = false, uncheckHighpass = false, uncheckTempSmooth = false;
  bool smoothing = false; // the model's temporal smoothing switch
  double fwhm = 0.0;      // and its width in seconds
};

// What "Process" starts, asking where a parameter is not usable.
RunPlan PlanRun(const RunControls &c, const BOLDAttrib &settings);

} // namespace actmap
