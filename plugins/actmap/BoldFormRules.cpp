/*
 * Handles the design files of one folder and decides which processing steps a run gets. The file
 * functions reduce design names to their last part before building a path, and they report file
 * system errors through return values or not at all. PlanRun carries nothing out: it reads the
 * controls and settings, asks the user where a parameter is unusable, and returns the ordered step
 * names with the flags the window has to apply.
 */
#include "plugins/actmap/BoldFormRules.h"

#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace actmap {

namespace {

bool AskOK(const std::string &text) {
  return showGeneralMessage(itInformation, dtOKCancel, "Information", text) == 1;
}

bool ReadPositive(const std::string &text, double &value) {
  return plat::TryStrToFloat(text, value) && value > 0.0;
}

} // namespace

std::string DesignNameOnly(const std::string &name) { return plat::ExtractFileName(name); }

std::string DesignFilePath(const std::string &folder, const std::string &name) {
  return (fs::path(folder) / (DesignNameOnly(name) + ".des")).string();
}

std::vector<std::string> GetDesignList(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets ec and ends the loop at once, so the list comes back
  // empty.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec))
      continue;
    const std::string file = it->path().filename().string();
    // The size test leaves out a file called just ".des", which would give an empty name.
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".des") == 0)
      names.push_back(file.substr(0, file.size() - 4));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void DeleteDesignFile(const std::string &folder, const std::string &name) {
  const std::string base = DesignNameOnly(name);
  // An empty base would otherwise address the file ".des" itself.
  if (base.empty() || base == "." || base == "..")
    return;
  std::error_code ec;
  fs::remove(fs::path(folder) / (base + ".des"), ec);
  // Where file names are case sensitive, both spellings can exist side by side; elsewhere the
  // second call finds nothing to remove.
  fs::remove(fs::path(folder) / (base + ".DES"), ec);
}

bool ImportDesign(const std::string &folder, const std::string &source) {
  const std::string file = fs::path(source).filename().string();
  if (file.empty())
    return false;
  // Never over an existing design: the copy fails when the name is taken.
  std::error_code ec;
  return fs::copy_file(source, fs::path(folder) / file, fs::copy_options::none, ec);
}

// Steps are appended in the order they must run. An abandoned plan still holds the steps gathered
// before the user cancelled: with motion on and a bad filter cutoff, Cancel returns
// "MotionCorrection" in steps, so abandoned has to be tested first.
RunPlan PlanRun(const RunControls &c, const BOLDAttrib &s) {
  RunPlan plan;
  if (c.preproc.On()) {
    plan.clearModel = true;
    if (c.sliceTime.On())
      plan.steps.push_back("SliceTimeCorrection");
    if (c.motion.On())
      plan.steps.push_back("MotionCorrection");
    if (c.spatial.On()) {
      if (s.FwhmXSet != 0.0 && s.FwhmYSet != 0.0 && s.FwhmZSet != 0.0) {
        plan.steps.push_back("GaussianSmoothing");
      } else {
        // Set before the question, so the box loses its tick whichever answer is given.
        plan.uncheckSpatial = true;
        if (!AskOK("The Gaussian kernel is not specified correctly. Press OK to process without Gaussian "
                   "smoothing.")) {
          plan.updateNoiseDisplay = true;
          plan.abandoned = true;
          return plan;
        }
      }
    }
    if (c.highpass.On()) {
      if (s.HpWavelength < s.MinHpWavelength) {
        plan.uncheckHighpass = true;
        if (!AskOK("The cutoff frequency of the high-pass filter is not specified correctly. Press OK to "
                   "process without highpass filtering.")) {
          plan.updateNoiseDisplay = true;
          plan.abandoned = true;
          return plan;
        }
      } else {
        plan.steps.push_back("HighpassFiltering");
      }
    }
    plan.updateNoiseDisplay = true;
  }
  if (c.glm.On()) {
    double fwhm = 0.0;
    if (!ReadPositive(c.tempSmoothText, fwhm)) {
      if (!AskOK("The FWHM for the temporal smoothing filter for the general linear model (GLM) is not "
                 "correct. Press OK to process without smoothing.")) {
        plan.abandoned = true;
        return plan;
      }
      plan.uncheckTempSmooth = true;
      // A text such as "-2" parses but is refused, so the width it may have left behind is
      // cleared.
      fwhm = 0.0;
    }
    plan.steps.push_back("ProcessGLM");
    plan.smoothing = c.tempSmooth && !plan.uncheckTempSmooth;
    plan.fwhm = fwhm;
    plan.steps.push_back("ProcessStat");
  }
  return plan;
}

} // namespace actmap
