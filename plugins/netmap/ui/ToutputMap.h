#pragma once
// The window of the independent components' maps, "Output Map": one
// instance, made on first use, holding the list of map images it is given
// (it does not own the list). Nothing in the program opens it yet.

#include <QWidget>

class ImageList;

class ToutputMap : public QWidget {
  Q_OBJECT
public:
  static ToutputMap *instance();
  ~ToutputMap() override;
  void setOutputMap(ImageList *list);
  ImageList *outputMap() const { return images; }

private:
  ToutputMap();
  ImageList *images = nullptr;
};
