// DicomIO: opening files, headers and raw data sets, the transfer-syntax check,
// files and messages turned into each other, writing, and the PDF test.

#include "tagkit/DicomIO.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

using namespace plat;

namespace {

const unsigned long kSopClassUID = 0x00080016;
const unsigned long kSopInstanceUID = 0x00080018;
const unsigned long kTransferSyntaxUID = 0x00020010;
const unsigned long kPatientID = 0x00100020;

// Opens a file for reading; a failure raises with the file and the reason.
std::FILE *openForReading(const char *name, long &size) {
  std::FILE *f = std::fopen(name ? name : "", "rb");
  if (!f)
    throw EFOpenError(Format("Cannot open file \"%s\". %s", name ? name : "", strerror(errno)));
  struct stat st;
  size = fstat(fileno(f), &st) == 0 ? long(st.st_size) : 0;
  return f;
}

void release(StreamBlock &block) {
  if (block.stream) {
    std::fclose(block.stream);
    block.stream = nullptr;
  }
}

// Where the next piece goes: straight into the place the toolkit offers when
// a whole piece fits there (long values then skip one copy), else the block's
// own buffer. The pieces stay the same size either way.
unsigned char *pieceBuffer(StreamBlock &block, int offeredSize, void *offered) {
  if (offered && offeredSize >= int(sizeof block.buffer))
    return static_cast<unsigned char *>(offered);
  return block.buffer;
}

} // namespace

// ---- read and write callbacks

MC_STATUS DicomIO::MediaToFileObj(char *fileName, void *userInfo, int isFirst, int *dataSize, void **dataBuffer,
                                  int *isLast) {
  auto *block = static_cast<StreamBlock *>(userInfo);
  if (!block)
    return MC_CANNOT_COMPLY;
  if (isFirst) {
    block->delivered = 0;
    block->stream = openForReading(fileName, block->size);
  }
  if (!block->stream)
    return MC_CANNOT_COMPLY;
  unsigned char *into = pieceBuffer(*block, *dataSize, *dataBuffer);
  size_t n = std::fread(into, 1, sizeof block->buffer, block->stream);
  if (n == 0 && long(block->delivered) < block->size)
    return MC_CANNOT_COMPLY;
  *dataBuffer = into;
  *dataSize = int(n);
  block->delivered += uint32_t(n);
  if (block->progress) {
    block->progress(int(block->delivered / 2), int(block->size), block->userData);
    if (ProcessMessages)
      ProcessMessages();
  }
  if (std::ftell(block->stream) >= block->size) {
    *isLast = 1;
    release(*block);
  } else
    *isLast = 0;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS DicomIO::StreamToMsgObj(int, void *userInfo, int isFirst, int *dataSize, void **dataBuffer,
                                  int *isLast) {
  auto *block = static_cast<StreamBlock *>(userInfo);
  if (isFirst)
    block->delivered = 0;
  unsigned char *into = pieceBuffer(*block, *dataSize, *dataBuffer);
  size_t n = std::fread(into, 1, sizeof block->buffer, block->stream);
  if (n == 0 && long(block->delivered) < block->size)
    return MC_CANNOT_COMPLY;
  *dataBuffer = into;
  *dataSize = int(n);
  block->delivered += uint32_t(n);
  const long size = block->size;
  if (std::ftell(block->stream) >= size) {
    *isLast = 1;
    release(*block);
  } else
    *isLast = 0;
  if (block->progress) {
    block->progress(int(block->delivered), int(size), block->userData);
    if (ProcessMessages)
      ProcessMessages();
  }
  return MC_NORMAL_COMPLETION;
}

MC_STATUS DicomIO::FileObjToMedia(char *fileName, void *userInfo, int dataSize, void *dataBuffer, int isFirst,
                                  int isLast) {
  auto **stream = static_cast<std::FILE **>(userInfo);
  if (isFirst) {
    *stream = std::fopen(fileName ? fileName : "", "wb");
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

int DicomIO::OpenNewFile(const std::string &fileName) {
  int id = -1;
  MC_STATUS st = MC_Create_Empty_File(&id, fileName.c_str());
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Error when creating empty image file object: \n";
    fLastError += MC_Error_Message(st);
    return -1;
  }
  return id;
}

int DicomIO::OpenFile(const std::string &fileName, ProgressCallback progress, void *userData) {
  int id = -1;
  StreamBlock block;
  try {
    id = OpenNewFile(fileName);
    if (id < 0)
      return -1;
    block.progress = progress;
    block.userData = userData;
    MC_STATUS st = MC_Open_File(InitUnit::GetInstance(nullptr)->getApplicationID(), id, &block, MediaToFileObj);
    release(block);
    if (st == MC_NORMAL_COMPLETION) {
      TRANSFER_SYNTAX ts;
      if (CheckTransferSyntax(id, ts) < 0) {
        MC_Free_File(&id);
        fLastError = "Failed to open file.\n" + fLastError;
        return -1;
      }
      return id;
    }
    // Not a file with meta information: try it as a raw data set.
    MC_Free_File(&id);
    id = -1;
    int msg = OpenMessage(fileName, nullptr, nullptr);
    if (msg >= 0) {
      if (MessageToFile(msg, fileName, ""))
        return msg;
      int dead = msg;
      CloseObject(dead);
    }
    fLastError = "Error when reading imagefile: \n";
    fLastError += MC_Error_Message(st);
    return -1;
  } catch (const std::exception &e) {
    release(block);
    if (id >= 0)
      MC_Free_File(&id);
    const char *what = e.what();
    fLastError = what && *what ? std::string("Failed to load file.\n") + what : "Failed to load file.";
    return -1;
  } catch (...) {
    release(block);
    if (id >= 0)
      MC_Free_File(&id);
    fLastError = "Failed to load file.";
    return -1;
  }
}

int DicomIO::OpenFileHeader(const std::string &fileName, ProgressCallback progress, void *userData,
                            unsigned long stopTag) {
  int id = OpenNewFile(fileName);
  if (id < 0)
    return -1;
  StreamBlock block;
  block.progress = progress;
  block.userData = userData;
  MC_STATUS st;
  try {
    st = MC_Open_File_Upto_Tag(InitUnit::GetInstance(nullptr)->getApplicationID(), id, &block, stopTag,
                               MediaToFileObj);
  } catch (...) {
    // the caller sees the exception; the object made here goes first
    release(block);
    MC_Free_File(&id);
    throw;
  }
  release(block);
  if (st == MC_NORMAL_COMPLETION) {
    TRANSFER_SYNTAX ts;
    if (CheckTransferSyntax(id, ts) < 0) {
      MC_Free_File(&id);
      fLastError = "Failed to open file.\n" + fLastError;
      return -1;
    }
    return id;
  }
  MC_Free_File(&id);
  int msg = OpenMessageHeader(fileName, progress, userData);
  if (msg >= 0) {
    if (MessageToFile(msg, fileName, ""))
      return msg;
    int dead = msg;
    CloseObject(dead);
  }
  fLastError = "Error when reading imagefile: \n";
  fLastError += MC_Error_Message(st);
  return -1;
}

int DicomIO::OpenMessage(const std::string &fileName, ProgressCallback progress, void *userData) {
  return openMessage(fileName, progress, userData, false);
}

int DicomIO::OpenMessageHeader(const std::string &fileName, ProgressCallback progress, void *userData) {
  return openMessage(fileName, progress, userData, true);
}

int DicomIO::openMessage(const std::string &fileName, ProgressCallback progress, void *userData, bool header) {
  const unsigned long stopTag = header ? 0x7FE00010ul : 0xFFFFFFFFul;
  int id = -1;
  MC_STATUS st = MC_INVALID_TRANSFER_SYNTAX;
  for (int attempt = 0; attempt < 2; ++attempt) {
    st = MC_Open_Empty_Message(&id);
    if (st != MC_NORMAL_COMPLETION) {
      fLastError = "Error when opening message: \n";
      fLastError += MC_Error_Message(st);
      return -1;
    }
    StreamBlock block;
    block.progress = progress;
    block.userData = userData;
    try {
      block.stream = openForReading(fileName.c_str(), block.size);
      st = MC_Stream_To_Message(id, 0x00080005ul, stopTag,
                                attempt == 0 ? plat::IMPLICIT_LITTLE_ENDIAN : plat::EXPLICIT_LITTLE_ENDIAN,
                                &block, StreamToMsgObj);
    } catch (...) {
      // a file that cannot be opened raises; the message made here goes first
      release(block);
      MC_Free_Message(&id);
      throw;
    }
    release(block);
    if (st == MC_NORMAL_COMPLETION)
      break;
    MC_Free_Message(&id);
    if (st != MC_INVALID_TRANSFER_SYNTAX || attempt == 1) {
      fLastError = "Error when reading imagefile: \n";
      fLastError += MC_Error_Message(st);
      return -1;
    }
  }

  std::string sopClass;
  if (!ReadAttribute(id, kSopClassUID, sopClass)) {
    CloseMessage(id);
    return -1;
  }
  char service[65];
  plat::VAL_ERR *err = nullptr;
  st = MC_Get_MergeCOM_Service(sopClass.c_str(), service, 64);
  if (st == MC_NORMAL_COMPLETION)
    st = MC_Set_Service_Command(id, service, plat::C_STORE_RQ);
  if (st == MC_NORMAL_COMPLETION)
    st = MC_Validate_Attribute(id, kPatientID, &err, 1);
  if (st == MC_MESSAGE_VALIDATES) {
    TRANSFER_SYNTAX ts;
    if (CheckTransferSyntax(id, ts) < 0) {
      MC_Free_Message(&id);
      fLastError = (header ? "Failed to open message.\n" : "Failed to open messag.\n") + fLastError;
      return -1;
    }
    return id;
  }
  fLastError = "Error when reading imagefile:\n";
  fLastError += MC_Error_Message(st);
  if (err) {
    fLastError += "\n";
    fLastError += MC_Error_Message(err->Status);
  }
  CloseMessage(id);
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
    if (!ReadAttribute(id, kTransferSyntaxUID, uid))
      return -1;
    st = MC_Get_Enum_From_Transfer_Syntax(uid.c_str(), &ts);
    if (st != MC_NORMAL_COMPLETION) {
      fLastError = "Failure when trying to get transfer syntax.\n";
      fLastError += std::string("Error: ") + MC_Error_Message(st);
      return -1;
    }
  } else if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Failure when trying to get transfer syntax.\n";
    fLastError += std::string("Error: ") + MC_Error_Message(st);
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
    fLastError = "Failed to register compression and decompression callbacks.\n";
    fLastError += std::string("Error: ") + MC_Error_Message(st);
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
    fLastError = "Error when converting message to file object: \n";
    fLastError += MC_Error_Message(st);
    return false;
  }
  MC_Set_Value_From_String(id, kTransferSyntaxUID, uid);
  unsigned char version[2] = {0x00, 0x01};
  if (!WriteAttribute(id, 0x00020001, version, 2)) {
    fLastError = "Error when writing file meta version info to file object.\n" + fLastError;
    return false;
  }
  char value[65];
  if (MC_Get_Value_To_String(id, kSopClassUID, 65, value) == MC_NORMAL_COMPLETION)
    MC_Set_Value_From_String(id, 0x00020002, value);
  if (MC_Get_Value_To_String(id, kSopInstanceUID, 65, value) == MC_NORMAL_COMPLETION)
    MC_Set_Value_From_String(id, 0x00020003, value);
  const std::string ae = sourceAETitle.empty() ? ReceptorAttrib::GetInstance()->AETitle : sourceAETitle;
  MC_Set_Value_From_String(id, 0x00020016, ae.c_str());
  CheckTransferSyntax(id, ts);
  return true;
}

bool DicomIO::FileToMessage(int &id) {
  TRANSFER_SYNTAX ts = plat::IMPLICIT_LITTLE_ENDIAN;
  char uid[65];
  TRANSFER_SYNTAX read;
  if (MC_Get_Value_To_String(id, kTransferSyntaxUID, 65, uid) == MC_NORMAL_COMPLETION &&
      MC_Get_Enum_From_Transfer_Syntax(uid, &read) == MC_NORMAL_COMPLETION)
    ts = read;
  MC_STATUS st = MC_File_To_Message(id);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Error when converting file to message object: \n";
    fLastError += MC_Error_Message(st);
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
      fLastError = "Write file failed when reading file path from file object.\n";
      fLastError += MC_Error_Message(st);
      return false;
    }
    if (strcasecmp(current, newFileName.c_str()) != 0) {
      st = MC_Reset_Filename(id, newFileName.c_str());
      if (st != MC_NORMAL_COMPLETION) {
        fLastError = "Write file failed when trying to set new filename.\n";
        fLastError += MC_Error_Message(st);
        return false;
      }
    }
  }
  std::FILE *stream = nullptr;
  MC_STATUS st;
  try {
    st = MC_Write_File(id, 0, &stream, FileObjToMedia);
  } catch (...) {
    if (stream)
      std::fclose(stream);
    throw;
  }
  if (stream)
    std::fclose(stream);
  if (st != MC_NORMAL_COMPLETION) {
    fLastError = "Write file failed.\n";
    fLastError += MC_Error_Message(st);
    if (st == MC_CALLBACK_CANNOT_COMPLY)
      fLastError += "\n" + LastSystemError();
    return false;
  }
  return true;
}

bool DicomIO::WriteMessage(int &id, const std::string &fileName, const std::string &sourceAETitle) {
  if (!MessageToFile(id, fileName, sourceAETitle) || !WriteFile(id, "")) {
    fLastError = "Write message failed.\n" + fLastError;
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
  if (!ReadAttribute(id, kSopClassUID, sopClass))
    return false;
  return sopClass == uid;
}

bool DicomIO::IsPDF(const std::string &fileName) {
  int id = OpenFileHeader(fileName, nullptr, nullptr, 0x7FE00000ul);
  if (id < 0)
    return false;
  bool result;
  try {
    result = IsPDF(id);
  } catch (...) {
    CloseFile(id);
    throw;
  }
  CloseFile(id);
  return result;
}
