/*
 * Asks what to save and returns the answer through the caller's SaveType pointer; the saving
 * itself is left to the caller. The constructor's flags decide which choices are enabled and which
 * is preselected, and SaveBtnClick translates the checked button into a SaveType before accepting.
 * Cancelling leaves the caller's value alone, so the dialog result tells whether it was set.
 */
#include "app/ui/TSaveDlgForm.h"

#include "parameters/ui/TGenSettingsForm.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSaveDlgForm::TSaveDlgForm(QWidget *owner, SaveType *result, bool allImages, bool lineProfile, bool mosaic)
    : QDialog(owner), result(result) {
  setWindowTitle("Save");
  auto *layout = new QVBoxLayout(this);
  auto *group = new QGroupBox("Data to be saved", this);
  group->setToolTip("Save images or ROI's to disk");
  auto *gl = new QVBoxLayout(group);
  SaveAllButton = new QRadioButton("All Active Images", group);
  SaveAllButton->setToolTip("Save all images in current image set as BMP or JPG files");
  SaveCurrentButton = new QRadioButton("Current Image", group);
  SaveCurrentButton->setToolTip("Save current image as BMP or JPG file");
  MosToAnalyzeButton = new QRadioButton("Mosaic->NIfTI", group);
  LineProfileButton = new QRadioButton("Line Profile", group);
  LineProfileButton->setToolTip("Save line profile values");
  // Sharing one parent makes the radio buttons exclusive, so checking one here or below unchecks
  // the others.
  for (QRadioButton *b : {SaveAllButton, SaveCurrentButton, MosToAnalyzeButton, LineProfileButton})
    gl->addWidget(b);
  layout->addWidget(group);
  auto *buttons = new QHBoxLayout;
  OptionsButton = new QPushButton("Options", this);
  CancelBtn = new QPushButton("Cancel", this);
  SaveBtn = new QPushButton("Save", this);
  SaveBtn->setDefault(true);
  TIconManager::SetGlyph(SaveBtn, 62);
  TIconManager::SetGlyph(CancelBtn, 7);
  TIconManager::SetGlyph(OptionsButton, 53);
  for (QPushButton *b : {OptionsButton, CancelBtn, SaveBtn})
    buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(SaveBtn, &QPushButton::clicked, this, &TSaveDlgForm::SaveBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TSaveDlgForm::CancelBtnClick);
  connect(OptionsButton, &QPushButton::clicked, this, &TSaveDlgForm::OptionsButtonClick);
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, &TSaveDlgForm::HelpActionExecute);

  SaveAllButton->setChecked(true);
  SaveAllButton->setEnabled(allImages);
  // A disabled button can stay checked, and Save would then report all images, so the selection
  // moves to the current image.
  if (!allImages)
    SaveCurrentButton->setChecked(true);
  LineProfileButton->setEnabled(lineProfile);
  MosToAnalyzeButton->setEnabled(mosaic);
  // Comes last and so wins over both earlier defaults: with allImages and mosaic both true, the
  // mosaic choice is preselected. The line profile is only ever enabled, not preselected.
  if (mosaic)
    MosToAnalyzeButton->setChecked(true);
}

void TSaveDlgForm::SaveBtnClick() {
  // A null result is accepted: the dialog then closes as saved without reporting the choice.
  if (result) {
    if (SaveCurrentButton->isChecked())
      *result = stCurrentImage;
    else if (SaveAllButton->isChecked())
      *result = stAllImages;
    else if (LineProfileButton->isChecked())
      *result = stLineProfile;
    else if (MosToAnalyzeButton->isChecked())
      *result = stMosaicToNifti;
  }
  accept();
}

void TSaveDlgForm::CancelBtnClick() { reject(); }

void TSaveDlgForm::OptionsButtonClick() {
  // Runs modally on top of this dialog, whose selection is still there when the settings close.
  TGenSettingsForm settings(this);
  settings.ShowPage("Image Save");
  settings.exec();
}

void TSaveDlgForm::HelpActionExecute() { HelpSeriesdesk::getInstance()->displaySection(20, 62); }
