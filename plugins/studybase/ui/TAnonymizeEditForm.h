#pragma once
// "Edit fields": the anonymisation record of an export, one row per
// replaced attribute with its switch, and the whole-header switch. The
// window's anonymise command also shows "Delete original images".

#include "plugins/studybase/export/DBExporter.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TAnonymizeEditForm : public QDialog {
  Q_OBJECT
public:
  // The record is not owned; it changes only on OK.
  TAnonymizeEditForm(QWidget *owner, studybase::AnonymizeInfo *info);
  ~TAnonymizeEditForm() override;

  QCheckBox *NameCheck, *IDCheck, *BirthDateCheck, *AccNoCheck, *SerDescCheck, *StuDescCheck, *ImComCheck,
      *ProtNameCheck, *FullAnonymizeCheck, *DeleteCheck;
  QLineEdit *PNameEdit, *PatIDEdit, *PBDEdit, *AccessionNoEdit, *SeriesDescrEdit, *StudyDescrEdit,
      *ImCommentEdit, *ProtNameEdit;
  QPushButton *BitBtn1, *BitBtn2, *HelpBtn;

  // OK: the questions, then the record, then the dialog closes with OK.
  void BitBtn1Click();
  void CheckClick(int row);

private:
  studybase::AnonymizeInfo *info;
  std::array<QCheckBox *, 8> fChecks;
  std::array<QLineEdit *, 8> fEdits;
};
