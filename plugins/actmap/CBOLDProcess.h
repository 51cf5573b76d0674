#pragma once
// The BOLD analysis results of one window: the contrasts, the estimated
// model, the statistics of every contrast, the range of all t values and the
// map windows (statistical maps per contrast, beta maps per regressor). The
// model is estimated on the run's worker (ProcessGLM); everything else runs on
// the main thread, and the main thread leaves the model alone while the
// worker runs. Aspects: 0 model estimated, 1 model deleted, 2 statistics
// computed, 3 a contrast's map updated, 4 the last statistics removed, 5 a map
// window closed.

#include "utilities/NApplicationGlobals.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class BOLDContrast;
class BOLDThread;
class CBOLDDesign;
class CBOLDGeneralLinearModel;
class CBOLDStatisticalMethods;
class ImageList;
class TMatrixD;
class TVectorD;
class WinDomainInterface;
class nImage;

class CBOLDProcess : public Domain, public Observer {
public:
  // Slots by contrast (statistical maps) or regressor (beta maps); empty slots hold null.
  using WindowList = std::vector<WinDomainInterface *>;

  CBOLDProcess(WinDomainInterface *domain, CBOLDDesign *design);
  CBOLDProcess(const CBOLDProcess &) = delete;
  CBOLDProcess &operator=(const CBOLDProcess &) = delete;
  ~CBOLDProcess() override;

  // ---- Model
  bool ProcessGLM(const bool &smooth, double &fwhm, BOLDThread *thread);
  void NotifyGLMFinished() { notify(makeAspectSet(0)); }
  void ClearGLM();
  double GetDf() const;
  CBOLDGeneralLinearModel *GetModel() const { return fModel.get(); }

  // ---- Contrasts (an index out of range raises std::out_of_range)
  void SetContrastFromFile();
  void InitiateContrast();
  void RemoveContrast(const int &k);
  int GetNoOfContrasts() const { return static_cast<int>(fContrasts.size()); }
  TVectorD *GetContrast(const int &k) const;
  std::string GetContrastName(const int &k) const;
  void SetContrastName(const int &k, const std::string &name);
  std::string GetContrastTitle(const int &k) const;
  bool CheckContrast(const int &k) const;
  bool IsValidStatMap(const int &k) const;

  // ---- Statistics
  void ProcessStat();
  bool UpdateMap(const int &k);
  void RemoveMap(const int &k);
  void ClearStat();
  CBOLDStatisticalMethods *GetStatistics(const int &k) const;
  double GetTvalueThreshold(const int &k) const;
  void SetTvalueThreshold(const int &k, const double &t);
  void GetTMax(double &max) const;
  double GetMaxFabsStat() const;
  double GetTMinimum() const { return fTMin; }
  double GetTMaximum() const { return fTMax; }
  void GetTThreshold(double &t, const int &position, const int &range) const;
  void GetScrollPosition(const double &t, int &position, const int &range) const;

  // ---- Map images and windows
  static void Matrix2Image(const TMatrixD &m, nImage &image, const nImage &reference, const short &decimals,
                           const double &scale, const double &minimum, const double &maximum);
  std::unique_ptr<nImage> CreateDesignMatrix();
  void CreateStatImgList(const int &k, const double &threshold, const int &, const bool &absolute,
                         ImageList &list);
  void DisplayStatisticalMap(const int &k, const double &threshold, const int &, const bool &absolute,
                             const bool &update);
  void UpdateStatWinSeriesDescription(const int &k);
  void CloseStatWin(const int &k, bool remove);
  bool CheckStatWinList(const int &k) const;
  WindowList *GetStatWinList() const { return fStatWinList.get(); }
  WindowList *GetBetaWinList() const { return fBetaWinList.get(); }
  void SetMapWinMin(int k, int value);
  void DisplayBetaMap(const int &j);

  Observable *getObservable() { return this; }
  void obsUpdate(Observable *source, unsigned long long aspects) override;

private:
  void EnterStatistics(const int &k);
  // The t-map scale: 30000 over the largest absolute t, 1 when every t is 0.
  double StatScale() const;
  std::vector<std::string> StatAnnotation(const int &k) const;
  // Blanks the slot of the closing window; true when every slot is empty then.
  bool ForgetClosing(WindowList &list, Observable *source);
  // Closes a map window: a window that has one is destroyed, which empties its slot.
  static void CloseWindow(WinDomainInterface *window);

  std::unique_ptr<CBOLDGeneralLinearModel> fModel;
  CBOLDDesign *fDesign;
  WinDomainInterface *fWinDomain;
  std::unique_ptr<WindowList> fStatWinList;
  std::unique_ptr<WindowList> fBetaWinList;
  double fTMin;
  double fTMax;
  std::vector<std::unique_ptr<BOLDContrast>> fContrasts;
  std::map<const BOLDContrast *, std::unique_ptr<CBOLDStatisticalMethods>> fStatistics;
};
