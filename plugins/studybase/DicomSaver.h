#pragma once
// DicomSaver: stores the series of an image window in the DICOM database.
// StoreImages takes one of three routes: each image's source file rewritten
// into the image store (as a new derived series for computed or processed
// windows), or new secondary-capture images drawn as the window shows them,
// with or without its regions. Every file is inserted into the database.
// Questions and the save dialog go through the host; the database window's
// services through TDBFormServices. Main thread only.

#include "io/TBitmap.h"
#include "studydb/DicomStore.h"

#include <memory>
#include <string>

class DicomAnonymizer;
class DicomIO;
class DicomParser;
class ImageList;
class TDBFormServices;
namespace studydb {
class TDBInsertModule;
}
class TSaveHost;
class WinDomainInterface;
class nImage;

class DicomSaver {
public:
  // Neither is owned; a null `db` uses the program's own database.
  explicit DicomSaver(TSaveHost *host, TDBFormServices *db = nullptr);
  ~DicomSaver();
  DicomSaver(const DicomSaver &) = delete;
  DicomSaver &operator=(const DicomSaver &) = delete;

  // The number of images stored, or handed to the secondary-capture writer;
  // 0 when a question or the dialog was cancelled.
  int StoreImages(WinDomainInterface *domain);
  // 2 stored and inserted; 1 not stored without a failure of the store (no
  // DICOM source, or already in the database); 0 failure.
  int StoreImage(const std::string &path, bool derived, nImage *image);
  std::string getfLastError() const { return fLastError; }

  // Appends patient, study and series folders and the next file name of the
  // current parser's object to `path` (the store root followed by '/'),
  // creating the folders and, exclusively, the file. False when no file
  // could be made.
  bool createPath(std::string &path);
  static std::string GetDBFile();

  // Turns the open object into one of the new derived series. May raise
  // plat::Exception("Cancel") when the lossy reduction is refused.
  bool saveDerivedInfo(nImage *image, int id);
  bool addVelmPrivate(nImage *image, int id);

  // Secondary-capture pictures: the window's picture into the image's planes,
  // and equal heights for a list of them.
  bool updatenImage(nImage *image);
  void justifyHeight(ImageList *list);
  // The colour-bar legend of an as-displayed save (none when not wanted).
  void prepareLegend();
  const TBitmap *getLegend() const { return fLegend.get(); }

  // The state a save sets, for callers that run single steps.
  void setWindow(WinDomainInterface *domain) { fDomain = domain; }
  void setCompression(int compression) { fCompression = compression; }
  void setSeriesUID(const std::string &uid) { fSeriesUID = uid; }
  void setChoices(bool saveAsDisplayed, bool overlay, bool regions) {
    fSaveAsDisplayed = saveAsDisplayed;
    fOverlay = overlay;
    fRegions = regions;
  }
  const studydb::StoreNumbering &getNumbering() const { return fNumbering; }
  DicomParser *getParser() const { return fParser.get(); }

private:
  bool newSeries(const std::string &suffix, const std::string &fallback, bool withWindow);
  int secondaryCapture(ImageList *list, bool asDisplayed);
  int perImageStore(ImageList *list);
  void closeObject(int &id);
  void endSave();

  TSaveHost *fHost;
  TDBFormServices *fDb;
  std::unique_ptr<TDBFormServices> fOwnDb;
  std::unique_ptr<DicomParser> fParser;
  WinDomainInterface *fDomain = nullptr;
  std::unique_ptr<DicomAnonymizer> fAnonymizer;
  std::unique_ptr<DicomIO> fIO;
  bool fFile = false;
  bool fSaveAsDisplayed = false;
  bool fAnonymise = false;
  bool fOverlay = false;
  bool fRegions = false;
  std::string fLastError;
  std::string fSeriesUID;
  std::string fDescription;
  int fSeriesNumber = 0;
  int fFirstImageNumber = 1;
  unsigned fScrollPosition = 0;
  int fCompression = 0;
  bool fLossyConfirmed = false;
  // Some grey image of the series being stored holds a negative value: a
  // lossy save then gives every image of it the rescale that turns no sign.
  bool fSeriesHoldsNegative = false;
  // Some grey image of an 8-bit source in it holds a value that bytes
  // cannot: every image of 8 bits is then written in words.
  bool fSeriesOutsideBytes = false;
  studydb::StoreNumbering fNumbering{true};
  std::unique_ptr<TBitmap> fLegend;
};
