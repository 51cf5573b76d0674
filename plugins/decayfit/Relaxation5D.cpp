// Multi-echo dynamic (5D) T2 series: slices x dynamic scans x echoes in one
// window, fitted slice by slice with the dynamic scans as the unit's lists,
// into one 4D window per requested map.

#include "plugins/decayfit/RelaxationPluginInstance.h"
#include "plugins/decayfit/RelaxationUnit.h"

#include "modloader/VLMHostInterface.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/Palette.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace {

const char kDimensionsSuffix[] = "\nUnable to extract 5D dynamic info in <findSeriesDimensions>";

// Returns an empty optional for a missing list, index, image or parameter block, which keeps "no
// echo time known" apart from an echo time of 0.
std::optional<float> EchoTimeOf(ImageList *list, int index) {
  if (!list || index < 0 || index >= list->Count())
    return std::nullopt;
  const nImage *image = list->getItem(index);
  const ImagePar *par = image ? image->GetImageParameters() : nullptr;
  if (!par)
    return std::nullopt;
  return par->echoTime;
}

bool HasPosition(ImageList *list, int index) {
  if (!list || index < 0 || index >= list->Count())
    return false;
  const ImagePar *par = list->getItem(index)->GetImageParameters();
  return par && par->imagePositionText.has_value();
}

} // namespace

// Position of an image in the flat list for a given nesting, with the fastest running index named
// first. Example: for io5D_EchoSliceDyn with ns = 4, nd = 5, ne = 3, the image s = 2, e = 1, d = 3
// is at 1 + 3 * (2 + 4 * 3) = 43 of 0 to 59. The indices are zero-based; an unknown order gives
// -1, which the caller must check.
int ImageIndex5D(ImageOrder5D order, int s, int e, int d, int ns, int nd, int ne) {
  switch (order) {
  case io5D_EchoSliceDyn:
    return e + ne * (s + ns * d);
  case io5D_SliceEchoDyn:
    return s + ns * (e + ne * d);
  case io5D_DynEchoSlice:
    return d + nd * (e + ne * s);
  case io5D_EchoDynSlice:
    return e + ne * (d + nd * s);
  case io5D_DynSliceEcho:
    return d + nd * (s + ns * e);
  case io5D_SliceDynEcho:
    return s + ns * (d + nd * e);
  default:
    return -1;
  }
}

// Derives the counts from the echo times and finds the nesting by probing images. The four results
// are written together at the end, so a throw leaves the caller's variables untouched.
void RelaxationPluginInstance::findImageSeriesDimensions(WinDomainInterface *window, int *slices,
                                                         int *dynamics, int *echoes, ImageOrder5D *order) {
  TT2RelaxationAttrib &s = *TT2RelaxationAttrib::GetInstance();
  const int D = window->getDynScanCount();
  // With DICOM echo times, the distinct times of the first D sorted images replace the settings'
  // list; images without parameters are skipped. Otherwise the length of the stored list decides
  // the number of echoes.
  if (s.bUseDicomTE) {
    ImageList *sorted = window->getDynScanSortImageArray();
    std::vector<float> times;
    for (int k = 0; k < D; ++k)
      if (std::optional<float> te = EchoTimeOf(sorted, k))
        times.push_back(*te);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    s.fTEList = times;
  }
  const int ne = static_cast<int>(s.fTEList.size());
  // The test for fewer than two echoes comes first and so also prevents a division by zero.
  // Example: 15 images with 3 echoes give 5 dynamic scans, whereas 16 images leave a remainder and
  // are refused.
  if (ne < 2 || D % ne != 0)
    throw plat::Exception(std::string("Inconsistent number of dynamic images /TEs detected.") +
                          kDimensionsSuffix);
  const int ns = window->getSliceCount();
  const int nd = D / ne;
  if (nd < 3)
    throw plat::Exception(std::string("Too few dymaic scans detected.") + kDimensionsSuffix);

  ImageList *all = window->getAllImageArray();
  // The row number becomes the order through the cast below, so the rows must follow the
  // enumerator values. The first column is the index where the second echo of the first slice and
  // scan lies in that nesting. For 4 slices, row 1 looks at image 4, which is what ImageIndex5D
  // gives for io5D_SliceEchoDyn with e = 1. The search ends at the first row that passes.
  const int probes[6][2] = {{1, ne}, {ns, 1}, {nd, ns * ne}, {1, ne * nd}, {ns * nd, nd}, {ns * nd, 1}};
  const std::optional<float> first = EchoTimeOf(all, 0);
  ImageOrder5D found = io5D_Unknown;
  for (int k = 0; k < 6 && found == io5D_Unknown; ++k) {
    const std::optional<float> other = EchoTimeOf(all, probes[k][0]);
    const bool echoDiffers = !first || !other || *first != *other;
    const bool positioned = HasPosition(all, 0) || HasPosition(all, probes[k][1]);
    if (echoDiffers && positioned)
      found = static_cast<ImageOrder5D>(k);
  }
  if (found == io5D_Unknown)
    throw plat::Exception(std::string("Inconsistent image ordering detected.") + kDimensionsSuffix);
  *slices = ns;
  *dynamics = nd;
  *echoes = ne;
  *order = found;
}

// Detects the dimensions, creates one output window per requested map, then fits slice by slice. A
// detection failure is reported and ends the run before a window or progress display exists.
void RelaxationPluginInstance::process5DData(WinDomainInterface *window) {
  if (!window)
    return;
  int ns = 0, nd = 0, ne = 0;
  ImageOrder5D order = io5D_Unknown;
  try {
    findImageSeriesDimensions(window, &ns, &nd, &ne, &order);
  } catch (const std::exception &e) {
    Report(std::string("Exception in T2 relaxation Module (process5DData):\n") + e.what());
    return;
  }
  BusyCursorScope cursor(window->getBaseWinIF(), BusyCursor);
  // One index k links a map's caption, its code, its output window and its image in the unit's
  // result, so these sequences must keep the same order.
  const std::vector<RelaxationMapOutput> maps = RequestedRelaxationMaps(false);
  std::vector<int> codes;
  for (const RelaxationMapOutput &m : maps)
    codes.push_back(m.code);

  // There may be no progress display, hence the null checks before it is used.
  std::unique_ptr<RunProgress> progress = RunFeedback::CreateProgress();
  if (progress) {
    progress->setMax(ns);
    progress->setStep(1);
    progress->setCancelVisible(false);
    progress->Show();
  }
  std::vector<WinDomainInterface *> outputs;
  if (!codes.empty())
    if (std::unique_ptr<WinDomainIFList> made =
            window->newDerivedDomainIFList(static_cast<int>(codes.size()), false, true, true))
      outputs = *made;
  // Stays 0 when no map is requested or the windows could not be created; otherwise the smaller
  // size keeps k valid in both vectors.
  const int count = static_cast<int>(std::min(codes.size(), outputs.size()));

  try {
    ImageList *full = window->getAllImageArray();
    for (int g = 0; g < ns; ++g) {
      if (progress) {
        progress->setStatText("Processing slice " + std::to_string(g + 1) + " of " + std::to_string(ns) +
                              " ...");
        progress->Step();
      }
      // The unit works on bare pointers while owned holds the lists. Both vectors are declared
      // before the unit, so they are destroyed after it.
      std::vector<std::unique_ptr<ImageList>> owned;
      std::vector<ImageList *> lists;
      for (int d = 0; d < nd; ++d) {
        auto list = std::make_unique<ImageList>();
        for (int e = 0; e < ne; ++e) {
          const int index = ImageIndex5D(order, g, e, d, ns, nd, ne);
          if (index < 0)
            throw plat::Exception("Invalid image ordering");
          // The counts are derived from the series, not from the length of this list, so the
          // computed index can lie beyond its end.
          if (!full || index >= full->Count())
            throw plat::Exception("Inconsistency in data");
          list->Add(full->getItem(index));
        }
        lists.push_back(list.get());
        owned.push_back(std::move(list));
      }
      RelaxationUnit unit(window, &lists, &codes, false);
      for (int j = 0; j < nd; ++j) {
        ImageList *images = unit.CreateOutputMaps(j);
        for (int k = 0; k < count && images && k < images->Count(); ++k) {
          WinDomainInterface *out = outputs[static_cast<size_t>(k)];
          if (!out)
            continue;
          nImage *image = images->getItem(k);
          // Loop indices start at 0 but image labels at 1: the first map gets slice 1, dynamic
          // scan 1.
          image->sliceNo = g + 1;
          image->dynamicNo = j + 1;
          std::string caption = maps[static_cast<size_t>(k)].caption;
          out->addImage(image, nullptr, &caption, true);
          if (codes[static_cast<size_t>(k)] == rmChiSquare)
            out->setPalette(ptHot);
          out->setContainerName(caption, true);
        }
        unit.CleanUpTempParameters();
      }
      RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
    }
  } catch (const std::exception &e) {
    Report(std::string("Exception in T2 relaxation Module: ") + e.what());
  }
  // Placed after the catch so that the windows are also finished when a slice fails; maps added
  // before the failure stay in them.
  for (WinDomainInterface *out : outputs)
    if (out)
      out->set4D(false, false);
  progress.reset();
  window->setProgressBarVisible(false);
}

void RelaxationPluginInstance::sortImageArrays(WinDomainInterface *window, int slices, int dynamics) {
  // The series record is the main program's; its host re-labels it.
  if (!window || !host)
    return;
  // The images are relabelled first; the dimension names, the current image and the scroll bar are
  // then set for the new arrangement.
  host->relabelSeriesSlicesDynScans(window, slices, dynamics, SeriesOrder::DynamicsConsecutive,
                                    AllImages::Keep);
  window->setMultiDim("Slice", "Dyn. scan");
  window->setCurrentImage(0);
  window->updateScrollBar();
}
