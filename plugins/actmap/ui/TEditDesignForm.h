#pragma once
// The design editor: a modal wizard of four pages without tabs (session,
// paradigm, contrasts, process) over a design graph that opens below them.
// The rules live in actmap::DesignEditorRules; every handler here copies the
// fields into them, runs the rule and copies the result back. The modal
// result is 1 (OK) after a save and 2 (cancel) otherwise; the caller frees
// the editor. Main thread only.

#include "plugins/actmap/DesignEditorRules.h"

#include <QDialog>

#include <ctime>
#include <functional>
#include <memory>
#include <vector>

class BOLDToggleGraphics;
class CBOLDDesign;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTreeWidget;
class RoiChart;
class WinDomainInterface;
namespace pugi {
class xml_document;
}

// Two radio buttons in a titled group, read as an item index.
class TRadioPair : public QWidget {
  Q_OBJECT
public:
  TRadioPair(const QString &title, const QString &first, const QString &second, QWidget *parent);
  int ItemIndex() const;
  void SetItemIndex(int index);
  QGroupBox *Box;
  QRadioButton *First, *Second;
signals:
  void clicked();
};

// The arrow pair beside a numeric field; only the direction counts.
class TUpDownPair : public QWidget {
  Q_OBJECT
public:
  explicit TUpDownPair(QWidget *parent);
  QPushButton *Up, *Down;
signals:
  void clicked(bool up);
};

class TEditDesignForm : public QDialog {
  Q_OBJECT
public:
  static constexpr int kPageHeight = 319;
  static constexpr int kPanelHeight = 259;
  enum { mrOk = 1, mrCancel = 2 };

  TEditDesignForm(QWidget *owner, WinDomainInterface *domain, pugi::xml_document *document,
                  QListWidget *designList, CBOLDDesign *design);
  ~TEditDesignForm() override;

  actmap::DesignEditorRules &Rules() { return *rules; }
  // The time the save writes; the current time unless a test sets it.
  std::function<std::time_t()> Clock;

  // Session page and navigation.
  void BtnNext1Click();
  void BtnNext2Click();
  void BtnNext3Click();
  void BtnPrevious1Click();
  void BtnCancle1Click();
  void EditDesignFileNameExit();
  void fTrEditExit();
  void fStartOffsetEditExit();
  void fEndOffsetEditExit();
  // Paradigm page.
  void BtnAddConditionClick();
  void BtnDelConditionClick();
  void ComboConditionsChange();
  void EditConditionOnsetExit();
  void EditConditionDurationExit();
  void EditConditionHeightExit();
  void BtnUpdateConditionClick();
  void RadioSecondsOrScansClick();
  void BtnViewParadigmClick();
  void CheckDisplayAllConditionClick();
  void DisplayStim();
  // Contrasts page.
  void listContrastClick();
  void BtnAddContrastClick();
  void BtnDeleteContrastClick();
  void EditContrastNameChange();
  void contrastGraphicClick(BOLDToggleGraphics *sender);
  // Process page.
  void BtnEditSliceTimeClick() { EditPanelClick(0); }
  void BtnEditGaussianSmoothingClick() { EditPanelClick(1); }
  void BtnEditHighpassFilterClick() { EditPanelClick(2); }
  void RadioInterSeqClick();
  void fXSmoothEditExit() {
    Run([this] { rules->SmoothExit(0); });
  }
  void fYSmoothEditExit() {
    Run([this] { rules->SmoothExit(1); });
  }
  void fZSmoothEditExit() {
    Run([this] { rules->SmoothExit(2); });
  }
  void fXSmoothUpDownClick(bool up) {
    Run([this, up] { rules->SmoothStep(0, up); });
  }
  void fYSmoothUpDownClick(bool up) {
    Run([this, up] { rules->SmoothStep(1, up); });
  }
  void fZSmoothUpDownClick(bool up) {
    Run([this, up] { rules->SmoothStep(2, up); });
  }
  void fHpWavelengthEditExit() {
    Run([this] { rules->WavelengthExit(); });
  }
  void fHpWavelengthUpDownClick(bool up) {
    Run([this, up] { rules->WavelengthStep(up); });
  }
  void fHPcutoffFreqEditExit() {
    Run([this] { rules->CutoffExit(); });
  }
  void fHPcutoffFreqUpDownClick(bool up) {
    Run([this, up] { rules->CutoffStep(up); });
  }
  // Shows the Process page with the smoothing settings, or the high-pass
  // settings when smoothing is false.
  void DisplayPreprocTab(bool const &smoothing);
  // Saving.
  void BtnSave1Click();

  const std::vector<BOLDToggleGraphics *> &ToggleGraphics() const { return toggleGraphics; }
  bool PanelOpen() const;

  QStackedWidget *PageControl;
  QWidget *TabSession, *tabParadim, *tabContrasts, *TabProcess;
  QWidget *DropdownPanel;
  RoiChart *ChartDesign;
  QCheckBox *CheckDisplayAllCondition;
  QPushButton *BtnCancel[4], *BtnSave[4], *BtnPrevious[3], *BtnNext[3];

  QLineEdit *EditDesignFileName, *fNoDynScanEdit, *fNoSlicesEdit, *fTrEdit, *fStartOffsetEdit,
      *fEndOffsetEdit;
  QGroupBox *GroupSessionInfo, *GroupRemoveDummy;

  QPushButton *BtnAddCondition, *BtnDelCondition, *BtnUpdateCondition, *BtnViewParadigm;
  TRadioPair *RadioSecondsOrScans;
  QComboBox *ComboConditions;
  QLineEdit *EditConditionOnset, *EditConditionDuration, *EditConditionHeight;
  QTreeWidget *ListCondition;

  QListWidget *listContrast;
  QPushButton *BtnAddContrast, *BtnDeleteContrast;
  QGroupBox *GroupDefContrast;
  QScrollArea *ScrollContrast;
  QWidget *ScrollContents;
  QFrame *BevelContrast;
  QLineEdit *EditContrastName;
  QMenu *PopupContrast;

  QCheckBox *CheckPreproc, *CheckGLM, *CheckSliceTimeCorr, *CheckMotionCorr, *CheckSpatSmoothing,
      *CheckHPfilt;
  QPushButton *BtnEditSliceTime, *BtnEditGaussianSmoothing, *BtnEditHighpassFilter;
  QStackedWidget *PageControlPreProc;
  TRadioPair *RadioInterSeq, *RadioAscDesc, *RadioOddEven, *RadioDimSpatSmooth;
  QLineEdit *fXSmoothEdit, *fYSmoothEdit, *fZSmoothEdit, *fHpWavelengthEdit, *fHPcutoffFreqEdit;
  TUpDownPair *fXSmoothUpDown, *fYSmoothUpDown, *fZSmoothUpDown, *fHpWavelengthUpDown, *fHPcutoffFreqUpDown;

protected:
  void reject() override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Build calls the builders below in their order, which is the order the
  // widgets are made in and so the window's tab order. The three detail pages
  // of the process page are returned to it, which stacks them.
  void Build();
  void BuildPageControl();
  void BuildSessionPage();
  void BuildParadigmPage();
  void BuildContrastsPage();
  void BuildProcessPage();
  QGroupBox *BuildSliceTimePage();
  QGroupBox *BuildSmoothingPage();
  QGroupBox *BuildHighPassPage();
  void BuildDesignGraph();
  void InitGlyphs();
  void Push();
  void Pull();
  void Run(const std::function<void()> &rule);
  void ShowPage(int page);
  void ClosePanel();
  void SyncToggles();
  void EditPanelClick(int page);
  void listContrastMouseDown(const QPoint &pos);

  std::unique_ptr<actmap::DesignEditorRules> rules;
  WinDomainInterface *domain;
  pugi::xml_document *document;
  QListWidget *designList;
  CBOLDDesign *design;
  std::vector<BOLDToggleGraphics *> toggleGraphics;
  int shownContrast = -1;
};
