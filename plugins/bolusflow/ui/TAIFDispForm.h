#pragma once
// "Arterial Input Function": the curve of every pixel the automatic AIF
// search chose, one line each with a legend box; OK removes the pixels whose
// boxes were cleared. The perfusion window owns the candidate list.

#include "plugins/bolusflow/TAIFClusterUnit.h"

#include <QWidget>

class ImageList;
class QPushButton;
class RoiChart;
class TAIFForm;

class TAIFDispForm : public QWidget {
  Q_OBJECT
public:
  TAIFDispForm(TAIFForm *owner, ClusterCandidates *candidates, ImageList *images, float timeStep);

  // Replaces what is given (a list, a step above 0) and redraws every curve.
  void UpdateCurves(ImageList *images, ClusterCandidates *candidates, float timeStep);
  // The owner frees the dialog itself: no call back when it closes.
  void forgetOwner() { owner = nullptr; }

  RoiChart *AIFChart;
  QPushButton *OkButton;

public slots:
  void OkButtonClick();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  TAIFForm *owner;
  ClusterCandidates *candidates;
  ImageList *images;
  float timeStep;
};
