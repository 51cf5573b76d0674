#pragma once
// The brain extraction's configuration window: it shows and edits the
// extraction parameters (each change is stored at once), places the starting
// sphere with an elliptic active region on the image window and starts the
// extraction. One per plug-in instance; it tells the plug-in when it goes.

#include "plugins/skullstrip/SegmentationPluginInstance.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class WinDomainInterface;

// An edit's up and down buttons.
class TBETSpinButton : public QWidget {
  Q_OBJECT
public:
  explicit TBETSpinButton(QWidget *parent);
  QToolButton *UpButton;
  QToolButton *DownButton;
};

class TBETConfigUnit : public QDialog, public BETConfigWindow {
  Q_OBJECT
public:
  static constexpr const char *kSaveFilter = "OFF file (*.off)|*.off";
  static constexpr int kClientWidth = 337, kClientHeight = 484;

  TBETConfigUnit(QWidget *owner, WinDomainInterface *domain, SegmentationPluginInstance *plugin);
  ~TBETConfigUnit() override;

  void SetAttribValues();
  bool IsCheckedShow3DMeshBox() const;
  void SetShow3DMeshBoxVisible(bool visible) override;
  void ShowWindow() override;

  QGroupBox *GroupBox1, *GroupBox2, *GroupBox3;
  QSpinBox *LowCumulativeFracSpinEdit, *UpCumulativeFracSpinEdit;
  QLineEdit *BrainMatterThrEdit, *RMinEdit, *RMaxEdit, *FractionalThrEdit, *GradientThrEdit;
  TBETSpinButton *BrainMatterThrSpin, *RMinSpinButton, *RMaxSpinButton, *FractionalThrSpin, *GradientThrSpin;
  QCheckBox *SetStartVolCheckBox, *SetStartRCheckBox;
  QSpinBox *RadiusSpinEdit;
  QSpinBox *NIterSpinEdit, *NIntersMaxSpinEdit;
  QCheckBox *SaveMeshBox, *Show3DMeshBox;
  QLabel *FileNameStaticText;
  QLineEdit *FileNameEdit;
  QPushButton *FileNameButton;
  QPushButton *fHelpBtn, *fResetBtn, *fCloseBtn, *fProcessBtn;
  QAction *fSaveAsAction, *fHelpAction;

  // The save dialog's answer for tests: the chosen file, empty for Cancel.
  using SaveDialog = std::function<QString(QWidget *parent, const QString &title, const QString &start,
                                           const QString &filter)>;
  static SaveDialog setSaveDialog(SaveDialog dialog);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void Build();
  void Connect();
  void LowCumulativeFracSpinEditChange();
  void UpCumulativeFracSpinEditChange();
  void SetStartVolCheckBoxClick(bool checked);
  void SetStartRCheckBoxClick(bool checked);
  void RadiusSpinEditChange(int value);
  void SaveMeshBoxClick(bool checked);
  void SaveAs();
  void Help();
  // Shows value (times scale) with two decimals in the edit, which stores
  // it again through its change.
  static void ShowValue(QLineEdit *edit, double value, double scale);

  WinDomainInterface *fDomain;
  SegmentationPluginInstance *fPlugin;
};

// Installs (and removes) the window as the plug-in's configuration window.
void InstallBETConfigWindow();
void RemoveBETConfigWindow();
