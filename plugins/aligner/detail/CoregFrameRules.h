#pragma once
// The co-registration page's rules without its widgets: the checks of the
// automatic settings, the angle range, the parameter and step edits' Enter
// and spin rules, and the texts the edits show.

#include <optional>
#include <string>
#include <vector>

namespace aligner::detail {

// The automatic settings as the page's edits hold them.
struct CoregSettingsTexts {
  std::string voxelSize, expandFactor, smoothWidth, levels, bins;
};

// The edits a failing check writes the current setting back into.
enum class CoregSettingField { VoxelSize, ExpandFactor, SmoothWidth, Levels, Bins };

struct CoregSettingFailure {
  int check = 0; // 1 to 10, in table order
  std::string message;
  std::vector<CoregSettingField> writeBack;
};

// Every check, in order; empty when all pass. A text that is not a number
// fails the first check of its edit.
std::vector<CoregSettingFailure> CheckCoregSettings(const CoregSettingsTexts &texts);

// An angle in degrees reduced into (-180, 180].
double AngleInRange(double degrees);

// Strict conversions: the whole text (surrounding blanks allowed) must be the number.
bool ParseDouble(const std::string &text, double &value);
bool ParseInt(const std::string &text, int &value);

// A parameter edit's text: fixed notation with `decimals` decimals.
std::string FixedText(double value, int decimals);
// A setting or step edit's text: the shortest decimal text of the double.
std::string ShortestText(double value);

// The columns of the manual box.
enum class CoregColumn { Translation, Rotation, Scale, Vertex };

// The value Enter gives for a typed value (`scaleBound` the column's lower
// bound: the minimum scale for RL, 0.01 for AP and IS).
double EnterParameter(CoregColumn column, double typed, double scaleBound);
// The value a spin click gives from the edit's value and the column's step.
double SpinParameter(CoregColumn column, double current, double step, bool up);

// The step Enter gives for a typed step.
double EnterStep(CoregColumn column, double typed);
// The step a spin click gives, or nothing when it is not taken.
std::optional<double> SpinStep(CoregColumn column, double current, bool up);

} // namespace aligner::detail
