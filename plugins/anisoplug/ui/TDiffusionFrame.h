#pragma once
// The page of the interaction mode "DTI": it owns the diffusion view domain
// and turns the user's actions into its calls (planes and slices, volumes of
// interest, fibre groups, the volume view with its clipping sliders, the
// camera animation, fibre reconstruction and export); the 3D viewer observes
// the same domain. One frame exists at a time. Main thread only.

#include "plugins/anisoplug/TDiffusionDomain.h"
#include "utilities/Observable.h"

#include <QFrame>

#include <memory>
#include <vector>

class DiffusionPluginInstance;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

class TDiffusionFrame : public QFrame, public Observer {
  Q_OBJECT
public:
  static TDiffusionFrame *GetInstance();
  static void DeleteInstance();

  explicit TDiffusionFrame(QObject *parent = nullptr);
  ~TDiffusionFrame() override;

  void SetPlugin(DiffusionPluginInstance *p) { plugin = p; }
  TDiffusionDomain *GetDiffusionDomain() const { return domain.get(); }
  // Anything but a widget raises "TDiffusionFrame::setParent(): Improper parent.".
  void SetTheParent(QObject *parent);
  void SetParentMargins(short left, short right, short top, short bottom);
  // Without a parent raises "TDiffusionFrame::Show(): Missing parent.".
  void Show();
  void Init();
  void ResizeToParent();
  void UpdateFrameSize();
  void InitControls();
  void UpdateViewingControls();
  void UpdateProcessingControls();
  void SetEnabled();
  void ClearControls();
  void UpdateMarkedFiberProps();
  void UpdateSelectionControls();

  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // The clipping slider of axis a (slider coordinates).
  void VolumeCutterMouseDown(int axis, int x);
  void VolumeCutterMouseMove(int axis, int x);
  void VolumeCutterMouseUp(int axis);
  // The VOI line's pop-up choice: 0 AND, 1 OR, 2 NOT.
  void SetVoiTypeOfLine(int line, int type);
  void VoiRightClick(int line, const QPoint &global);
  void RotationChanged(int axis, const QString &text);
  void ZoomStep(bool in);

  QTabWidget *PageControl;
  QLabel *XLabel, *YLabel, *ZLabel;
  QCheckBox *XCheckBox, *YCheckBox, *ZCheckBox;
  QScrollBar *SliceScrollBar[3];
  QPushButton *SetViewButton[3];
  QSlider *OpacityTrackBar;
  QCheckBox *HideOverlayCheckBox, *DTIOpacityCheckBox;
  QLabel *cDTILabel;
  QCheckBox *VolumeViewCheckBox;
  QWidget *VolumeCutterPanel[3];
  QLabel *VolumeCutterLabel[3];
  QWidget *VolumeCutterSlider[3];
  QPushButton *VolumeOpacityFunctionButton;
  QSpinBox *AzimuthSpinEdit, *ElevationSpinEdit, *RollSpinEdit;
  QLineEdit *ZoomLabel;
  QToolButton *ZoomInButton, *ZoomOutButton;
  QSpinBox *AnimationStepsSpinEdit;
  QComboBox *AnimateSaveComboBox;
  QPushButton *AnimateButton, *AnimationInitButton, *AnimateResetButton;
  QPushButton *ShowSettingsButton, *HelpButton;
  QGroupBox *FiberTrackingGroup;
  QCheckBox *EnableFiberSelectionCheckBox;
  QComboBox *SelectShapeCombo;
  QListWidget *MarkedFibersListBox;
  QLabel *RightClickLabel;
  QPushButton *MarkFibersButton, *ResetFibersButton, *SaveVoisButton, *LoadVoisButton, *ProcessFibersButton;
  QPushButton *MarkStructureButton, *ClearStructuresButton;
  QWidget *MarkedFibersScrollBox;
  QSlider *FiberOpacityTrackBar;
  QGroupBox *ExportGroup;
  QPushButton *ExportGroupsButton;
  QRadioButton *ExportToBrainlabRadioButton, *ExportToStealthRadioButton;
  QMenu *MarkedFibersPopupMenu;
  std::vector<QLineEdit *> groupNames;
  std::vector<QPushButton *> groupColours;
  std::vector<QLabel *> propertyLabels;

public slots:
  void SliceScrollBarChange(int axis);
  void PlaneCheckBoxClick(int axis);
  void OpacityTrackBarChange();
  void FiberOpacityTrackBarChange();
  void EnableFiberSelectionClick();
  void MarkFibersButtonClick();
  void ResetFibersButtonClick();
  void MarkStructureButtonClick();
  void ClearStructuresButtonClick();
  void GroupNameChange(int index);
  void GroupColourChange(int index, const QColor &colour);
  void VolumeViewClick();
  void AnimationInitButtonClick();
  void AnimateResetButtonClick();
  void AnimateButtonClick();
  void ShowSettingsButtonClick();
  void HelpButtonClick();

private:
  QWidget *BuildPlanarPage();
  QWidget *BuildVolumePage();
  QWidget *BuildAnimationPage();
  void BuildTrackingGroup();
  void SetIcons();
  void PlaceSliders();
  QString VoiPrefix() const;
  bool HasStudybase() const;

  std::unique_ptr<TDiffusionDomain> domain;
  DiffusionPluginInstance *plugin = nullptr;
  QWidget *parentControl = nullptr;
  short marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
  bool scrollEnabled = true;
  bool animationSet = false;
  int pressX = 0;
  bool attachedPipeline = false;

  static TDiffusionFrame *instance;
};
