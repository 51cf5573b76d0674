#pragma once
// The response-function window: the six parameters of the two gamma
// functions as fields and the sampled function as a curve. An accepted edit
// acts on the response function at once; "Update Model" commits the values
// and rebuilds the design matrix; closing without a commit sets the edited
// parameters back. The BOLD window redraws the curve (VisualizeHRF) after the
// response function is recomputed. Freed when closed. Main thread only.

#include <QWidget>

#include <array>

class BoldResponseFunction;
class CBOLDDesign;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class RoiChart;
class RoiChartSeries;
class WinDomainInterface;

class TBoldHrfForm : public QWidget {
  Q_OBJECT
public:
  TBoldHrfForm(QWidget *owner, BoldResponseFunction *hrf, CBOLDDesign *design, WinDomainInterface *domain);
  ~TBoldHrfForm() override;

  void Init();
  void VisualizeHRF();
  void SetGLMstat(const bool &estimated) { modelEstimated = estimated; }
  void SetDesignStat(const bool &available);

  void Peak1EditExit() { EditExit(0); }
  void Peak2EditExit() { EditExit(1); }
  void Fwhm1EditExit() { EditExit(2); }
  void Fwhm2EditExit() { EditExit(3); }
  void DipEditExit() { EditExit(4); }
  void LengthEditExit() { EditExit(5); }
  void BtnUpdateModelClick();
  void BtnResetClick();

  bool Committed() const { return committed; }

  QGroupBox *GroupParameters;
  QLineEdit *Peak1Edit, *Peak2Edit, *Fwhm1Edit, *Fwhm2Edit, *DipEdit, *LengthEdit;
  QPushButton *BtnUpdateModel, *BtnReset;
  QCheckBox *CheckSaveParams;
  RoiChart *hrfChart;
  RoiChartSeries *Series1 = nullptr;

private:
  void EditExit(int which);
  QLineEdit *Edit(int which) const;
  void SetParameter(int which, double value);
  bool AskDeleteModel();

  CBOLDDesign *design;
  WinDomainInterface *domain;
  BoldResponseFunction *hrf;
  bool modelEstimated = false;
  bool committed = false;
  // Peak 1, peak 2, FWHM 1, FWHM 2, dip, duration.
  std::array<double, 6> committedValues{};
};
