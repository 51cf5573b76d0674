#pragma once
// "ROI from Greyscale Segmentation": segments the current image by an
// intensity window, optionally inside the current region of interest, shows
// the statistics of the segmented pixels, hands their positions to the
// domain through its owner (the image window) and can mask the series on
// closing. It follows the domain's image, zoom and region changes.

#include "app/SegmentRules.h"
#include "pixstore/WinDomainInterface.h"
#include "regionkit/RoiMessages.h"
#include "utilities/Observable.h"
#include "utilities/geometry/TPointList.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

enum SegmentMessage : uint32_t {
  CM_SEGMENTUPDATE = 0x82B2,
  CM_SEGMENTCLOSE = 0x82BC,
  CM_SEGMENTTOBUFFER = 0x82C6,
  CM_SEGMENTTOBUFFERALL = 0x864A,
  CM_SEGMENTSAVE = 0x83AC
};

class TSegmentForm : public QDialog, public Observer {
  Q_OBJECT
public:
  TSegmentForm(QWidget *parent, RoiMessageTarget *owner, nImage *image, ROIstruct *record,
               WinDomainInterface *domain);
  ~TSegmentForm() override;

  // The segmented pixels in window (true) or image coordinates; valid until the next segmentation.
  TPointList *GetSegmPixels(bool windowCoordinates);
  void obsUpdate(Observable *source, unsigned long long aspects) override;
  void SetImagePntr(nImage *image);
  void updateOutlineParameters();
  void UpdateSegment();
  void Reset();
  void maskPixels();
  void MaskFromCurrentImg();
  void initObserver(WinDomainInterface *domain);
  void terminateObserver();
  void updateZoomParameters();
  void notifyUpdate();
  SegmentRules &Rules() { return rules; }

  QFrame *Image1, *SegmSelector;
  QLabel *MinText, *MaxText;
  QDoubleSpinBox *MinEdit, *MaxEdit;
  QLabel *MeanLabel, *SDLabel, *maxLabel, *minLabel, *mmAreaLabel, *pixAreaLabel;
  QCheckBox *UpdateSegmOnScrollCheck, *EnableMaskingBox, *CreateBinaryMaskCheckBox, *FixedSegmCheckBox;
  QSpinBox *MaskValuetSpinEdit;
  QRadioButton *MaskSegmButton, *MaskNotSegmButton;
  QRadioButton *SaveCurrentSliceRadioButton, *SaveAllSlicesRadioButton;
  QPushButton *ToBufferButton, *SaveSegmButton, *ResetButton, *CloseButton;

public slots:
  void MinEditChange();
  void MaxEditChange();
  void ResetButtonClick();
  void CloseButtonClick();
  void EnableMaskingBoxClick();
  void ToBufferButtonClick();
  void SaveSegmButtonClick();
  void HelpActionExecute();
  void FormShow();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  RoiMessageTarget *owner;
  nImage *image;
  ROIstruct *record;
  WinDomainInterface *domain = nullptr;
  Observable *observable = nullptr;
  unsigned long long interest = 0;
  SegmentRules rules;
  TPointList windowList, imageList;
  bool dragging = false;
  int dragMode = 0, startX = 0, startY = 0;
  bool saveAllSlices = false;
  bool settingEdits = false;

  void ShowRangeEnds();
  void PlaceSelector();
  void SetEdits(float lower, float upper);
  void FillLists();
};
