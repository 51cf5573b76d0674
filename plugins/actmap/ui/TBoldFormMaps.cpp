// The BOLD window's contrasts page: the contrast list and its editing, the
// statistical maps and their thresholds, and the maps laid as overlays on a
// structural window.

#include "plugins/actmap/ui/TBoldForm.h"

#include "matrixkit/TVectorD.h"
#include "pixstore/SeriesPatient.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BOLDPluginInstance.h"
#include "plugins/actmap/BOLDThresholds.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/TBOLDDomain.h"
#include "plugins/actmap/ui/BOLDToggleGraphics.h"
#include "plugins/actmap/ui/TBOLDFrame.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"
#include "utilities/ui/TIconManager.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// Only the presence of this format is tested, on entering and on dropping; its payload is not
// read, and dropEvent asks the plugin for its active window instead.
constexpr const char *kWindowMime = "application/x-velmorane-image-window";

QString Q(const std::string &s) { return QString::fromStdString(s); }

// The field's number, "." as decimal point; false when empty or no number.
bool FieldValue(const QLineEdit *edit, double &value) {
  return plat::TryStrToFloat(edit->text().toStdString(), value);
}

bool Absolute(const TBoldForm &) { return false; } // the hidden mode group stays at "Value > T"

// While the windows lay their maps again after the structural dropped them
// all, the BOLD page waits for the last.
int &RelayDepth() {
  // A count and not a flag, shared by all BOLD windows, since one relay can set off another inside
  // it; TellBoldPage stays silent until the count is back at 0.
  static int depth = 0;
  return depth;
}

// Holds the relay count up for one block, and lets it fall again when laying a map throws. A copy
// would count down twice, so copying is off.
struct RelayScope {
  RelayScope() { ++RelayDepth(); }
  ~RelayScope() { --RelayDepth(); }
  RelayScope(const RelayScope &) = delete;
  RelayScope &operator=(const RelayScope &) = delete;
};

// What the user made of a map on the structural: its colour and whether it
// is shown.
struct MapLook {
  PaletteType palette;
  bool shown;
};

// The looks of the maps laid again, by map window, while they are laid again.
std::map<const WinDomainInterface *, MapLook> &KeptLooks() {
  // The keys are compared and not followed. DeleteStructuralOverlays clears the map when its
  // outermost relay ends, so a look is not carried over to a later, unrelated laying.
  static std::map<const WinDomainInterface *, MapLook> looks;
  return looks;
}

} // namespace

// The size of the largest t, without its sign. The process is asked in one of two ways, by whether
// statistics are shown; without a process the answer is 0, which HeldT takes as "no limit known".
double TBoldForm::GetTMax() {
  double t = 0.0;
  if (fProcess && fStatShown)
    fProcess->GetTMax(t);
  else if (fProcess)
    t = fProcess->GetTMaximum();
  return std::fabs(t);
}

TBoldForm::WindowList *TBoldForm::GetStatWinList() const {
  return fProcess ? fProcess->GetStatWinList() : nullptr;
}

// Null stands for three cases alike: no map list yet, an index out of range, and a contrast whose
// map has not been made or was closed.
WinDomainInterface *TBoldForm::MapWindow(int i) const {
  const WindowList *maps = GetStatWinList();
  return maps && i >= 0 && i < static_cast<int>(maps->size()) ? (*maps)[static_cast<size_t>(i)] : nullptr;
}

// A true answer also means there is a process, so callers use fProcess after it without a further
// test. The -1 that the list gives for "no row selected" is refused.
bool TBoldForm::IsValidContrast(int i) const {
  return fProcess && i >= 0 && i < fProcess->GetNoOfContrasts();
}

int TBoldForm::GetCurrentContrastOverlayIndex() const { return fOverlayOffset + listContrast->currentRow(); }

bool TBoldForm::ListsMaps() const {
  return !fGoing && fBoldDomain && fProcess && fStatShown && fProcess->GetNoOfContrasts() > 0;
}

// The overlay number comes from the map's place among the laid maps and not from the contrast
// index, because contrasts without a map take no overlay. With offset 2 and maps for contrasts 0
// and 2 alone, contrast 2 is second in fLaidMaps and so overlay 3.
int TBoldForm::MapOverlay(int i) const {
  const WindowList *maps = GetStatWinList();
  if (!fStructural || !maps || !IsValidContrast(i) || i >= static_cast<int>(maps->size()))
    return -1;
  WinDomainInterface *map = (*maps)[static_cast<size_t>(i)];
  const auto at = std::find(fLaidMaps.begin(), fLaidMaps.end(), map);
  // The test of map matters: ForgetLaidMap may leave null entries in fLaidMaps, and a contrast
  // without a map would otherwise be found at one of them.
  return map && at != fLaidMaps.end() ? fOverlayOffset + static_cast<int>(at - fLaidMaps.begin()) : -1;
}

void TBoldForm::SetTrackFromT(double t) {
  if (!fProcess || !fStatShown)
    return;
  int position = 0;
  fProcess->GetScrollPosition(t, position, TValueLMDTrackBar->maximum());
  // Without the blocker the move would run TValueTrackBarChange, which writes the T of the rounded
  // bar position back over the field and reports it to the BOLD page.
  const QSignalBlocker block(TValueLMDTrackBar);
  TValueLMDTrackBar->setValue(position);
}

void TBoldForm::UpdatePValue(double t) {
  if (!fProcess)
    return;
  PValueEdit->setText(Q(actmap::ThresholdText(actmap::PValueOfT(t, fProcess->GetDf()))));
}

// The T for a given P, bounded with the help of GetTMax. Without a process one degree of freedom
// is assumed, so a value still comes out.
void TBoldForm::InverseBetaFunction(double p, double &t) {
  t = actmap::InverseBetaFunction(p, fProcess ? fProcess->GetDf() : 1.0, GetTMax());
}

// With a largest t of 8.5, a T of 10 becomes 8.5 and a T of 3 stays 3. While the largest t is 0
// there is nothing to measure against and T passes unchanged.
double TBoldForm::HeldT(double t) {
  const double tMax = GetTMax();
  return tMax > 0.0 ? std::min(t, tMax) : t;
}

// T is cut to the largest one first, so that the field, the stored threshold, the bar, P and the
// maps all get the same number. The BOLD page is not told from here, as it is the one that calls;
// telling it would send the change round in a circle. Throws through SetThreshold when one
// contrast is meant but none is selected.
void TBoldForm::ApplyThreshold(double t) {
  t = HeldT(t);
  TValueEdit->setText(Q(actmap::ThresholdText(t)));
  SetThreshold(t);
  SetTrackFromT(t);
  UpdatePValue(t);
  UpdateOverlayThresholds(t);
  UpdateTMaps(t);
}

// The way from P to T, the counterpart of UpdatePValue. It leaves the P field alone, so what the
// user typed there is not replaced by a P computed back from T.
void TBoldForm::UpdateTValue(double p) {
  const double t = actmap::TValueOfP(p, fProcess ? fProcess->GetDf() : 1.0, GetTMax());
  TValueEdit->setText(Q(actmap::ThresholdText(t)));
  SetThreshold(t);
  SetTrackFromT(t);
  UpdateTMaps(t);
  UpdateOverlayThresholds(t);
}

// Stores T in the process and draws nothing; UpdateTMaps and UpdateOverlayThresholds show it. With
// the box for all contrasts on, no selection is needed, while without it a missing selection
// throws, which the event handlers turn into a message.
void TBoldForm::SetThreshold(double t) {
  if (!fProcess)
    return;
  if (CheckThresholdAll->isChecked()) {
    for (int i = 0; i < fProcess->GetNoOfContrasts(); ++i)
      fProcess->SetTvalueThreshold(i, t);
    return;
  }
  const int i = listContrast->currentRow();
  if (!IsValidContrast(i))
    throw plat::Exception("TBoldForm::SetThreshold() : Trying to access non-valid contrast.");
  fProcess->SetTvalueThreshold(i, t);
}

// Redraws the map windows at t, for the same contrasts that SetThreshold writes: all of them or
// the selected one. It takes t as given and does not read the stored thresholds, so callers pass
// both the same value.
void TBoldForm::UpdateTMaps(double t) {
  if (!fProcess || !fProcess->GetStatWinList())
    return;
  if (!CheckThresholdAll->isChecked()) {
    const int i = listContrast->currentRow();
    if (!IsValidContrast(i))
      throw plat::Exception("TBoldForm::UpdateTMaps() : Trying to access a non-valid contrast index!");
    fProcess->DisplayStatisticalMap(i, t, 0, Absolute(*this), true);
    return;
  }
  for (int i = 0; i < fProcess->GetNoOfContrasts(); ++i)
    fProcess->DisplayStatisticalMap(i, t, 0, Absolute(*this), true);
}

void TBoldForm::UpdateOverlayThresholds(double t) {
  if (!fStructural)
    return;
  nImage *image = fStructural->getCurrentImage();
  if (!image || !image->overlays)
    return;
  // The image on show can carry fewer overlays than MapOverlay counts on, so each index is checked
  // against this number before use.
  const int count = static_cast<int>(image->overlays->size());
  // Each map's overlay and its own images, by the overlay that is that map:
  // the other windows' overlays on the structural keep their own T.
  auto apply = [&](int i) {
    const int k = MapOverlay(i);
    if (k < 0 || k >= count)
      return;
    // The threshold is converted with the overlay's own scale, since the overlay window is set in
    // the units of its image. A scale of 0 counts as 1.
    const float scale = (*image->overlays)[static_cast<size_t>(k)]->scale;
    const int minimum = actmap::OverlayWindowMinimum(t, scale == 0.0f ? 1.0f : scale);
    fStructural->updateOverlayWinMin(k, minimum);
    fProcess->SetMapWinMin(i, minimum);
  };
  // No check of the selection is needed: for row -1 MapOverlay answers -1 and apply returns, where
  // SetThreshold would throw.
  if (!CheckThresholdAll->isChecked()) {
    apply(listContrast->currentRow());
    return;
  }
  for (int i = 0; fProcess && i < fProcess->GetNoOfContrasts(); ++i)
    apply(i);
}

// Brings the selected contrast's stored T into the fields. With the box for all contrasts on, the
// fields hold the common T and must not change with the selection.
void TBoldForm::ExtractThreshold(int i) {
  if (CheckThresholdAll->isChecked() || !IsValidContrast(i))
    return;
  const double t = fProcess->GetTvalueThreshold(i);
  TValueEdit->setText(Q(actmap::ThresholdText(t)));
  if (fStatShown) {
    // A selection made through SetCurrentContrast updates the fields but leaves the bar where it
    // is.
    if (fContrastListActive)
      SetTrackFromT(t);
    UpdatePValue(t);
  }
}

// ---- Threshold controls

void TBoldForm::TValueEditExit() {
  // Only a T typed is news for the BOLD page: a field left as the program
  // wrote it would give every window this one's T.
  const bool typed = TValueEdit->isModified();
  // The flag is read above and cleared here, before any setText, which resets it too. Leaving the
  // field a second time without typing then no longer counts as a typed T.
  TValueEdit->setModified(false);
  const actmap::TValueCheck c = actmap::CheckTValue(TValueEdit->text().toStdString(), fStatShown, GetTMax());
  if (!c.message.empty())
    showGeneralMessage(itInformation, dtOK, "Information", c.message);
  if (!c.message2.empty())
    showGeneralMessage(itInformation, dtOK, "Information", c.message2);
  if (c.rewrite)
    TValueEdit->setText(Q(actmap::ThresholdText(c.value)));
  // The messages and the corrected text come first, so an entry that is turned down is still
  // explained and rewritten, but no threshold, map or overlay changes.
  if (!c.proceed)
    return;
  try {
    SetThreshold(c.value);
    SetTrackFromT(c.value);
    UpdatePValue(c.value);
    UpdateOverlayThresholds(c.value);
    UpdateTMaps(c.value);
  } catch (const std::exception &e) {
    // Returning here keeps a T that could not be stored from reaching the BOLD page.
    showGeneralMessage(itError, dtOK, "Error", e.what());
    return;
  }
  if (typed)
    TellBoldPageThreshold(true);
}

void TBoldForm::PValueEditExit() {
  const bool typed = PValueEdit->isModified();
  PValueEdit->setModified(false);
  const actmap::PValueCheck c = actmap::CheckPValue(PValueEdit->text().toStdString());
  if (!c.message.empty())
    showGeneralMessage(itInformation, dtOK, "Information", c.message);
  if (c.rewrite)
    PValueEdit->setText(Q(actmap::ThresholdText(c.value)));
  // Without statistics the entry is still checked and rewritten, but there is no map it could act
  // on.
  if (!c.proceed || !fStatShown)
    return;
  try {
    UpdateTValue(c.value);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
    return;
  }
  if (typed)
    TellBoldPageThreshold(true);
}

// Runs while the bar moves: the fields, the overlays and the BOLD page follow at once, but the
// stored threshold and the map windows wait for TValueTrackBarMouseUp. The false tells the page
// that the bar has not been released.
void TBoldForm::TValueTrackBarChange() {
  if (!fStatShown || !fProcess)
    return;
  double t = 0.0;
  fProcess->GetTThreshold(t, TValueLMDTrackBar->value(), TValueLMDTrackBar->maximum());
  TValueEdit->setText(Q(actmap::ThresholdText(t)));
  UpdatePValue(t);
  UpdateOverlayThresholds(t);
  TellBoldPageThreshold(false);
}

void TBoldForm::TValueTrackBarMouseUp() {
  if (!fStatShown || !fProcess)
    return;
  double t = 0.0;
  // T is worked out again from the final bar position, so the value stored is the one the bar
  // shows on release, whether or not a change came before it.
  fProcess->GetTThreshold(t, TValueLMDTrackBar->value(), TValueLMDTrackBar->maximum());
  TValueEdit->setText(Q(actmap::ThresholdText(t)));
  try {
    SetThreshold(t);
    UpdatePValue(t);
    UpdateTMaps(t);
    UpdateOverlayThresholds(t);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
    return;
  }
  TellBoldPageThreshold(true);
}

// Switching the box on spreads the T in the field over all contrasts; an empty field counts as 0.
// Switching it off changes no threshold: each contrast keeps the common T until it is given its
// own. Both ways the choice is noted in the attributes of the BOLD series.
void TBoldForm::CheckThresholdAllClick() {
  if (!fStatShown || !fContrastListActive)
    return;
  if (CheckThresholdAll->isChecked()) {
    if (TValueEdit->text().trimmed().isEmpty()) {
      TValueEdit->setText(QStringLiteral("0"));
      SetTrackFromT(0.0);
    }
    double t = 0.0;
    FieldValue(TValueEdit, t);
    SetThreshold(t);
    UpdatePValue(t);
    UpdateTMaps(t);
    UpdateOverlayThresholds(t);
    TellBoldPageThreshold(true);
  }
  BOLDAttrib::GetInstance(fBoldDomain)->TValueThresholdAll = CheckThresholdAll->isChecked();
}

// Sets the box without the effects of a click: with fContrastListActive off,
// CheckThresholdAllClick returns at once, so no T is spread and the page is not told.
void TBoldForm::SetThresholdAll(bool on) {
  fContrastListActive = false;
  CheckThresholdAll->setChecked(on);
  fContrastListActive = true;
}

// ---- Contrast list and editing

void TBoldForm::InitContrastGraphics() {
  if (!fDesign)
    return;
  // One toggle for each condition of the design, added to the end of fToggles. Call it with the
  // list empty, as BtnAddContrastClick does, or the conditions would appear twice.
  for (int k = 0; k < fDesign->GetNoOfConditions(); ++k) {
    auto *g = new BOLDToggleGraphics(this, k, 5, 20, ScrollContrast);
    g->OnChange = [this](BOLDToggleGraphics *sender) { ContrastGraphicClick(sender); };
    fToggles.push_back(g);
  }
}

void TBoldForm::UpdateCGraphics(int i) {
  if (!IsValidContrast(i))
    return;
  const TVectorD *v = fProcess->GetContrast(i);
  // Toggle k belongs to the k-th element counted from the vector's lower bound: with a lower bound
  // of 1, toggle 0 shows element 1. The shorter of the two lists ends the loop.
  for (size_t k = 0; k < fToggles.size() && static_cast<int>(k) < v->GetNrows(); ++k)
    fToggles[k]->updateGraphics((*v)[v->GetLwb() + static_cast<int>(k)]);
}

void TBoldForm::ClearAllContrasts() {
  if (!fProcess)
    return;
  // From the last to the first, so that a deletion does not shift the contrasts still to come:
  // with three contrasts the rows 2, 1, 0 are deleted. Each is selected first because
  // BtnDeleteContrastClick works on the selected row.
  for (int i = fProcess->GetNoOfContrasts() - 1; i >= 0; --i) {
    listContrast->setCurrentRow(i);
    BtnDeleteContrastClick();
  }
}

void TBoldForm::listContrastClick() {
  const int i = listContrast->currentRow();
  if (!IsValidContrast(i))
    throw plat::Exception("TBoldForm::listContrastClick() : Trying to access a non-valid contrast index!");
  UpdateCGraphics(i);
  ExtractThreshold(i);
  // A selection made by SetCurrentContrast ends here: the toggles and the threshold fields have
  // followed, but no map is computed and the name field is left.
  if (!fContrastListActive)
    return;
  EditContrastName->setText(Q(fProcess->GetContrastName(i)));
  WindowList *maps = fProcess->GetStatWinList();
  const bool hasWindow = maps && i < static_cast<int>(maps->size()) && (*maps)[static_cast<size_t>(i)];
  // A contrast can exist without a map although the model is estimated, for instance one just
  // added; selecting it makes the map now. If that fails, its window is closed again so that no
  // half-made one stays listed.
  if (ModelEstimated() && !hasWindow) {
    if (!fProcess->UpdateMap(i))
      fProcess->CloseStatWin(i, false);
    // The new map changes which maps there are, so the overlays laid from the old list are
    // dropped, and laid again only if the BOLD page keeps them.
    DeleteStructuralOverlays(PageKeepsMapsLaid());
    TellBoldPage();
  }
}

void TBoldForm::SetCurrentContrast(int i) {
  fContrastListActive = false;
  listContrast->setCurrentRow(i);
  try {
    listContrastClick();
  } catch (...) {
    // The flag must come back on when the selection throws too, or later clicks in the list would
    // no longer make maps or fill in the name.
    fContrastListActive = true;
    throw;
  }
  fContrastListActive = true;
}

void TBoldForm::BtnEditContrastClick() {
  if (PanelDropDown->isVisible() && PageControlDropDown->currentIndex() == 1) {
    ClosePanelDropDown();
    return;
  }
  // The panel may be open on the settings page; it is closed properly before it opens again on the
  // contrast page.
  ClosePanelDropDown();
  PageControlDropDown->setCurrentIndex(1);
  PanelDropDown->show();
  TIconManager::SetGlyph(BtnEditContrast, 5);
}

void TBoldForm::BtnAddContrastClick() {
  if (!fProcess)
    return;
  fProcess->InitiateContrast();
  const int i = fProcess->GetNoOfContrasts() - 1;
  // The row number in the list is the contrast index in the process. The new contrast is the last
  // in both, so the two stay in step; each addition and removal has to be done on both sides.
  listContrast->addItem(Q(fProcess->GetContrastTitle(i)));
  listContrast->setCurrentRow(i);
  if (!IsValidContrast(listContrast->currentRow()))
    throw plat::Exception("TBoldForm::BtnAddContrastClick() : Trying to access non-valid contrast.");
  EditContrastName->setText(Q(fProcess->GetContrastName(i)));
  // The toggles are made with the first contrast and deleted with the last, so an empty list here
  // means this is the first one.
  if (fToggles.empty())
    InitContrastGraphics();
  UpdateCGraphics(i);
  BtnDeleteContrast->setEnabled(true);
  EditContrastName->setEnabled(true);
  TellBoldPage();
}

void TBoldForm::BtnDeleteContrastClick() {
  const int i = listContrast->currentRow();
  if (!IsValidContrast(i))
    throw plat::Exception(
        "TBoldForm::BtnDeleteContrastClick() : Trying to access a non-valid contrast index!");
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete listContrast->takeItem(i);
  // The window is looked up while index i still means this contrast; after RemoveContrast the same
  // index would give the next contrast's map.
  ForgetLaidMap(MapWindow(i), nullptr);
  fProcess->RemoveContrast(i);
  const int remaining = listContrast->count();
  if (remaining > 0) {
    // Selects the contrast that moved up into the gap, or the new last one. Of three rows,
    // deleting row 0 selects row 0 again, and deleting row 2 selects min(2, 1) = 1.
    listContrast->setCurrentRow(std::min(i, remaining - 1));
    EditContrastName->setText(Q(fProcess->GetContrastName(listContrast->currentRow())));
  } else {
    listContrast->setCurrentRow(-1);
    BtnDeleteContrast->setEnabled(false);
    EditContrastName->setText(QStringLiteral(" "));
    EditContrastName->setEnabled(false);
  }
  // Comes after RemoveContrast, so that the maps laid again are those of the contrasts that
  // remain.
  DeleteStructuralOverlays(PageKeepsMapsLaid());
  if (remaining == 0) {
    for (BOLDToggleGraphics *g : fToggles)
      delete g;
    fToggles.clear();
  } else {
    UpdateCGraphics(listContrast->currentRow());
  }
  TellBoldPage();
}

void TBoldForm::EditContrastNameChange(const std::string &typed) {
  const int i = listContrast->currentRow();
  if (!IsValidContrast(i))
    return;
  fProcess->SetContrastName(i, typed);
  // The list shows the title, which the process makes up, and not the bare name, so it is asked
  // for again after the name changed. An open map window carries the name in its series
  // description and follows as well.
  listContrast->item(i)->setText(Q(fProcess->GetContrastTitle(i)));
  WindowList *maps = fProcess->GetStatWinList();
  if (maps && i < static_cast<int>(maps->size()) && (*maps)[static_cast<size_t>(i)])
    fProcess->UpdateStatWinSeriesDescription(i);
  TellBoldPage();
}

void TBoldForm::ContrastGraphicClick(BOLDToggleGraphics *) {
  const int i = listContrast->currentRow();
  if (!IsValidContrast(i)) {
    showGeneralMessage(itError, dtOK, "Error",
                       "ContrastGraphicClick : Trying to access a non-valid contrast index!");
    return;
  }
  TVectorD *v = fProcess->GetContrast(i);
  // The reverse of UpdateCGraphics: the toggles' settings go into the contrast vector. All toggles
  // are read, so it does not matter which one was clicked.
  for (size_t k = 0; k < fToggles.size() && static_cast<int>(k) < v->GetNrows(); ++k)
    fToggles[k]->updateContrast((*v)[v->GetLwb() + static_cast<int>(k)]);
  listContrast->item(i)->setText(Q(fProcess->GetContrastTitle(i)));
  if (ModelEstimated()) {
    // Kept from before the window is closed, and used afterwards only to find its entry in
    // fLaidMaps, not to reach the window.
    WinDomainInterface *was = MapWindow(i);
    {
      // The maps are laid again below, once, with the new one in the old
      // one's place and look.
      const QScopedValueRollback<bool> remaking(fRemaking, true);
      fProcess->CloseStatWin(i, false);
      if (!fProcess->UpdateMap(i))
        fProcess->CloseStatWin(i, false);
    }
    // The new window takes over the entry of the old one. KeepLooks, run next by
    // DeleteStructuralOverlays, then notes the old overlay's colour and visibility under the new
    // window. If no map could be made, the entry becomes null and is passed over.
    ForgetLaidMap(was, MapWindow(i));
  }
  DeleteStructuralOverlays(PageKeepsMapsLaid());
  TellBoldPage();
}

void TBoldForm::BtnBetaClick() {
  if (!fProcess || !fDesign || !fDesign->GetDesignMatrix())
    return;
  // One beta map for each column of the design matrix.
  for (int j = 0; j < fDesign->GetDesignMatrix()->GetNcols(); ++j)
    fProcess->DisplayBetaMap(j);
}

// ---- Structural window and overlays

void TBoldForm::DeleteStructuralOverlays(bool keepOwn) {
  WinDomainInterface *structural = fStructural;
  if (!structural)
    return;
  // The other windows with maps on this structural, in the order of their overlays. Each counts
  // its offset from what is already laid, so this order keeps them in their sequence; this
  // window's own maps go last. Say A holds overlays 0 and 1 and B holds 2: when A loses a map, B
  // is laid again at 0 and A's remaining map at 1.
  std::vector<TBoldForm *> relay;
  for (TBoldForm *f : GetInstances())
    if (f != this && f->fStructural == structural && f->MapsLaid() && !f->fGoing)
      relay.push_back(f);
  std::sort(relay.begin(), relay.end(),
            [](const TBoldForm *a, const TBoldForm *b) { return a->fOverlayOffset < b->fOverlayOffset; });
  if (keepOwn && !fGoing)
    relay.push_back(this);
  // The maps laid again keep what the user made of them, and the window
  // stays where its user looks: laying a map browses its first dimension.
  const bool outermost = RelayDepth() == 0;
  if (outermost)
    for (const TBoldForm *f : relay)
      f->KeepLooks();
  const unsigned mode = structural->getSelectedItem();
  const int image = structural->getCurrentIndex();
  {
    const RelayScope relaying;
    structural->deleteOverlay(false);
    for (TBoldForm *f : relay) {
      // Detached first, because SetStructuralDomain returns early for a structural it already
      // holds with maps laid. The false leaves out the co-registration warning, which the user
      // need not see again on every relay.
      f->DetachStructural();
      f->SetStructuralDomain(structural, false);
    }
  }
  if (outermost)
    KeptLooks().clear();
  // Goes back to the dimension and image seen before, the dimension first, since the image index
  // counts within it. Nothing is redrawn if the view did not move.
  if (!relay.empty() && (structural->getSelectedItem() != mode || structural->getCurrentIndex() != image)) {
    if (structural->getSelectedItem() != mode)
      structural->scrollComboChange(mode);
    structural->scrollAndUpdate(image, true);
  }
  // Stands outside the scope above: within it the relay count would keep the page from being told.
  // A nested call stays silent here, and the outermost one reports for all.
  TellBoldPage();
}

void TBoldForm::KeepLooks() const {
  const OverlaySpecList *specs =
      fStructural && fStructural->hasOverlaySpecList() ? fStructural->getOverlaySpecList() : nullptr;
  for (size_t k = 0; specs && k < fLaidMaps.size(); ++k) {
    // A null entry is skipped but still counts as a position, so the maps after it are matched to
    // their own overlays.
    const size_t at = static_cast<size_t>(fOverlayOffset) + k;
    if (fLaidMaps[k] && at < specs->size())
      KeptLooks()[fLaidMaps[k]] = {(*specs)[at]->paletteType, (*specs)[at]->enabled};
  }
}

void TBoldForm::ForgetLaidMap(WinDomainInterface *was, WinDomainInterface *now) {
  if (!was)
    return;
  // Replaced in place and not erased, since the position in fLaidMaps gives the overlay number.
  // With B forgotten, {A, B, C} becomes {A, null, C} and C is still found at offset + 2. The null
  // test above keeps older gaps from being filled with a new window.
  std::replace(fLaidMaps.begin(), fLaidMaps.end(), was, now);
}

// False while the window goes or all contrasts are deleted, as maps laid again then would be
// dropped at once. Otherwise the page must be open, have its box for the maps ticked and show this
// very structural as its reference.
bool TBoldForm::PageKeepsMapsLaid() const {
  if (fGoing || fClearing || !fStructural || !TBOLDFrame::IsActive())
    return false;
  TBOLDFrame *page = TBOLDFrame::GetInstance();
  return page->ViewInMPRCheckBox->isChecked() && page->GetOverlayDomain()->GetRefDomain() == fStructural;
}

bool TBoldForm::Holds(WinDomainInterface *window) const {
  return window && (window == fBoldDomain || window == fStructural || window == fDesignMatrixWin);
}

void TBoldForm::Watch(WinDomainInterface *window) {
  // Holds looks at the fields, so the order of calls counts: once the window has been stored in
  // one of them, it would pass for already watched and not be attached.
  if (window && !Holds(window) && window->getObservable())
    window->getObservable()->attach(this);
}

void TBoldForm::Unwatch(WinDomainInterface *window) {
  if (window && !Holds(window) && window->getObservable())
    window->getObservable()->detach(this);
}

void TBoldForm::TellBoldPage() {
  // During a relay the page would read overlays that are only partly laid;
  // DeleteStructuralOverlays tells it when the last one is there.
  if (!TBOLDFrame::IsActive() || RelayDepth() > 0)
    return;
  // Also called as the window goes: what the page raises is shown, not thrown.
  try {
    TBOLDFrame::GetInstance()->FollowForms();
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
  }
}

void TBoldForm::TellBoldPageThreshold(bool released) {
  if (!TBOLDFrame::IsActive())
    return;
  try {
    TBOLDFrame::GetInstance()->FormThresholdChanged(this, released);
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
  }
}

void TBoldForm::DetachStructural() {
  // The field is emptied before Unwatch runs; otherwise Holds would still count the structural and
  // the observer would stay attached. A structural that is also the BOLD series stays watched.
  Unwatch(std::exchange(fStructural, nullptr));
  fOverlayOffset = 0;
  fLaidMaps.clear();
  MPRActionUpdate();
}

void TBoldForm::dragEnterEvent(QDragEnterEvent *event) {
  // The plugin is needed because the drop asks it for the dragged window; without one the drag is
  // not accepted.
  if (fPlugin && event->mimeData()->hasFormat(kWindowMime))
    event->acceptProposedAction();
}

void TBoldForm::dropEvent(QDropEvent *event) {
  if (!fPlugin || !event->mimeData()->hasFormat(kWindowMime))
    return;
  event->acceptProposedAction();
  try {
    ListContrastDrop(fPlugin->getActiveDomainIF());
  } catch (const std::exception &e) {
    showGeneralMessage(itError, dtOK, "Error", e.what());
  }
}

void TBoldForm::ListContrastDrop(WinDomainInterface *dragged) {
  if (listContrast->count() == 0 || !dragged || !AcceptPatientOf(dragged, {fBoldDomain}))
    return;
  // Starts as the answer No, so a window already co-registered takes the same way as a refused
  // co-registration: the maps are laid at once. Only 6, the Yes, goes on to the pipeline.
  int answer = 7;
  if (!dragged->isCoregisteredToIF(fBoldDomain))
    answer = showGeneralMessage(itWarning, dtYesNo, "Warning",
                                "The dragged dataset has not been co-registered with the BOLD dataset."
                                "The accuracy of the displayed activations will therefore be limited by the "
                                "amount of head motion between the respective scans.\n\n"
                                "Do you want to perform coregistration now?");
  // The old structural is cleared and let go before the new one is taken, while fStructural still
  // names it. The other BOLD windows' maps on it are laid again; this window's are not.
  DeleteStructuralOverlays();
  DetachStructural();
  Watch(dragged);
  fStructural = dragged;
  MPRActionUpdate();
  if (answer != 6) {
    DisplayOverlays();
    return;
  }
  hide();
  PipeLineController *pipeline = PipeLineController::getInstance();
  // The co-registration is queued ahead of the BOLD task, and both are in place before the
  // iteration starts. The maps are not laid on this path.
  pipeline->AddTask(new InterCoregTask(8, fStructural, fBoldDomain));
  pipeline->AddTask(new BoldTask(7, fBoldDomain));
  fStructural->doMPR();
  pipeline->StartIteration();
}

void TBoldForm::SetStructuralDomain(WinDomainInterface *domain, bool warn) {
  if (!domain)
    return;
  if (warn && !domain->isCoregisteredToIF(fBoldDomain))
    showGeneralMessage(itWarning, dtOK, "Warning",
                       "The current visualized dataset has not been co-registered with the BOLD-data."
                       "The accuracy of the displayed activations will therefore be limited by the amount of "
                       "head motion between the respective scans.");
  // Without this the maps would be laid a second time above themselves, since DisplayOverlays adds
  // to what the structural already carries.
  if (fStructural == domain && MapsLaid())
    return;
  if (fStructural != domain) {
    // The new window is watched before it is stored and the old one let go after it was replaced,
    // as Holds requires.
    Watch(domain);
    Unwatch(std::exchange(fStructural, domain));
    MPRActionUpdate();
  }
  DisplayOverlays();
}

void TBoldForm::DisplayOverlays() {
  WindowList *maps = GetStatWinList();
  if (!fStructural || !maps)
    return;
  // Overlays already there, such as another BOLD window's maps, keep their numbers, and this
  // window's maps are counted on from their end.
  fOverlayOffset = fStructural->hasOverlaySpecList() && fStructural->getOverlaySpecList()
                       ? static_cast<int>(fStructural->getOverlaySpecList()->size())
                       : 0;
  fLaidMaps.clear();
  int k = 0;
  for (int i = 0; i < static_cast<int>(maps->size()) && i < fProcess->GetNoOfContrasts(); ++i) {
    WinDomainInterface *map = (*maps)[static_cast<size_t>(i)];
    if (!map)
      continue;
    // The map is shown at 0 while it is added, so the overlay takes it over whole; its threshold
    // is then set on the overlay's window. The T is read beforehand, to put the map window back to
    // it afterwards.
    const double t = fProcess->GetTvalueThreshold(i);
    fProcess->DisplayStatisticalMap(i, 0.0, 0, Absolute(*this), true);
    fStructural->addWinDomainAsOverlay(map, false);
    // A window that cannot take a map (its palette unreadable) drops its
    // overlays, which ends the link.
    if (!fStructural) {
      // The map window was set to 0 above and gets its own T back before leaving.
      fProcess->DisplayStatisticalMap(i, t, 0, Absolute(*this), true);
      TellBoldPage();
      return;
    }
    fLaidMaps.push_back(map);
    OverlaySpecList *specs = fStructural->getOverlaySpecList();
    // With three overlays already there, the second map laid (k = 1) is overlay 4. k grows only
    // for contrasts that have a map, in step with fLaidMaps.
    const int index = fOverlayOffset + k;
    if (specs && index < static_cast<int>(specs->size())) {
      OverlaySpec *spec = (*specs)[static_cast<size_t>(index)];
      // A map laid again gets back the colour and visibility the user gave it; a map laid for the
      // first time gets a palette chosen by its overlay number, so that neighbours can differ.
      const auto kept = KeptLooks().find(map);
      if (kept != KeptLooks().end()) {
        spec->paletteType = kept->second.palette;
        spec->enabled = kept->second.shown;
      } else {
        spec->paletteType = static_cast<PaletteType>(actmap::MapOverlayPalette(index));
      }
      spec->flag2 = true;
    }
    fStructural->cmOverlayPaletteChange();
    fProcess->DisplayStatisticalMap(i, t, 0, Absolute(*this), true);
    nImage *image = fStructural->getCurrentImage();
    if (image && image->overlays && index < static_cast<int>(image->overlays->size())) {
      const float scale = (*image->overlays)[static_cast<size_t>(index)]->scale;
      const int minimum = actmap::OverlayWindowMinimum(t, scale == 0.0f ? 1.0f : scale);
      fStructural->updateOverlayWinMin(index, minimum);
      // The reformat window takes an overlay's window from the map's own
      // images: they show the map at its threshold too.
      fProcess->SetMapWinMin(i, minimum);
    }
    ++k;
  }
  TellBoldPage();
}

// Run wherever the structural changes: the red hint asks for a drop only
// while there is none.
void TBoldForm::MPRActionUpdate() { RegisterStructuralText->setVisible(fStructural == nullptr); }

void TBoldForm::MPRActionExecute() {
  if (!fStructural) {
    showGeneralMessage(itInformation, dtOK, "Information",
                       "Drag and drop a structural volume dataset onto this region in order to visualize the "
                       "activation maps");
    return;
  }
  // The window gives way to the reformat view, and the BOLD mode is added to the pipeline before
  // doMPR starts it.
  hide();
  fStructural->scrollComboChange(0u);
  fStructural->scrollAndUpdate(0, true);
  fStructural->scrollComboChange(1u);
  PipeLineController::getInstance()->AddMode(PipeLineController::BOLDMode);
  fStructural->doMPR();
}

// ---- The process's statistics

void TBoldForm::ProcessStatisticsAspects(unsigned long long aspects) {
  // One call can carry several aspects, handled in this order: 2, the statistics are there; 3, a
  // map for the selected contrast; 4, the statistics are gone; 5, a map window closed.
  auto has = [aspects](int n) { return Domain::containsAspect(aspects, n); };
  if (has(2)) {
    // Set before anything else, since SetTrackFromT does nothing and ListsMaps answers false while
    // it is off.
    fStatShown = true;
    TValueLMDTrackBar->setEnabled(true);
    // New statistics make old thresholds meaningless, so all contrasts start at T = 0, which
    // corresponds to P = 1 and shows the whole map.
    for (int i = 0; i < fProcess->GetNoOfContrasts(); ++i) {
      fProcess->DisplayStatisticalMap(i, 0.0, 0, Absolute(*this), false);
      fProcess->SetTvalueThreshold(i, 0.0);
    }
    TValueEdit->setText(QStringLiteral("0"));
    PValueEdit->setText(QStringLiteral("1"));
    SetTrackFromT(0.0);
    TellBoldPage();
  }
  if (has(3)) {
    // The aspect does not say which contrast it is about; the selected one is taken, so a contrast
    // has to be selected before its map is made.
    const int i = listContrast->currentRow();
    if (!IsValidContrast(i))
      throw plat::Exception(
          "TBoldForm::obsUpdate() : TSTAT_INSERT_NEWMAP : Trying to access non-valid contrast.");
    WindowList *maps = fProcess->GetStatWinList();
    fStatShown = true;
    TValueLMDTrackBar->setEnabled(true);
    if (maps && i < static_cast<int>(maps->size()) && (*maps)[static_cast<size_t>(i)]) {
      fProcess->DisplayStatisticalMap(i, fProcess->GetTvalueThreshold(i), 0, Absolute(*this), true);
    } else {
      // A map made for the first time starts at 0, unless one T holds for all contrasts: with the
      // box on and 3.5 in the field, it starts at 3.5, and the other maps and overlays are set to
      // it as well.
      double t = 0.0;
      if (CheckThresholdAll->isChecked() && !TValueEdit->text().trimmed().isEmpty())
        FieldValue(TValueEdit, t);
      fProcess->DisplayStatisticalMap(i, t, 0, Absolute(*this), false);
      TValueEdit->setText(QString::fromStdString(actmap::ThresholdText(t)));
      SetThreshold(t);
      UpdatePValue(t);
      if (CheckThresholdAll->isChecked()) {
        UpdateTMaps(t);
        UpdateOverlayThresholds(t);
      }
      SetTrackFromT(t);
    }
    TellBoldPage();
  }
  if (has(4)) {
    // Cleared before the page is told, so that ListsMaps already answers false when the page asks.
    fStatShown = false;
    TValueLMDTrackBar->setEnabled(false);
    TellBoldPage();
  }
  // A map window closed: the maps left stay laid while the page keeps them.
  if (has(5) && !fRemaking)
    DeleteStructuralOverlays(PageKeepsMapsLaid());
}
