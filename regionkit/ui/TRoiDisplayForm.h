#pragma once
// "ROI statistics": the tool window of one region editor. It shows the
// statistics the editor stored in the current image's region record, the
// region's kind, size and position, and the options that steer the editor;
// it talks back to the editor by messages and to the window domain by its
// interface. The rules it follows are in regionkit/RoiDisplayRules.h.

#include "parameters/RoiType.h"
#include "regionkit/TPolyRoi.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class QWidget;

class TRoiDisplayForm : public QDialog, public RoiStatisticsWindow {
  Q_OBJECT
public:
  // The int pointer is not used. The editor receives the messages.
  TRoiDisplayForm(QWidget *parent, RoiMessageTarget *editor, WinDomainInterface *domain, int *unused,
                  RoiUpdateScope *scope, nImage **currentImage, short *displaySize);
  ~TRoiDisplayForm() override;

  // ---- RoiStatisticsWindow
  void SetRoiPtr(TRoiShape *shape) override { roiShape = shape; }
  void UpdateRoiValues() override;
  void UpdateRoiPos() override;
  void Update() override;
  void SetHideCurrentRoi(bool checked, bool react) override;
  bool HideCurrentRoi() const override;
  void ShowPosition(int left, int top) override;
  void SetCaption(const std::string &caption) override;
  void Display() override;
  void Hide() override { hide(); }

  QLineEdit *MeanEdit, *MedianEdit, *SDEdit, *MaxEdit, *MinEdit;
  QPushButton *CopyButton;
  QPushButton *ShowMoreLessBitBtn;
  QLabel *Label1, *Label2;
  QWidget *OptionsPanel;
  QSpinBox *DecimalsSpinEdit1;
  QCheckBox *AutoDecCheckBox;
  QCheckBox *HideRoiCheck;
  QCheckBox *ExcludeZeroValuePixelsCheckBox;
  QRadioButton *UnderlaySourceButton, *OverlaySourceButton;
  QComboBox *RoiScopeCombo;
  QLabel *ROIAreaText;
  QLineEdit *RoiAreaEdit;
  QSpinBox *RoiWidthEdit, *RoiHeightEdit, *RoiTopEdit, *RoiLeftEdit;
  QCheckBox *WholeImageCheckBox;
  QPushButton *HideRoisButton, *SaveRoiButton, *SaveRoiToBufferButton, *RoiCloseButton;

public slots:
  void UpdateControlsActionUpdate();
  void RoiEditChange();
  void RoiEditKeyDown(int key);
  void WholeImageCheckBoxClick();
  void SaveRoiButtonClick();
  void SaveRoiToBufferButtonClick();
  void HideRoiCheckClick();
  void HideRoisButtonClick();
  void ExcludeZeroValuePixelsCheckBoxClick();
  void OverlaySourceButtonClick();
  void UnderlaySourceButtonClick();
  void RoiScopeComboChange();
  void CopyButtonClick();
  void ShowMoreLessBitBtnClick();
  void HelpActionExecute();
  void FormShow();

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  RoiMessageTarget *editor;
  WinDomainInterface *domain;
  RoiUpdateScope *scope;
  nImage **currentImage;
  short *displaySize;
  TRoiShape *roiShape = nullptr;
  bool ready = false;
  bool editsSuppressed = false;
  bool hideBoxReacts = true;
  QTimer *idle;

  int DisplaySize() const { return displaySize ? *displaySize : 256; }
  void SetEdits(int width, int height, int left, int top);
  void TakeEditsIntoShape();
};
