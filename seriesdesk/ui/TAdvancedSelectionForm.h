#pragma once
// "Advanced Selection": selects regular blocks of images (for example every
// other pair) of the DICOM folder browser's list, writing one flag per image
// into the caller's array. The block rule is AdvancedBlockSelection.

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;

class TAdvancedSelectionForm : public QDialog {
  Q_OBJECT
public:
  // Clears the `count` flags of `selection` (owned by the caller).
  TAdvancedSelectionForm(QWidget *owner, bool *selection, int count);

  // Computes the flags; a refused rule is shown and leaves every flag false,
  // and the dialog closes with OK either way.
  void OKBitBtnClick();

  QDoubleSpinBox *BlockSelectEdit;
  QDoubleSpinBox *BlockSkipEdit;
  QDoubleSpinBox *SkipImtSpinEdit;
  QDoubleSpinBox *LastSelSpinEdit;
  QPushButton *OKBitBtn;
  QPushButton *CancelBitBtn;

private:
  bool *selection;
  int count;
};
