#pragma once
// What the T1 and T2 settings windows share: the non-modal dialog over one
// image window with a page control and "Process", close and help buttons
// below it, the noise level group, the noise reduction boxes with the
// temporal smoothing track, and the noise level's handlers.

#include "plugins/decayfit/RelaxationPluginInstance.h"

#include <QDialog>

class ImageList;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QVBoxLayout;

class TRelaxationFormBase : public QDialog, public RelaxationSettingsWindow {
  Q_OBJECT
public:
  TRelaxationFormBase(QWidget *owner, WinDomainInterface *window, RelaxationPluginInstance *plugin);

  void showWindow() override;
  void closeWindow() override { close(); }

  QTabWidget *PageControl;
  QCheckBox *ShowNoiseLevelCheckBox, *AutoDetectNoiseLevelCheckBox, *BrainExtractionCheckBox;
  QSlider *SetNoiseLevelTrackBar;
  QLabel *NoiseLevelLabel;
  QCheckBox *SmoothCheckBox, *EliminateSpikesCheckBox, *TSmoothCheckBox;
  QSlider *TempSmoothLMDTrackBar;
  QPushButton *OKBtn, *CancelBtn, *HelpButton2;

  WinDomainInterface *getWindow() const { return window; }
  int getNoiseLevel() const { return noiseLevel; }
  int getNoiseUpper() const { return noiseUpper; }
  ImageList *getSourceImages() const { return sourceImages; }

public slots:
  void ShowNoiseLevelCheckBoxClick();
  void SetNoiseLevelTrackBarChange();
  void TempSmoothLMDTrackBarTrack();
  void CancelBtnClick() { close(); }

protected:
  // The page of `title` with its layout; the noise group and the noise
  // reduction group are added to `preprocess` by BuildSharedGroups.
  QVBoxLayout *AddPage(const QString &title);
  void BuildSharedGroups(QVBoxLayout *preprocess, const QString &noiseTitle);
  // The noise range from the window's volume (auto) or the stored level and
  // the current image's histogram limit; then the track bar and its label.
  void ApplyNoiseRange(int storedLevel, int volumeSlice, bool includeNegative);
  // The window's noise display off and the plug-in told the form is gone.
  void FinishClose(bool t1);

  WinDomainInterface *window;
  RelaxationPluginInstance *plugin;
  bool hasDicomAttributes = false;
  ImageList *sourceImages = nullptr;
  int sourceCount = 0;
  int noiseLevel = 0, noiseUpper = 500;
  bool autoDetect = false;
};
