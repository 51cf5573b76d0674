#pragma once
// The steps that the modified-series and the secondary-capture writers share
// for every new object: its place in the image store, anonymising, parsing
// for insertion, writing, and the database row.

#include <memory>
#include <string>

class DicomAnonymizer;
class DicomIO;
class DicomParser;
class TDBFormServices;
class TSaveHost;
class nImage;

namespace studybase::detail {

// root/patient/study/series/ of the image and the series number, the next
// free number taken by creating its file; "" when none could be made.
std::string ClaimSeriesTarget(const nImage &image, int seriesNumber, const std::string &root);

// Description, numbers and compression of a new series made from `first`.
struct SeriesChoice {
  std::string description;
  int seriesNumber = 0;
  int imageNumber = 0;
  int compression = 0;
};

// The first image's series description (else `fallback`) and the numbers and
// compression given; when either number is -1, the study's highest series
// number and image 1 offered in the save dialog, whose choice counts. False
// when the dialog is cancelled or there is no host to ask.
bool ChooseSeries(TSaveHost *host, TDBFormServices &db, const nImage &first, const char *fallback,
                  int seriesNumber, int imageNumber, int compression, SeriesChoice &choice);

// The replacement texts of the first image of a run.
void SetAnonymizerTexts(DicomAnonymizer &anonymizer, const nImage &first, const std::string &description);

struct SeriesStore {
  DicomIO &io;
  DicomAnonymizer *anonymizer; // null: not anonymising
  TDBFormServices &db;
  std::string &lastError;
  std::unique_ptr<DicomParser> &parser;
};

// Anonymises (when asked), parses, writes the open file object `id` to
// `target` and inserts it. 1 when stored; otherwise the failure status with
// the last error set, and the target file gone. The object is freed.
int StoreObject(SeriesStore &s, int &id, const std::string &target, const std::string &root);

} // namespace studybase::detail
