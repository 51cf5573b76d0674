// The design editor's rules: each handler reads the field texts in `f`,
// shows its message through the sink and writes corrected texts back.

#include "plugins/actmap/DesignEditorRules.h"

#include "matrixkit/TVectorD.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BOLDGraphs.h"
#include "plugins/actmap/CBOLDDesignWriter.h"
#include "plugins/actmap/detail/DesignText.h"
#include "utilities/MessageSink.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

using actmap::detail::Inform;

namespace actmap {

namespace {

// OK (1) answers a question with OK and Cancel.
bool Ask(const std::string &text) {
  return showGeneralMessage(itInformation, dtOKCancel, "Velmorane", text) == 1;
}

std::string TooFewScans(int minimum) {
  return "There are not enough dynamic scans present in the analysis. There should at least be " +
         plat::IntToStr(minimum) + " dynamic scans.";
}

const char *const kParadigmTooLong =
    "The length of the paradigm exceeds the number of dynamic scans present in the time-series.";

// An empty vector counts as equal: the lambda is then not called, so front() is not touched.
bool AllEqual(const std::vector<double> &v) {
  return std::all_of(v.begin(), v.end(), [&](double x) { return x == v.front(); });
}

// Each onset followed by a space.
std::string OnsetText(const std::vector<double> &onsets) {
  std::string text;
  for (double x : onsets)
    text += FormatNumber(x) + " ";
  return text;
}

// Equal durations shrink to one number, 10 10 10 to 10; UpdateCondition spreads a single duration
// over the onsets again.
std::string DurationText(const std::vector<double> &durations) {
  // Must come before the next test, since AllEqual is true for an empty vector and front() needs
  // an element.
  if (durations.empty())
    return {};
  if (AllEqual(durations))
    return FormatNumber(durations.front());
  std::string text;
  for (std::size_t i = 0; i < durations.size(); ++i)
    text += (i ? " " : "") + FormatNumber(durations[i]);
  return text;
}

// A field's number, when it holds one.
bool Number(const std::string &text, double &value) {
  const std::string t = plat::Trim(text);
  return !t.empty() && plat::TryStrToFloat(t, value);
}

} // namespace

// Reads non-negative numbers separated by spaces or tabs. Returns false at the first negative one,
// with the numbers before it left in vec; callers also catch EConvertError for text that is no
// number, and test for empty text beforehand.
bool FillVec(std::vector<double> &vec, const std::string &text) {
  vec.clear();
  std::string rest = text;
  std::replace(rest.begin(), rest.end(), '\t', ' ');
  rest = plat::Trim(rest);
  // Each pass cuts off the text up to the first space and trims the rest, so runs of spaces do no
  // harm. For 10  20 30 the loop stores 10 and 20 and leaves 30 for the conversion after it.
  for (;;) {
    const std::size_t space = rest.find(' ');
    const std::string piece = plat::Trim(rest.substr(0, space));
    if (space == std::string::npos || piece.empty())
      break;
    const double value = plat::StrToFloat(piece);
    // Zero passes here; callers that need more than zero test for it themselves.
    if (value < 0)
      return false;
    vec.push_back(value);
    rest = plat::Trim(rest.substr(space));
  }
  const double last = plat::StrToFloat(rest);
  if (last < 0)
    return false;
  vec.push_back(last);
  return true;
}

std::string FormatNumber(double value) { return detail::FormatDesignNumber(value); }

int ConditionColour(int index) { return static_cast<int>(GraphColour(index)); }

// Fills the fields in two stages. Counts, slice order, smoothing widths and the default filter
// come from the domain and its settings in either case; the switches, TR, offsets, conditions and
// contrasts follow only when a design is given. Without a domain the two counts read 0.
DesignEditorRules::DesignEditorRules(WinDomainInterface *domain, const CBOLDDesign *design) : domain(domain) {
  const BOLDAttrib *s = BOLDAttrib::GetInstance(domain);
  f.dynScans = plat::IntToStr(domain ? domain->getDynScanCount() : 0);
  f.slices = plat::IntToStr(domain ? domain->getSliceCount() : 0);
  f.interleaved = s->SliceTimeInterleaved;
  f.ascending = s->SliceTimeAscending;
  f.odd = s->SliceTimeOdd;
  f.xSmooth = FormatNumber(s->FwhmX);
  f.ySmooth = FormatNumber(s->FwhmY);
  f.zSmooth = FormatNumber(s->FwhmZ);
  f.dim2D = s->SpatialSmoothingDim == "2D";
  f.wavelength = FormatNumber(s->DefaultHpWavelength);
  UpdateWavelengthOrFreq(false, s->DefaultHpWavelength);
  // Amplitude 1 is preset, so a condition can be stored without the height field being edited.
  heightVec = std::vector<double>{1.0};
  f.inSeconds = s->DesignInSecons;
  if (!design) {
    f.designName = "Design File";
    return;
  }
  std::string name = plat::ExtractFileName(design->GetFileName());
  // Cuts at the last dot, so run.v2.des gives run.v2.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos)
    name = name.substr(0, dot);
  f.designName = name;

  f.sliceTime = s->SliceTimeOn;
  f.motion = s->MotionOn;
  f.smooth = s->SmoothOn;
  f.temporal = s->TemporalOn;
  f.wavelength = FormatNumber(s->HpWavelength);
  // A wavelength below the minimum is replaced by the default; either way the cutoff field is
  // derived again to match.
  if (s->HpWavelength >= s->MinHpWavelength) {
    UpdateWavelengthOrFreq(false, s->HpWavelength);
  } else {
    f.wavelength = FormatNumber(s->DefaultHpWavelength);
    UpdateWavelengthOrFreq(false, s->DefaultHpWavelength);
  }
  f.preProc = s->PreProcOn;
  f.glm = s->GlmOn;
  // acceptedTr keeps the last repetition time taken as valid; TrExit puts it back when a change is
  // refused.
  acceptedTr = s->RepetitionTime;
  f.tr = FormatNumber(s->RepetitionTime);
  f.startOffset = plat::IntToStr(s->VolumeStartOffset);
  f.endOffset = plat::IntToStr(s->VolumeEndOffset);
  // Just a message: the design is still loaded, so that the offsets can be corrected in the
  // editor.
  if (!OffsetOK())
    Inform(TooFewScans(s->MinDynScans));
  if (design->GetStimMatrix())
    InitFromDesign(*design);
}

DesignEditorRules::~DesignEditorRules() = default;

// ---- Session page

int DesignEditorRules::IntField(const std::string &text) const {
  // Empty or unreadable text counts as 0, so a blank offset field means that no scans are
  // discarded.
  int32_t value = 0;
  return plat::TryStrToInt(plat::Trim(text), value) ? value : 0;
}

// With 120 scans and offsets of 4 and 2, 114 remain. The result can be negative when the offsets
// exceed the scans.
int DesignEditorRules::ScansAvailable() const {
  return IntField(f.dynScans) - IntField(f.startOffset) - IntField(f.endOffset);
}

bool DesignEditorRules::OffsetOK() const {
  return ScansAvailable() >= BOLDAttrib::GetInstance(domain)->MinDynScans;
}

// Use tr only when this returns true; a number of 0 or less may have been written to it before the
// test fails.
bool DesignEditorRules::TrValue(double &tr) const { return Number(f.tr, tr) && tr > 0; }

// Tells whether the whole paradigm fits into the scans left by the offsets. It reads the last
// entry of each condition, which relies on the entries being sorted by onset, as UpdateCondition
// and InitFromDesign leave them.
bool DesignEditorRules::OffsetInValidRange() const {
  // The latest end among the conditions' last blocks: a later onset may end
  // before an earlier long block does.
  bool any = false;
  double end = 0;
  for (const auto &entries : conditions) {
    if (entries.empty())
      continue;
    end = std::max(end, entries.back().onset + entries.back().duration);
    any = true;
  }
  // Without entries there is nothing that could reach past the scans.
  if (!any)
    return true;
  if (f.inSeconds) {
    // The accepted TR takes precedence over the field, which may hold text still being edited; the
    // field is used when no TR has been accepted yet.
    double tr = acceptedTr;
    if (!(tr > 0) && !TrValue(tr))
      return false;
    // From seconds to scans: an end of 240 s at a TR of 2 is scan 120.
    end /= tr;
  }
  // A block may end exactly with the last available scan.
  return end <= ScansAvailable();
}

// Complains only after an edit, and clears the flag in either case, so leaving the field again
// without a change gives no second message.
void DesignEditorRules::EditDesignFileNameExit() {
  if (f.designNameModified && DesignName().empty())
    Inform("Please give the design a name prior to proceeding.");
  f.designNameModified = false;
}

void DesignEditorRules::TrExit() {
  double tr = 0;
  const bool number = Number(f.tr, tr);
  // Conditions in seconds are tied to the TR: an end of 240 s is scan 120 at a TR of 2 but scan 80
  // at 3. Once such conditions exist, any other value, unreadable text included, is put back to
  // the accepted one.
  if (!conditions.empty() && f.inSeconds) {
    if (!(number && tr == acceptedTr)) {
      f.tr = FormatNumber(acceptedTr);
      Inform("Could not alter repetition time (TR) since this might invalidate the previously specified "
             "conditions.");
    }
    return;
  }
  if (plat::Trim(f.tr).empty())
    Inform("Please fill inn the repetition time (TR) prior to proceeding.");
  else if (!number || !(tr > 0))
    Inform("Please ensure that the repetition time (TR) is given by a number greater than zero prior to "
           "proceeding.");
  else
    acceptedTr = tr;
}

// Checks the start or end offset when its field is left. Too few scans is reported first, then a
// paradigm that no longer fits, and last a negative value; at most one message appears.
void DesignEditorRules::OffsetExit(bool start) {
  std::string &field = start ? f.startOffset : f.endOffset;
  const int value = IntField(field);
  if (value == 0)
    return;
  if (!OffsetOK()) {
    Inform(TooFewScans(BOLDAttrib::GetInstance(domain)->MinDynScans));
  } else if (conditions.empty() || OffsetInValidRange()) {
    // Offsets are subtracted, so a negative one would add scans: 100 - (-5) is 105. The field
    // therefore goes back to 0.
    if (value < 0) {
      field = "0";
      Inform(start ? "Can only discard a positive number of dynamic scans from the time-series."
                   : "Can only discard a positive number of volumes from the time-series. ");
    }
  } else {
    Inform(kParadigmTooLong);
  }
}

// A missing name, an invalid TR or too few scans keep the user on the first page.
bool DesignEditorRules::Next1() {
  double tr = 0;
  if (DesignName().empty()) {
    Inform("Please fill in the 'Design Name' prior to proceeding. It is needed for saving the design.");
    return false;
  }
  if (!TrValue(tr)) {
    Inform(
        "Please fill in the correct repetition time (TR) prior to proceeding. It must be given by a number "
        "greater than zero.");
    return false;
  }
  if (!OffsetOK()) {
    Inform(TooFewScans(BOLDAttrib::GetInstance(domain)->MinDynScans));
    return false;
  }
  // A paradigm that is too long gives a message here but does not hold the user back, since it can
  // be corrected on the next page; Save refuses it.
  if (!conditions.empty() && !OffsetInValidRange())
    Inform(kParadigmTooLong);
  f.page = 1;
  return true;
}

bool DesignEditorRules::Next2() {
  if (conditions.empty() && !Ask("No paradigm has been specified. To perform a BOLD analysis it is needed. "
                                 "Press Cancel to abort, and edit the paradigm."))
    return false;
  f.page = 2;
  return true;
}

bool DesignEditorRules::Next3() {
  // Asks only when conditions exist, because AddContrast cannot make a contrast without a filled
  // condition.
  if (!conditions.empty() && contrasts.empty() &&
      !Ask("No contrasts have been specified. To generate statistical maps after estimating the 'General "
           "Linear Model' (GLM) these are needed. Press Cancel to abort, and add contrasts."))
    return false;
  f.page = 3;
  return true;
}

void DesignEditorRules::Previous() {
  if (f.page > 0)
    --f.page;
}

// ---- Paradigm page

int DesignEditorRules::GetNoOfConditions() const {
  // Counts filled conditions only. Contrast lengths follow this number, whereas selection and list
  // indices run over all conditions, including those just added and still empty.
  return static_cast<int>(
      std::count_if(conditions.begin(), conditions.end(), [](const auto &c) { return !c.empty(); }));
}

// Empty conditions are listed too, so a position in the list is also the index in conditions.
std::vector<std::string> DesignEditorRules::ConditionItems() const {
  std::vector<std::string> items;
  for (int i = 0; i < ConditionCount(); ++i)
    items.push_back("Condition # " + plat::IntToStr(i + 1));
  return items;
}

// Clears the texts but not the parsed vectors, which callers reset or refill themselves.
void DesignEditorRules::ClearConditionInput() {
  f.rows.clear();
  f.onset.clear();
  f.duration.clear();
  f.height = "1";
}

// Adds an empty condition and selects it. Contrasts stay as they are until UpdateCondition stores
// its first entries.
void DesignEditorRules::AddCondition() {
  conditions.emplace_back();
  f.selectedCondition = ConditionCount() - 1;
  ClearConditionInput();
  heightVec = std::vector<double>{1.0};
  f.height = FormatNumber(1.0);
  // Without onsets and durations UpdateCondition refuses, so values typed for another condition
  // cannot end up in this one.
  onsetVec.reset();
  durationVec.reset();
  f.conditionInputsEnabled = true;
  f.addContrastEnabled = true;
}

// Drops parsed input of the previous selection that was not stored with UpdateCondition, then
// loads the chosen condition or offers blank fields with amplitude 1.
void DesignEditorRules::SelectCondition(int index) {
  if (index < 0 || index >= ConditionCount())
    return;
  f.selectedCondition = index;
  onsetVec.reset();
  durationVec.reset();
  if (conditions[index].empty()) {
    ClearConditionInput();
    heightVec = std::vector<double>{1.0};
  } else {
    // The vectors must be filled first, since the text display reads them and throws when one is
    // missing.
    UpdateConditionVectors();
    UpdateConditionTextDisplay();
  }
}

// Loads the stored entries of the selected condition into the three vectors. One amplitude is
// enough, because UpdateCondition gives the same one to all entries it writes.
void DesignEditorRules::UpdateConditionVectors() {
  const int i = f.selectedCondition;
  if (i < 0 || i >= ConditionCount() || conditions[i].empty())
    return;
  onsetVec.emplace();
  durationVec.emplace();
  for (const DesignCondition &e : conditions[i]) {
    onsetVec->push_back(e.onset);
    durationVec->push_back(e.duration);
  }
  heightVec = std::vector<double>{conditions[i].front().amplitude};
}

// Builds the table rows and the three fields from the vectors, not from the stored entries, so the
// caller must have set them.
void DesignEditorRules::UpdateConditionTextDisplay() {
  const int i = f.selectedCondition;
  if (i < 0 || i >= ConditionCount() || conditions[i].empty())
    return;
  if (!heightVec)
    throw plat::Exception(
        "TEditDesignForm::UpdateConditionTextDisplay() : condition height vector is not initialized...! ");
  if (!durationVec)
    throw plat::Exception(
        "TEditDesignForm::UpdateConditionTextDisplay() : condition duration vector is not initialized...! ");
  if (!onsetVec)
    throw plat::Exception(
        "TEditDesignForm::UpdateConditionTextDisplay() : condition onset vector is not initialized...! ");
  // Comes after the checks, so an exception leaves the fields as they were.
  ClearConditionInput();
  const std::string amplitude = FormatNumber(heightVec->front());
  for (std::size_t k = 0; k < onsetVec->size(); ++k) {
    // An onset without a duration of its own shows the first one.
    const double duration = k < durationVec->size() ? (*durationVec)[k] : durationVec->front();
    f.rows.push_back({FormatNumber((*onsetVec)[k]), FormatNumber(duration), amplitude});
  }
  f.onset = OnsetText(*onsetVec);
  std::string durations;
  for (std::size_t k = 0; k < durationVec->size(); ++k)
    durations += FormatNumber((*durationVec)[k]) + " ";
  // Equal durations are shown as a single number, which is also how they can be typed in.
  f.duration = AllEqual(*durationVec) ? FormatNumber(durationVec->front()) : durations;
  f.height = amplitude;
}

// Parses the onset field into onsetVec when it was edited. It takes a list such as 0 20 40 or a
// range start:step:last, where 0:20:100 gives the six onsets 0, 20, 40, 60, 80 and 100.
void DesignEditorRules::EditConditionOnsetExit() {
  if (!f.onsetModified || f.selectedCondition < 0)
    return;
  f.onsetModified = false;
  onsetVec = std::vector<double>{0.0};
  std::string text = plat::Trim(f.onset);
  if (text.empty()) {
    onsetVec.reset();
    return;
  }
  // Each refusal also empties onsetVec, so UpdateCondition cannot store a list that was turned
  // down.
  auto refuse = [this](const char *message) {
    Inform(message);
    onsetVec.reset();
  };
  std::vector<double> onsets;
  try {
    if (text.find(':') != std::string::npos) {
      std::replace(text.begin(), text.end(), '\t', ' ');
      const std::size_t first = text.find(':');
      const std::size_t second = text.find(':', first + 1);
      const char *const syntax =
          "The onset vector could not be set. Please ensure it is given by the right syntax.";
      if (second == std::string::npos)
        return refuse(syntax);
      const std::string a = plat::Trim(text.substr(0, first));
      const std::string s = plat::Trim(text.substr(first + 1, second - first - 1));
      const std::string b = plat::Trim(text.substr(second + 1));
      if (a.empty() || s.empty() || b.empty())
        return refuse(syntax);
      const double start = plat::StrToFloat(a), step = plat::StrToFloat(s), last = plat::StrToFloat(b);
      if (start < 0 || step < 0 || last < 0)
        return refuse("The condition onsets must be defined by positive numbers.");
      if (start > last)
        return refuse("The first onset time cannot be greater than the last onset time.");
      // A step of 0 would never reach the last onset.
      if (!(step > 0))
        return refuse(syntax);
      // Each value is computed from k rather than added to the one before, so rounding errors do
      // not build up. The last value is a limit and need not be hit: 0:20:50 gives 0, 20 and 40.
      // Since start is not above last, there is at least one onset.
      for (long long k = 0;; ++k) {
        const double value = start + static_cast<double>(k) * step;
        if (value > last)
          break;
        onsets.push_back(value);
      }
    } else {
      if (!FillVec(onsets, text))
        return refuse("Please ensure that the condition onset vector do not have negative values.");
      // Equal neighbours are refused as well as falling ones.
      for (std::size_t k = 1; k < onsets.size(); ++k)
        if (!(onsets[k] > onsets[k - 1]))
          return refuse(
              "Please ensure that the condition onset vector lies in sequential, increasing, order.");
    }
  } catch (const plat::EConvertError &) {
    return refuse("Please ensure that condition onset vector only contain numbers.");
  }
  double tr = 0;
  if (!TrValue(tr))
    throw plat::Exception(
        "TEditDesignForm::EditConditionOnsetExit : Could not convert specified conditions as "
        "TR-time has not been specified.");
  const double largest = *std::max_element(onsets.begin(), onsets.end());
  // An onset must lie before the end of the scans: with 120 scans and a TR of 2, 238 s is scan 119
  // and passes, while 240 s is scan 120 and does not. The negated form also refuses a result that
  // is not a number.
  if (!((f.inSeconds ? largest / tr : largest) < ScansAvailable()))
    return refuse(
        "Please ensure that condition onsets do not exceed the number of dynamic scans in the problem.");
  onsetVec = std::move(onsets);
}

// Checks the durations by themselves. Whether their count fits the onsets is left to
// UpdateCondition, because either field may be edited first.
void DesignEditorRules::EditConditionDurationExit() {
  if (!f.durationModified || f.selectedCondition < 0)
    return;
  f.durationModified = false;
  durationVec = std::vector<double>{0.0};
  const std::string text = plat::Trim(f.duration);
  if (text.empty()) {
    durationVec.reset();
    return;
  }
  std::vector<double> durations;
  try {
    if (!FillVec(durations, text)) {
      Inform("Please ensure that the condition duration do not contain negative values.");
      durationVec.reset();
      return;
    }
  } catch (const plat::EConvertError &) {
    Inform("Please ensure that condition duration only contain numbers.");
    durationVec.reset();
    return;
  }
  // FillVec lets 0 through, so a block without length is caught here.
  if (!(*std::min_element(durations.begin(), durations.end()) > 0)) {
    Inform("The duration of condition onsets must be greater than zero.");
    durationVec.reset();
    return;
  }
  durationVec = std::move(durations);
}

// Accepts one amplitude above zero. Further numbers are dropped with a message, and the field is
// rewritten to show the one kept.
void DesignEditorRules::EditConditionHeightExit() {
  if (!f.heightModified || f.selectedCondition < 0)
    return;
  f.heightModified = false;
  heightVec = std::vector<double>{0.0};
  const std::string text = plat::Trim(f.height);
  std::vector<double> values;
  try {
    // An empty field clears the amplitude without a message; UpdateCondition then asks for it.
    if (text.empty() || !FillVec(values, text)) {
      if (!text.empty())
        Inform("Please ensure that the condition amplitude is given by a positive number.");
      heightVec.reset();
      return;
    }
  } catch (const plat::EConvertError &) {
    Inform("Please ensure that condition amplitude is given by a numbers.");
    heightVec.reset();
    return;
  }
  if (values.size() > 1) {
    Inform(
        "The condition amplitude should be given by a single positive number. The first entry will be used.");
    f.height = FormatNumber(values.front());
  }
  if (values.front() == 0) {
    Inform("The condition amplitude should be greater than zero.");
    heightVec.reset();
    return;
  }
  heightVec = std::vector<double>{values.front()};
}

// Stores the parsed input in the selected condition. All checks come before the first change to
// conditions or contrasts, so a refusal leaves both as they were.
bool DesignEditorRules::UpdateCondition() {
  const int index = f.selectedCondition;
  if (index < 0 || index >= ConditionCount())
    return false;
  if (!onsetVec) {
    Inform("Please specify condition onsets correctly and try again.");
    return false;
  }
  if (!durationVec) {
    Inform("Please specify the duration of condition onsets correctly and try again.");
    return false;
  }
  if (!heightVec) {
    Inform("Please define the condition amplitude to a number greater than zero and try again.");
    return false;
  }
  // Durations that differ must match the onsets one to one; equal ones may come in any number,
  // since they are fitted to the onsets next.
  if (!AllEqual(*durationVec) && durationVec->size() != onsetVec->size()) {
    Inform(
        "Please ensure, when varying the duration of onsets, that each onset have a corresponding duration, "
        "and vice versa.");
    return false;
  }
  // Onsets 0 40 80 with the single duration 20 become three blocks of 20; a surplus of equal
  // durations is cut off.
  if (durationVec->size() != onsetVec->size())
    durationVec->resize(onsetVec->size(), durationVec->front());
  double tr = 0;
  if (!TrValue(tr)) {
    Inform("Could not update condition. Please ensure that the repetition time (TR) is given by a positive "
           "number.");
    return false;
  }
  // The end may coincide with the last scan: an onset of 220 s lasting 20 s ends at 240 s, which
  // at a TR of 2 is scan 120 and fits into 120 scans.
  const double end = onsetVec->back() + durationVec->back();
  if ((f.inSeconds ? end / tr : end) > ScansAvailable()) {
    Inform(
        "Please ensure that condition onsets, including their duration, do not exceed the number of dynamic "
        "scans.");
    return false;
  }
  // Blocks of one condition must not overlap where the reader samples them,
  // or the saved design would not load again.
  const double accuracy = BOLDAttrib::GetInstance(domain)->GetAccuracy();
  const double toSeconds = f.inSeconds ? 1.0 : tr;
  double previousEnd = 0;
  for (std::size_t k = 0; k < onsetVec->size(); ++k) {
    // Blocks are compared in whole sampling steps, so blocks that touch are accepted. At an
    // accuracy of 10, a block from 0 lasting 2.04 s ends at step 20, and one starting at 2 s may
    // follow.
    const double start = std::floor((*onsetVec)[k] * toSeconds * accuracy + 0.5);
    const double length = std::floor((*durationVec)[k] * toSeconds * accuracy + 0.5);
    if (k > 0 && start < previousEnd) {
      Inform(
          "Could not load the specified paradigm; Two onset blocks from the same condition is overlapping.");
      return false;
    }
    previousEnd = start + length;
  }

  // The first entries of a condition give every contrast one more weight at that condition's
  // place. This must happen before the entries are stored, since the test relies on the condition
  // still being empty.
  if (conditions[index].empty() && !contrasts.empty()) {
    for (auto &contrast : contrasts) {
      const TVectorD *old = contrast->GetContrast();
      const int n = contrast->GetNoOfEntries();
      TVectorD grown(n + 1);
      int position = 0, from = 0;
      // position runs through the new vector and from through the old one; empty conditions have
      // no place in either. If the new condition lies between two filled ones with weights 1 and
      // -1, these move to places 0 and 2.
      for (int c = 0; c < ConditionCount(); ++c) {
        if (c == index) {
          ++position;
        } else if (!conditions[c].empty()) {
          if (old && from < n - 1 && position < n + 1)
            grown[position] = (*old)[from];
          ++from;
          ++position;
        }
      }
      contrast->SetContrast(grown);
    }
    // Raised by hand because the entries are not stored yet, so GetNoOfConditions would still give
    // the old number.
    if (f.toggleCount > 0)
      ++f.toggleCount;
    UpdateContrastGraphics();
  }
  std::vector<DesignCondition> &entries = conditions[index];
  entries.clear();
  for (std::size_t k = 0; k < onsetVec->size(); ++k)
    entries.push_back(DesignCondition{(*onsetVec)[k], (*durationVec)[k], heightVec->front()});
  std::stable_sort(entries.begin(), entries.end());
  UpdateConditionTextDisplay();
  if (GetNoOfConditions() > 0)
    f.addContrastEnabled = true;
  return true;
}

// A selection of -1 makes the other contrast methods return early, and a toggle count of 0 lets
// UpdateContrastGraphics determine it afresh.
void DesignEditorRules::ClearContrasts() {
  contrasts.clear();
  f.selectedContrast = -1;
  f.contrastName = " ";
  f.toggleCount = 0;
  f.deleteContrastEnabled = false;
}

// Deletes the selected condition and its weight in each contrast. An empty condition has no weight
// there, so it goes without a question and leaves the contrasts alone.
bool DesignEditorRules::DeleteCondition() {
  const int index = f.selectedCondition;
  if (index < 0 || index >= ConditionCount())
    return false;
  const bool hadEntries = !conditions[index].empty();
  if (hadEntries &&
      !Ask("You are about to delete a condition. This will also alter the contrasts. Press OK to "
           "proceed."))
    return false;
  if (hadEntries) {
    // Counts the filled conditions before this one, which gives its place in the contrasts: with
    // filled, empty, filled, deleting index 2 removes weight 1.
    int position = 0;
    for (int c = 0; c < index; ++c)
      if (!conditions[c].empty())
        ++position;
    for (auto &contrast : contrasts) {
      const TVectorD *old = contrast->GetContrast();
      const int n = contrast->GetNoOfEntries();
      if (!old || n < 1)
        continue;
      TVectorD shrunk(n - 1 > 0 ? n - 1 : 0);
      // Copies everything except the deleted weight: (1, -1, 0) without place 1 becomes (1, 0).
      for (int i = 0, j = 0; i < n; ++i)
        if (i != position && j < n - 1)
          shrunk[j++] = (*old)[i];
      contrast->SetContrast(shrunk);
    }
    // Makes UpdateContrastGraphics count again below, once the condition has been erased.
    f.toggleCount = 0;
  }
  conditions.erase(conditions.begin() + index);
  ClearConditionInput();
  onsetVec.reset();
  durationVec.reset();
  // Selects the condition before the deleted one; when the first is deleted, its successor takes
  // over index 0.
  f.selectedCondition = conditions.empty() ? -1 : std::max(0, index - 1);
  if (conditions.empty()) {
    heightVec = std::vector<double>{1.0};
    f.height = "1";
    ClearContrasts();
    f.conditionInputsEnabled = false;
    f.addContrastEnabled = false;
  } else if (GetNoOfConditions() > 0) {
    UpdateContrastGraphics();
    if (!conditions[f.selectedCondition].empty()) {
      UpdateConditionVectors();
      UpdateConditionTextDisplay();
    } else {
      heightVec = std::vector<double>{1.0};
      f.height = "1";
    }
    f.addContrastEnabled = true;
  } else {
    // Only empty conditions are left here, so no contrast has anything to weigh.
    heightVec = std::vector<double>{1.0};
    f.height = "1";
    ClearContrasts();
  }
  return true;
}

// Converts all onsets and durations after the unit has changed; inSeconds must already hold the
// new unit. Without a valid TR it throws before anything is converted.
void DesignEditorRules::SwitchUnit() {
  if (!f.conditionInputsEnabled)
    return;
  if (plat::Trim(f.tr).empty())
    throw plat::Exception(
        "TEditDesignForm::RadioSecondsOrScansClick : Could not convert specified conditions as "
        "TR-time has not been specified.");
  double tr = 0;
  if (!TrValue(tr))
    throw plat::Exception(
        "TEditDesignForm::RadioSecondsOrScansClick : Could not convert specified conditions as "
        "TR-time should be given by a positive number.");
  // At a TR of 2, an onset of 40 scans becomes 80 s, and switching back divides it to 40 again.
  const double factor = f.inSeconds ? tr : 1.0 / tr;
  for (auto &entries : conditions)
    for (DesignCondition &e : entries) {
      e.onset = f.inSeconds ? e.onset * tr : e.onset / tr;
      e.duration = f.inSeconds ? e.duration * tr : e.duration / tr;
    }
  // A stored condition is shown again from its converted entries. For an empty one, the typed but
  // not yet stored values are converted instead, so they keep their meaning.
  const int i = f.selectedCondition;
  if (i >= 0 && i < ConditionCount() && !conditions[i].empty()) {
    UpdateConditionVectors();
    UpdateConditionTextDisplay();
  } else if (onsetVec || durationVec) {
    if (onsetVec) {
      for (double &x : *onsetVec)
        x *= factor;
      f.onset = OnsetText(*onsetVec);
    }
    if (durationVec) {
      for (double &x : *durationVec)
        x *= factor;
      f.duration = DurationText(*durationVec);
    }
  }
}

// Describes the paradigm as one line of points per condition, in the current time unit, for all
// conditions or the selected one. An empty condition gets no line.
DesignGraph DesignEditorRules::Graph() const {
  DesignGraph g;
  double endTime = 0;
  // Runs over all conditions even when one is shown, so the time axis stays the same when the
  // selection changes.
  for (const auto &entries : conditions)
    for (const DesignCondition &e : entries)
      endTime = std::max(endTime, e.onset + e.duration);
  // The margin also keeps the axis from having zero length when there are no entries.
  g.bottomMax = endTime + 0.05;
  g.bottomTitle = f.inSeconds ? "Time in seconds" : "Time in scans";
  auto draw = [&](int index) {
    const auto &entries = conditions[index];
    if (entries.empty())
      return;
    DesignGraphLine line;
    line.condition = index;
    // The colour depends on the condition's index, so it is the same in the single and the
    // combined view.
    line.colour = ConditionColour(index);
    auto &p = line.points;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const DesignCondition &e = entries[k];
      // The points just beside each edge make the line rise and fall almost upright. An onset of
      // 20 lasting 10 at amplitude 1 gives (0, 0), (19.9995, 0), (20, 1), (30, 1) and (30.0005,
      // 0); an onset at 0 starts directly at its amplitude.
      if (k == 0 && e.onset > 0) {
        p.emplace_back(0.0, 0.0);
        p.emplace_back(e.onset - 0.0005, 0.0);
      } else if (k > 0) {
        p.emplace_back(e.onset - 0.0005, 0.0);
      }
      p.emplace_back(e.onset, e.amplitude);
      p.emplace_back(e.onset + e.duration, e.amplitude);
      p.emplace_back(e.onset + e.duration + 0.0005, 0.0);
    }
    // Carries the line at zero to the latest end of all conditions, so short paradigms do not stop
    // halfway.
    p.emplace_back(endTime, 0.0);
    g.lines.push_back(std::move(line));
  };
  if (f.displayAll) {
    double top = 0;
    for (const auto &entries : conditions)
      if (!entries.empty())
        top = std::max(top, entries.front().amplitude);
    g.leftMax = top + 0.05;
    for (int c = 0; c < ConditionCount(); ++c)
      draw(c);
  } else if (f.selectedCondition >= 0 && f.selectedCondition < ConditionCount()) {
    const auto &entries = conditions[f.selectedCondition];
    g.leftMax = (entries.empty() ? 0.0 : entries.front().amplitude) + 0.05;
    draw(f.selectedCondition);
  }
  return g;
}

// Takes over the conditions and contrasts of a loaded design, selects the first of each and
// enables the matching controls.
void DesignEditorRules::InitFromDesign(const CBOLDDesign &design) {
  std::vector<std::vector<DesignCondition> *> copies;
  design.GetCopyConditionVector(copies);
  for (auto *copy : copies) {
    // The design hands out raw copies, so each is owned here at once and freed after its entries
    // have been moved out.
    std::unique_ptr<std::vector<DesignCondition>> owned(copy);
    // OffsetInValidRange takes the last entry as the latest one, so the order must hold for loaded
    // conditions too.
    std::stable_sort(owned->begin(), owned->end());
    conditions.push_back(std::move(*owned));
  }
  if (!conditions.empty()) {
    f.conditionInputsEnabled = true;
    f.addContrastEnabled = true;
    f.selectedCondition = 0;
    if (conditions[0].empty()) {
      ClearConditionInput();
    } else {
      UpdateConditionVectors();
      UpdateConditionTextDisplay();
    }
  }
  std::vector<BOLDContrast *> copiesC;
  design.GetCopyContrastVec(copiesC);
  // contrasts becomes the owner of these copies.
  for (auto *c : copiesC)
    contrasts.emplace_back(c);
  if (contrasts.empty())
    return;
  // A contrast has one weight per filled condition plus one more entry, so two conditions need a
  // length of 3. The first contrast is the one measured; if it does not fit, all are dropped and
  // the conditions stay.
  if (contrasts.front()->GetNoOfEntries() == GetNoOfConditions() + 1) {
    f.selectedContrast = 0;
    UpdateContrastGraphics();
    f.deleteContrastEnabled = true;
  } else {
    Inform("The contrasts do not have the right length and will not be included.");
    ClearContrasts();
  }
}

// ---- Contrasts page

std::vector<std::string> DesignEditorRules::ContrastTitles() const {
  std::vector<std::string> titles;
  for (const auto &c : contrasts)
    titles.push_back(c->GetContrastTitle());
  return titles;
}

// Returns toggleCount weights of the selected contrast. Places it does not cover stay 0, as do all
// of them when nothing is selected.
std::vector<double> DesignEditorRules::ToggleWeights() const {
  std::vector<double> w(static_cast<std::size_t>(f.toggleCount), 0.0);
  if (f.selectedContrast < 0 || f.selectedContrast >= ContrastCount())
    return w;
  const BOLDContrast &c = *contrasts[f.selectedContrast];
  for (int i = 0; i < f.toggleCount && i < c.GetNoOfEntries(); ++i)
    w[i] = (*c.GetContrast())[i];
  return w;
}

// Refreshes the name and the number of toggles for the selected contrast. contrastShown goes up
// each time, so a refresh can be noticed even when the selection stays the same.
void DesignEditorRules::UpdateContrastGraphics() {
  if (f.selectedContrast < 0 || f.selectedContrast >= ContrastCount())
    return;
  // The count is taken only while it is 0, so code that removes conditions must reset it first.
  if (f.toggleCount == 0 && GetNoOfConditions() > 0)
    f.toggleCount = GetNoOfConditions();
  ++f.contrastShown;
  f.contrastName = contrasts[f.selectedContrast]->GetContrastName();
}

void DesignEditorRules::SelectContrast(int index) {
  if (index < 0 || index >= ContrastCount())
    return;
  f.selectedContrast = index;
  ++f.contrastShown;
  f.contrastName = contrasts[index]->GetContrastName();
}

// Writes through the pointer into the selected contrast itself. Surplus weights are ignored, and
// entries without a new weight, such as the extra last one, keep their value.
void DesignEditorRules::ToggleChanged(const std::vector<double> &weights) {
  if (f.selectedContrast < 0 || f.selectedContrast >= ContrastCount())
    return;
  BOLDContrast &c = *contrasts[f.selectedContrast];
  TVectorD *v = c.GetContrast();
  for (std::size_t i = 0; v && i < weights.size() && static_cast<int>(i) < c.GetNoOfEntries(); ++i)
    (*v)[static_cast<int>(i)] = weights[i];
}

void DesignEditorRules::AddContrast() {
  const int n = GetNoOfConditions();
  if (n == 0)
    return;
  auto contrast = std::make_unique<BOLDContrast>();
  // The one entry beyond the filled conditions is part of the length that InitFromDesign checks on
  // loading.
  contrast->InitContrast(n + 1);
  contrasts.push_back(std::move(contrast));
  f.selectedContrast = ContrastCount() - 1;
  UpdateContrastGraphics();
  f.deleteContrastEnabled = true;
}

void DesignEditorRules::RenameContrast(const std::string &name) {
  if (f.selectedContrast < 0 || f.selectedContrast >= ContrastCount())
    return;
  f.contrastName = name;
  contrasts[f.selectedContrast]->SetContrastName(name);
}

void DesignEditorRules::DeleteContrast() {
  const int index = f.selectedContrast;
  if (index < 0 || index >= ContrastCount())
    return;
  contrasts.erase(contrasts.begin() + index);
  if (!contrasts.empty()) {
    // Moves to the contrast before the deleted one, or stays at 0 when the first was deleted.
    f.selectedContrast = std::max(0, index - 1);
    UpdateContrastGraphics();
  } else {
    ClearContrasts();
  }
}

// ---- Process page

std::string *DesignEditorRules::SmoothField(int axis) {
  // Any axis other than 0 and 1 means z; the index into the names in SmoothExit follows the same
  // rule.
  return axis == 0 ? &f.xSmooth : axis == 1 ? &f.ySmooth : &f.zSmooth;
}

void DesignEditorRules::SmoothExit(int axis) {
  std::string *field = SmoothField(axis);
  static const char *const names[] = {"x", "y", "z"};
  const std::string message = std::string("Please ensure that the FWHM of the Gaussian filter in the ") +
                              names[axis < 0 || axis > 2 ? 2 : axis] +
                              "-direction is given by positive numbers.";
  double value = 0;
  if (plat::Trim(*field).empty()) {
    Inform(message);
  } else if (Number(*field, value) && value < 0) {
    // The sign is dropped after the message, so -6 becomes 6.
    Inform(message);
    *field = FormatNumber(std::fabs(value));
  }
}

// Moves a smoothing width up or down by smoothStep, stopping at 0 on the way down.
void DesignEditorRules::SmoothStep(int axis, bool up) {
  std::string *field = SmoothField(axis);
  double value = 0;
  // An empty or unreadable field becomes 0 and this step is used up; the next one counts from
  // there.
  if (plat::Trim(*field).empty() || !Number(*field, value)) {
    *field = "0";
    return;
  }
  value = up ? value + smoothStep : std::max(0.0, value - smoothStep);
  // Steps of a tenth should read as tenths.
  *field = FormatNumber(std::round(value * 1e12) / 1e12);
}

// Wavelength and cutoff are reciprocals, so the field not being edited is derived from the other:
// a wavelength of 128 gives a cutoff of 1 / 128 = 0.0078125. The value must not be 0.
void DesignEditorRules::UpdateWavelengthOrFreq(bool toWavelength, double value) {
  (toWavelength ? f.wavelength : f.cutoff) = FormatNumber(1.0 / value);
}

// An unreadable or too small wavelength is replaced by the default. Both fields are rewritten at
// the end, so they keep describing the same filter.
void DesignEditorRules::WavelengthExit() {
  const BOLDAttrib *s = BOLDAttrib::GetInstance(domain);
  double value = 0;
  if (!Number(f.wavelength, value)) {
    Inform("Please ensure that the wavelength of the high-pass filter is given by a positive number.");
    value = s->DefaultHpWavelength;
  } else if (value < s->MinHpWavelength) {
    Inform("The wavelength of the high-pass filter should be given in the interval [2, >.");
    value = s->DefaultHpWavelength;
  }
  f.wavelength = FormatNumber(value);
  UpdateWavelengthOrFreq(false, value);
}

void DesignEditorRules::WavelengthStep(bool up) {
  const BOLDAttrib *s = BOLDAttrib::GetInstance(domain);
  // Preset because Number leaves the value alone for an empty field, which is then stepped from
  // the default.
  double value = s->DefaultHpWavelength;
  Number(f.wavelength, value);
  // A wavelength that is too small first goes to the default and is then stepped: with a default
  // of 128, up ends at 129.
  if (value < s->MinHpWavelength) {
    value = s->DefaultHpWavelength;
    f.wavelength = FormatNumber(value);
    UpdateWavelengthOrFreq(false, value);
  }
  // Going down stops at the minimum wavelength.
  value = up ? value + 1.0 : std::max(s->MinHpWavelength, value - 1.0);
  f.wavelength = FormatNumber(value);
  UpdateWavelengthOrFreq(false, value);
}

void DesignEditorRules::CutoffExit() {
  const BOLDAttrib *s = BOLDAttrib::GetInstance(domain);
  const char *const message =
      "The cutoff frequency of the high-pass filter should be given in the interval <0,0.5].";
  double value = 0;
  if (!Number(f.cutoff, value)) {
    Inform(message);
    value = s->MinCutOffFreq;
  } else if (!(value > 0) || value > s->MaxCutOffFreq) {
    Inform(message);
    // A frequency that is too high goes to the upper limit, one of 0 or less to the lower.
    value = value > 0 ? s->MaxCutOffFreq : s->MinCutOffFreq;
  }
  f.cutoff = FormatNumber(value);
  UpdateWavelengthOrFreq(true, value);
}

void DesignEditorRules::CutoffStep(bool up) {
  const BOLDAttrib *s = BOLDAttrib::GetInstance(domain);
  double value = s->MinCutOffFreq;
  Number(f.cutoff, value);
  // A frequency outside the range is set to a limit and not stepped, unlike in WavelengthStep.
  if (!(value > 0) || value > s->MaxCutOffFreq) {
    Inform("The cutoff frequency of the high-pass filter should be given in the interval <0,0.5].");
    value = value > 0 ? s->MaxCutOffFreq : s->MinCutOffFreq;
  } else if (up) {
    value = std::min(s->MaxCutOffFreq, value + s->CutOffFreqStep);
  } else {
    value = std::max(s->MinCutOffFreq, value - s->CutOffFreqStep);
  }
  // Removes the noise of binary fractions: 0.1 + 0.2 gives 0.30000000000000004, which is rounded
  // to 0.3.
  value = std::round(value * 1e12) / 1e12;
  f.cutoff = FormatNumber(value);
  UpdateWavelengthOrFreq(true, value);
}

// ---- Saving

std::string DesignEditorRules::DesignName() const { return plat::Trim(f.designName); }

// Checks the fields, asks before replacing a listed design, then builds and writes the file. All
// refusals come before the document is touched. Those that return to page 0 concern fields there
// or the name.
bool DesignEditorRules::Save(const DesignSaveContext &context) {
  const BOLDAttrib *s = BOLDAttrib::GetInstance(domain);
  const std::string name = DesignName();
  if (name.empty()) {
    Inform("Could not save the design. Please fill in the design name prior to saving the design.");
    f.page = 0;
    return false;
  }
  // Keeps the file in context.folder even when the name contains a path.
  const std::string fileName = plat::ExtractFileName(name + ".des");
  if (plat::Trim(f.dynScans).empty()) {
    Inform("Could not save the design. Please ensure that the number of dynamic scans is specified.");
    f.page = 0;
    return false;
  }
  if (!OffsetOK()) {
    Inform("Could not save the design. " + TooFewScans(s->MinDynScans));
    return false;
  }
  // The condition that Next1 only warns about stops the save here.
  if (!conditions.empty() && !OffsetInValidRange()) {
    Inform(std::string("Could not save the design. ") + kParadigmTooLong);
    return false;
  }
  double tr = 0;
  if (!TrValue(tr)) {
    Inform(
        "Could not save the design. Please ensure that the repetition time (TR) is specified by a positive "
        "number.");
    f.page = 0;
    return false;
  }
  // Gives one message per empty condition; the save goes on.
  for (const auto &entries : conditions)
    if (entries.empty())
      Inform("A condition with no entries is present. It will not be included.");
  // Names are compared without regard to case, so Motor counts as taken when motor is listed.
  const std::string lower = plat::LowerCase(name);
  const bool listed = std::any_of(context.listedNames.begin(), context.listedNames.end(),
                                  [&](const std::string &n) { return plat::LowerCase(n) == lower; });
  if (listed && !Ask("There already exists a design with the name " + name +
                     ". The existing file will be replaced by the new one. Press OK to proceed.")) {
    f.page = 0;
    return false;
  }

  BOLDDesignFileValues v;
  v.version = context.version;
  v.date = context.date;
  v.time = context.time;
  v.patientName = context.patientName;
  v.patientCode = context.patientCode;
  v.patientBirth = context.patientBirth;
  v.patientSex = context.patientSex;
  v.volumes = IntField(f.dynScans);
  v.startOffset = IntField(f.startOffset);
  v.endOffset = IntField(f.endOffset);
  v.slices = f.slices;
  // Uses the number parsed above, while the slice count, smoothing widths and filter are passed on
  // as the text in their fields.
  v.repetitionTime = tr;
  v.preProcOn = f.preProc;
  v.glmOn = f.glm;
  v.sliceTimeOn = f.sliceTime;
  v.interleavedOn = f.interleaved;
  v.ascendingOn = f.ascending;
  v.oddOn = f.odd;
  v.motionOn = f.motion;
  v.smoothOn = f.smooth;
  v.gauss2D = f.dim2D;
  v.xDir = f.xSmooth;
  v.yDir = f.ySmooth;
  v.zDir = f.zSmooth;
  v.temporalOn = f.temporal;
  // cutOff receives the wavelength, not the frequency field; the constructor likewise starts from
  // a wavelength and derives the frequency.
  v.cutOff = f.wavelength;
  // The pointers are borrowed: contrasts keeps ownership and must stay unchanged until the
  // document is built.
  for (const auto &c : contrasts)
    v.contrasts.push_back(c.get());
  v.conditions = conditions;
  v.inSeconds = f.inSeconds;
  pugi::xml_document own;
  // Builds into the member document when one is set, so its content can still be read after the
  // save; otherwise a local one serves and ends with this call.
  pugi::xml_document &document = this->document ? *this->document : own;
  CBOLDDesignWriter::BuildDocument(document, v);
  CBOLDDesignWriter::Save(document, context.folder + fileName);
  // Reached only when building and writing have returned without an exception.
  Inform("Design has been saved as '" + name + "'!");
  return true;
}

} // namespace actmap
