#pragma once
// One resting-state analysis: the series it was opened on (the source), the
// preprocessed copy it derives and preprocesses, the status text the window
// shows, and the map windows made from the correlation engine's images. One
// analysis exists at a time; the window observes it and deletes it when it
// closes.
//
// Aspects: 0 the status text changed, 1 preprocessing finished, 2 the source
// was put on its middle slice.

#include "utilities/NApplicationGlobals.h"
#include "utilities/Observable.h"

#include <cstdint>
#include <string>

class ImageList;
class QWidget;
class TRestingStateAttrib;
class VLMPluginInstanceInterface;
class WinDomainInterface;

enum RestingStateAnalysisType : int32_t {
  ratNone = 0,
  ratCorrelationMap = 1,
  ratPositiveOverlay = 2,
  ratNegativeOverlay = 3,
  ratPositiveNegativeOverlay = 4
};

class RestingStateDomain : public Domain {
public:
  // Creates the analysis on `domain` (may be null) when there is none; with
  // one in place a null argument returns it and any other raises.
  static RestingStateDomain *GetInstance(WinDomainInterface *domain);
  ~RestingStateDomain() override;
  RestingStateDomain(const RestingStateDomain &) = delete;
  RestingStateDomain &operator=(const RestingStateDomain &) = delete;

  // Refusals are shown to the user and leave the source usable.
  bool CheckValidityOfDomain();
  void PrepareDomains();
  void PreProcess();
  void RedoPreprocessing();
  // Puts the preprocessed copy on the source's slice and dynamic.
  void UpdatePreProcessedDomain();
  void SetToMiddleSlices();
  void CreateROI();

  void SetStatusText(const std::string &text);
  std::string GetStatusText() const { return fStatusText; }
  void notifyStatusTextChanged();

  void Process(RestingStateAnalysisType type);
  // The new correlation-map domain; null when there is nothing to correlate.
  WinDomainInterface *doCorrelation();
  void doCorrelationOverlay(RestingStateAnalysisType type);
  double GetTranslationElement(int parameter, int volume);

  void GoToSlice(int index);
  // A derived domain of the source holding copies of the list's images.
  WinDomainInterface *createDomain(ImageList *list, const std::string &title, QWidget *owner);

  WinDomainInterface *getSourceDomain() const { return fSource; }
  WinDomainInterface *getPreprocessedDomain() const { return fPreprocessed; }
  VLMPluginInstanceInterface *getPluginInstance() const { return fPlugin; }
  void setPluginInstance(VLMPluginInstanceInterface *plugin) { fPlugin = plugin; }

  int noiseLevel = 0;
  int noiseMax = 0;

private:
  explicit RestingStateDomain(WinDomainInterface *domain);
  // Forgets the preprocessed domain when its window goes away by itself.
  class PreprocessedWatch : public Observer {
  public:
    explicit PreprocessedWatch(RestingStateDomain &owner) : fOwner(owner) {}
    void obsUpdate(Observable *source, unsigned long long aspects) override;

  private:
    RestingStateDomain &fOwner;
  };
  void SetPreprocessed(WinDomainInterface *domain);
  void ClosePreprocessed();
  // The preprocessed copy on the source's slice (dimension 1) and back on its own dynamic (dimension 2).
  void AlignDomains();
  WinDomainInterface *DerivedDomain(ImageList *images, const std::string &title, QWidget *owner);

  WinDomainInterface *fSource;
  WinDomainInterface *fPreprocessed = nullptr;
  TRestingStateAttrib *fSettings;
  VLMPluginInstanceInterface *fPlugin = nullptr;
  std::string fStatusText;
  PreprocessedWatch fWatch{*this};
};
