#pragma once
// The relaxometry plug-in "Decayfit" as the host sees it: actions 0 and 1
// open the T1 and T2 settings windows on the active image window, 2 and 3
// make the T1 and T2 maps at once with the stored settings (3 has no host
// action and is reached by index). The map drivers arrange the window's
// images into one list per slice, run the relaxation unit and copy its
// output images into one new derived window per requested map; multi-echo
// dynamic (5D) T2 series get one 4D window per map.
//
// Main thread only. Messages go to the message sink, or while a batch runs
// to the batch log, each after a line break.

#include "modloader/MakerSlot.h"
#include "modloader/PluginInfo.h"
#include "pixstore/WinDomainInterface.h"

#include <memory>
#include <string>
#include <vector>

class ImageList;
class QWidget;
class VLMHostInterface;
class nImage;

// The analyses DoRelaxationMaps runs.
enum ParMapType : int32_t { pmT1Relaxation = 0, pmT2Relaxation = 1 };

// The storage order of a 5D series' full image array; 6: not determined.
enum ImageOrder5D {
  io5D_EchoSliceDyn = 0,
  io5D_SliceEchoDyn,
  io5D_DynEchoSlice,
  io5D_EchoDynSlice,
  io5D_DynSliceEcho,
  io5D_SliceDynEcho,
  io5D_Unknown
};

// Index in the full array of the image of slice s, echo e, dynamic d;
// -1 for an order that is not one of the six.
int ImageIndex5D(ImageOrder5D order, int s, int e, int d, int ns, int nd, int ne);

class RelaxationPluginInstance;

// A requested map: its code and the caption of its window.
struct RelaxationMapOutput {
  int code;
  const char *caption;
};
// The maps the T1 or T2 settings ask for, in window order.
std::vector<RelaxationMapOutput> RequestedRelaxationMaps(bool t1Mode);

// The settings window the plug-in opens on an image window (cookie
// "T1RelaxSettingsWin" or "T2RelaxSettingsWin" holds a pointer to it). The
// windows come from makers the user interface installs; without one the
// action opens nothing.
// The maker makes the T1 (t1 true) or the T2 window.
class RelaxationSettingsWindow
    : public MakerSlot<RelaxationSettingsWindow,
                       RelaxationSettingsWindow *(bool t1, QWidget *owner, WinDomainInterface *window,
                                                  RelaxationPluginInstance *plugin)> {
public:
  virtual ~RelaxationSettingsWindow() = default;
  // Shows the window, non-modal.
  virtual void showWindow() = 0;
  // Closes it; the window then calls the plug-in's Close...RelaxSettings.
  virtual void closeWindow() = 0;
};
VELM_DECLARE_MAKER_SLOT(RelaxationSettingsWindow);

class RelaxationPluginInstance : public PluginInstanceBase {
public:
  RelaxationPluginInstance();
  // Saves the T1 and T2 settings.
  virtual ~RelaxationPluginInstance();
  RelaxationPluginInstance(const RelaxationPluginInstance &) = delete;
  RelaxationPluginInstance &operator=(const RelaxationPluginInstance &) = delete;

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  bool isActionEnabled(unsigned i) override;
  bool performAction(unsigned i) override;

  WinDomainInterface *getActionDomain() const { return actionDomain; }

  // ---- The settings windows' side
  void DoRelaxationMaps(ParMapType type, WinDomainInterface *domain);
  void CloseT1RelaxSettings(WinDomainInterface *domain);
  void CloseT2RelaxSettings(WinDomainInterface *domain);

  // ---- The map drivers
  void makeT1Maps(WinDomainInterface *domain);
  void makeT2Maps(WinDomainInterface *domain);
  // The input lists of each analysis (the images stay the window's); raise
  // "Inconsistency in data" when the full image array is needed and missing.
  static std::vector<std::unique_ptr<ImageList>> T1Lists(WinDomainInterface *domain);
  static std::vector<std::unique_ptr<ImageList>> T2Lists(WinDomainInterface *domain);

  // ---- Multi-echo dynamic series
  void process5DData(WinDomainInterface *window);
  // Raises one of the texts of the 5D analysis when the series is not one.
  static void findImageSeriesDimensions(WinDomainInterface *window, int *slices, int *dynamics, int *echoes,
                                        ImageOrder5D *order);
  // Re-labels the window's images, in their stored order, as `slices` x
  // `dynamics` with the dynamic scans varying fastest, and shows it as such
  // from its first image. Nothing without a host or a window.
  void sortImageArrays(WinDomainInterface *window, int slices, int dynamics);

  // Scroll selector back to its first item, then slices, at the middle image.
  static void ResetScrollState(WinDomainInterface *domain);
  // The message, or while a batch runs "\n" + message appended to the batch log.
  static void Report(const std::string &text);

  // The loaded module file, set by the module when it loads.
  static void setPackagePath(const std::string &path);

private:
  void RunMaps(WinDomainInterface *domain, bool t1Mode);

  WinDomainInterface *actionDomain = nullptr;
};

// -1, 0 or 1 as a's DICOM instance number is smaller than, equal to or
// larger than b's (images without an attribute record count as 0).
int CompareImageInstanceNo(const nImage *a, const nImage *b);

// The package's load and unload: one instance, registered with the host
// that ModloaderReference holds; loadRelaxation answers the host's result
// (null without a host).
bool loadRelaxation();
void unloadRelaxation();
RelaxationPluginInstance *loadedRelaxationInstance();
