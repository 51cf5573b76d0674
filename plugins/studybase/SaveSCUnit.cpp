/*
 * Saves a list of images as one new series. SeriesRun::Begin settles the choice and may end the
 * call; a CreateSCUnit writer is then built from that choice, and StoreEach drives the lambda,
 * which has one image written to its target path and answers 1 or 4085. The writer is replaced on
 * each run that gets past Begin, while fIO is made once and kept.
 */
#include "plugins/studybase/SaveSCUnit.h"

#include "io/CreateSCUnit.h"
#include "io/SeriesAttributes.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/TSaveHost.h"
#include "plugins/studybase/detail/SaveSteps.h"
#include "plugins/studybase/detail/SeriesStore.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"

using plat::Variant;
namespace d = studybase::detail;

SaveSCUnit::SaveSCUnit(TSaveHost *host) : fHost(host) {}

SaveSCUnit::~SaveSCUnit() = default;

int SaveSCUnit::CreateSCSeries(ImageList *list, TDBFormServices *form, int seriesNumber, int imageNumber,
                               bool anonymize, int compression, bool withGeometry) {
  d::SeriesRun run(form);
  if (const int begun = run.Begin(list, fHost, "Velmorane generated series", seriesNumber, imageNumber,
                                  compression, anonymize, fChoice, fLastError))
    return begun;
  fWriter.reset();
  if (!fIO)
    fIO = std::make_unique<DicomIO>();
  fWriter = std::make_unique<CreateSCUnit>(fChoice.imageNumber, fChoice.seriesNumber, std::string());
  // The compression the writer returns replaces the requested one, so fChoice holds what the
  // writer answered.
  fChoice.compression = fWriter->setCompression(fChoice.compression);
  d::SeriesStore store{*fIO, run.Anonymizer(), run.Db(), fLastError, fParser};
  return run.StoreEach(
      *list, fChoice.seriesNumber, store, fFileId, [&](nImage &image, const std::string &target) {
        fImage = &image;
        // An image may come without a record; it gets an empty one because the description and the
        // geometry below go through the pointer.
        if (!image.parameters)
          image.parameters = std::make_unique<ImagePar>();
        image.parameters->seriesDescription = fChoice.description;
        fFileId = fWriter->CreateSCImage(target, &image, -1, -1, std::string());
        // A negative id means no object was made; the writer's own text becomes the last error.
        if (fFileId < 0) {
          fLastError = fWriter->GetLastError();
          return 4085;
        }
        // These writes need the object CreateSCImage has just opened, so they come after the id
        // check.
        if (withGeometry) {
          const ImagePar &par = *image.parameters;
          fIO->WriteAttribute(fFileId, DicomTags::SliceThickness, Variant(par.sliceThickness));
          d::WriteMulti(*fIO, fFileId, DicomTags::ImagePositionPatient, par.imagePositionText, false);
          d::WriteMulti(*fIO, fFileId, DicomTags::ImageOrientationPatient, par.imageOrientationText, false);
          io::WritePatientOrientation(*fIO, fFileId, par.imageOrientationText);
          d::WriteSpacing(*fIO, fFileId, par, false);
          fIO->WriteAttribute(fFileId, DicomTags::SpacingBetweenSlices, Variant(par.spacingBetweenSlices));
        }
        return 1;
      });
}
