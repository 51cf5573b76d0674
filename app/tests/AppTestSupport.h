#pragma once
// What the window domain's tests share: images with attributes, a domain
// holding a series, an observer that records aspects, a message catcher and
// a window that records what the domain asks of it, and one whose derived
// windows are windows of that kind with real domains.

#include "app/domain/WinDomain.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/ImageTestSupport.h"
#include "utilities/MessageSink.h"
#include "utilities/Observable.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Hands n images to the domain's series as a reader does: active array, image
// count; image i is made by make(i). The series owns them.
inline void FillSeries(WinDomain &d, int n, const std::function<nImage *(int)> &make) {
  d.imageSeries.activeImageArray = std::make_unique<ImageList>();
  for (int i = 0; i < n; ++i) {
    nImage *im = make(i);
    im->imageNo = i + 1;
    d.imageSeries.activeImageArray->Add(im);
  }
  d.imageSeries.imageCount = n;
  if (n > 0)
    d.currentImage = d.imageSeries.activeImageArray->First();
}

// Counts the aspects an observable sends. A window domain's aspect 0 means it
// goes away; other observables (the registry) use 0 for other news.
class AspectRecorder : public Observer {
public:
  explicit AspectRecorder(Observable *o, bool zeroIsClosing = true) : source(o), closing(zeroIsClosing) {
    source->attach(this);
  }
  ~AspectRecorder() {
    if (source)
      source->detach(this);
  }
  AspectRecorder(const AspectRecorder &) = delete;
  AspectRecorder &operator=(const AspectRecorder &) = delete;

  void obsUpdate(Observable *, unsigned long long aspects) override {
    sets.push_back(aspects);
    for (int n = 0; n < 64; ++n)
      if (Domain::containsAspect(aspects, n))
        ++counts[n];
    if (onUpdate)
      onUpdate(aspects);
    if (closing && Domain::containsAspect(aspects, 0))
      source = nullptr;
  }
  int count(int aspect) const {
    auto it = counts.find(aspect);
    return it == counts.end() ? 0 : it->second;
  }
  int total() const { return static_cast<int>(sets.size()); }
  void clear() {
    sets.clear();
    counts.clear();
  }

  Observable *source;
  bool closing;
  std::vector<unsigned long long> sets;
  std::map<int, int> counts;
  std::function<void(unsigned long long)> onUpdate;
};

// Catches the messages shown to the user while it lives.
class MessageCatcher : public MessageSink {
public:
  MessageCatcher() : previous(setMessageSink(this)) {}
  ~MessageCatcher() override { setMessageSink(previous); }
  MessageCatcher(const MessageCatcher &) = delete;
  MessageCatcher &operator=(const MessageCatcher &) = delete;
  int showMessage(EIconType, EDialogType, const std::string &headline,
                  const std::string &information) override {
    texts.push_back(information.empty() ? headline : information);
    return 1;
  }
  std::vector<std::string> texts;

private:
  MessageSink *previous;
};

// A window that records the commands it gets and makes windowless domains
// as its derived windows.
class FakeWindow : public BaseWinInterface {
public:
  WinDomainInterface *getDomainIF() override { return domain; }
  WinDomain *newDerivedDomain(bool, bool, bool, QWidget *) override {
    made.push_back(std::make_unique<WinDomain>());
    return made.back().get();
  }
  WinDomainInterface *newDerivedDomainIF(bool a, bool b, bool c, QWidget *w) override {
    return newDerivedDomain(a, b, c, w);
  }
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool a, bool b, bool c) override {
    auto list = std::make_unique<WinDomainIFList>();
    for (int i = 0; i < count; ++i)
      list->push_back(newDerivedDomain(a, b, c, nullptr));
    return list;
  }
  QImage *getColorPaletteBitmap() override { return nullptr; }
  QImage *getOverlayPaletteBitmap() override { return nullptr; }
  QImage *getImagePictureBitmap() override { return nullptr; }
  TImage *getTImage() override { return nullptr; }
  bool performGuiCommand(BaseWinCommandType c) override {
    commands.push_back(c);
    return true;
  }
  std::string getSaveFileName() override { return {}; }
  bool runSaveFileDialog(const std::string &, const std::string &, const std::string &,
                         const std::string &) override {
    return false;
  }
  std::string getOpenFileName() override { return {}; }
  plat::TStringList *getOpenFileNameList() override { return nullptr; }
  int getOpenFileFilterIndex() override { return 0; }
  bool runOpenFileDialog(const std::string &, const std::string &, const std::string &,
                         TOpenOptions) override {
    return false;
  }
  void setCursor(WinCursorType) override {}
  WinCursorType getCurrentCursor() override { return NormalCursor; }
  TSegmentForm *getSegmentDialog() override { return nullptr; }
  TPixelEditForm *getPixEditDlg() override { return nullptr; }
  TPointList *getSegmentDialogPixels(bool) override { return nullptr; }
  THistogramForm *getRoiHistogramWin() override { return nullptr; }
  TArithmSettingsForm *getArithmSettingsWin() override { return nullptr; }
  void updateRoiHistogramCurve(RoiValueList *) override {}
  TRoiIntensityForm *getRoiCurvesWin() override { return roiCurves; }
  QWidget *getRoiDisplayWin() override { return nullptr; }
  TImageInfoWin *getImInfoWin() override { return nullptr; }
  void updateImageInfoWin(plat::TStringList *) override {}
  TPolyRoi *getPolyRoi() override { return nullptr; }
  TOverlaySettingsForm *getOverlaySetWin() override { return nullptr; }
  void updateOverlaySettingsOverlayList() override {}
  int getFormWidth() override { return 0; }
  void getLineEndPoints(int *, int *) override {}
  void setLineEndPoints(int *, int *) override {}
  void prepareDistanceAndProfile(int, int) override {}
  TRect getActiveRect() override { return {}; }
  void setActiveRect(int, int, int, int) override {}
  void SetActiveRectShape(TShapeType) override {}
  void displayActiveRect(bool) override {}
  void togglePixelEditorMode() override {}
  bool isDerivedWin() override { return derived; }
  bool isKeyPressed(const char &) override { return false; }
  bool ESC_pressed() override { return escape; }
  QWidget *getComponent() override { return nullptr; }
  void CmRoiMaskWinClose(TMessage &) override {}
  void CloseWindow() override {}

  WinDomainInterface *domain = nullptr;
  bool derived = false;
  bool escape = false;
  std::vector<BaseWinCommandType> commands;
  TRoiIntensityForm *roiCurves = nullptr; // the region-curve window it answers
  std::vector<std::unique_ptr<WinDomain>> made;
};

// A derived window that records being closed.
class ChildWindow : public FakeWindow {
public:
  void CloseWindow() override { closed = true; }
  bool closed = false;
};

// A window whose derived windows are real windows with domains.
class ParentWindow : public FakeWindow {
public:
  WinDomain *newDerivedDomain(bool, bool, bool, QWidget *) override {
    children.push_back(std::make_unique<ChildWindow>());
    domains.push_back(std::make_unique<WinDomain>(children.back().get()));
    children.back()->domain = domains.back().get();
    return domains.back().get();
  }
  std::vector<std::unique_ptr<ChildWindow>> children;
  std::vector<std::unique_ptr<WinDomain>> domains; // declared last: freed before their windows
};
