#pragma once
// The "ROI stats" page of an analysis frame over a multi-channel domain and
// the region controls of its "Dynamic ROI analysis" page (the fixed y-axis
// row, the cursor region's size, the marker's choice): built into a page's
// layout with their captions, hints and start states, and their values
// handed to the panel's TwinPanelControls and back. A frame derives from
// TwinRoiPages, so that the controls are its members; where a control
// stands on the dynamic page and what it runs are the frame's.

#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;
struct TwinPanelControls;

struct TwinRoiPages {
  // "ROI stats".
  QGroupBox *StatsGroupBox = nullptr;
  QLineEdit *MeanEdit1 = nullptr, *MedianEdit1 = nullptr, *SDEdit1 = nullptr, *MaxEdit1 = nullptr,
            *MinEdit1 = nullptr, *RoiAreaEdit1 = nullptr, *RoiVolEdit1 = nullptr, *VoxCountEdit1 = nullptr;
  QSpinBox *DecimalsSpinEdit1 = nullptr;
  QCheckBox *AutoDecCheckBox = nullptr, *ROiExcludeZerovalsCheckBox = nullptr;
  QPushButton *CopyRoiStatsButton = nullptr;
  QRadioButton *RoiSourceImUdlRadioButton = nullptr, *RoiSourceImOvlRadioButton = nullptr;
  // "Dynamic ROI analysis".
  QCheckBox *FixYaxisCheckBox = nullptr;
  QDoubleSpinBox *MinYEdit = nullptr, *MaxYEdit = nullptr;
  QComboBox *ROISizeComboBox = nullptr, *MarkedImageAsComboBox = nullptr;

  // The page's controls into `layout` of `page`, which ends with a stretch.
  void BuildRoiStatsPage(QWidget *page, QVBoxLayout *layout);
  // One row each below `into`, their controls children of `parent`:
  // "Fix y-axis scale: " with its range edits; the cursor region's size;
  // the marker's caption above its choice of `items`.
  void BuildFixYaxisRow(QWidget *parent, QVBoxLayout *into);
  void BuildRoiSizeRow(QWidget *parent, QVBoxLayout *into);
  void BuildMarkerChoice(QWidget *parent, QVBoxLayout *into, const QStringList &items);
  // The controls' values into the panel's, and back.
  void GatherRoiPages(TwinPanelControls &c) const;
  void ScatterRoiPages(const TwinPanelControls &c);
};
