#pragma once
// The runner of one batch run: made by an execute entry point of the batch
// plug-in, it runs one analysis over the case folders of the newest batch
// window and is deleted afterwards. It carries the shared machinery of the
// runs: finding a folder in a case folder, collecting and ordering a
// series' files, loading a series into an image window, saving one, and
// the case loop with its progress, ESC and collected messages. Main thread
// only; series are loaded and saved through the main program's windows.

#include "plugins/runqueue/BatchRules.h"

#include <functional>
#include <string>
#include <vector>

class BatchPluginInstance;
class StringEdit;
class MainFormInterface;
class VLMHostInterface;
class WinDomainInterface;
namespace plat {
class TStringList;
}

// What the runner does on the screen, installed by the module where there
// is one: the main window minimised or back to normal, and the key presses
// noted while a run watches for them.
struct BatchScreen {
  enum class Key { None, Escape, Other };
  static std::function<void(MainFormInterface *, bool minimized)> &mainWindowState();
  // Starts (true) or ends (false) noting key presses.
  static std::function<void(bool)> &keyWatch();
  // Takes the oldest noted key press.
  static std::function<Key()> &takeKey();
};

// Which NIfTI files of a case folder a batch run takes: the one named `name`
// + extension when a name is given, else every one; `vesselFiles` takes the
// vessel analysis' GRE and SE files instead. Each run passes its own choice;
// only the perfusion run has one.
struct NiftiPick {
  std::string name;
  bool vesselFiles = false;
  // The perfusion tab's image name and vessel switches.
  static NiftiPick Perfusion();
};

class TBatchUnit {
public:
  TBatchUnit(BatchPluginInstance *plugin, VLMHostInterface *host);

  // parent + "/" + the first entry named `name` (beginning with it when the
  // batch settings ask for partial matches), when that is a folder; else empty.
  std::string findFolder(const std::string &parent, const std::string &name);
  void findImageFiles(plat::TStringList *files, const std::string &folder, int &imagesPerPosition,
                      const std::string &extension, FileType type, int *echoCount = nullptr,
                      const NiftiPick &pick = {});
  bool findDoubleEchoImageFiles(plat::TStringList *echo1, plat::TStringList *echo2, const std::string &folder,
                                int &imagesPerPosition, int &positions, const std::string &extension,
                                std::string *message);
  void getNIFTIfile(plat::TStringList *files, const std::string &folder, const std::string &fileName);
  WinDomainInterface *LoadSeries(const std::string &folder, const std::string &extension, FileType type,
                                 int &imagesPerPosition, std::string &messages);
  // Loads a case's series into a new image window (the host's active one
  // afterwards). A series the load refused (a damaged or unreadable file, or
  // one it could not lay out) gives null, its window closed, and the reader's
  // reasons with the folder in `messages`: the case is not analysed.
  WinDomainInterface *LoadCaseSeries(plat::TStringList *files, int positions, int imagesPerPosition,
                                     bool dicom, const std::string &folder, std::string &messages);
  // Sorts a case's series as 4D (set4D). An image without position gives
  // false, with the folder and set4D's answer in `messages`; set4D's other
  // answers are not the case's refusal.
  static bool Sort4D(WinDomainInterface *domain, bool byInstance, bool onlyWhenMultiDim,
                     const std::string &folder, std::string &messages);
  std::string SaveSeries(const std::string &folder, WinDomainInterface *domain, FileType type);
  static std::string getBoolStr(bool value) { return value ? "true" : "false"; }

  void doImageConv();
  // Registers up to four series of every case folder to its reference
  // series through Aligner, saves the moved series and writes the run's log.
  void doCoreg();
  // Motion correction of every case folder's series through Aligner.
  void executeMotionCorrection();
  // One series through Aligner's motion correction: false when it warned
  // or there is no Aligner.
  bool doMotionCorrection(WinDomainInterface *domain);
  // Smooths a case's series with the batch settings' Gaussian kernel.
  static void smoothCase(WinDomainInterface *window);
  // Resamples a target NIfTI image onto a reference image's grid in every
  // folder (the case folders when null).
  void doResampleToRef(plat::TStringList *folders);
  // Resamples the ROI analysis' masks onto its images before it runs.
  void doPreResample();

  // The other analyses' runs; each visits no case until it is built here.
  // The perfusion runs (BatchPerfusionRun.cpp). loadAIF reads the case's AIF
  // file in the current folder into the kept AIF, or averages it in; false
  // when the case cannot be analysed with a file AIF.
  void doPerfusionAnalysis();
  void doTestRetestPerfusionAnalysis();
  bool loadAIF(std::string *messages);
  void getAvgAIF(const std::vector<float> &curve);
  // Forgets the kept AIF, freeing it when a file gave it (an AIF the
  // perfusion module left is the module's to free).
  static void releaseKeptAIF();
  // One series per case through Ktransmap or Spinlabel, their result windows saved.
  void doDCEAnalysis();
  void doASLAnalysis();
  // The normalise-and-mask run and the downsampling or axial reformat run
  // (BatchArithmRun.cpp): every case's result saved beside the case.
  void doNormalizeAndMask();
  void doArithmAnalysis();
  void doMPRReformat();
  // folder + "/" + name of every plain "*.nii" file in the folder, in listing order.
  void findNormAndMaskImgFiles(plat::TStringList *list, const std::string &folder);
  // Binary masks of the case folders' label images (BatchMiscRun.cpp).
  void doMiscAnalysis();
  // The relaxometry and diffusion runs (BatchRelaxRun.cpp) and the
  // sequence values they work out for a case window; false discards the case.
  void doT1RelaxAnalysis();
  void doT2RelaxAnalysis();
  void doDWIAnalysis();
  bool setRelaxParams(WinDomainInterface *domain, std::string *messages, StringEdit *appliedValues);
  bool setT2RelaxParams(WinDomainInterface *domain, std::string *messages);
  bool setDWIParams(WinDomainInterface *domain, std::string *messages);
  void doImPixelExtraction() {}
  // The region statistics and Dice runs (BatchRoiRun.cpp) over the window's file list.
  void doROIMaskAnalysis();
  void doDCAnalysis();
  // The normalise-and-mask run's region buffer files in a folder (BatchRoiFiles.h).
  void findRoiBufferFiles(std::string &normBuffer, std::string &maskBuffer, const std::string &folder);
  void doTumorSegm();

  // One case of a run: true goes on with the next case and looks for ESC
  // first; false goes on without the look (a skipped case).
  using CaseStep = std::function<bool(int index, const std::string &folder)>;
  // The case loop the runs share: progress and status per case, the main
  // window minimised when asked and back to normal at the end however the
  // run ends, ESC stopping after the current case. A case whose step throws
  // adds its message to `messages`, has the case's windows closed and does
  // not stop the run. What the readers and writers a case reaches would show
  // goes into `messages` too (the batch message sink), not into dialogs.
  // `cases` replaces the window's case list where given.
  void RunCases(const CaseStep &step, std::string &messages, plat::TStringList *cases = nullptr);
  // The message of a folder without image files of the type.
  static std::string NoFilesText(FileType type, bool loadSeries);
  // A run's collected messages in one box, with idle processing before and
  // after; nothing when there are none.
  static void ShowRunMessages(const std::string &messages);
  // The status line at the end of a run: cases processed and how many of them failed.
  static std::string RunSummary(int ran, int cases, int failed);
  // Ends the messages of a run that saved NIfTI input as DICOM.
  static const char *const SecondaryCaptureNote;
  // The result windows open now (HostWindows).
  std::vector<WinDomainInterface *> ResultWindows() const;
  // Runs an analysis module on a case, what it would show going into the
  // case's external errors unless `toErrors` is false. Answers the result
  // windows it added, the case's own results: windows an earlier case left
  // open are not among them.
  std::vector<WinDomainInterface *> RunCaseModule(const std::function<void()> &module, bool toErrors = true);
  // Closes a case's result windows once they are saved, so that no later
  // case takes them for its own.
  static void CloseWindows(const std::vector<WinDomainInterface *> &windows);

private:
  struct RelaxRun;
  static RelaxRun RelaxSettings(int ipType, const std::string &extension, int opCode,
                                const std::string &output, const std::string &prefix);
  // The case loop of the relaxometry and diffusion runs, its messages shown at the end.
  void RunRelaxCases(const RelaxRun &run);
  // One series per case, downsampled or reformatted into a derived window that is saved.
  void RunArithmCases(bool reformat);
  // Closes the series' window (and with it its result windows).
  static void CloseDomainWindow(WinDomainInterface *domain);

  BatchPluginInstance *plugin;
  VLMHostInterface *host;
  // The perfusion run's state across its cases.
  struct PerfusionState {
    std::string lastPatient;
    bool adcFallback = false, t1Fallback = false;
    int seriesNo = 0;
  } perfusion;
};
