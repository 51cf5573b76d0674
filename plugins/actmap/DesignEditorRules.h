#pragma once
// The rules of the design editor without its widgets: the texts of the four
// pages' fields, the conditions and contrasts being edited, the selected
// condition's working vectors, and what every button and field exit does with
// them. The editor window copies its fields into `f` before each call and
// back afterwards, so tests drive the whole editor headless. Numbers are read
// and written with "." as the design files hold them. Messages and questions
// go through the message sink (showGeneralMessage); consistency failures
// raise plat::Exception. Main thread only.

#include "plugins/actmap/CBOLDDesign.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class WinDomainInterface;
namespace pugi {
class xml_document;
}

namespace actmap {

// Reads numbers separated by blanks or tabs into vec (replacing it). False at
// the first negative number; a piece that is no number raises
// plat::EConvertError.
bool FillVec(std::vector<double> &vec, const std::string &text);

// Shortest general form, up to 15 significant digits.
std::string FormatNumber(double value);

// The weights a contrast row shows, and a line of the design graph.
struct DesignGraphLine {
  int condition = 0;
  int colour = 0; // 0x00BBGGRR
  std::vector<std::pair<double, double>> points;
};

struct DesignGraph {
  double leftMin = -0.05, leftMax = 0.05;
  double bottomMin = 0.0, bottomMax = 0.05;
  std::string bottomTitle;
  std::vector<DesignGraphLine> lines;
};

// Colour of condition index's line: the graphs' series colour.
int ConditionColour(int index);

// The field texts and switches of the editor's pages.
struct DesignEditorFields {
  int page = 0; // 0 session, 1 paradigm, 2 contrasts, 3 process

  std::string designName;
  bool designNameModified = false;
  std::string dynScans, slices, tr, startOffset = "0", endOffset = "0";

  bool inSeconds = true;
  int selectedCondition = -1;
  std::string onset, duration, height = "1";
  bool onsetModified = false, durationModified = false, heightModified = false;
  std::vector<std::array<std::string, 3>> rows; // onset, duration, amplitude
  bool conditionInputsEnabled = false;          // fields, selector, "Update Condition", "Delete Condition"
  bool displayAll = true;

  int selectedContrast = -1;
  std::string contrastName;
  bool addContrastEnabled = false;
  bool deleteContrastEnabled = false;
  int toggleCount = 0;   // toggles that exist, one per condition with entries
  int contrastShown = 0; // grows each time the toggles are to show the selected contrast

  bool preProc = false, glm = false, sliceTime = false, motion = false, smooth = false, temporal = false;
  bool interleaved = true, ascending = true, odd = true, dim2D = true;
  std::string xSmooth, ySmooth, zSmooth, wavelength, cutoff;
};

// What a save needs from outside the editor.
struct DesignSaveContext {
  std::vector<std::string> listedNames; // the design list
  std::string folder;                   // ends with the folder delimiter
  std::string version;
  std::string date; // yyyymmdd
  std::string time; // hh:mm:ss
  std::string patientName = " ", patientCode = " ", patientBirth = " ", patientSex = " ";
};

class DesignEditorRules {
public:
  // Fills the fields from the domain's settings and, for an existing design,
  // from what its reader stored (design may be null: a new design).
  DesignEditorRules(WinDomainInterface *domain, const CBOLDDesign *design);
  DesignEditorRules(const DesignEditorRules &) = delete;
  DesignEditorRules &operator=(const DesignEditorRules &) = delete;
  ~DesignEditorRules();

  DesignEditorFields f;

  // ---- Session page
  int ScansAvailable() const;
  bool OffsetOK() const;
  bool OffsetInValidRange() const;
  double AcceptedTr() const { return acceptedTr; }
  void EditDesignFileNameExit();
  void TrExit();
  void StartOffsetExit() { OffsetExit(true); }
  void EndOffsetExit() { OffsetExit(false); }
  // Page navigation: true when the page changed.
  bool Next1();
  bool Next2();
  bool Next3();
  void Previous();

  // ---- Paradigm page
  int ConditionCount() const { return static_cast<int>(conditions.size()); }
  int GetNoOfConditions() const;
  const std::vector<DesignCondition> &Condition(int index) const { return conditions.at(index); }
  std::vector<std::string> ConditionItems() const;
  void AddCondition();
  void SelectCondition(int index);
  void EditConditionOnsetExit();
  void EditConditionDurationExit();
  void EditConditionHeightExit();
  bool UpdateCondition();
  bool DeleteCondition();
  // The radio group already shows the new unit in f.inSeconds.
  void SwitchUnit();
  const std::optional<std::vector<double>> &OnsetVec() const { return onsetVec; }
  const std::optional<std::vector<double>> &DurationVec() const { return durationVec; }
  const std::optional<std::vector<double>> &HeightVec() const { return heightVec; }
  DesignGraph Graph() const;

  // ---- Contrasts page
  int ContrastCount() const { return static_cast<int>(contrasts.size()); }
  const BOLDContrast &Contrast(int index) const { return *contrasts.at(index); }
  std::vector<std::string> ContrastTitles() const;
  // The weights the toggles show for the selected contrast.
  std::vector<double> ToggleWeights() const;
  void UpdateContrastGraphics();
  void SelectContrast(int index);
  // Toggle i read back as weights[i].
  void ToggleChanged(const std::vector<double> &weights);
  void AddContrast();
  void RenameContrast(const std::string &name);
  void DeleteContrast();

  // ---- Process page
  void SmoothExit(int axis); // 0 x, 1 y, 2 z
  void SmoothStep(int axis, bool up);
  void WavelengthExit();
  void WavelengthStep(bool up);
  void CutoffExit();
  void CutoffStep(bool up);
  void UpdateWavelengthOrFreq(bool toWavelength, double value);

  // ---- Saving: the checks and the file; true once written. The design list
  // and closing the window are the caller's.
  bool Save(const DesignSaveContext &context);
  // The trimmed design name.
  std::string DesignName() const;
  // The document that receives the saved tree (null: one of the save's own).
  void SetDocument(pugi::xml_document *doc) { document = doc; }

private:
  void OffsetExit(bool start);
  void InitFromDesign(const CBOLDDesign &design);
  void ClearConditionInput();
  void UpdateConditionVectors();
  void UpdateConditionTextDisplay();
  void ClearContrasts();
  bool TrValue(double &tr) const;
  int IntField(const std::string &text) const;
  std::string *SmoothField(int axis);

  WinDomainInterface *domain;
  pugi::xml_document *document = nullptr;
  double acceptedTr = 0.0;
  double smoothStep = 0.1;
  std::vector<std::vector<DesignCondition>> conditions;
  std::vector<std::unique_ptr<BOLDContrast>> contrasts;
  std::optional<std::vector<double>> onsetVec, durationVec, heightVec;
};

} // namespace actmap
