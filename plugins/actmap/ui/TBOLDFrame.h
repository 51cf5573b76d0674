#pragma once
// The BOLD page of the interaction frames: the contrasts of every BOLD window
// in one check list with a colour swatch each, thresholds by t, p or track
// bar for the selected map or for all, hiding single maps, map colours, the
// maps on the structural window and in the 3D view, saving and exporting
// them, and each window's analysis settings. One frame at a time; it owns
// the BOLD overlay domain the 3D view follows. Main thread only.

#include "utilities/Observable.h"

#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class TBOLDDomain;
class TBoldForm;

class TBOLDFrame : public QWidget, public Observer {
  Q_OBJECT
public:
  static TBOLDFrame *GetInstance();
  static void DeleteInstance();
  static bool IsActive();

  ~TBOLDFrame() override;

  // Raises "TBOLDFrame::setParent(): Improper parent." without a widget.
  void SetTheParent(QWidget *parent);
  void SetParentMargins(short left, short right, short top, short bottom);
  void ResizeToParent();
  void Show();
  void Init();
  void UpdateOverlaysCoreg();
  void UpdateTMax();
  void UpdateFrameSize();
  void ClearListContrast();
  void HideOverlays();
  // The BOLD windows' maps as they are now: an entry for each contrast of
  // each window with an open series and an estimated model, each swatch,
  // visibility and colour those of the map drawn, the selection kept on its
  // map, and the 3D view told when the maps laid changed.
  void FollowForms();
  // A T, P or bar set in a BOLD window: the fields follow when its map is
  // the selected entry's, with "Threshold all maps" every window takes it,
  // and the 3D view re-thresholds (at once, or at the bar's release).
  void FormThresholdChanged(TBoldForm *form, bool released);

  TBOLDDomain *GetOverlayDomain() const { return fDomain.get(); }
  const std::vector<TBoldForm *> &Forms() const { return fForms; }
  const std::vector<int> &EntryForms() const { return fEntryForms; }
  double LargestT() const { return fLargestT; }
  int CurrentOverlay() const { return fCurrentOverlay; }
  // The overlay in the reference window of an entry's map, or -1.
  int EntryOverlay(int entry) const;
  unsigned SwatchColour(int entry) const;
  bool SwatchVisible(int entry) const;

  // ---- Event handlers (public so the tests act as the user)
  void listContrastClick();
  void HideOverlayItemClick(int entry);
  void listShapeMouseDown(int tag);
  void SetColorItemClick();
  void ColorItemClick(int item); // menu order: Hot, Blue, Green, Yellow, Red
  void TValueEditKeyDown(int key);
  void PValueEditKeyDown(int key);
  void TValueTrackBarChange();
  void TValueTrackBarMouseUp();
  void CheckThresholdAllClick();
  void ShowOverlays();
  void ViewInMPRCheckBoxClick();
  void ViewIn3DCheckBoxClick();
  void ViewIn3DActionUpdate();
  void ExportToRadioButtonClick(QRadioButton *sender);
  void ExportButtonClick();
  void SaveContrastButtonClick();
  void ShowBoldFormButtonClick();
  void SetFrameEnabled(bool force);

  void obsUpdate(Observable *source, unsigned long long aspects) override;

  QGroupBox *GroupContrast;
  QListWidget *listContrast;
  QWidget *listShape;
  QCheckBox *ViewIn3DCheckBox, *ViewInMPRCheckBox;
  QPushButton *SaveContrastButton;
  QGroupBox *GroupThreshold;
  QCheckBox *CheckThresholdAll;
  QLineEdit *TValueEdit, *PValueEdit;
  QSlider *TValueLMDTrackBar;
  QGroupBox *GroupBox1;
  QPushButton *ExportButton;
  QRadioButton *ExportToStealthRadioButton, *ExportToBrainlabRadioButton;
  QPushButton *ShowBoldFormButton, *HelpButton;
  QMenu *ContrastPopupMenu;
  std::vector<QAction *> ColorItems;

private:
  TBOLDFrame();
  void InitControls();
  void SetBoldForms();
  void AddColorBox(int tag);
  void UpdateTValue(TBoldForm *form, bool apply);
  // The overlay domain's T and P; `every`: more maps than the selected one
  // moved, and the 3D view re-thresholds them all.
  void TellThreeD(double t, double p, bool every);
  std::vector<TBoldForm *> TargetForms();
  void UpdateThresholdControls();
  void SetTrackPosition(double t);
  // The bar to the position of the T-Value field, without acting on the move.
  void PlaceTrackAtTValue();
  void PaintSwatch(int entry, unsigned bgr);
  // Each swatch beside its own entry's row, whatever the rows above show.
  void PlaceSwatches();
  // ShowOverlays; `warn`: the windows say when the structural is not
  // co-registered to their series.
  void LayMaps(bool warn);
  int Selected() const;
  // The window of the selected entry, or null.
  TBoldForm *SelectedForm() const;

  std::unique_ptr<TBOLDDomain> fDomain;
  std::vector<TBoldForm *> fForms;
  std::vector<int> fEntryForms;
  std::vector<bool> fEntryVisibility;
  std::vector<QWidget *> fSwatches;
  std::vector<unsigned> fSwatchColours;
  std::vector<int> fEntryOverlays;
  // The maps laid in the reference window, by overlay, as last shown in 3D.
  std::vector<std::pair<int, const void *>> fLaid;
  // Set while the page fills its list or lays the maps: the windows' news
  // wait for the end.
  bool fFollowing = false, fFollowAgain = false;
  bool fInitialized = false;
  double fLargestT = 0.0;
  short fMarginBottom = 0, fMarginLeft = 0, fMarginRight = 0, fMarginTop = 0;
  int fCurrentOverlay = -1;
};
