#pragma once
// SaveSCUnit: a new secondary-capture series in the DICOM database, one
// object per image made from scratch by the secondary-capture writer, written
// into the image store and inserted. One run per unit; main thread only.

#include "plugins/studybase/detail/SeriesStore.h"

#include <memory>
#include <string>

class CreateSCUnit;
class DicomIO;
class DicomParser;
class ImageList;
class TDBFormServices;
class TSaveHost;
class nImage;

class SaveSCUnit {
public:
  explicit SaveSCUnit(TSaveHost *host = nullptr);
  ~SaveSCUnit();
  SaveSCUnit(const SaveSCUnit &) = delete;
  SaveSCUnit &operator=(const SaveSCUnit &) = delete;

  std::string GetLastError() const { return fLastError; }
  DicomParser *getParser() const { return fParser.get(); }

  // As SaveModifiedUnit::SaveModifiedSeries; `withGeometry` copies each
  // image's geometry into its object. The run's description is written into
  // every image's attribute record.
  int CreateSCSeries(ImageList *list, TDBFormServices *form, int seriesNumber, int imageNumber,
                     bool anonymize, int compression, bool withGeometry);

private:
  int fFileId = -1;
  // Description, numbers and compression of the run.
  studybase::detail::SeriesChoice fChoice;
  std::string fLastError;
  std::unique_ptr<DicomParser> fParser;
  nImage *fImage = nullptr;
  std::unique_ptr<CreateSCUnit> fWriter;
  std::unique_ptr<DicomIO> fIO;
  TSaveHost *fHost;
};
