#pragma once
// The "Mosaic format description" dialog: confirms or corrects the guessed
// tile layout of mosaic images before they are split, refusing a layout that
// does not divide the image or holds more frames than tiles. The window
// domain reaches it through SeriesDialogs, which the main window installs.

#include "seriesdesk/SeriesDialogs.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QComboBox;
class QSpinBox;
class TProgressDialog;

class TMosaicFormatForm : public QDialog {
  Q_OBJECT
public:
  TMosaicFormatForm(QWidget *owner, int imageWidth, int imageHeight, int *rows, int *columns, int *frames,
                    int16_t *sliceOrder, int skipRowsCheck, int skipColumnsCheck);

  // The checks; on success the values go to the caller and the dialog closes.
  void OKButtonClick();
  bool Accepted() const { return accepted; }

  QComboBox *SliceOrderCombo;
  QSpinBox *RowsEdit, *ColsEdit, *ImageCountEdit;

private:
  int width, height;
  int *rows, *columns, *frames;
  int16_t *sliceOrder;
  bool skipRows, skipColumns;
  bool accepted = false;
};

// The real dialogs of the window domain's file-manager questions (the mosaic
// layout, the new series, the volume and the series descriptor) and the
// program's progress window; the picture labels are drawn by the program,
// which knows its pictures.
class QtSeriesDialogs : public SeriesDialogs {
public:
  QtSeriesDialogs();
  ~QtSeriesDialogs() override;
  bool MosaicFormat(QWidget *owner, int width, int height, int &rows, int &columns, int &frames,
                    int16_t &sliceOrder, int verticalOffset, int horizontalOffset) override;
  bool CreateDicomSeries(QWidget *owner, const std::string &patientName, int &seriesNumber,
                         int &firstImageNumber, DicomSaveInfo *attributes, int &compression) override;
  bool SelectVolume(QWidget *owner, int volumeCount, int &volume) override;
  void SeriesDescriptor(QWidget *owner, std::string &descriptor) override;
  void ProgressOpen(QWidget *owner, int max, const std::string &text) override;
  void ProgressStep() override;
  void ProgressClose() override;
  // The open progress window, or null.
  TProgressDialog *Progress() const { return progress.get(); }

private:
  std::unique_ptr<TProgressDialog> progress;
};
