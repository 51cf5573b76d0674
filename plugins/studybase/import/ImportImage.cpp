/*
 * Brings one DICOM file into the image store and the database, with the database row as the last
 * step. ImportImage reads and parses the header, claims a numbered target, lets CopyFile fill it
 * and then inserts the parsed object; if the copy or the insertion fails, it tries to take the
 * copied file away again. CopyFile calls CCopyProgress before the first chunk and after each chunk
 * written, and stops on its answer or on fCopyCancel. Claiming has to come before copying, since
 * CopyFile opens its target without creating it.
 */
#include "plugins/studybase/import/ImportImage.h"

#include "platform/rtl/Exception.h"
#include "plugins/studybase/TDBFormServices.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace studybase {

std::string CopyRateText(int64_t bytes, int64_t milliseconds) {
  if (milliseconds <= 0)
    return {};
  // Bytes per millisecond are the same number as kB/s with 1 kB = 1000 bytes: 1,500,000 bytes in
  // 500 ms give "3000.00 kB/s". Below 1 the factor 1000 leads to bytes per second: 200 bytes in
  // 500 ms are 0.4, shown as "400.00 B/s".
  const double rate = double(bytes) / double(milliseconds);
  char text[64];
  if (rate >= 1.0)
    std::snprintf(text, sizeof text, "%.2f kB/s", rate);
  else
    std::snprintf(text, sizeof text, "%.2f B/s", rate * 1000.0);
  return text;
}

} // namespace studybase

namespace {

void CopyText(char *target, size_t size, const std::string &text) {
  std::strncpy(target, text.c_str(), size - 1);
  // strncpy writes no terminator when the text fills the space, so the last byte is set here. A
  // longer text is cut to size - 1 characters; size must be at least 1.
  target[size - 1] = 0;
}

bool WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    data += n;
    size -= size_t(n);
  }
  return true;
}

} // namespace

int64_t TImportFeedback::Now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

DicomImporter::DicomImporter(TDBFormServices *db, TImportFeedback *feedback)
    : fDb(db), fFeedback(feedback ? feedback : &fDefaultFeedback), fIO(std::make_unique<DicomIO>()) {
  if (!fDb) {
    fOwnDb = std::make_unique<TDBFormServices>();
    fDb = fOwnDb.get();
  }
}

// Defined here because the header only forward-declares DicomIO and DicomParser, and unique_ptr
// needs the complete types to delete them.
DicomImporter::~DicomImporter() = default;

void DicomImporter::Cancel() {
  fCopyCancel = true;
  fProgress.cancel = true;
}

int DicomImporter::CCopyProgress(int64_t, int64_t bytesCopied, int streamNumber, int reason) {
  // Escape is looked for before the events are handled, since handling them might take the key
  // press away.
  if (fFeedback->EscapePending())
    return PROGRESS_CANCEL;
  fFeedback->ProcessMessages();
  if (fFeedback->Terminating() || fProgress.cancel)
    return PROGRESS_CANCEL;
  const int64_t now = fFeedback->Now();
  if (reason == CALLBACK_STREAM_SWITCH && streamNumber == 1) {
    fProgress.lastTime = now;
  } else {
    // Inside 500 ms neither lastTime nor lastBytes moves, so the next rate covers the whole span:
    // with 1 MiB reported at 200, 400 and 600 ms, only the third report sets the label, from
    // 3,145,728 bytes in 600 ms, "5242.88 kB/s".
    if (now - fProgress.lastTime < 500)
      return PROGRESS_CONTINUE;
    const std::string text =
        studybase::CopyRateText(bytesCopied - fProgress.lastBytes, now - fProgress.lastTime);
    if (fProgress.speedLabel)
      fProgress.speedLabel->SetCaption(text);
    fProgress.lastTime = now;
  }
  fProgress.lastBytes = bytesCopied;
  return PROGRESS_CONTINUE;
}

bool DicomImporter::CopyFile(const std::string &source, const std::string &target, const std::string &root) {
  bool ok = false;
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  // The numbering claimed the target exclusively and left it empty; a
  // target with content is another writer's and stays untouched.
  const int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat inStat {
  }, outStat{};
  // Decides twice: a target with content is neither written to nor deleted by the cleanup at the
  // end.
  const bool theirs = out >= 0 && ::fstat(out, &outStat) == 0 && outStat.st_size != 0;
  if (in >= 0 && out >= 0 && !theirs && ::fstat(in, &inStat) == 0) {
    const int64_t total = inStat.st_size;
    int64_t copied = 0;
    if (!fBuffer)
      fBuffer = std::make_unique<char[]>(kCopyChunk);
    ok = CCopyProgress(total, 0, 1, CALLBACK_STREAM_SWITCH) == PROGRESS_CONTINUE && !fCopyCancel;
    while (ok) {
      const ssize_t n = ::read(in, fBuffer.get(), kCopyChunk);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        // Zero is the end of the file and the only good way out of the loop; an empty source gets
        // there at once.
        ok = n == 0;
        break;
      }
      if (!WriteAll(out, fBuffer.get(), size_t(n))) {
        ok = false;
        break;
      }
      copied += n;
      ok = CCopyProgress(total, copied, 1, CALLBACK_CHUNK_FINISHED) == PROGRESS_CONTINUE && !fCopyCancel;
    }
  }
  // close can be the first to report a failed write, so its result counts and is taken before the
  // cleanup decides.
  if (out >= 0 && ::close(out) != 0)
    ok = false;
  if (in >= 0)
    ::close(in);
  if (!ok && !theirs) {
    ::unlink(target.c_str());
    studydb::RemoveEmptiedFolders(target, root);
  }
  return ok;
}

int DicomImporter::ImportImage(const std::string &path, TImportSpeedLabel *label) {
  fProgress = CopyProgress{};
  fProgress.speedLabel = label;
  fCopyCancel = false;
  fFile = true;

  int id = -1;
  try {
    id = fIO->OpenFileHeader(path, nullptr, nullptr, DicomTags::PixelDataGroupLength);
  } catch (const plat::Exception &e) {
    // A file that cannot be opened at all (gone since the scan, no access)
    // is unreadable like one that is no DICOM file.
    fLastError = e.Message();
    return 1;
  }
  if (id < 0) {
    fLastError = fIO->GetfLastError();
    return 1;
  }
  fParser = std::make_unique<DicomParser>(id);
  if (fParser->ParseForInsert() != 1) {
    fIO->CloseObject(id);
    fLastError = "Error when parsing the image: \n" + fParser->GetLastError();
    fParser.reset();
    return 0;
  }

  const std::string root = studydb::StoreRoot();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  const std::string folder = studydb::MakeSeriesFolder(
      root, studydb::SaverPatientFolder(fParser->patient.PatientName),
      studydb::StudyFolder(fParser->study.StudyID), studydb::SeriesFolder(fParser->series.SeriesNumber));
  fNumbering.FollowRowsOf(fDb->GetDBFile(), root);
  const std::string target = folder.empty() ? std::string() : fNumbering.Claim(folder);
  if (target.empty()) {
    fLastError = "Could not create a file in the image store below " + root + ".\n" +
                 (fNumbering.Failure().empty() ? fIO->LastSystemError() : fNumbering.Failure());
    fIO->CloseObject(id);
    fParser.reset();
    return 0;
  }
  CopyText(fParser->instance.FilePath, sizeof fParser->instance.FilePath,
           studydb::RelativeStorePath(root, target));

  if (!CopyFile(path, target, root)) {
    fLastError = fIO->GetfLastError();
    fIO->CloseObject(id);
    fParser.reset();
    return 0;
  }
  if (fCopyCancel) {
    // Cancelled after the last chunk: the copy has no row and would only
    // lie in the store.
    fIO->CloseObject(id);
    fParser.reset();
    if (::unlink(target.c_str()) == 0)
      studydb::RemoveEmptiedFolders(target, root);
    return 0;
  }
  // Path and size have to be in the parsed object before InsertImage, which receives the file's
  // data through it.
  fParser->instance.FileSize = studydb::FileSize(target);

  auto insert = std::make_unique<studydb::TDBInsertModule>(nullptr, fDb->GetDBFile());
  // The module's results map to other numbers here: 0 becomes 2, 1 stays 1, and the rest become 0.
  const int r = insert->InsertImage(fParser.get(), false);
  if (r == 0) {
    insert.reset();
    fParser.reset();
    fIO->CloseObject(id);
    return 2;
  }
  fIO->CloseObject(id);
  fLastError = (r == 1 ? std::string("Warning! \n")
                       : std::string("Error when inserting information into the database: \n")) +
               insert->GetLastError();
  insert.reset();
  fParser.reset();
  if (::unlink(target.c_str()) == 0)
    studydb::RemoveEmptiedFolders(target, root);
  else
    fLastError += "\n\nFile copied to database directory could not be deleted." + fIO->LastSystemError();
  return r == 1 ? 1 : 0;
}
