#include "plugins/studybase/SaveSCUnit.h"

#include "io/CreateSCUnit.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/TSaveHost.h"
#include "plugins/studybase/db/DicomStore.h"
#include "plugins/studybase/detail/SaveSteps.h"
#include "plugins/studybase/detail/SeriesStore.h"
#include "tagkit/DicomAnonymizer.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

using plat::Variant;

SaveSCUnit::SaveSCUnit(TSaveHost *host) : fHost(host) {}

SaveSCUnit::~SaveSCUnit() = default;

int SaveSCUnit::CreateSCSeries(ImageList *list, TDBFormServices *form, int seriesNumber, int imageNumber,
                               bool anonymize, int compression, bool withGeometry) {
  namespace d = studybase::detail;
  if (!list || list->Count() < 1 || !list->getItem(0)) {
    fLastError = "No images to save.";
    return 4011;
  }
  TDBFormServices ownForm;
  TDBFormServices &db = form ? *form : ownForm;
  nImage *first = list->getItem(0);
  d::SeriesChoice choice;
  const bool chosen = d::ChooseSeries(fHost, db, *first, "Velmorane generated series", seriesNumber,
                                      imageNumber, compression, choice);
  fDescription = choice.description;
  fSeriesNumber = choice.seriesNumber;
  fImageNumber = choice.imageNumber;
  if (!chosen)
    return 1;
  fCompression = choice.compression;
  std::unique_ptr<DicomAnonymizer> anonymizer;
  if (anonymize) {
    anonymizer = std::make_unique<DicomAnonymizer>();
    d::SetAnonymizerTexts(*anonymizer, *first, fDescription);
  }
  fWriter.reset();
  if (!fIO)
    fIO = std::make_unique<DicomIO>();
  fWriter = std::make_unique<CreateSCUnit>(fImageNumber, fSeriesNumber, std::string());
  fCompression = fWriter->setCompression(fCompression);
  const std::string root = studybase::StoreRoot();
  d::SeriesStore store{*fIO, anonymizer.get(), db, fLastError, fParser};
  for (int i = 0; i < list->Count(); ++i) {
    fImage = list->getItem(i);
    if (!fImage)
      continue;
    const std::string target = d::ClaimSeriesTarget(*fImage, fSeriesNumber, root);
    if (target.empty()) {
      fLastError = "Could not write file to disc " + root + "\n" + std::strerror(errno);
      return 4011;
    }
    if (!fImage->parameters)
      fImage->parameters = std::make_unique<ImagePar>();
    fImage->parameters->seriesDescription = fDescription;
    fFileId = fWriter->CreateSCImage(target, fImage, -1, -1, std::string());
    if (fFileId < 0) {
      fLastError = fWriter->GetLastError();
      ::unlink(target.c_str());
      studybase::RemoveEmptiedFolders(target, root);
      return 4085;
    }
    if (withGeometry) {
      const ImagePar &par = *fImage->parameters;
      fIO->WriteAttribute(fFileId, DicomTags::SliceThickness, Variant(par.sliceThickness));
      d::WriteMulti(*fIO, fFileId, DicomTags::ImagePositionPatient, par.imagePositionText, false);
      d::WriteMulti(*fIO, fFileId, DicomTags::ImageOrientationPatient, par.imageOrientationText, false);
      d::WriteSpacing(*fIO, fFileId, par, false);
      fIO->WriteAttribute(fFileId, DicomTags::SpacingBetweenSlices, Variant(par.spacingBetweenSlices));
    }
    const int stored = d::StoreObject(store, fFileId, target, root);
    fFileId = -1;
    if (stored != 1)
      return stored;
  }
  return 1;
}
