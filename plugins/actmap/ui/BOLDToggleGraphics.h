#pragma once
// The toggle of one contrast weight: two 20 x 20 squares in a column, the
// upper one for +1 and the lower one for -1. Black is set, grey a weight
// other than +1 or -1 that is only shown, the window colour not set; a click
// sets the square (clearing the other) or clears it. The squares are
// children of the given parent; the toggle frees them. Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class BOLDToggleSquare;

class BOLDToggleGraphics : public QObject {
  Q_OBJECT
public:
  static constexpr unsigned kSet = 0x000000;
  static constexpr unsigned kShown = 0x808080;
  static constexpr unsigned kWindow = 0xFF000005; // the system window colour

  // A toggle without squares.
  explicit BOLDToggleGraphics(QObject *owner);
  // The upper square at (left + 25 x index, top), the lower one 30 below.
  BOLDToggleGraphics(QObject *owner, int index, int top, int left, QWidget *parent);
  ~BOLDToggleGraphics() override;

  void updateGraphics(const double &w);
  // -1 when the lower square is set, else +1 when the upper one is, else 0.
  void updateContrast(double &w) const;

  // Called with the toggle after each click.
  std::function<void(BOLDToggleGraphics *)> OnChange;

  QWidget *UpperSquare() const;
  QWidget *LowerSquare() const;
  unsigned UpperColour() const;
  unsigned LowerColour() const;

  // What a mouse press on either square does.
  void contrastMouseInteraction(QWidget *square);

private:
  QPointer<BOLDToggleSquare> upper;
  QPointer<BOLDToggleSquare> lower;
};

// One square: a rounded square with a black pen, filled by its colour.
class BOLDToggleSquare : public QWidget {
  Q_OBJECT
public:
  BOLDToggleSquare(BOLDToggleGraphics *toggle, QWidget *parent);
  unsigned colour = BOLDToggleGraphics::kWindow;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

private:
  QPointer<BOLDToggleGraphics> toggle;
};
