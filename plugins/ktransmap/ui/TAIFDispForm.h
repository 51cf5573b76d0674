#pragma once
// The stay-on-top window "Arterial Input Function": the curve of every pixel
// of the automatic AIF, one legend entry each. OK drops the candidates whose
// curves were unticked; closing tells the owner through the close call-back
// (not when the owner frees the window itself).

#include "plugins/ktransmap/TAIFClusterUnit.h"

#include <QDialog>

#include <functional>
#include <vector>

class QPushButton;
class RoiChart;

class TAIFDispForm : public QDialog {
  Q_OBJECT
public:
  // candidates and times stay the owner's.
  TAIFDispForm(QWidget *owner, ClusterAIFList *candidates, const std::vector<float> *times);
  ~TAIFDispForm() override;

  // New lists (null: keep the current one) and a fresh drawing.
  void UpdateCurves(ClusterAIFList *candidates, const std::vector<float> *times);
  void OkButtonClick();
  // Called while the window closes by itself.
  std::function<void()> onClose;
  // The owner frees the window: no call-back then.
  void detach() { onClose = nullptr; }

  RoiChart *AIFChart;
  QPushButton *OkButton;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  ClusterAIFList *fCandidates;
  const std::vector<float> *fTimes;
};
