/*
 * Declares a thin layer between the image window and PixelEditor: mouse calls come in, the control
 * states are copied into the editor's settings, and the editor does the work. The form owns the
 * editor and only borrows the domain. Coordinate and zoom calls pass straight through without
 * touching the settings.
 */
#pragma once
// "Image segmentation and masking": the pixel editor's window. The image
// window creates it in pixel-editor mode and feeds it the mouse
// (updatePixels on press and drag, UpdateAfterDraw on release); the edits
// themselves are PixelEditor's, which reads the controls' states.

#include "voxelpaint/PixelEditor.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QWidget;

class TPixelEditForm : public QDialog {
  Q_OBJECT
public:
  TPixelEditForm(QWidget *owner, WinDomainInterface *domain);
  ~TPixelEditForm() override;

  // The reference is valid only as long as the form lives.
  PixelEditor &Editor() { return *editor; }

  void updatePixels(int x, int y, bool ctrl, bool dragging);
  void UpdateAfterDraw();
  // All four arguments are references, so the editor can write to x and y as well as to the image
  // position.
  void GetNearestImagePixelPoint(int &x, int &y, int &imageX, int &imageY) {
    editor->GetNearestImagePixelPoint(x, y, imageX, imageY);
  }
  plat::TPoint ImageToWin(plat::TPoint p) const { return editor->ImageToWin(p); }
  void updateZoomParameters() { editor->getScaleFacts(); }

  // The controls belong to their Qt parents, which delete them with the dialog; these pointers
  // must not be deleted. They are public, so a test can set or click them directly.
  QRadioButton *AddRadioButton, *EraseRadioButton, *SeedGrowingRadioButton;
  QRadioButton *BinaryAddRadioButton, *CopyUndlRadioButton;
  QLabel *BrushLabel;
  QSpinBox *BrushSizeSpinEdit;
  QCheckBox *UseRoundCursCheckBox;
  QGroupBox *SeedGrowOptionsPanel;
  QSlider *SGThrsTrackBar, *SGRngTrackBar;
  QSpinBox *SISensSpinEdit;
  QRadioButton *SGReplaceRadioButton, *SGAddRadioButton, *RemoveRadioButton;
  QRadioButton *SG2DRadioButton, *SG3DRadioButton;
  QGroupBox *AdvOptPanel;
  QPushButton *DilateButton, *ErodeButton;
  QGroupBox *StatsPanel;
  QLabel *MeanLabel, *SDLabel, *VolumeLabel, *VoxelsLabel;
  QPushButton *UpdateStatsBitBtn;
  QPushButton *MaskToBuffer;
  QComboBox *MaskToBufferScopeCombo;
  QPushButton *UndoButton, *CopyButton, *ClearOvlButton, *SaveButton;
  QPushButton *ShowAdvancedButton, *ShowStatsBitBtn;

public slots:
  void AddRadioButtonClick();
  void EraseRadioButtonClick();
  void SeedGrowingRadioButtonClick();
  void SG3DRadioButtonClick();
  void SGRngTrackBarTrack(bool endOfScroll);
  void DilateButtonClick();
  void ErodeButtonClick();
  void UpdateStatsBitBtnClick();
  void CopyButtonClick();
  void ClearOvlButtonClick();
  void SaveButtonClick();
  void UndoButtonClick();
  void MaskToBufferClick();
  void ShowAdvancedButtonClick();
  void ShowStatsBitBtnClick();
  void UseRoundCursCheckBoxClick();
  void UpdateActionUpdate();
  void FormShow();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  // As a member it is destroyed before the QDialog base deletes the child controls.
  std::unique_ptr<PixelEditor> editor;
  // Not owned, and used until the dialog closes, so it must outlive the form. The handlers that
  // use it check for null first.
  WinDomainInterface *domain;
  // The editor reads the controls it needs through this.
  void TakeSettings();
  void TogglePanel(QWidget *panel, QPushButton *button, const char *show, const char *hide);
};
