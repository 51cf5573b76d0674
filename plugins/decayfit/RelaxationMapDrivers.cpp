// The T1 and T2 map drivers: the window's images arranged one list per
// slice, the relaxation unit's fit, one derived window per requested map.

#include "plugins/decayfit/RelaxationPluginInstance.h"
#include "plugins/decayfit/RelaxationUnit.h"

#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/Palette.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Falls back to the active image array when the window has no array sorted by dynamic scan; the
// result may still be null, which FirstImages takes as an empty source.
ImageList *SortedOrActive(WinDomainInterface *d) {
  ImageList *list = d->getDynScanSortImageArray();
  return list ? list : d->getActiveImageArray();
}

// The first n images of `source`.
std::unique_ptr<ImageList> FirstImages(ImageList *source, int n) {
  // Both the source's own count and n bound the loop, so asking for more images than exist gives a
  // shorter list. A null source gives an empty list, which RelaxationUnit::setParameters later
  // refuses because it needs at least two images.
  auto list = std::make_unique<ImageList>();
  for (int k = 0; source && k < n && k < source->Count(); ++k)
    list->Add(source->getItem(k));
  return list;
}

// Raises where an index falls outside the array, so a window whose slice and dynamic counts do not
// match its stored images stops the analysis instead of reading past the end.
nImage *ImageAt(ImageList *all, int index) {
  if (!all || index < 0 || index >= all->Count())
    throw plat::Exception("Inconsistency in data");
  return all->getItem(index);
}

} // namespace

// The order of the tables below is the order of the windows. RunMaps pairs codes, windows and
// output images by position alone, so an entry that is switched off must be left out here and not
// kept as a gap.
std::vector<RelaxationMapOutput> RequestedRelaxationMaps(bool t1Mode) {
  std::vector<RelaxationMapOutput> maps;
  if (t1Mode) {
    const TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
    const std::pair<RelaxationMapOutput, bool> all[] = {{{rmT1, "T1Map"}, s.bMakeT1Map},
                                                        {{rmR1, "R1Map"}, s.bMakeR1Map},
                                                        {{rmChiSquare, "Chi_square_map"}, s.bMakeChiSqMap},
                                                        {{rmM0, "MoMap"}, s.bMakeM0Map}};
    for (const auto &[map, on] : all)
      if (on)
        maps.push_back(map);
  } else {
    const TT2RelaxationAttrib &s = *TT2RelaxationAttrib::GetInstance();
    const std::pair<RelaxationMapOutput, bool> all[] = {{{rmT2, "T2Map"}, s.bMakeT2Map},
                                                        {{rmR2, "R2Map"}, s.bMakeR2Map},
                                                        {{rmChiSquare, "Chi_square_map"}, s.bMakeChiSqMap},
                                                        {{rmM0, "MoMap"}, s.bMakeM0Map}};
    for (const auto &[map, on] : all)
      if (on)
        maps.push_back(map);
  }
  return maps;
}

std::vector<std::unique_ptr<ImageList>> RelaxationPluginInstance::T1Lists(WinDomainInterface *d) {
  // Decides between one list and one list per slice. With S = 6 and D = 1 the six slices become
  // six sampling points of a single list; with S = 3 and D = 5 there are three lists of five
  // images.
  const int S = d->getSliceCount(), D = d->getDynScanCount();
  std::vector<std::unique_ptr<ImageList>> lists;
  // A single dynamic over several "slices": the slices are the sampling points.
  const bool slicesArePoints = D == 1 && S >= 2;
  const int P = slicesArePoints ? S : D;
  if (S < 2 || slicesArePoints) {
    // With a single slice and a single dynamic neither count tells how many points there are, so
    // the whole image count is used.
    lists.push_back(FirstImages(SortedOrActive(d), P <= 1 ? d->getImageCount() : P));
    return lists;
  }
  ImageList *all = d->getAllImageArray();
  if (!all)
    throw plat::Exception("Inconsistency in data");
  const bool seqSlices = d->getSeqSlices();
  for (int i = 0; i < S; ++i) {
    auto list = std::make_unique<ImageList>();
    // The index depends on which dimension runs fastest in storage. For S = 3 and D = 5, slice 2
    // at point 1 is image 2 + 1 * 3 = 5 when the slices run fastest, and image 1 + 2 * 5 = 11 when
    // the points do.
    for (int p = 0; p < P; ++p)
      list->Add(ImageAt(all, seqSlices ? i + p * S : p + i * D));
    lists.push_back(std::move(list));
  }
  return lists;
}

std::vector<std::unique_ptr<ImageList>> RelaxationPluginInstance::T2Lists(WinDomainInterface *d) {
  std::vector<std::unique_ptr<ImageList>> lists;
  // A window that is not multi-dimensional holds one curve: its dynamics when there are at least
  // two, otherwise all its images.
  if (!d->isMultiDim()) {
    const int D = d->getDynScanCount();
    lists.push_back(FirstImages(SortedOrActive(d), D >= 2 ? D : d->getImageCount()));
    return lists;
  }
  const int S = d->getSliceCount(), D = d->getDynScanCount();
  // Echoes are the sampling points when there are at least two, otherwise the dynamics are. With
  // one slice the lists run over the dynamics instead, so 1 slice, 3 dynamics and 4 echoes give
  // three lists of four images.
  const int P = d->getTeCount() >= 2 ? d->getTeCount() : D;
  const int L = S > 1 ? S : D;
  ImageList *all = d->getAllImageArray();
  if (!all)
    throw plat::Exception("Inconsistency in data");
  const bool sequential = S >= 2 ? d->getSeqSlices() : d->getSeqDynScans();
  // The stride equals the number of lists. In the example of 3 dynamics and 4 echoes, list 2 at
  // echo 1 is image 2 + 1 * 3 = 5 in sequential order and 2 * 4 + 1 = 9 otherwise.
  const int stride = S >= 2 ? S : D;
  for (int l = 0; l < L; ++l) {
    auto list = std::make_unique<ImageList>();
    for (int t = 0; t < P; ++t)
      list->Add(ImageAt(all, sequential ? l + t * stride : l * P + t));
    lists.push_back(std::move(list));
  }
  return lists;
}

void RelaxationPluginInstance::makeT1Maps(WinDomainInterface *domain) { RunMaps(domain, true); }

void RelaxationPluginInstance::makeT2Maps(WinDomainInterface *domain) {
  if (!domain)
    return;
  // Multi-echo dynamic series take their own path and do not reach T2Lists from here.
  if (TT2RelaxationAttrib::GetInstance()->bIs5DData) {
    process5DData(domain);
    return;
  }
  RunMaps(domain, false);
}

void RelaxationPluginInstance::RunMaps(WinDomainInterface *domain, bool t1Mode) {
  if (!domain)
    return;
  BusyCursorScope cursor(domain->getBaseWinIF(), BusyCursor);
  const TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  try {
    const std::vector<RelaxationMapOutput> maps = RequestedRelaxationMaps(t1Mode);
    std::vector<int> codes;
    for (const RelaxationMapOutput &m : maps)
      codes.push_back(m.code);
    // `owned` keeps the lists alive while the unit works on raw pointers to them. It is declared
    // before the unit and is therefore destroyed after it.
    const std::vector<std::unique_ptr<ImageList>> owned = t1Mode ? T1Lists(domain) : T2Lists(domain);
    std::vector<ImageList *> lists;
    for (const auto &l : owned)
      lists.push_back(l.get());

    // The constructor does all the fitting. The derived windows are requested only afterwards, so
    // an exception from the fit leaves no empty windows behind.
    RelaxationUnit unit(domain, &lists, &codes, t1Mode);
    std::vector<WinDomainInterface *> outputs;
    if (!codes.empty())
      if (std::unique_ptr<WinDomainIFList> made =
              domain->newDerivedDomainIFList(static_cast<int>(codes.size()), false, true, true))
        outputs = *made;

    // The orientation flags of a NIfTI source follow into the T1 windows.
    WinDomainInterface *source = actionDomain ? actionDomain : domain;
    const nImage *current = source->getCurrentImage();
    const bool fromNifti = t1Mode && current && current->GetImageParameters() &&
                           current->GetImageParameters()->fileType == FT_NIFTI;
    const bool greyChiSquare = t1Mode && batch.bRunning && batch.bOpDcmAsGreyscale;
    // Fewer windows than maps may come back, or none at all; the smaller count keeps every index
    // below valid for both vectors.
    const int count = static_cast<int>(std::min(codes.size(), outputs.size()));
    for (size_t j = 0; j < lists.size(); ++j) {
      // The output images belong to the unit and last until CleanUpTempParameters at the end of
      // this pass, so they must be handed to the windows before that call.
      ImageList *images = unit.CreateOutputMaps(static_cast<int>(j));
      for (int k = 0; k < count && images && k < images->Count(); ++k) {
        WinDomainInterface *out = outputs[static_cast<size_t>(k)];
        if (!out)
          continue;
        if (fromNifti && host)
          host->copySeriesMirrorFlags(source, out);
        std::string caption = maps[static_cast<size_t>(k)].caption;
        out->addImage(images->getItem(k), nullptr, &caption, true);
        // The container is named once, with the last list, when the window has received its images
        // from all lists.
        if (j + 1 == lists.size())
          out->setContainerName(caption, true);
        // The error map gets the hot palette, except in a T1 batch run that writes its DICOM
        // output as greyscale.
        if (codes[static_cast<size_t>(k)] == rmChiSquare && !greyChiSquare)
          out->setPalette(ptHot);
      }
      unit.CleanUpTempParameters();
    }
  } catch (const std::exception &e) {
    Report(
        std::string(t1Mode ? "Exception in T1 relaxation Module: " : "Exception in T2 relaxation Module: ") +
        e.what());
  }
  // Stands after the handler so that the bar is hidden after a reported failure as well as after a
  // normal run.
  domain->setProgressBarVisible(false);
}
