/*
 * Turns a list of images into stored DICOM objects with database rows. SeriesRun::Begin has to
 * come first, because it settles the series choice, the optional anonymiser and the store root
 * that StoreEach relies on. For each image StoreEach claims a target file, lets the caller's
 * function build the object, and passes it to StoreObject for anonymising, parsing, writing and
 * insertion. A failure ends the run and unlinks the file claimed for that image; images stored
 * earlier in the run stay.
 */
#include "plugins/studybase/detail/SeriesStore.h"

#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/TSaveHost.h"
#include "studydb/DicomStore.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/DicomAnonymizer.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/ReceptorAttrib.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace studybase::detail {

bool ChooseSeries(TSaveHost *host, TDBFormServices &db, const nImage &first, const char *fallback,
                  int seriesNumber, int imageNumber, int compression, SeriesChoice &choice) {
  const ImagePar *fp = first.GetImageParameters();
  choice.description =
      fp && fp->seriesDescription && !fp->seriesDescription->empty() ? *fp->seriesDescription : fallback;
  // Both numbers must be given to skip the dialog. With series 5 and image -1 the 5 is dropped
  // too, and the dialog starts from the study's highest series number and image 1.
  if (seriesNumber != -1 && imageNumber != -1) {
    choice.seriesNumber = seriesNumber;
    choice.imageNumber = imageNumber;
    choice.compression = compression;
    return true;
  }
  choice.imageNumber = 1;
  choice.seriesNumber = db.GetHighestSeriesNo(fp ? fp->studyInstanceUid.value_or("") : "");
  int chosen = 0;
  // On a cancel `choice` already holds a description and numbers, so callers must go by the answer
  // and not by its contents.
  if (!host || !host->SaveDialog(fp ? fp->patientName.value_or("") : "", nullptr, choice.description,
                                 choice.seriesNumber, choice.imageNumber, nullptr, chosen))
    return false;
  // On this path the `compression` argument plays no part; the dialog's value counts.
  choice.compression = chosen;
  return true;
}

namespace {
// Folders are looked at only once the file is gone, since a folder that still holds it is not
// empty.
void Discard(const std::string &target, const std::string &root) {
  if (::unlink(target.c_str()) == 0)
    studydb::RemoveEmptiedFolders(target, root);
}
} // namespace

std::string ClaimSeriesTarget(const nImage &image, int seriesNumber, const std::string &root,
                              studydb::StoreNumbering &numbering) {
  const ImagePar *par = image.GetImageParameters();
  const std::string folder = studydb::MakeSeriesFolder(
      root, studydb::SeriesPatientFolder(par ? par->patientName.value_or("") : ""),
      studydb::StudyFolder(par ? par->studyId.value_or("") : ""), studydb::SeriesFolder(seriesNumber));
  return numbering.Claim(folder);
}

void SetAnonymizerTexts(DicomAnonymizer &a, const nImage &first, const std::string &description) {
  const ImagePar *p = first.GetImageParameters();
  auto text = [](const std::optional<std::string> &t) { return t.value_or(std::string()); };
  if (!p)
    return;
  a.setPatNam(text(p->patientName));
  a.setPatID(text(p->patientId));
  a.setBirthDate(text(p->patientBirthDate));
  // Unlike the other texts, which may go in empty, a missing or empty accession number becomes
  // "1".
  a.setAccNo(p->accessionNumber && !p->accessionNumber->empty() ? *p->accessionNumber : "1");
  a.setStuDesc(text(p->studyDescription));
  a.setSerDesc(description);
  a.setProtNam(text(p->protocolName));
  a.setImCom(text(p->imageComments));
}

// `fDb` may refer to the object in `fOwn`, so `fOwn` must stay declared before it: members are
// initialised in declaration order.
SeriesRun::SeriesRun(TDBFormServices *form)
    : fOwn(form ? nullptr : std::make_unique<TDBFormServices>()), fDb(form ? *form : *fOwn),
      fNumbering(std::make_unique<studydb::StoreNumbering>(true, true)) {}

SeriesRun::~SeriesRun() = default;

int SeriesRun::Begin(ImageList *list, TSaveHost *host, const char *fallback, int seriesNumber,
                     int imageNumber, int compression, bool anonymize, SeriesChoice &choice,
                     std::string &lastError) {
  // StoreEach skips empty places, but the first place must be filled: the series choice and the
  // anonymiser's texts come from it.
  if (!list || list->Count() < 1 || !list->getItem(0)) {
    lastError = "No images to save.";
    return 4011;
  }
  const nImage &first = *list->getItem(0);
  if (!ChooseSeries(host, fDb, first, fallback, seriesNumber, imageNumber, compression, choice))
    return 1;
  if (anonymize) {
    fAnonymizer = std::make_unique<DicomAnonymizer>();
    SetAnonymizerTexts(*fAnonymizer, first, choice.description);
  }
  fRoot = studydb::StoreRoot();
  fNumbering->FollowRowsOf(fDb.GetDBFile(), fRoot);
  return 0;
}

int StoreObject(SeriesStore &s, int &id, const std::string &target, const std::string &root) {
  if (s.anonymizer) {
    int newId = -1;
    const int status = s.anonymizer->Anonymize(id, &newId, 0);
    if (status != 1) {
      s.lastError = "Error when anonymizing file: \n" + s.anonymizer->GetLastError() + "\n" +
                    plat::MC_Error_Message(plat::MC_STATUS(status));
      s.io.CloseObject(id);
      Discard(target, root);
      return status;
    }
    // Anonymising yields a second object. The original is closed and `id` moves to the new one, so
    // the later steps and closes act on that.
    s.io.CloseObject(id);
    id = newId;
    s.io.MessageToFile(id, target, ReceptorAttrib::GetInstance()->AETitle);
  }
  // Parsing follows anonymising so that the database row is built from the replaced values, and
  // precedes writing so that an object that fails to parse is not written.
  s.parser = std::make_unique<DicomParser>(id);
  const int parsed = s.parser->ParseForInsert();
  if (parsed != 1) {
    s.io.CloseObject(id);
    s.lastError = s.parser->GetLastError();
    s.parser.reset();
    Discard(target, root);
    return parsed;
  }
  if (!s.io.WriteFile(id, target)) {
    s.io.CloseObject(id);
    s.lastError = "Could not write file to disc " + target;
    s.parser.reset();
    Discard(target, root);
    return 4011;
  }
  const std::string rel = studydb::RelativeStorePath(root, target);
  std::strncpy(s.parser->instance.FilePath, rel.c_str(), sizeof s.parser->instance.FilePath - 1);
  // strncpy adds no terminator when the path fills the field, so the last byte is set by hand.
  s.parser->instance.FilePath[sizeof s.parser->instance.FilePath - 1] = 0;
  // The size can be taken only after WriteFile; until then the target is not the finished file.
  s.parser->instance.FileSize = studydb::FileSize(target);
  if (!s.insert)
    s.insert = std::make_unique<studydb::TDBInsertModule>(nullptr, s.db.GetDBFile());
  const int r = s.insert->InsertImage(s.parser.get(), false);
  s.io.CloseObject(id);
  // InsertImage answers 0 for success, which becomes this function's 1.
  if (r == 0) {
    s.parser.reset();
    return 1;
  }
  s.lastError = "Error when inserting information into the database: \n" + s.insert->GetLastError();
  s.parser.reset();
  // Done here and not through Discard, because a file that cannot be deleted is added to the error
  // text.
  if (::unlink(target.c_str()) == 0)
    studydb::RemoveEmptiedFolders(target, root);
  else
    s.lastError += "\n\nFile copied to database directory could not be deleted.";
  return 4011;
}

int SeriesRun::StoreEach(ImageList &list, int seriesNumber, SeriesStore &store, int &id,
                         const std::function<int(nImage &image, const std::string &target)> &make) {
  for (int i = 0; i < list.Count(); ++i) {
    nImage *image = list.getItem(i);
    if (!image)
      continue;
    const std::string target = ClaimSeriesTarget(*image, seriesNumber, fRoot, *fNumbering);
    if (target.empty()) {
      store.lastError = "Could not write file to disc " + fRoot + "\n" +
                        (fNumbering->Failure().empty() ? std::strerror(errno) : fNumbering->Failure());
      return 4011;
    }
    if (const int made = make(*image, target); made != 1) {
      ::unlink(target.c_str());
      studydb::RemoveEmptiedFolders(target, fRoot);
      return made;
    }
    const int stored = StoreObject(store, id, target, fRoot);
    // StoreObject closes the object on success and on failure alike, so the old number must not be
    // used again.
    id = -1;
    if (stored != 1)
      return stored;
  }
  return 1;
}

} // namespace studybase::detail
