#pragma once
// The side panel in which the interactive plug-ins show their pages next to
// the reformat viewer: a progress area on top that follows the running task
// of the pipeline, and one tab page per active interaction mode ("Coreg",
// "DTI", "BOLD", ...), into whose scroll area the plug-in puts its own frame.
// It is also where the interactive plug-ins meet: the domain being viewed,
// the widget the 3D viewers draw in and the pages' domain interfaces are kept
// here. The reformat viewer places it and starts and stops the pages through
// the Setup and Clear operations, which run the plug-ins' actions by package
// name. None of the pointers kept here is owned. Main thread only.

#include "utilities/NApplicationGlobals.h"
#include "utilities/Observable.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <string>
#include <utility>

class QLabel;
class QProgressBar;
class QScrollArea;
class QTabWidget;
class QWidget;
class TBOLDDomainInterface;
class TDiffusionDomainInterface;
class TManCoregDomainInterface;
class TReportDomainInterface;
class VLMPluginInstanceInterface;
class WinDomainInterface;

class TInteractionFrames : public QFrame, public Observer {
  Q_OBJECT
public:
  // Made without a parent on first use.
  static TInteractionFrames *GetInstance();
  static void DeleteInstance();

  // A parent, when given, must be a widget (see SetTheParent).
  explicit TInteractionFrames(QObject *parent = nullptr);
  ~TInteractionFrames() override;

  // Anything but a widget raises "TInteractionFrameHandler::setParent(): Improper parent.".
  void SetTheParent(QObject *parent);
  void SetParentMargins(short left, short right, short top, short bottom);
  void ResizeToParent();
  void Init();
  // Without a parent raises "TInteractionFrameHandler::Show(): Missing parent.".
  void Show();
  // At least one page is open.
  bool IsActive() const;

  // A new page named and titled `mode`; the plug-in places its frame in the
  // scroll area returned, which is as large as the panel's parent.
  QScrollArea *RegisterMode(const std::string &mode);
  void ClearMode(const std::string &mode);
  void SelectActivePage(const std::string &mode);

  bool SetupCoreg();
  void ClearCoreg();
  bool SetupMIP();
  // The 3D plug-in stays remembered: SetupDTI uses it too.
  void ClearMIP();
  // Opens the diffusion page and then the fibre viewer; false unless both
  // plug-ins exist.
  bool SetupDTI();
  void ClearDTI();
  bool SetupBOLD();
  void ClearBOLD();
  bool SetupReport();
  void ClearReport();
  bool SetupLesionseg();
  void ClearLesionseg();
  bool SetupSeedGrowing();
  void ClearSeedGrowing();
  bool IsCoregActive() const { return coregPlugin != nullptr; }
  bool IsDTIActive() const { return diffusionPlugin != nullptr; }
  bool IsBOLDActive() const { return boldPlugin != nullptr; }

  void SetViewingWindow(QWidget *window) { viewingWindow = window; }
  QWidget *GetViewingWindow() const { return viewingWindow; }
  void SetActiveWinDomain(WinDomainInterface *domain) { activeWinDomain = domain; }
  WinDomainInterface *GetActiveWinDomain() const { return activeWinDomain; }
  void SetDiffusionDomainIF(TDiffusionDomainInterface *domain) { diffusionDomain = domain; }
  TDiffusionDomainInterface *GetDiffusionDomainIF() const { return diffusionDomain; }
  void SetManCoregDomainIF(TManCoregDomainInterface *domain) { manCoregDomain = domain; }
  TManCoregDomainInterface *GetManCoregDomainIF() const { return manCoregDomain; }
  // A new BOLD page brings a new domain: the 3D view, when open, follows it.
  void SetBOLDDomainIF(TBOLDDomainInterface *domain) {
    boldDomain = domain;
    if (boldDomainFollower)
      boldDomainFollower(domain);
  }
  void SetBOLDDomainFollower(std::function<void(TBOLDDomainInterface *)> follower) {
    boldDomainFollower = std::move(follower);
  }
  TBOLDDomainInterface *GetBOLDDomainIF() const { return boldDomain; }
  void SetReportIF(TReportDomainInterface *domain) { reportDomain = domain; }
  TReportDomainInterface *GetReportDomainIF() const { return reportDomain; }

  // The progress area follows the task pipeline.
  void obsUpdate(Observable *source, unsigned long long aspects) override;
  void InitProgressBar();
  void SetProgressBar();
  void StepProgressBar();
  void StopProgressBar();

  QWidget *ProgressPanel;
  QLabel *ProcessLabel;
  QLabel *ProgressLabel;
  QProgressBar *ProgressBar;
  QTabWidget *PageControl;

private:
  // Looks the plug-in up once and runs its start action.
  bool Setup(VLMPluginInstanceInterface *&remembered, const char *packageName, unsigned action);
  void Clear(VLMPluginInstanceInterface *&remembered, unsigned action, bool forget);
  QWidget *FindPage(const std::string &mode) const;

  QWidget *viewingWindow = nullptr;
  short marginBottom = 0;
  short marginLeft = 0;
  short marginRight = 0;
  short marginTop = 0;
  WinDomainInterface *activeWinDomain = nullptr;
  TDiffusionDomainInterface *diffusionDomain = nullptr;
  TManCoregDomainInterface *manCoregDomain = nullptr;
  TBOLDDomainInterface *boldDomain = nullptr;
  std::function<void(TBOLDDomainInterface *)> boldDomainFollower;
  TReportDomainInterface *reportDomain = nullptr;
  VLMPluginInstanceInterface *diffusionPlugin = nullptr;
  VLMPluginInstanceInterface *threeDPlugin = nullptr;
  VLMPluginInstanceInterface *boldPlugin = nullptr;
  VLMPluginInstanceInterface *coregPlugin = nullptr;
  VLMPluginInstanceInterface *reportPlugin = nullptr;
  VLMPluginInstanceInterface *tumorSegPlugin = nullptr;
  VLMPluginInstanceInterface *seedGrowingPlugin = nullptr;

  static TInteractionFrames *instance;
};
