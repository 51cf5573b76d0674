#pragma once
// "Save": what to save from an image window: the current image, all images
// of the series, the line profile, or a mosaic series as NIfTI volumes.

#include <QDialog>

class QPushButton;
class QRadioButton;

// 0 current image, 1 all images, 2 line profile, 3 mosaic to NIfTI.
enum SaveType { stCurrentImage = 0, stAllImages = 1, stLineProfile = 2, stMosaicToNifti = 3 };

class TSaveDlgForm : public QDialog {
  Q_OBJECT
public:
  TSaveDlgForm(QWidget *owner, SaveType *result, bool allImages, bool lineProfile, bool mosaic);

  QRadioButton *SaveAllButton, *SaveCurrentButton, *MosToAnalyzeButton, *LineProfileButton;
  QPushButton *OptionsButton, *CancelBtn, *SaveBtn;

public slots:
  void SaveBtnClick();
  void CancelBtnClick();
  void OptionsButtonClick();
  void HelpActionExecute();

private:
  SaveType *result;
};
