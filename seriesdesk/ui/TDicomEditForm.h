#pragma once
// "Dicom Edit": edits eight patient, study and image attributes of a series
// (an attribute record, which the image window then applies to every image)
// or the replacement values of the anonymised export. Its rules are in
// app/SeriesDialogsForms.h; nothing is written before OK.

#include "seriesdesk/SeriesDialogsForms.h"

#include <QDialog>

#include <array>

class ImagePar;
class QLineEdit;
class QPushButton;

class TDicomEditForm : public QDialog {
  Q_OBJECT
public:
  TDicomEditForm(QWidget *owner, ImagePar *attributes);
  TDicomEditForm(QWidget *owner, AnonymizeInfo *info);

  void BitBtn1Click();
  void BitBtn2Click();
  void AnonymizeButtonClick();
  void HelpActionExecute();

  // The edits in row order: PNameEdit, PatIDEdit, PBDEdit, PAddressEdit,
  // AccessionNoEdit, SeriesDescrEdit, StudyDescrEdit, ImCommentEdit.
  std::array<QLineEdit *, kDicomEditRowCount> edits{};
  QPushButton *AnonymizeButton;
  QPushButton *HelpButton;
  QPushButton *BitBtn2; // Cancel
  QPushButton *BitBtn1; // OK

private:
  TDicomEditForm(QWidget *owner, ImagePar *attributes, AnonymizeInfo *info);
  DicomEditTexts Texts() const;

  ImagePar *attributes;
  AnonymizeInfo *info;
};
