#pragma once
// The steps that the modified-series and the secondary-capture writers share
// for every new object: its place in the image store, anonymising, parsing
// for insertion, writing, and the database row.

#include "studydb/TDBInsertModule.h"

#include <functional>
#include <memory>
#include <string>

class DicomAnonymizer;
class DicomIO;
class DicomParser;
class ImageList;
class TDBFormServices;
class TSaveHost;
class nImage;

namespace studydb {
class StoreNumbering;
}

namespace studybase::detail {

// root/patient/study/series/ of the image and the series number, the next
// free number of `numbering` taken by creating its file; "" when none could
// be made.
std::string ClaimSeriesTarget(const nImage &image, int seriesNumber, const std::string &root,
                              studydb::StoreNumbering &numbering);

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
  // One insertion module for the run's objects, made for the first.
  std::unique_ptr<studydb::TDBInsertModule> insert = nullptr;
};

// Anonymises (when asked), parses, writes the open file object `id` to
// `target` and inserts it. 1 when stored; otherwise the failure status with
// the last error set, and the target file gone. The object is freed.
int StoreObject(SeriesStore &s, int &id, const std::string &target, const std::string &root);

// One run of either writer: what it does before its first image and the
// place of each image in the store.
class SeriesRun {
public:
  // `form` (may be null: the program's own services) must outlive the run.
  explicit SeriesRun(TDBFormServices *form);
  ~SeriesRun();
  SeriesRun(const SeriesRun &) = delete;
  SeriesRun &operator=(const SeriesRun &) = delete;

  // Checks the list, chooses the series (ChooseSeries into `choice`) and,
  // when anonymising, makes the anonymiser with the first image's texts.
  // 0 to go on; 1 when the dialog was cancelled; 4011 when the list holds no
  // image, with `lastError` set.
  int Begin(ImageList *list, TSaveHost *host, const char *fallback, int seriesNumber, int imageNumber,
            int compression, bool anonymize, SeriesChoice &choice, std::string &lastError);
  // Each image of the list in turn (empty places skipped): its file claimed
  // in the series folder (4011 when none could be made), `make` leaves the
  // image's object open in `id` (answering 1) or answers a failure status,
  // after which the claimed file and the folders it emptied go; then the
  // object is stored (StoreObject) and `id` is -1. 1 when every image was
  // stored, else the first failure.
  int StoreEach(ImageList &list, int seriesNumber, SeriesStore &store, int &id,
                const std::function<int(nImage &image, const std::string &target)> &make);

  TDBFormServices &Db() { return fDb; }
  DicomAnonymizer *Anonymizer() const { return fAnonymizer.get(); }
  const std::string &Root() const { return fRoot; }

private:
  std::unique_ptr<TDBFormServices> fOwn;
  TDBFormServices &fDb;
  std::unique_ptr<DicomAnonymizer> fAnonymizer;
  std::string fRoot;
  // One count for the whole run: the folder is scanned when it changes and
  // again only when a claimed number is found taken.
  std::unique_ptr<studydb::StoreNumbering> fNumbering;
};

} // namespace studybase::detail
