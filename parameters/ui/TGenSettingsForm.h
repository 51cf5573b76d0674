#pragma once
// The modal "Settings" dialog: the general settings, the raw image format and
// two run-time attributes on seven pages. Most controls are written back by
// OK, which then saves both sections; the NIfTI scaling, reformat viewer and
// patient-lock controls and "Clear all user settings" act at once, so their
// effect stays after Cancel. Closing the dialog frees it.

#include "parameters/ui/TGenSettingsRules.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

class TGenSettingsForm : public QDialog {
  Q_OBJECT
public:
  explicit TGenSettingsForm(QWidget *owner = nullptr);

  // Modal: the dialog stays its caller's (who may hold it on the stack and
  // reads it afterwards); shown modeless, closing frees it.
  int exec() override;

  bool UserChangedVoxel() const { return voxelChanged; }
  // Brings the page with this caption to the front.
  void ShowPage(const QString &caption);
  QString CurrentPage() const;

  // Picks a folder for the default image path; replaceable for tests
  // (empty: nothing chosen).
  static std::function<QString(QWidget *parent)> &FolderChooser();

  QTabWidget *PageControl;
  // Image Save
  QCheckBox *ZeroPadCheckBox, *MapOvlToGreyscaleCheckBox, *CreateMultiFilesCheckBox;
  QComboBox *PixelFormatComboBox, *NiftiInfoSaveComboBox;
  QCheckBox *ShowRoiStatCheck, *ShowRoiNoCheck, *ShowColorbarCheck;
  // Image Formats
  QCheckBox *isBrukerRawCheckBox, *CheckBoxAutoFormat;
  QSpinBox *EditOffset, *SliceOffsetSpinEdit, *EditWidth, *EditHeight, *SliceCountSpinEdit, *DynScansSpinEdit;
  QCheckBox *FlipUDCheckBox;
  QLabel *FileSizeLabel;
  QRadioButton *Button16BPP_unsigned, *Button16BPP_signed, *Button8BPP;
  QCheckBox *CheckBoxSwapHLbyte;
  QLineEdit *EditMin, *EditMax;
  QCheckBox *CheckBoxAutoScale, *CheckBoxEqualScaling;
  QLineEdit *XdimEdit, *YdimEdit, *ZdimEdit;
  QLineEdit *MosaicIDEdit;
  QCheckBox *AutoDetectMosaicCheckBox;
  QCheckBox *fSclWinCheckBox, *fSclFltCheckBox;
  QLineEdit *fSclDnPxlMaxEdit;
  QToolButton *fSclDnPxlMaxSpinUp, *fSclDnPxlMaxSpinDown;
  QLineEdit *fSclMaxEdit;
  QToolButton *fSclMaxSpinUp, *fSclMaxSpinDown;
  QPushButton *fSclMaxBtn;
  QCheckBox *ImgFlipSPMCheckBox, *UseNiftiSformGeom;
  QRadioButton *TempResFromAcqTimeButton, *TempResFromImTimeButton, *TempResFromTRButton,
      *TempResFromTTButton;
  QCheckBox *SkipDicomRescaleCheckBox, *UsePhilipsScaleCheckBox, *ApplyPhilipsAttnFctCheckBox;
  QRadioButton *TIfromTIButton, *TIfromTTButton, *TIfromPhilipsPrivateButton;
  QCheckBox *usePhilipsPrePulseDelay;
  // Various
  QLineEdit *DefImagePathEdit;
  QPushButton *SetImageDirButton;
  QSpinBox *ImTimeDiffSpinEdit;
  QRadioButton *PlayBackProcessedButton, *PlayBackRawButton;
  QPushButton *RestoreSettingsButton;
  QCheckBox *LockPatientCheckBox;
  QRadioButton *UseSerDescrCaptRadioButton, *UseFGileNameCaptionRadioButton;
  // Image Linking
  QCheckBox *LinkScrollCheckBox, *LinkZoomCheckBox, *LinkSmoothCheckBox, *LinkWLCheckBox,
      *LinkPaletteCheckbox, *LinkResizeCheckbox;
  // Win L/W Presets
  QComboBox *WinLWComboBox;
  QLineEdit *LevelEdit, *WidthEdit, *PresetDescrEdit, *OvCutoffEdit;
  // Multi-Planar Reformat
  QSpinBox *fMPRSnapSpinEdit, *fMPRLineIncrSpinEdit;
  QRadioButton *fMPRNNIntrplBtn, *fMPRTriLnrIntrplBtn, *fMPRTriCbcIntrplBtn;
  QRadioButton *fMPRMgnCoordBtn, *fMPRVolCoordBtn;
  QRadioButton *fMPRNoCrdBtn, *fMPRPxlCrdBtn, *fMPRMgnCrdBtn;
  QCheckBox *fMPRSmplIntrmIntrplCheckBox, *fMPRInvSliceOrderCheckBox, *fMPROriLblsCheckBox,
      *fMPRColBarCheckBox, *fMPRCrossHairsCheckBox, *fMPRWarnTransfCheckBox, *fMPRWarnSclRstCheckBox,
      *fMPRCrgLblsCheckBox;
  // File locations
  QLineEdit *ConfigFilePathEdit, *DefConfigFilePathEdit, *DicomConfigEdit, *DTIConfigEdit, *BOLDConfigEdit;
  // Buttons
  QPushButton *OKbtn, *BitBtn1, *HelpButton;

public slots:
  void OKbtnClick();
  void HelpActionExecute();
  void RestoreSettingsButtonClick();
  void LockPatientCheckBoxClick();
  void SetImageDirButtonClick();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void BuildImageSave(QWidget *page);
  void BuildImageFormats(QWidget *page);
  void BuildVarious(QWidget *page);
  void BuildLinking(QWidget *page);
  void BuildPresets(QWidget *page);
  void BuildReformat(QWidget *page);
  void BuildLocations(QWidget *page);
  void Fill();
  void UpdateRawFormat();
  void UpdateFileSize();
  int RawPixelFormat() const;
  void VoxelChanged(QLineEdit *edit, float &dim, float stored);
  void VoxelLeft(QLineEdit *edit, const char *axis);
  void ShowPreset(int index);
  void PresetEditLeft(QLineEdit *edit, bool level);
  void ShowSclDnPxlMax();
  void ShowSclMax();

  float xDim = 1, yDim = 1, zDim = 1;
  bool voxelChanged = false;
  // Texts a voxel edit takes when editing ends ("1" for a size of 0 or less).
  std::map<QLineEdit *, QString> fVoxelTextOnLeave;
};
