#pragma once
// "Current Residue": the residue function of the perfusion window's current
// curve with the perfusion values that follow from it.

#include <QWidget>

class QAction;
class ResidueFunction;
class RoiChart;
class TAIFForm;

class TResFuncForm : public QWidget {
  Q_OBJECT
public:
  explicit TResFuncForm(TAIFForm *owner);

  // Draws the residue and its text.
  void UpdateCurve(const ResidueFunction &residue);
  void forgetOwner() { owner = nullptr; }

  RoiChart *SVDChart;
  QAction *EditCopy1;

public slots:
  void EditCopy1Execute();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  TAIFForm *owner;
  QStringList lines;
};
