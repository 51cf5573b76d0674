#pragma once
// "Image selection": a choice of images of a list by position in the series
// (every n-th from a start image) and by acquisition parameters (echo, image
// and acquisition time, position), written as one flag per image into the
// caller's array. Its lists and rule are in app/SeriesDialogsForms.h.

#include "seriesdesk/SeriesDialogsForms.h"

#include <QDialog>

#include <vector>

class ImageList;
class QComboBox;
class QPushButton;
class QSpinBox;

class TImageSelectionForm : public QDialog {
  Q_OBJECT
public:
  // Marks every image of the list selected; neither is owned.
  TImageSelectionForm(QWidget *owner, ImageList *images, bool *selection);

  // Fills the parameter combos from the images.
  void FormShow();
  // The choices into the flags.
  void BitBtn1Click();

  QComboBox *ComboBox1;
  QSpinBox *OffsetSpinEdit;
  QComboBox *EchoNoComboBox;
  QComboBox *imTimeComboBox;
  QComboBox *acqTimeComboBox;
  QComboBox *xPosComboBox;
  QComboBox *yPosComboBox;
  QComboBox *zPosComboBox;
  QPushButton *BitBtn1; // OK
  QPushButton *BitBtn2; // Cancel

protected:
  void showEvent(QShowEvent *event) override;

private:
  std::vector<nImage *> images;
  bool *selection;
  ImageSelectionLists lists;
};
