#pragma once
// The batch window's Coregistration, Motion correction and Resample to ref
// tabs: their controls, how they are filled and read into the settings, and
// their start routines. Each lives on its page of the window and reaches the
// window's case list and search through it.

#include "plugins/runqueue/BatchCoreg.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class TBatchSettingsForm;
namespace plat {
class TStringList;
}

class TBatchCoregTab : public QObject {
  Q_OBJECT
public:
  TBatchCoregTab(TBatchSettingsForm *form, QWidget *page);

  batchcoreg::CoregValues values() const;
  void CompileCoregSourceFolders(plat::TStringList *list) const;
  void setCoregAttrib();
  // "Search for files..." on this tab.
  void scanForCoregDirs();
  // "Process" on this tab.
  void initCoreg();
  void CoregInputTypeComboBoxChange();
  void BrainExtractCheckBoxClick();
  void CoregSaveBrainCheckBoxClick();

  QLabel *CoregInputComment, *CoregBrainFolderLabel;
  QLineEdit *CoregSourceFolderEdit1, *CoregSourceFolderEdit2, *CoregSourceFolderEdit3,
      *CoregSourceFolderEdit4, *CoregReferenceFolderEdit, *CoregSourceOutputEdit, *CoregFilePrefixEdit,
      *CoregBrainFolderEdit;
  QComboBox *CoregInputTypeComboBox, *CoregOutputTypeComboBox;
  QCheckBox *BrainExtractCheckBox, *CoregSaveBrainCheckBox;

private:
  TBatchSettingsForm *form;
};

class TBatchMoCoTab : public QObject {
  Q_OBJECT
public:
  // `page` holds the input folder field already.
  TBatchMoCoTab(TBatchSettingsForm *form, QWidget *page);

  void initMotionCorrOptions();
  void setMotionCorrAttrib();
  void initMotionCorr();
  void MoCoFileTypeComboChange();

  QComboBox *MoCoFileTypeCombo;
  QLineEdit *MoCoFileExt, *MoCoPrefixEdit, *MoCoDirEdit;
  QCheckBox *SplitMEDataCheckBox, *SaveMCResultsCheckBox;

private:
  TBatchSettingsForm *form;
};

class TBatchResampleTab : public QObject {
  Q_OBJECT
public:
  // `page` holds the input folder field already.
  TBatchResampleTab(TBatchSettingsForm *form, QWidget *page);

  void initResampleToRefOptions();
  void setResampleToRefAttrib();
  void initResampleToRef();

  QLineEdit *resampledPrefixEdit, *resampledDirEdit, *resampleRefFileNameEdit, *resampleTargetFileNameEdit;
  QRadioButton *NNIntpRadioButton, *triCbIntRadioButton;

private:
  TBatchSettingsForm *form;
};

// Installs (or removes) the minimising of split mosaic windows during a run.
void InstallBatchCoregScreen(bool install);
