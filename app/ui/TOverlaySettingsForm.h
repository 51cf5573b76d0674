#pragma once
// "Overlay settings": which overlay of a window is active and how it is shown
// (palette, inversion, opacity, visibility, description, displayed pixel
// range), flipping and deleting, and whether the overlay colour bar shows.
// It writes the overlay's display record directly and tells its owner what
// changed by message; the owner's domain repaints. It keeps the addresses of
// the owner's members, so it always sees the present overlay list, image and
// overlay index. The list variant serves an image window, the volume variant
// the reformat viewer's volumes.

#include "pixstore/BaseWinInterface.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/nImage.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class TPaletteManager;
class WinDomain;

class TOverlaySettingsForm : public QDialog {
  Q_OBJECT
public:
  using SpecListRef = std::unique_ptr<OverlaySpecList> *;
  TOverlaySettingsForm(QWidget *owner, SpecListRef overlaySpecList, nImage **currentImageRef,
                       uint8_t *overlayIndexRef);
  // The list variant on a window's domain.
  TOverlaySettingsForm(QWidget *owner, WinDomain *domain);
  TOverlaySettingsForm(QWidget *owner, std::vector<TImageVolume *> *volumes, uint8_t *overlayIndexRef);

  void UpdateOverlayList();
  void UpdateDynamicEntries();
  void UpdateControls();

  void fActvOvlComboChange(int index);
  void fPalComboChange(int index);
  void fDescEditEnter();
  void fOpTrkBarChange();
  void fHideOvlChkClick();
  void fHideBarChkClick();
  void fInvPalChkClick();
  void fPixMaxMinEditExit(QLineEdit *sender);
  void fPixUpDownClick(QLineEdit *field, bool up);
  void ovlFlipBitBtnClick();
  void fDelOvlBtnClick();
  void fClsBtnClick();

  // The slider position of an opacity and the opacity of a position.
  static int SliderPosition(float opacity);
  static float SliderOpacity(int position);
  // Display limits of a range entered in display units, for a plane (list)
  // and for volume attributes; the scale must be positive.
  static int16_t PlaneMax(float max, float scale);
  static int16_t PlaneMin(float min, float scale);
  static int16_t VolumeMax(float max, float scale);
  static int16_t VolumeMin(float min, float scale);
  static QString FixedText(float v);

  // Where the messages go; the owner window's message dispatch by default.
  std::function<void(TMessage &)> sendToOwner;

  QComboBox *fActvOvlCombo;
  QComboBox *fPalCombo;
  QLineEdit *fDescEdit;
  QSlider *fOpTrkBar;
  QCheckBox *fHideOvlChk;
  QCheckBox *fHideBarChk;
  QCheckBox *fInvPalChk;
  QLineEdit *fPixMaxMaskEdit;
  QLineEdit *fPixMinMaskEdit;
  QToolButton *fPixMaxUp, *fPixMaxDown, *fPixMinUp, *fPixMinDown;
  QComboBox *ovlFLipTypeCombo;
  QPushButton *ovlFlipBitBtn;
  QPushButton *fDelOvlBtn;
  QPushButton *fClsBtn;

  float opacity = 0.5f;
  nImage **currentImageRef = nullptr;
  uint8_t *overlayIndexRef = nullptr;
  SpecListRef overlaySpecList = nullptr;
  int paletteType = 0;
  OverlaySpec *currentSpec = nullptr;
  std::vector<TImageVolume *> *volumes = nullptr;
  TPaletteManager *paletteManager = nullptr;
  bool closing = false;
  bool dragging = false;
  bool ready = false;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void Build();
  void Construct(bool hideBarChecked);
  void Send(uint32_t message, uintptr_t wparam = 0);
  int Index() const { return overlayIndexRef ? *overlayIndexRef : 0; }
  OverlaySpec *SpecAt(int i) const;
  TImageVolume *VolumeAt(int i) const;
  OverlayStruct *PlaneAt(int i) const;
  int OverlayCount() const;
  void LoadValues(bool withRange);
  void FillOverlayCombo();
};
