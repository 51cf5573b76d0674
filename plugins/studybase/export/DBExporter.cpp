/*
 * Exports a list of images one at a time: the image's database row gives the stored file, its
 * syntax and the folder names, and the file is then copied as it is, re-encoded, or anonymised and
 * written. The current image travels between the methods in members: fSourceId holds the opened
 * file, fMessageId the message made from it, and an id that moves on is set to -1 so that one
 * object is not closed twice. A failing step leaves its text in fErrorText, and the user's answer
 * decides between another try, the next image and the end of the run. CreatePath reserves each
 * output name as an empty file, which the copy or the toolkit then fills.
 */
#include "plugins/studybase/export/DBExporter.h"

#include "platform/db/IBQuery.h"
#include "platform/dicomtk/DicomToolkit.h"
#include "platform/rtl/SysUtils.h"
#include "studydb/DicomStore.h"
#include "studydb/SafeFolderName.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/DicomAnonymizer.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace studybase {

namespace {

std::string Replace(std::string s, const char *from, char to) {
  // strchr also finds the terminating null of its list, so the second test keeps a null byte in
  // the text from being replaced.
  for (char &c : s)
    if (std::strchr(from, c) && c != '\0')
      c = to;
  return s;
}

// The first n characters (never inside a UTF-8 sequence).
std::string Cut(const std::string &s, size_t n) {
  // Counts characters but cuts at bytes: after each lead byte the continuation bytes, 10xxxxxx,
  // are taken along. With n = 1, a two-byte letter followed by a digit gives both bytes of the
  // letter.
  size_t i = 0, chars = 0;
  while (i < s.size() && chars < n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
      ++i;
    ++chars;
  }
  return s.substr(0, i);
}

// Turns "/data//" into "/data" but leaves a lone "/" as it is.
std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

// Rows may hold a path with backslashes and with or without a leading separator: store "/s" with
// "a\1.dcm" gives "/s/a/1.dcm".
std::string DiskPath(const std::string &store, const std::string &relative) {
  std::string r = relative;
  std::replace(r.begin(), r.end(), '\\', '/');
  if (r.empty() || r.front() != '/')
    r = "/" + r;
  return store + r;
}

// Makes one level only, so callers go from the outermost folder inwards.
void MakeFolder(const std::string &folder) {
  std::error_code ec;
  fs::create_directory(folder, ec); // an existing folder is fine; a failure shows at the file
}

} // namespace

// The four description and comment values stay empty, and all flags, FullAnonymize among them,
// keep their defaults of true.
AnonymizeInfo DefaultAnonymizeInfo() {
  AnonymizeInfo a;
  a.PatNam = "Anonymous";
  a.PatID = "1";
  a.BirthDate = "19000101";
  a.AccNo = "0";
  return a;
}

struct DBExporter::Row {
  std::string path, transfer;
};

DBExporter::DBExporter(InitUnit *initUnit, bool patientFolder, bool studyFolder, int seriesFolder,
                       bool anonymise)
    : fInitUnit(initUnit), fPatientFolder(patientFolder), fStudyFolder(studyFolder),
      fSeriesFolder(seriesFolder), fAnonymise(anonymise) {}

// Defined here, where the types held by the unique_ptr members are complete; the header only
// declares them.
DBExporter::~DBExporter() = default;

// Resets the caller's id, so a second call does nothing. The closing needs fDicomIO, which must
// therefore outlive the open ids.
void DBExporter::Free(int &id) {
  if (id >= 0 && fDicomIO)
    fDicomIO->CloseObject(id);
  id = -1;
}

void DBExporter::Step() {
  if (fProgress)
    fProgress->Step();
}

void DBExporter::GetFeedback() {
  const std::string text = fErrorText + "\n\nSelect Retry to try this image again." +
                           "\nSelect Ignore to skip this image." + "\nSelect Abort to stop inserting images.";
  // Without a handler the run stops. An answer other than Retry or Ignore becomes Abort, so
  // callers have three cases to handle.
  fAnswer = question ? question("DICOM Export", text) : eaAbort;
  if (fAnswer != eaRetry && fAnswer != eaIgnore)
    fAnswer = eaAbort;
}

// True means Retry or Ignore; the caller looks at fAnswer to tell them apart. The text may be
// fErrorText itself.
bool DBExporter::Ask(const std::string &text) {
  fErrorText = text;
  GetFeedback();
  return fAnswer != eaAbort;
}

// Compares the source syntax with the chosen compression. The target is set even when nothing
// needs re-encoding. For lossy JPEG an extended source is accepted as it is, although new files
// are written as baseline.
bool DBExporter::CheckCompression() {
  using namespace plat;
  const int s = fSourceSyntax;
  bool suitable = false;
  switch (fCompression) {
  case ecJpegLossless:
    suitable = s == JPEG_LOSSLESS_HIER_14;
    fTargetSyntax = JPEG_LOSSLESS_HIER_14;
    break;
  case ecJpegLossy:
    suitable = s == JPEG_BASELINE || s == JPEG_EXTENDED_2_4;
    fTargetSyntax = JPEG_BASELINE;
    break;
  case ecRle:
    suitable = s == RLE;
    fTargetSyntax = RLE;
    break;
  default:
    // Covers ecNone and unknown values: both little-endian forms pass unchanged, and everything
    // else is unpacked to explicit little endian.
    suitable = s == IMPLICIT_LITTLE_ENDIAN || s == EXPLICIT_LITTLE_ENDIAN;
    fTargetSyntax = EXPLICIT_LITTLE_ENDIAN;
    break;
  }
  return !suitable;
}

std::string DBExporter::CreatePath() {
  std::vector<std::string> levels;
  if (fPatientFolder) {
    // When anonymising, the patient's name from the database must not reach the folder name: the
    // replacement is used if it is switched on, else "Anonymous".
    std::string name = fAnonymise ? (fInfo && fInfo->APatNam ? fInfo->PatNam : "Anonymous") : fPatientName;
    name = Replace(Replace(plat::Trim(name), " ", '_'), "\\", '_');
    levels.push_back(studydb::SafeFolderName(name, "Anonymous"));
  }
  // Spaces are replaced before the cut, so "Study 12345" becomes "Study_12".
  if (fStudyFolder)
    levels.push_back(studydb::SafeFolderName(Cut(Replace(plat::Trim(fStudyID), " ", '_'), 8), "0"));
  if (fSeriesFolder == 1) {
    levels.push_back(studydb::SafeFolderName(Cut(plat::Trim(fSeriesNumber), 8), "0"));
  } else if (fSeriesFolder == 2) {
    std::string name = plat::Trim(fProtocolName);
    if (name.empty())
      name = plat::Trim(fSeriesNumber);
    levels.push_back(studydb::SafeFolderName(Cut(Replace(name, " /\\", '_'), 8), "ProtName"));
  }
  std::string folder = fTargetFolder + "/";
  // Works out the full folder first; if it is the one used last, no level has to be made again.
  const bool known = [&] {
    std::string f = folder;
    for (const std::string &l : levels)
      f += l + "/";
    return f == fLastFolder;
  }();
  if (!known)
    MakeFolder(folder);
  for (const std::string &l : levels) {
    folder += l + "/";
    if (!known)
      MakeFolder(folder); // an existing folder is fine
  }
  // Reads the counter at each call, so the same lambda gives the new name after the counter has
  // moved.
  auto candidate = [&] { return folder + fPrefix + std::to_string(fFileCounter) + fExtension; };
  for (int attempt = 0; attempt < 100000; ++attempt) {
    ++fFileCounter;
    std::string name = candidate();
    std::error_code ec;
    // The folder is searched only when it changes or the next name is taken; otherwise counting up
    // is enough. With 7 the highest number on disk and 9 the highest in the database, the counter
    // becomes 10, and the next image tries 11 without a search.
    if (folder != fLastFolder || fs::exists(name, ec)) {
      int named = 0;
      if (!NamedInStore(folder, named))
        return std::string();
      fFileCounter = std::max(studydb::HighestFileNumber(folder, fPrefix, fExtension), named) + 1;
      fLastFolder = folder;
      name = candidate();
    }
    // Taken only by creating it: a name another writer holds moves on.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // An existing name leads to the next number; any other error ends the search, since another
    // number would hardly help.
    if (errno != EEXIST) {
      if (errno == ENOENT) // a folder went meanwhile: made again on the next try
        fLastFolder.clear();
      fErrorText = "Could not create the file \"" + name + "\": " + std::strerror(errno);
      return std::string();
    }
  }
  fErrorText = "No free file name in \"" + folder + "\"";
  return std::string();
}

bool DBExporter::NamedInStore(const std::string &folder, int &highest) {
  highest = 0;
  // Into the store, a name that a row of its database names is not taken
  // again, though its file was lost.
  if (fTargetFolder != fStoreFolder || databaseFile.empty())
    return true;
  // The database is asked once per folder and run. Files this run adds later are not in the kept
  // number, but the search on disk finds them.
  if (const auto known = fNamed.find(folder); known != fNamed.end()) {
    highest = known->second;
    return true;
  }
  std::string error;
  // A failure is not kept, so a retry asks the database again.
  if (!studydb::HighestNumberNamed(databaseFile, fStoreFolder, folder, fPrefix, fExtension, highest, error)) {
    fErrorText = error;
    return false;
  }
  fNamed[folder] = highest;
  return true;
}

// Expects the file open in fSourceId and leaves the result in fMessageId. Full anonymising builds
// a new message from the frame fFrameIndex and keeps the source open for the next one; the
// in-place way changes the source itself and uses it up.
bool DBExporter::Anonymize() {
  if (!fAnonymizer)
    fAnonymizer = std::make_unique<DicomAnonymizer>();
  // The anonymiser is reused for all images, so every value and flag is set anew each time.
  DicomAnonymizer &a = *fAnonymizer;
  a.setPatNam(fInfo->PatNam);
  a.setPatID(fInfo->PatID);
  a.setBirthDate(fInfo->BirthDate);
  a.setAccNo(fInfo->AccNo);
  a.setSerDesc(fInfo->SerDesc);
  a.setStuDesc(fInfo->StuDesc);
  a.setProtNam(fInfo->ProtNam);
  a.setImCom(fInfo->ImCom);
  a.setAPatNam(fInfo->APatNam);
  a.setAPatID(fInfo->APatID);
  a.setABirthDate(fInfo->ABirthDate);
  a.setAAccNo(fInfo->AAccNo);
  a.setASerDesc(fInfo->ASerDesc);
  a.setAStuDesc(fInfo->AStuDesc);
  a.setAProtNam(fInfo->AProtNam);
  a.setAImCom(fInfo->AImCom);
  if (fInfo->FullAnonymize) {
    int newId = -1;
    const int st = a.Anonymize(fSourceId, &newId, fFrameIndex);
    if (st != 1) {
      // A failed call may still have made a message, which has to be closed here.
      if (newId >= 0)
        Free(newId);
      fErrorText = "Error when anonymizing file: \n" + a.GetLastError() + "\n" +
                   plat::MC_Error_Message(plat::MC_STATUS(st));
      return false;
    }
    fMessageId = newId;
    return true;
  }
  if (!a.UnIdentify(fSourceId)) {
    fErrorText = "Error when anonymizing file: \n" + a.GetLastError() + "\n";
    return false;
  }
  if (!fDicomIO->FileToMessage(fSourceId)) {
    fErrorText = "Error when anonymizing file: \n" + fDicomIO->GetfLastError() + "\n";
    return false;
  }
  // The same object goes on as the message. Clearing fSourceId keeps it from being closed twice
  // and makes a retry open the file again.
  fMessageId = fSourceId;
  fSourceId = -1;
  return true;
}

bool DBExporter::Compress() {
  TRANSFER_SYNTAX ts = plat::INVALID_TRANSFER_SYNTAX;
  fDicomIO->CheckTransferSyntax(fMessageId, ts);
  // The copy is a second message in the target syntax. The first one is closed whether or not this
  // works, so after a failure fMessageId is -1.
  const int copy = fDicomIO->CopyMessage(fMessageId, fTargetSyntax);
  if (copy < 0) {
    fErrorText = fDicomIO->GetfLastError();
    Free(fMessageId);
    return false;
  }
  Free(fMessageId);
  fMessageId = copy;
  return true;
}

// Must run after the file is written, since the row takes its path and size from fOutputPath, and
// before fMessageId is freed, since the message may have to be parsed.
bool DBExporter::Insert() {
  std::unique_ptr<DicomParser> own;
  DicomParser *parser = nullptr;
  // A fully anonymised message is new and has to be parsed; after the in-place way the
  // anonymiser's own parser is used if it has one.
  if (fInfo->FullAnonymize || !fAnonymizer || !fAnonymizer->getParser()) {
    own = std::make_unique<DicomParser>(fMessageId);
    const int st = own->ParseForInsert();
    if (st != 1) {
      fErrorText = "Error when inserting anonymized file into the database: \n" + own->GetLastError();
      return false;
    }
    parser = own.get();
  } else {
    parser = fAnonymizer->getParser();
  }
  const std::string relative = studydb::RelativeStorePath(fStoreFolder, fOutputPath);
  // Cuts a path that is too long for the fixed field and still ends it with a null.
  std::snprintf(parser->instance.FilePath, sizeof parser->instance.FilePath, "%s", relative.c_str());
  std::error_code ec;
  const auto size = fs::file_size(fOutputPath, ec);
  if (!ec)
    parser->instance.FileSize = int64_t(size);
  if (!fInsertModule)
    fInsertModule = std::make_unique<studydb::TDBInsertModule>(nullptr, databaseFile);
  // The rows' paths are the store's of that database.
  fInsertModule->SetStoreRoot(fStoreFolder);
  const int r = fInsertModule->InsertImage(parser, false);
  // Results 1 and 2 count as failures here, all others as success.
  if (r == 1 || r == 2) {
    fErrorText = "Error when inserting anonymized file into the database: \n" + fInsertModule->GetLastError();
    return false;
  }
  return true;
}

// Joins only the tables the chosen folders need: with a protocol folder alone, the series table is
// joined and the study table is not. The folder names go into members for CreatePath, the path and
// syntax into row.
bool DBExporter::ReadRow(plat::TIBQuery &query, const std::string &uid, Row &row) {
  const bool upper = fPatientFolder || fStudyFolder;
  std::string sql = "SELECT ";
  if (upper)
    sql += "st.\"PatParentName\", st.\"StuID\", ";
  if (fSeriesFolder == 1)
    sql += "se.\"SerNum\", ";
  else if (fSeriesFolder == 2)
    sql += "se.\"ProNam\", ";
  sql += "it.\"Path\", it.\"Transfer\" FROM \"InstanceTable\" it "
         "JOIN \"ImageLevel\" im ON im.\"SOPInsUID\" = it.\"ImageUID\"";
  if (upper || fSeriesFolder != 0)
    sql += " JOIN \"SeriesLevel\" se ON se.\"SerInsUID\" = im.\"SerParent\"";
  if (upper)
    sql += " JOIN \"StudyLevel\" st ON st.\"StuInsUID\" = se.\"StuParent\"";
  sql += " WHERE im.\"SOPInsUID\" = ?";
  query.Close();
  // The text depends only on the folder choices, so within a run the statement is set once and
  // only the UID changes.
  if (query.SQL() != sql)
    query.SetSQL(sql);
  query.SetString(0, uid, true);
  query.Open();
  const bool found = !query.Eof();
  if (found) {
    row.path = query.FieldByName("Path").AsString();
    row.transfer = plat::Trim(query.FieldByName("Transfer").AsString());
    if (upper) {
      fPatientName = Replace(plat::Trim(query.FieldByName("PatParentName").AsString()), " ", '_');
      if (fPatientName.empty())
        fPatientName = "Anonymous";
      fStudyID = Replace(plat::Trim(query.FieldByName("StuID").AsString()), " ", '_');
      if (fStudyID.empty())
        fStudyID = "0";
    }
    if (fSeriesFolder == 1) {
      fSeriesNumber = plat::Trim(query.FieldByName("SerNum").AsString());
      if (fSeriesNumber.empty())
        fSeriesNumber = "0";
    } else if (fSeriesFolder == 2) {
      fProtocolName = Replace(plat::Trim(query.FieldByName("ProNam").AsString()), " ", '_');
      if (fProtocolName.empty())
        fProtocolName = "ProtName";
    }
  }
  query.Close();
  return found;
}

// Returns false only when the user aborts. An ignored image returns true with finished still
// false, so the run goes on but the image is not listed as finished.
bool DBExporter::ExportOne(const std::string &, const Row &row, bool &finished) {
  finished = false;
  const std::string source = DiskPath(fStoreFolder, row.path);
  plat::TRANSFER_SYNTAX syntax = plat::INVALID_TRANSFER_SYNTAX;
  // An unknown syntax name matches no accepted syntax, so such an image is re-encoded instead of
  // copied.
  if (plat::MC_Get_Enum_From_Transfer_Syntax(row.transfer.c_str(), &syntax) != plat::MC_NORMAL_COMPLETION)
    syntax = plat::INVALID_TRANSFER_SYNTAX;
  fSourceSyntax = syntax;
  const bool recode = CheckCompression();
  fFrameCount = 1;

  // Nothing has to change, so the file is copied without being opened by the toolkit.
  if (!recode && !fAnonymise) {
    for (;;) {
      const std::string path = CreatePath();
      std::error_code ec;
      // CreatePath has already made an empty file of this name, so overwriting must be allowed.
      if (!path.empty() && fs::copy_file(source, path, fs::copy_options::overwrite_existing, ec)) {
        fOutputPath = path;
        break;
      }
      if (!Ask("Error copying file. \n" + (path.empty() ? fErrorText : ec.message())))
        return false;
      if (fAnswer == eaIgnore) {
        Step();
        return true;
      }
    }
    fWrittenFiles.push_back(fOutputPath);
    ++fExportedCount;
    finished = true;
    Step();
    return true;
  }

  auto open = [&] {
    fSourceId = fDicomIO->OpenFile(source);
    if (fSourceId < 0)
      fErrorText = fDicomIO->GetfLastError();
    return fSourceId >= 0;
  };
  while (!open()) {
    if (!Ask(fErrorText))
      return false;
    if (fAnswer == eaIgnore) {
      Step();
      return true;
    }
  }
  int frames = 0;
  if (fDicomIO->ReadAttribute(fSourceId, DicomTags::NumberOfFrames, frames) && frames > 0) {
    // Makes room for one step per frame. A 10-frame image split without failures takes 1 step for
    // its row, 10 for the frames and 1 at the end, which matches 2 + 10.
    if (fProgress)
      fProgress->AddMaximum(frames);
    fFrameCount = frames;
  }

  if (!fAnonymise) {
    for (;;) {
      // The first round finds the file already open; a retry opens it again, because each round
      // closes both ids.
      bool ok = fSourceId >= 0 || open();
      std::string path;
      if (ok) {
        ok = fDicomIO->FileToMessage(fSourceId);
        if (!ok)
          fErrorText = fDicomIO->GetfLastError();
      }
      if (ok) {
        // The file object has become the message, so its id moves over before Compress may close
        // it.
        fMessageId = fSourceId;
        fSourceId = -1;
        ok = Compress();
      }
      if (ok) {
        path = CreatePath();
        ok = !path.empty() && fDicomIO->WriteMessage(fMessageId, path, "");
        if (!ok && !path.empty())
          fErrorText = fDicomIO->GetfLastError();
      }
      Free(fMessageId);
      Free(fSourceId);
      if (ok) {
        fOutputPath = path;
        break;
      }
      if (!Ask(fErrorText))
        return false;
      if (fAnswer == eaIgnore) {
        Step();
        return true;
      }
    }
    fWrittenFiles.push_back(fOutputPath);
    // One file is written, but each of its frames counts: a 10-frame image adds 10.
    fExportedCount += fFrameCount;
    finished = true;
    Step();
    return true;
  }

  // In place, the whole file is anonymised and written once.
  const int outputs = fInfo->FullAnonymize ? fFrameCount : 1;
  const bool intoStore = fTargetFolder == fStoreFolder;
  bool everyFrame = true, written = false;
  // The index is a member because Anonymize reads it to pick the frame.
  for (fFrameIndex = 0; fFrameIndex < outputs; ++fFrameIndex) {
    for (;;) {
      bool ok = fSourceId >= 0 || open();
      bool stepOnIgnore = true;
      if (ok)
        ok = Anonymize();
      if (ok && recode) {
        ok = Compress();
        stepOnIgnore = ok;
      }
      std::string path;
      if (ok) {
        // Read from the anonymised message, so these folder levels show the values after
        // anonymising and not those of the database row.
        fDicomIO->ReadAttribute(fMessageId, DicomTags::StudyID, fStudyID);
        fDicomIO->ReadAttribute(fMessageId, DicomTags::SeriesNumber, fSeriesNumber);
        fDicomIO->ReadAttribute(fMessageId, DicomTags::ProtocolName, fProtocolName);
        path = CreatePath();
        ok = !path.empty() && fDicomIO->WriteMessage(fMessageId, path, "");
        if (!ok && !path.empty())
          fErrorText = fDicomIO->GetfLastError();
        if (ok) {
          fOutputPath = path;
          // Set before the insert, so a file whose insert fails is still reported as written.
          written = true;
        }
      }
      if (ok && intoStore) {
        ok = Insert();
        stepOnIgnore = ok;
      }
      // Only the message is closed here; a source that is still open serves the retry or the next
      // frame.
      Free(fMessageId);
      if (ok) {
        Step();
        break;
      }
      if (!Ask(fErrorText)) {
        if (written)
          fWrittenFiles.push_back(fOutputPath);
        Free(fSourceId);
        return false;
      }
      if (fAnswer == eaIgnore) {
        // One ignored frame is enough to keep the whole image out of finishedImages.
        everyFrame = false;
        if (stepOnIgnore)
          Step();
        break;
      }
    }
  }
  Free(fSourceId);
  if (written)
    fWrittenFiles.push_back(fOutputPath);
  fExportedCount += outputs;
  finished = everyFrame;
  Step();
  return true;
}

// Clears what an earlier run left, so one exporter can be used again. The caller's info, progress
// and query are used by address and have to last until the run ends.
int DBExporter::ExportImages(const std::vector<std::string> &uidList, ExportProgress *progress,
                             plat::TIBQuery &query, const std::string &targetFolder,
                             const std::string &prefix, const AnonymizeInfo *info,
                             const std::string &storeFolder, int compression) {
  static const AnonymizeInfo kDefaults = DefaultAnonymizeInfo();
  fWrittenFiles.clear();
  fFinished.clear();
  fInfo = info ? info : &kDefaults;
  // The target counts as the store when both texts are equal, so "/store/" and "/store" have to be
  // brought to one form first.
  fTargetFolder = WithoutTrailingSlash(targetFolder);
  fStoreFolder = WithoutTrailingSlash(storeFolder);
  fPrefix = prefix;
  fCompression = compression;
  fExtension = ".dcm";
  // With no last folder, the first image always searches its folder for the highest number.
  fLastFolder.clear();
  fNamed.clear();
  fFileCounter = 0;
  fExportedCount = 0;
  fFrameCount = 1;
  fProgress = progress;
  // Two steps per image: one after its row is read, one when its export ends.
  if (fProgress)
    fProgress->Start(int(uidList.size()) * 2);
  fDicomIO = std::make_unique<DicomIO>();
  (void)fInitUnit;
  for (const std::string &uid : uidList) {
    fFrameIndex = 0;
    Row row;
    const bool found = ReadRow(query, uid, row);
    Step();
    if (!found)
      continue;
    bool finished = false;
    const bool go = ExportOne(uid, row, finished);
    // Looked at before the stop, so an image that was completed is listed in either case.
    if (finished)
      fFinished.push_back(uid);
    if (!go)
      break;
  }
  // Closes what an aborted image left open; this has to come before fDicomIO goes, because Free
  // closes through it.
  Free(fSourceId);
  Free(fMessageId);
  fDicomIO.reset();
  if (fProgress)
    fProgress->Hide();
  return fExportedCount;
}

} // namespace studybase
