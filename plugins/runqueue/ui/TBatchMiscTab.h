#pragma once
// The "FS-segmentation" tab of the batch settings window: the label image
// and mask names, and up to three label ranges, each set from a list of the
// segmentation's labels; its start routine runs the mask run.

#include <QObject>

#include <string>

class BatchPluginInstance;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QWidget;
class TBatchSettingsForm;

class TBatchMiscTab : public QObject {
  Q_OBJECT
public:
  // Builds the tab on `page` and fills it from the settings; the window's
  // input folder field is this tab's MiscIpDirEdit.
  TBatchMiscTab(TBatchSettingsForm *form, BatchPluginInstance *plugin, QWidget *page);

  void initMiscOptions();
  void setMiscAttrib();
  // "Process" on this tab.
  void initMiscAnalysis();
  void FSSegment1ComboBoxChange();
  void FSSegment2ComboBoxChange();
  void FSSegment3ComboBoxChange();

  QLineEdit *MiscIpDirEdit, *MiscIpFileNameEdit, *MiscOpDirEdit, *MiscOpFileNameEdit;
  QCheckBox *UseRange1CheckBox, *UseRange2CheckBox, *UseRange3CheckBox;
  QSpinBox *Range1MinSpinEdit, *Range1SpinEdit, *Range2MinSpinEdit, *Range2SpinEdit, *Range3MinSpinEdit,
      *Range3SpinEdit;
  QComboBox *FSSegment1ComboBox, *FSSegment2ComboBox, *FSSegment3ComboBox;

private:
  // Sets a segment's min to the chosen label and its range to 1; the label's name.
  std::string chooseLabel(QComboBox *list, QSpinBox *min, QSpinBox *range);

  TBatchSettingsForm *form;
  BatchPluginInstance *plugin;
};
