// DicomIO: opening files, headers and raw data sets, the transfer-syntax check,
// files and messages turned into each other, writing, and the PDF test.

#include "tagkit/DicomIO.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomTags.h"
#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"
#include "tagkit/TagkitDetail.h"
#include "utilities/RunFeedback.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;

namespace detail = tagkit::detail;

namespace {

// The stop tag of a raw data set read to its end.
const unsigned long kWholeStream = 0xFFFFFFFFul;

// Opens a file for reading; a failure raises with the file and the reason.
std::FILE *OpenForReading(const char *name, long &size) {
  std::FILE *f = std::fopen(name ? name : "", "rb");
  if (!f)
    throw EFOpenError(Format("Cannot open file \"%s\". %s", name ? name : "", strerror(errno)));
  // The readers take whole pieces of 16 KiB or more: a stream buffer would
  // only be allocated for each file and copied through.
  std::setvbuf(f, nullptr, _IONBF, 0);
  struct stat st;
  size = fstat(fileno(f), &st) == 0 ? long(st.st_size) : 0;
  return f;
}

// Where the next piece goes: straight into the place the toolkit offers when
// a whole piece fits there (long values then skip one copy), else the block's
// own buffer. The pieces stay the same size either way.
unsigned char *PieceBuffer(StreamBlock &block, int offeredSize, void *offered) {
  if (offered && offeredSize >= int(sizeof block.buffer))
    return static_cast<unsigned char *>(offered);
  return block.buffer;
}

// The stream of a file write; the writer closes it after the last piece, this
// on every other path.
struct WriteStream {
  std::FILE *stream = nullptr;
  WriteStream() = default;
  WriteStream(const WriteStream &) = delete;
  WriteStream &operator=(const WriteStream &) = delete;
  ~WriteStream() {
    if (stream)
      std::fclose(stream);
  }
};

} // namespace

// ---- read and write callbacks

MC_STATUS DicomIO::MediaToFileObj(char *fileName, void *userInfo, int isFirst, int *dataSize,
                                  void **dataBuffer, int *isLast) {
  auto *block = static_cast<StreamBlock *>(userInfo);
  if (!block)
    return MC_CANNOT_COMPLY;
  if (isFirst) {
    block->delivered = 0;
    block->stream = OpenForReading(fileName, block->size);
  }
  if (!block->stream)
    return MC_CANNOT_COMPLY;
  unsigned char *into = PieceBuffer(*block, *dataSize, *dataBuffer);
  // A place the toolkit offers is filled in one read when nobody follows the
  // progress; with a progress shown, the pieces keep their size.
  const size_t want = into != block->buffer && !block->progress ? size_t(*dataSize) : sizeof block->buffer;
  size_t n = std::fread(into, 1, want, block->stream);
  if (n == 0 && long(block->delivered) < block->size)
    return MC_CANNOT_COMPLY;
  *dataBuffer = into;
  *dataSize = int(n);
  block->delivered += uint32_t(n);
  if (block->progress) {
    block->progress(int(block->delivered / 2), int(block->size), block->userData);
    RunFeedback::ProcessPendingEvents(PendingEvents::All);
  }
  // The bytes delivered are the stream's position, read from the start; the
  // count is asked of the stream only where it could have wrapped.
  const bool atEnd = block->size <= long(UINT32_MAX) ? long(block->delivered) >= block->size
                                                     : std::ftell(block->stream) >= block->size;
  if (atEnd) {
    *isLast = 1;
    block->close();
  } else
    *isLast = 0;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS DicomIO::StreamToMsgObj(int, void *userInfo, int isFirst, int *dataSize, void **dataBuffer,
                                  int *isLast) {
  auto *block = static_cast<StreamBlock *>(userInfo);
  if (isFirst)
    block->delivered = 0;
  unsigned char *into = PieceBuffer(*block, *dataSize, *dataBuffer);
  size_t n = std::fread(into, 1, sizeof block->buffer, block->stream);
  if (n == 0 && long(block->delivered) < block->size)
    return MC_CANNOT_COMPLY;
  *dataBuffer = into;
  *dataSize = int(n);
  block->delivered += uint32_t(n);
  const long size = block->size;
  if (std::ftell(block->stream) >= size) {
    *isLast = 1;
    block->close();
  } else
    *isLast = 0;
  if (block->progress) {
    block->progress(int(block->delivered), int(size), block->userData);
    RunFeedback::ProcessPendingEvents(PendingEvents::All);
  }
  return MC_NORMAL_COMPLETION;
}

namespace {

// The file for writing from its start, as fopen "wb" gives it, but cut only
// when it holds something: cutting a file that is already empty (a name the
// store has just taken by creating it) makes ext4 write it out on close.
std::FILE *OpenEmptied(const char *name) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return nullptr;
  struct stat st;
  std::FILE *f = nullptr;
  if (::fstat(fd, &st) == 0 && (st.st_size == 0 || ::ftruncate(fd, 0) == 0))
    f = ::fdopen(fd, "wb"); // "w" here neither creates nor cuts
  if (!f) {
    const int e = errno; // the reason, not close's
    ::close(fd);
    errno = e;
  }
  return f;
}

} // namespace

MC_STATUS DicomIO::FileObjToMedia(char *fileName, void *userInfo, int dataSize, void *dataBuffer, int isFirst,
                                  int isLast) {
  auto **stream = static_cast<std::FILE **>(userInfo);
  if (isFirst) {
    *stream = OpenEmptied(fileName ? fileName : "");
    if (!*stream)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName ? fileName : "", strerror(errno)));
  }
  if (!*stream)
    return MC_CANNOT_COMPLY;
  if (dataSize > 0 && std::fwrite(dataBuffer, 1, size_t(dataSize), *stream) != size_t(dataSize))
    return MC_CANNOT_COMPLY;
  if (isLast) {
    int rc = std::fclose(*stream);
    *stream = nullptr;
    if (rc != 0)
      return MC_CANNOT_COMPLY;
  }
  return MC_NORMAL_COMPLETION;
}

// ---- opening

struct DicomIO::ReadSource {
  std::string fileName; // also the file object's name; "" for bytes in memory
  ProgressCallback progress = nullptr;
  void *userData = nullptr;
  bool memory = false;
  const void *bytes = nullptr;
  size_t size = 0;
};

int DicomIO::OpenNewFile(const std::string &fileName) {
  int id = -1;
  MC_STATUS st = MC_Create_Empty_File(&id, fileName.c_str());
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Error when creating empty image file object: \n", st);
    return -1;
  }
  return id;
}

int DicomIO::OpenFile(const std::string &fileName, ProgressCallback progress, void *userData) {
  return detail::CatchAll<std::exception>(
      fLastError, "Failed to load file.", -1,
      [&] {
        return openFile(ReadSource{fileName, progress, userData}, false, 0);
      },
      detail::EmptyText::Nothing);
}

int DicomIO::OpenFileHeader(const std::string &fileName, ProgressCallback progress, void *userData,
                            unsigned long stopTag) {
  // an exception goes on to the caller, the objects made here freed
  return openFile(ReadSource{fileName, progress, userData}, true, stopTag);
}

int DicomIO::OpenFileFromMemory(const void *bytes, size_t size, unsigned long stopTag) {
  const ReadSource source{"", nullptr, nullptr, true, bytes, size};
  return detail::CatchAll<std::exception>(
      fLastError, "Failed to load file.", -1,
      [&] { return openFile(source, stopTag != kWholeStream, stopTag); }, detail::EmptyText::Nothing);
}

// What the opens of whole files and headers share: the file, whole or
// (header) up to stopTag, read into a new file object and checked; a file
// without meta information is read as a raw data set instead.
int DicomIO::openFile(const ReadSource &source, bool header, unsigned long stopTag) {
  detail::ObjectHandle file = detail::FileHandle(OpenNewFile(source.fileName));
  if (file.get() < 0)
    return -1;
  MC_STATUS st;
  if (source.memory) {
    st = MC_Open_File_From_Memory(file.get(), source.bytes, source.size, header ? stopTag : kWholeStream);
  } else {
    StreamBlock block;
    block.progress = source.progress;
    block.userData = source.userData;
    const int application = InitUnit::GetInstance(nullptr)->getApplicationID();
    st = header ? MC_Open_File_Upto_Tag(application, file.get(), &block, stopTag, MediaToFileObj)
                : MC_Open_File(application, file.get(), &block, MediaToFileObj);
  }
  if (st == MC_NORMAL_COMPLETION) {
    TRANSFER_SYNTAX ts;
    if (CheckTransferSyntax(file.get(), ts) < 0) {
      file.reset();
      prefixError("Failed to open file.\n");
      return -1;
    }
    return file.release();
  }
  // Not a file with meta information: try it as a raw data set, which the
  // whole-file open reads without progress.
  file.reset();
  ReadSource rawSource = source;
  if (!header)
    rawSource.progress = nullptr;
  detail::ObjectHandle raw(openMessage(rawSource, header), detail::FreeAnyObject);
  if (raw.get() >= 0) {
    int msg = raw.get();
    if (MessageToFile(msg, source.fileName, ""))
      return raw.release();
  }
  failStatus("Error when reading imagefile: \n", st);
  return -1;
}

int DicomIO::OpenMessage(const std::string &fileName, ProgressCallback progress, void *userData) {
  return openMessage(ReadSource{fileName, progress, userData}, false);
}

int DicomIO::OpenMessageHeader(const std::string &fileName, ProgressCallback progress, void *userData) {
  return openMessage(ReadSource{fileName, progress, userData}, true);
}

int DicomIO::openMessage(const ReadSource &source, bool header) {
  const unsigned long stopTag = header ? DicomTags::PixelData : kWholeStream;
  detail::ObjectHandle message;
  MC_STATUS st = MC_INVALID_TRANSFER_SYNTAX;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int id = -1;
    st = MC_Open_Empty_Message(&id);
    if (st != MC_NORMAL_COMPLETION) {
      failStatus("Error when opening message: \n", st);
      return -1;
    }
    message = detail::MessageHandle(id);
    const TRANSFER_SYNTAX syntax = attempt == 0 ? plat::IMPLICIT_LITTLE_ENDIAN : plat::EXPLICIT_LITTLE_ENDIAN;
    if (source.memory) {
      st = MC_Memory_To_Message(id, source.bytes, source.size, stopTag, syntax);
    } else {
      // a file that cannot be opened raises; the message made here goes first
      StreamBlock block;
      block.progress = source.progress;
      block.userData = source.userData;
      block.stream = OpenForReading(source.fileName.c_str(), block.size);
      st = MC_Stream_To_Message(id, DicomTags::SpecificCharacterSet, stopTag, syntax, &block, StreamToMsgObj);
    }
    if (st == MC_NORMAL_COMPLETION)
      break;
    message.reset();
    if (st != MC_INVALID_TRANSFER_SYNTAX || attempt == 1) {
      failStatus("Error when reading imagefile: \n", st);
      return -1;
    }
  }

  const int id = message.get();
  std::string sopClass;
  if (!ReadAttribute(id, DicomTags::SOPClassUID, sopClass))
    return -1;
  char service[65];
  plat::VAL_ERR *err = nullptr;
  st = MC_Get_MergeCOM_Service(sopClass.c_str(), service, 64);
  if (st == MC_NORMAL_COMPLETION)
    st = MC_Set_Service_Command(id, service, plat::C_STORE_RQ);
  if (st == MC_NORMAL_COMPLETION)
    st = MC_Validate_Attribute(id, DicomTags::PatientID, &err, 1);
  if (st == MC_MESSAGE_VALIDATES) {
    TRANSFER_SYNTAX ts;
    if (CheckTransferSyntax(id, ts) < 0) {
      message.reset();
      prefixError(header ? "Failed to open message.\n" : "Failed to open messag.\n");
      return -1;
    }
    return message.release();
  }
  failStatus("Error when reading imagefile:\n", st);
  if (err) {
    fLastError += "\n";
    fLastError += MC_Error_Message(err->Status);
  }
  return -1;
}

// ---- transfer syntax

signed char DicomIO::CheckTransferSyntax(int id, TRANSFER_SYNTAX &syntax) {
  TRANSFER_SYNTAX ts = plat::INVALID_TRANSFER_SYNTAX;
  MC_STATUS st = MC_Get_Message_Transfer_Syntax(id, &ts);
  if (st == MC_INVALID_CALL_STATE) {
    ts = plat::EXPLICIT_LITTLE_ENDIAN;
    MC_Set_Message_Transfer_Syntax(id, ts);
  } else if (st == MC_INVALID_MESSAGE_ID) {
    std::string uid;
    if (!ReadAttribute(id, DicomTags::TransferSyntaxUID, uid))
      return -1;
    st = MC_Get_Enum_From_Transfer_Syntax(uid.c_str(), &ts);
    if (st != MC_NORMAL_COMPLETION) {
      failStatus("Failure when trying to get transfer syntax.\nError: ", st);
      return -1;
    }
  } else if (st != MC_NORMAL_COMPLETION) {
    failStatus("Failure when trying to get transfer syntax.\nError: ", st);
    return -1;
  }
  syntax = ts;
  plat::MC_CodecCallback compressor = nullptr, decompressor = nullptr;
  switch (ts) {
  case plat::IMPLICIT_LITTLE_ENDIAN:
  case plat::EXPLICIT_LITTLE_ENDIAN:
  case plat::EXPLICIT_BIG_ENDIAN:
  case plat::IMPLICIT_BIG_ENDIAN:
    return 0;
  case plat::JPEG_BASELINE:
  case plat::JPEG_EXTENDED_2_4:
  case plat::JPEG_LOSSLESS_HIER_14:
  case plat::JPEG_2000:
    compressor = plat::MC_Standard_Compressor;
    decompressor = plat::MC_Standard_Decompressor;
    break;
  case plat::RLE:
    compressor = plat::MC_RLE_Compressor;
    decompressor = plat::MC_RLE_Decompressor;
    break;
  default:
    fLastError += "Unsupported transfer syntax";
    return -1;
  }
  st = MC_Register_Compression_Callbacks(id, compressor, decompressor);
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Failed to register compression and decompression callbacks.\nError: ", st);
    return -1;
  }
  return 1;
}

// ---- conversions

bool DicomIO::MessageToFile(int &id, const std::string &fileName, const std::string &sourceAETitle) {
  char uid[65] = "1.2.840.10008.1.2";
  TRANSFER_SYNTAX ts;
  if (MC_Get_Message_Transfer_Syntax(id, &ts) != MC_NORMAL_COMPLETION ||
      MC_Get_Transfer_Syntax_From_Enum(ts, uid, 64) != MC_NORMAL_COMPLETION)
    strcpy(uid, "1.2.840.10008.1.2");
  MC_STATUS st = MC_Message_To_File(id, fileName.c_str());
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Error when converting message to file object: \n", st);
    return false;
  }
  MC_Set_Value_From_String(id, DicomTags::TransferSyntaxUID, uid);
  unsigned char version[2] = {0x00, 0x01};
  if (!WriteAttribute(id, DicomTags::FileMetaInformationVersion, version, 2)) {
    prefixError("Error when writing file meta version info to file object.\n");
    return false;
  }
  char value[65];
  if (MC_Get_Value_To_String(id, DicomTags::SOPClassUID, 65, value) == MC_NORMAL_COMPLETION)
    MC_Set_Value_From_String(id, DicomTags::MediaStorageSOPClassUID, value);
  if (MC_Get_Value_To_String(id, DicomTags::SOPInstanceUID, 65, value) == MC_NORMAL_COMPLETION)
    MC_Set_Value_From_String(id, DicomTags::MediaStorageSOPInstanceUID, value);
  const std::string ae = sourceAETitle.empty() ? ReceptorAttrib::LocalAETitle() : sourceAETitle;
  MC_Set_Value_From_String(id, DicomTags::SourceApplicationEntityTitle, ae.c_str());
  CheckTransferSyntax(id, ts);
  return true;
}

bool DicomIO::FileToMessage(int &id) {
  TRANSFER_SYNTAX ts = plat::IMPLICIT_LITTLE_ENDIAN;
  char uid[65];
  TRANSFER_SYNTAX read;
  if (MC_Get_Value_To_String(id, DicomTags::TransferSyntaxUID, 65, uid) == MC_NORMAL_COMPLETION &&
      MC_Get_Enum_From_Transfer_Syntax(uid, &read) == MC_NORMAL_COMPLETION)
    ts = read;
  MC_STATUS st = MC_File_To_Message(id);
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Error when converting file to message object: \n", st);
    return false;
  }
  MC_Set_Message_Transfer_Syntax(id, ts);
  CheckTransferSyntax(id, ts);
  return true;
}

// ---- writing

bool DicomIO::WriteFile(int &id, const std::string &newFileName) {
  if (!newFileName.empty()) {
    char current[257];
    MC_STATUS st = MC_Get_Filename(id, current, 256);
    if (st != MC_NORMAL_COMPLETION) {
      failStatus("Write file failed when reading file path from file object.\n", st);
      return false;
    }
    if (strcasecmp(current, newFileName.c_str()) != 0) {
      st = MC_Reset_Filename(id, newFileName.c_str());
      if (st != MC_NORMAL_COMPLETION) {
        failStatus("Write file failed when trying to set new filename.\n", st);
        return false;
      }
    }
  }
  MC_STATUS st;
  {
    WriteStream out;
    st = MC_Write_File(id, 0, &out.stream, FileObjToMedia);
  }
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Write file failed.\n", st);
    if (st == MC_CALLBACK_CANNOT_COMPLY)
      fLastError += "\n" + LastSystemError();
    return false;
  }
  return true;
}

bool DicomIO::WriteMessage(int &id, const std::string &fileName, const std::string &sourceAETitle) {
  if (!MessageToFile(id, fileName, sourceAETitle) || !WriteFile(id, "")) {
    prefixError("Write message failed.\n");
    return false;
  }
  return true;
}

// ---- PDF documents

bool DicomIO::IsPDF(int id) {
  char uid[65];
  if (MC_Get_UID_From_MergeCOM_Service("STANDARD_ENCAPSULATED_PDF", uid, 64) != MC_NORMAL_COMPLETION)
    return false;
  std::string sopClass;
  if (!ReadAttribute(id, DicomTags::SOPClassUID, sopClass))
    return false;
  return sopClass == uid;
}

bool DicomIO::IsPDF(const std::string &fileName) {
  const detail::ObjectHandle file =
      detail::FileHandle(OpenFileHeader(fileName, nullptr, nullptr, DicomTags::PixelDataGroupLength));
  return file.get() >= 0 && IsPDF(file.get());
}
