#pragma once
// The "Lesion segmentation" page of an analysis frame over a multi-channel
// domain: its controls, built into the page's layout, their values handed to
// the panel's TwinLesionEditControls and back, and their wiring to the
// panel's TwinLesionEditing handlers. A frame derives from TwinLesionPage,
// so that the controls are its members; the actions and the "Overlay" page's
// mask button belong to the frame's other parts and are set by it.

#include "plugins/mcshared/TwinLesionEditing.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <functional>
#include <utility>

class QColor;
class QGroupBox;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The captions and hints that a frame's page may word its own way ("short|
// long" hints show the short part, the long one on the status line).
struct TwinLesionPageTexts {
  const char *seedGrowing = "Seed growing";
  const char *seedGrowingHint = "Apply seed growing from current cursor position";
  const char *sg2DHint = "Limit seed grow to current slice (only for input image orientation window)";
  const char *registerGroup = "Register lesion mask ";
  const char *registerGroupHint = nullptr;
  const char *save = "Save";
  const char *clear = "Clear";
  const char *clearHint = "Delete mask";
  const char *loadHint = "Load mask from Nifti file";
};

struct TwinLesionPage {
  QRadioButton *SeedGrowingRadioButton = nullptr, *AddRadioButton = nullptr, *EraseRadioButton = nullptr;
  QSpinBox *BrushSizeSpinEdit = nullptr;
  QCheckBox *UseRoundCursCheckBox = nullptr;
  QSlider *SGThrsTrackBar = nullptr, *SGRngTrackBar = nullptr;
  QRadioButton *SGReplaceRadioButton = nullptr, *SGAddRadioButton = nullptr, *RemoveRadioButton = nullptr;
  QRadioButton *SG3DRadioButton = nullptr, *SG2DRadioButton = nullptr;
  QSpinBox *SISensSpinEdit = nullptr;
  QGroupBox *MorphOpGroupBox = nullptr;
  QPushButton *AddOutlButton = nullptr, *RemoveOutlButton = nullptr, *DilateButton = nullptr,
              *ErodeButton = nullptr;
  QSlider *MorphEffectSizeLMDTrackBar = nullptr;
  QPushButton *RegLesionMask = nullptr;
  QLineEdit *VolEdit = nullptr, *VoxCountEdit = nullptr;
  // "Mask color:" (its colour dialog is the frame's) and "Mask opacity:".
  QPushButton *LMDColorEdit = nullptr;
  QSlider *MaskOpacityTrackBar = nullptr;
  QPushButton *SaveButton = nullptr, *UndoButton = nullptr, *ClearOvlButton = nullptr,
              *SetOvlAsMaskBitBtn = nullptr, *ExitSegmBitBtn = nullptr;
  // Made by the frame elsewhere: the "Overlay" page's mask button and the
  // actions the page's buttons run.
  QPushButton *ToggleMaskBtn = nullptr;
  QAction *RegisterLesionMaskAction = nullptr, *ToggleLesionMaskAction = nullptr,
          *SetOvlAsMaskAction = nullptr;

  // The page's controls into `layout` of `page`, which ends with a stretch;
  // a frame's own control may stand beside "Seed growing".
  void BuildLesionPage(QWidget *page, QVBoxLayout *layout, const TwinLesionPageTexts &texts = {},
                       QWidget *besideSeedGrowing = nullptr);
  // The controls' values into the panel's, and back.
  void GatherLesionPage(TwinLesionEditControls &c) const;
  void ScatterLesionPage(const TwinLesionEditControls &c);
  // A colour chosen for the mask (none when the dialog was cancelled): the
  // button shows it and the panel's LMDColorEditChange runs.
  void PickMaskColour(const QColor &colour);

  // Each control to its handler of Panel: `on(&Panel::handler)` makes what a
  // control's signal runs, `track(&Panel::handler)` what a track bar's runs
  // with whether its thumb was let go.
  template <class Panel, class On, class Track> void ConnectLesionPage(QObject *context, On on, Track track) {
    const std::pair<QAbstractButton *, void (Panel::*)()> clicks[] = {
        {AddRadioButton, &Panel::AddRadioButtonClick},
        {EraseRadioButton, &Panel::EraseRadioButtonClick},
        {SeedGrowingRadioButton, &Panel::SeedGrowingRadioButtonClick},
        {UseRoundCursCheckBox, &Panel::UseRoundCursCheckBoxClick},
        {SGAddRadioButton, &Panel::SGAddRadioButtonClick},
        {RemoveRadioButton, &Panel::RemoveRadioButtonClick},
        {SGReplaceRadioButton, &Panel::SGReplaceRadioButtonClick},
        {SG2DRadioButton, &Panel::SG2DRadioButtonClick},
        {SG3DRadioButton, &Panel::SG3DRadioButtonClick},
        {DilateButton, &Panel::DilateButtonClick},
        {ErodeButton, &Panel::ErodeButtonClick},
        {AddOutlButton, &Panel::AddOutlButtonClick},
        {RemoveOutlButton, &Panel::RemoveOutlButtonClick},
        {SaveButton, &Panel::SaveButtonClick},
        {UndoButton, &Panel::UndoButtonClick},
        {ExitSegmBitBtn, &Panel::ExitSegmBitBtnClick},
        {ClearOvlButton, &Panel::ClearOvlButtonClick}};
    for (const auto &[button, handler] : clicks)
      QObject::connect(button, &QAbstractButton::clicked, context, on(handler));
    QObject::connect(BrushSizeSpinEdit, QOverload<int>::of(&QSpinBox::valueChanged), context,
                     on(&Panel::BrushSizeSpinEditChange));
    QObject::connect(SISensSpinEdit, QOverload<int>::of(&QSpinBox::valueChanged), context,
                     on(&Panel::SISensSpinEditChange));
    QObject::connect(MaskOpacityTrackBar, &QSlider::valueChanged, context,
                     on(&Panel::MaskOpacityTrackBarChange));
    // A dragged thumb reports each step; the release is the end of the scroll.
    for (QSlider *t : {SGThrsTrackBar, SGRngTrackBar}) {
      auto handler = track(t == SGThrsTrackBar ? &Panel::SGThrsTrackBarTrack : &Panel::SGRngTrackBarTrack);
      QObject::connect(t, &QSlider::valueChanged, context, [handler, t] { handler(!t->isSliderDown()); });
      QObject::connect(t, &QSlider::sliderReleased, context, [handler] { handler(true); });
    }
    QObject::connect(RegisterLesionMaskAction, &QAction::triggered, context, on(&Panel::RegLesionMaskClick));
    QObject::connect(RegLesionMask, &QAbstractButton::clicked, RegisterLesionMaskAction, &QAction::trigger);
    QObject::connect(SetOvlAsMaskAction, &QAction::triggered, context, on(&Panel::SetOvlAsMaskActionExecute));
    QObject::connect(SetOvlAsMaskBitBtn, &QAbstractButton::clicked, SetOvlAsMaskAction, &QAction::trigger);
    QObject::connect(ToggleLesionMaskAction, &QAction::triggered, context,
                     on(&Panel::ToggleLesionMaskActionExecute));
    QObject::connect(ToggleMaskBtn, &QAbstractButton::clicked, ToggleLesionMaskAction, &QAction::trigger);
    maskColourChosen = on(&Panel::LMDColorEditChange);
    ConnectMaskColour(context);
  }

private:
  // "Mask color:" opens the colour dialog on the colour the button shows.
  void ConnectMaskColour(QObject *context);
  void ShowMaskColour();
  int shownMaskColour = 0x0000FF; // 0x00BBGGRR
  std::function<void()> maskColourChosen;
};
