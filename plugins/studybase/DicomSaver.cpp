/*
 * Stores one DICOM image in the image store and records it in the study database. StoreImage opens
 * the source, applies derived values and anonymising if asked, parses the final object, claims a
 * file name in the patient, study and series folders, writes the file and then inserts its row.
 * The steps share the open object's id, the parser and the flag telling a file object from a
 * message. A failed write or insert takes the new file out again, so that file and row exist
 * together.
 */
#include "plugins/studybase/DicomSaver.h"

#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "plugins/studybase/SaveSCUnit.h"
#include "plugins/studybase/TDBFormServices.h"
#include "plugins/studybase/TSaveHost.h"
#include "plugins/studybase/detail/SaveSteps.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/DicomAnonymizer.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"
#include "tagkit/ReceptorAttrib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Cuts text that is too long to size - 1 characters and always ends it with a zero; size must be
// at least 1.
void CopyText(char *target, size_t size, const std::string &text) {
  std::strncpy(target, text.c_str(), size - 1);
  target[size - 1] = 0;
}

std::string TextOf(const std::optional<std::string> &t) { return t.value_or(std::string()); }

} // namespace

// Without services from the caller the saver creates and owns its own; otherwise fDb only points
// to the caller's, which must outlive the saver.
DicomSaver::DicomSaver(TSaveHost *host, TDBFormServices *db) : fHost(host), fDb(db), fIO(new DicomIO) {
  if (!fDb) {
    fOwnDb = std::make_unique<TDBFormServices>();
    fDb = fOwnDb.get();
  }
}

DicomSaver::~DicomSaver() = default;

std::string DicomSaver::GetDBFile() { return studybase::GetDBFile(); }

bool DicomSaver::createPath(std::string &path) {
  if (!fParser)
    return false;
  // On entry path is the store root, on success the claimed file. A trailing slash is dropped,
  // "/store/" becoming "/store", but a lone "/" is kept.
  const std::string root = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  const std::string folder = studydb::MakeSeriesFolder(
      root, studydb::SaverPatientFolder(fParser->patient.PatientName),
      studydb::StudyFolder(fParser->study.StudyID), studydb::SeriesFolder(fParser->series.SeriesNumber));
  // The numbering is tied to this database and root before a name is claimed from it.
  fNumbering.FollowRowsOf(fDb->GetDBFile(), root);
  const std::string file = fNumbering.Claim(folder);
  if (file.empty())
    return false;
  path = file;
  return true;
}

void DicomSaver::closeObject(int &id) {
  if (id < 0)
    return;
  fIO->CloseObject(id);
  // Marks the id as closed, so a second call does nothing.
  id = -1;
}

// Returns 2 when the image is stored and its row inserted, 1 when the file could not be opened or
// the insert ended with a warning, and 0 for other failures. For 0 and 1 fLastError holds the
// text.
int DicomSaver::StoreImage(const std::string &path, bool derived, nImage *image) {
  fFile = true;
  int id = fIO->OpenFile(path);
  if (id < 0) {
    fLastError = fIO->GetfLastError();
    return 1;
  }
  if (fDomain)
    fDomain->stepProgress();
  if (derived || fOverlay || fRegions) {
    bool ok = false;
    try {
      ok = saveDerivedInfo(image, id);
    } catch (...) {
      // The object is closed before the exception goes on, as no later step would do it.
      closeObject(id);
      throw;
    }
    if (!ok) {
      fLastError = "Error when setting values to the image: \n" + fIO->GetfLastError();
      closeObject(id);
      return 0;
    }
  }
  if (fAnonymise && fAnonymizer && image && image->GetImageParameters()) {
    const ImagePar *par = image->GetImageParameters();
    // The setters receive the values from the image's parameters, with an empty text where one is
    // absent.
    fAnonymizer->setPatNam(TextOf(par->patientName));
    fAnonymizer->setPatID(TextOf(par->patientId));
    fAnonymizer->setBirthDate(TextOf(par->patientBirthDate));
    fAnonymizer->setAccNo(TextOf(par->accessionNumber));
    fAnonymizer->setStuDesc(TextOf(par->studyDescription));
    fAnonymizer->setSerDesc(TextOf(par->seriesDescription));
    fAnonymizer->setProtNam(TextOf(par->protocolName));
    fAnonymizer->setImCom(TextOf(par->imageComments));
    int newId = -1;
    const int status = fAnonymizer->Anonymize(id, &newId, 0);
    if (status != 1) {
      closeObject(id);
      fLastError = "Error when anonymizing file: \n" + fAnonymizer->GetLastError() + "\n" +
                   plat::MC_Error_Message(plat::MC_STATUS(status));
      return 0;
    }
    // Anonymising gives a second object. The source is closed and id stands for the new one from
    // here, which is a message and not a file, hence fFile = false and the other write call below.
    closeObject(id);
    id = newId;
    fFile = false;
    addVelmPrivate(image, id);
  }
  // Parsed only after all changes to the tags, so that the folders and the database row follow the
  // object as it is stored.
  fParser = std::make_unique<DicomParser>(id);
  if (fParser->ParseForInsert() != 1) {
    fLastError = "Error when parsing the image: \n" + fParser->GetLastError();
    closeObject(id);
    fParser.reset();
    return 0;
  }
  const std::string root = studydb::StoreRoot();
  std::string target = root + "/";
  if (!createPath(target)) {
    fLastError = "Could not create a file in the image store below " + root + ".\n" +
                 (fNumbering.Failure().empty() ? fIO->LastSystemError() : fNumbering.Failure());
    closeObject(id);
    fParser.reset();
    return 0;
  }
  // The row gets the path relative to the store root, so it does not contain the root itself.
  CopyText(fParser->instance.FilePath, sizeof fParser->instance.FilePath,
           studydb::RelativeStorePath(root, target));
  bool written;
  if (fFile) {
    // The anonymised object got its private elements above; this is the place for an object that
    // is still a file, so each path adds them once.
    addVelmPrivate(image, id);
    written = fIO->WriteFile(id, target);
  } else {
    if (!fParser->instance.SourceApplicationEntityTitle[0])
      CopyText(fParser->instance.SourceApplicationEntityTitle,
               sizeof fParser->instance.SourceApplicationEntityTitle, ReceptorAttrib::GetInstance()->AETitle);
    written = fIO->WriteMessage(id, target, fParser->instance.SourceApplicationEntityTitle);
    // The object is a file object from here on.
    fFile = true;
    // The syntax is read back after writing, because the parser saw the message before it was a
    // file object and the row needs the value.
    std::string syntax;
    if (written && fIO->ReadAttribute(id, DicomTags::TransferSyntaxUID, syntax))
      CopyText(fParser->instance.TransferSyntaxUID, sizeof fParser->instance.TransferSyntaxUID, syntax);
  }
  if (!written) {
    fLastError = fIO->GetfLastError();
    closeObject(id);
    fParser.reset();
    // Nothing of the image stays in the store.
    ::unlink(target.c_str());
    studydb::RemoveEmptiedFolders(target, root);
    return 0;
  }
  // Known only once the file is written, and needed before the insert below.
  fParser->instance.FileSize = studydb::FileSize(target);
  auto insert = std::make_unique<studydb::TDBInsertModule>(nullptr, fDb->GetDBFile());
  const int r = insert->InsertImage(fParser.get(), false);
  if (r == 0) {
    // The insert module was given the parser's pointer, so it goes before the parser.
    insert.reset();
    fParser.reset();
    closeObject(id);
    return 2;
  }
  closeObject(id);
  // The module's message is copied before the module is released below.
  fLastError = (r == 1 ? std::string("Warning! \n")
                       : std::string("Error when inserting information into the database: \n")) +
               insert->GetLastError();
  insert.reset();
  fParser.reset();
  // Without a row nothing would refer to the file, so it is removed, then the folders it leaves
  // empty. If that fails, the user's message says so as well.
  if (::unlink(target.c_str()) == 0)
    studydb::RemoveEmptiedFolders(target, root);
  else
    fLastError += "\n\nFile copied to database directory could not be deleted." + fIO->LastSystemError();
  return r == 1 ? 1 : 0;
}
