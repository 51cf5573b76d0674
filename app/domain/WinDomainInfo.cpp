// The domain's ways to its main window (window creation, the reformat
// viewer) and the DICOM listing of its current image.

#include "app/domain/DomainWindowHost.h"
#include "app/domain/WinDomain.h"
#include "app/view/ImageInfoText.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "regionkit/TPolyRoi.h"
#include "seriesdesk/SeriesDialogs.h"
#include "tagkit/DicomIO.h"

#include <memory>
#include <string>

namespace {
// Shared by the window methods below. While it is null, makeVisible and doMPR do nothing and
// getMPRWin gives null. The host is not owned: replacing it deletes nothing.
DomainWindowHost *installedHost = nullptr;
} // namespace

DomainWindowHost *domainWindowHost() { return installedHost; }

// Returns the host that was installed before, so that a caller can put it back later. Null
// uninstalls the host.
DomainWindowHost *setDomainWindowHost(DomainWindowHost *host) {
  DomainWindowHost *previous = installedHost;
  installedHost = host;
  return previous;
}

void WinDomain::makeVisible() {
  if (installedHost)
    installedHost->CreateImageWin(this);
}

void WinDomain::doMPR() {
  if (installedHost)
    installedHost->launchMPR(this);
}

TMPRForm *WinDomain::getMPRWin() { return installedHost ? installedHost->getMPRWin(this) : nullptr; }

void WinDomain::getDicomDump(plat::TStringList **list, bool frameOnly) {
  if (!list)
    return;
  // The caller's old list is deleted, so *list must be null or point to a list created with new.
  // It is cleared before the image check, which leaves null rather than a dangling pointer when
  // there is no current image.
  delete *list;
  *list = nullptr;
  if (!currentImage)
    return;
  const ImagePar *attributes = currentImage->GetImageParameters();
  // Frame 0 is passed when frameOnly is off or the image has no attributes; otherwise the image's
  // instance number is.
  const int frame = frameOnly && attributes ? attributes->instanceNumber : 0;
  DicomIO io;
  *list = io.ListFile(currentImage->filePath, frame);
}

// Joins up to four parts in order: the parametric lines, a geometry warning, the header lines and,
// for Analyze or NIfTI files, the stored header text. The result is null without a current image
// or its attributes, even if parametric lines were already collected.
std::unique_ptr<plat::TStringList> WinDomain::getImageInfoText() {
  if (!currentImage)
    return nullptr;
  const char *const dashes = "------------------------------------";
  auto lines = std::make_unique<plat::TStringList>();
  if (currentImage->infoLines) {
    lines->Add(dashes);
    lines->Add("Parametric Image Information:");
    lines->Add(dashes);
    for (const std::string &line : currentImage->infoLines->Lines())
      lines->Add(line);
  }
  const ImagePar *attributes = currentImage->GetImageParameters();
  if (!attributes)
    return nullptr;
  lines->Add(dashes);
  lines->Add("Image Header Information:");
  lines->Add(dashes);
  if (!imageSeries.geometryWarning.empty())
    lines->Add(imageSeries.geometryWarning);
  const std::unique_ptr<plat::TStringList> header = ImageInfoLines(*currentImage);
  for (const std::string &line : header->Lines())
    lines->Add(line);
  if (attributes->fileType == FT_ANALYZE || attributes->fileType == FT_NIFTI) {
    lines->Add(dashes);
    lines->Add("--- NIfTI Header Dump ----");
    lines->Add(dashes);
    // Lines end at line feeds; an unterminated rest is the last line.
    const std::string &text = imageSeries.infoText;
    size_t start = 0;
    // The text "a\n\nb" gives "a", an empty line and "b", whereas "a\n" gives only "a": a closing
    // line feed adds no empty line, because start has then reached the end.
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        lines->Add(text.substr(start));
        break;
      }
      lines->Add(text.substr(start, end - start));
      start = end + 1;
    }
  }
  return lines;
}

void WinDomain::showImageInfo() {
  if (!baseWin)
    return;
  // The window must be open before it is filled, hence this order.
  infoWinAssertOpen();
  updateImageInfoWin();
}

void WinDomain::addSeriesDescription() {
  // A cancelled input keeps the descriptor, yet the captions are rewritten.
  std::string descriptor = imageSeries.descriptor;
  // The dialog edits a local copy by reference, and its parent is null for a windowless domain.
  seriesDialogs().SeriesDescriptor(baseWin ? baseWin->getComponent() : nullptr, descriptor);
  imageSeries.descriptor = descriptor;
  notifyAspect(aspSeriesDescription);
  if (TPolyRoi *roi = getPolyRoi())
    roi->SetSeriesDescription(descriptor);
}

void WinDomain::updateImageInfoWin() {
  if (!baseWin)
    return;
  // A null text leaves the window's contents as they are. The list is destroyed when this
  // statement ends, so the window must not keep the pointer.
  if (std::unique_ptr<plat::TStringList> lines = getImageInfoText())
    baseWin->updateImageInfoWin(lines.get());
}
