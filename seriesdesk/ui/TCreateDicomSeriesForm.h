#pragma once
// "Create new DICOM series": the new series number, the number of the first
// image and the compression of images about to be written as a new DICOM
// series, and, for images that do not come from DICOM files, the patient and
// study attributes the new files need. It edits only what its caller passes;
// the caller writes the files.

#include "io/DicomSaveInfo.h"
#include "seriesdesk/SeriesDialogs.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TCreateDicomSeriesForm : public QDialog {
  Q_OBJECT
public:
  // attributes is null when the images come from DICOM files.
  TCreateDicomSeriesForm(QWidget *owner, const QString &patientName, int *seriesNumber, int *imageNumber,
                         DcmAttr *attributes);

  void OKBitBtnClick();
  void CancelBitBtnClick();
  void HelpActionExecute();

  QLineEdit *pnEdit;
  QSpinBox *SeriesNumberEdit;
  QSpinBox *ImageNumberEdit;
  QComboBox *CompressionCombo; // read by the caller after OK: 0 none ... 3 RLE
  QGroupBox *GroupBox1;
  QComboBox *ModalityComboBox;
  QLineEdit *AccNoEdit;
  QLineEdit *StdUIDEdit;
  QLineEdit *PIDEdit;
  QLineEdit *PDoBEdit;
  QLineEdit *SerDescrEdit;
  QPushButton *HelpBitBtn;
  QPushButton *CancelBitBtn;
  QPushButton *OKBitBtn;

protected:
  // The focus starts in the series number.
  void showEvent(QShowEvent *event) override;

private:
  int *seriesNumber;
  int *imageNumber;
  DcmAttr *attributes;
};
