#pragma once
// SaveModifiedUnit: a new derived series in the DICOM database from images
// whose pixels changed in the viewer. Each image's source file is read again,
// given the new series identity and the image's current pixels, written into
// the image store and inserted. SaveCoRegInfo writes a window's
// co-registration into its series' own stored files. One run per unit; main
// thread only.

#include "plugins/studybase/detail/SeriesStore.h"

#include <memory>
#include <string>

class DicomIO;
class DicomParser;
class ImageList;
class TDBFormServices;
class TSaveHost;
class WinDomainInterface;
class nImage;

class SaveModifiedUnit {
public:
  // The host answers the save dialog and shows the progress window.
  explicit SaveModifiedUnit(TSaveHost *host = nullptr);
  ~SaveModifiedUnit();
  SaveModifiedUnit(const SaveModifiedUnit &) = delete;
  SaveModifiedUnit &operator=(const SaveModifiedUnit &) = delete;

  std::string GetLastError() const { return fLastError; }
  DicomParser *getParser() const { return fParser.get(); }

  // 1 when every image was stored, or the dialog was cancelled; otherwise
  // the failure status (4085, 4011, the anonymiser's or the parser's) with
  // the last error set. A number of -1 asks the dialog for the numbers, the
  // description and the compression.
  int SaveModifiedSeries(ImageList *list, TDBFormServices *form, int seriesNumber, int imageNumber,
                         bool anonymize, int compression);
  // Header and pixels of the open object of the current image: 1 or 4011.
  int ModifyImage();
  // 1 when every file was rewritten; 4011 otherwise (Cancel included).
  int SaveCoRegInfo(WinDomainInterface *domain);

private:
  int fFileId = -1;
  std::string fSeriesUID;
  // Description, numbers and compression of the run.
  studybase::detail::SeriesChoice fChoice;
  std::string fLastError;
  std::unique_ptr<DicomParser> fParser;
  nImage *fImage = nullptr;
  std::unique_ptr<DicomIO> fIO;
  TSaveHost *fHost;
};
