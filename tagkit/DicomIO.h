#pragma once
// DicomIO: the one road from the program to the DICOM toolkit. A DicomIO holds
// nothing but the text of its last error; files, messages and sequence items
// are toolkit objects named by integer identifiers that any DicomIO may use.
//
// Results: an identifier (>= 0) or -1, true or false, a count (n >= 1, 0 for an
// empty attribute, -1 on failure); the reason of a failure is in fLastError,
// which a success never clears. On failure the caller's outputs stay as they
// were. Arrays and byte buffers handed out are made with new[] and released by
// the caller with delete[].
//
// Texts are UTF-8 std::string throughout; the system code page is UTF-8, so
// the wide and the 8-bit text forms of a read are one and the same form here.

#include "platform/dicomtk/DicomToolkit.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iosfwd>
#include <string>

// (done, total, userData): a file read reports its file phase on the first
// half of the range, a raw data set read over the whole range.
typedef void (*ProgressCallback)(int done, int total, void *userData);

using TRANSFER_SYNTAX = plat::TRANSFER_SYNTAX;
using MC_VR = plat::MC_VR;

// The state of one file or stream read, handed to the toolkit as user pointer.
// The block owns its stream: the reader closes it after the last piece, the
// block on every other path.
struct StreamBlock {
  std::FILE *stream = nullptr;
  unsigned char buffer[16384];
  uint32_t delivered = 0;
  ProgressCallback progress = nullptr;
  void *userData = nullptr;
  long size = 0; // stream size, noted when the stream is opened

  StreamBlock() = default;
  StreamBlock(const StreamBlock &) = delete;
  StreamBlock &operator=(const StreamBlock &) = delete;
  ~StreamBlock() { close(); }
  void close() {
    if (stream) {
      std::fclose(stream);
      stream = nullptr;
    }
  }
};

// The state of one value write through setPixelData.
struct PixelSource {
  const void *data = nullptr;
  int32_t count = 0;
  int32_t position = 0;
  int bitsAllocated = 8; // 8: bytes; anything else: 16-bit samples
  int32_t piece = 64768; // samples handed out at a time
};

namespace plat {
class TStringList;
}

// The collector that getPixelData fills during a pixel read; it frees the
// frame buffers that it still holds when it goes.
struct PIXEL_BUFFER {
  // frameCount buffers of frameSize samples once every frame has arrived, then the reader's
  unsigned short **frames = nullptr;
  int frameSize = 0; // samples per frame; 0 is taken as 64768
  int frameCount = 0;
  int received = 0;       // samples stored so far
  int expected = 0;       // frameSize x frameCount, for the reader's own check
  int bitsAllocated = 16; // 8 or less: one byte a sample
  ProgressCallback progress = nullptr;
  void *userData = nullptr;
  int allocated = 0; // entries of frames made so far (null until their frame arrives)

  PIXEL_BUFFER() = default;
  PIXEL_BUFFER(const PIXEL_BUFFER &) = delete;
  PIXEL_BUFFER &operator=(const PIXEL_BUFFER &) = delete;
  ~PIXEL_BUFFER() { release(); }
  // Frees the frame buffers that are still the collector's.
  void release() {
    if (!frames)
      return;
    for (int k = 0; k < allocated; ++k)
      delete[] frames[k];
    delete[] frames;
    frames = nullptr;
    allocated = 0;
  }
};

// One frame as the image model takes it over: a square of dim x dim samples
// with the image centred in it (new[] buffers, freed with DeleteFrameData).
struct FRAMEDATA {
  short *pixels = nullptr; // the grey frame, or the red plane
  short *green = nullptr;  // colour frames only
  short *blue = nullptr;
  int dim = 0;
  int minValue = 0; // of the image part of a grey frame, after rescaling
  int maxValue = 0;
  int samplesPerPixel = 1;
  FRAMEDATA *next = nullptr;
};

// Collects raw value bytes from the toolkit (getOtherBytes).
struct OtherBytesBlock {
  unsigned char *data = nullptr;
  int32_t capacity = 0;
  int32_t size = 0;
};

class DicomIO {
public:
  DicomIO() = default;
  ~DicomIO();
  DicomIO(const DicomIO &) = default;
  DicomIO &operator=(const DicomIO &) = default;

  std::string GetfLastError() const { return fLastError; }

  // ---- objects, closing, generic writers
  int OpenItem(const std::string &itemName, ProgressCallback progress = nullptr, void *userData = nullptr);
  bool CloseFile(int &id);
  bool CloseMessage(int &id);
  bool CloseItem(int &id);
  bool CloseObject(int &id);
  bool WriteAttribute(int id, unsigned long tag, const plat::Variant &value);
  bool WriteAttribute(int id, unsigned long tag, void *bytes, int length);
  bool DeleteAttribute(int id, unsigned long tag);
  std::string LastSystemError();
  static plat::MC_STATUS setPixelData(int id, unsigned long tag, int isFirst, void *userInfo, int *dataSize,
                                      void **dataBuffer, int *isLast);

  // ---- opening, converting, writing
  int OpenNewFile(const std::string &fileName);
  int OpenFile(const std::string &fileName, ProgressCallback progress = nullptr, void *userData = nullptr);
  int OpenFileHeader(const std::string &fileName, ProgressCallback progress, void *userData,
                     unsigned long stopTag);
  int OpenMessage(const std::string &fileName, ProgressCallback progress = nullptr, void *userData = nullptr);
  int OpenMessageHeader(const std::string &fileName, ProgressCallback progress = nullptr,
                        void *userData = nullptr);
  // A whole file held in memory, read as OpenFile reads one from disk (a raw
  // data set without meta information too); with a stop tag, only up to it
  // as OpenFileHeader reads. The object keeps no reference to the bytes.
  int OpenFileFromMemory(const void *bytes, size_t size, unsigned long stopTag = 0xFFFFFFFFul);
  signed char CheckTransferSyntax(int id, TRANSFER_SYNTAX &syntax);
  bool MessageToFile(int &id, const std::string &fileName, const std::string &sourceAETitle);
  bool FileToMessage(int &id);
  bool WriteFile(int &id, const std::string &newFileName);
  bool WriteMessage(int &id, const std::string &fileName, const std::string &sourceAETitle);
  bool IsPDF(int id);
  bool IsPDF(const std::string &fileName);
  static plat::MC_STATUS MediaToFileObj(char *fileName, void *userInfo, int isFirst, int *dataSize,
                                        void **dataBuffer, int *isLast);
  static plat::MC_STATUS StreamToMsgObj(int msgID, void *userInfo, int isFirst, int *dataSize,
                                        void **dataBuffer, int *isLast);
  static plat::MC_STATUS FileObjToMedia(char *fileName, void *userInfo, int dataSize, void *dataBuffer,
                                        int isFirst, int isLast);

  // ---- first value as text, raw bytes
  bool ReadAttribute(int id, unsigned long tag, std::string &value);
  bool ReadByteAttribute(int id, unsigned long tag, std::string &value);
  bool ReadByteAttribute(int id, unsigned long tag, unsigned char **bytes, int &length);
  static plat::MC_STATUS getOtherBytes(int id, unsigned long tag, void *userInfo, int dataSize,
                                       void *dataBuffer, int isFirst, int isLast);

  // ---- typed reads of standard attributes
  bool ReadAttribute(int id, unsigned long tag, short &value);
  bool ReadAttribute(int id, unsigned long tag, int &value);
  bool ReadAttribute(int id, unsigned long tag, float &value);
  bool ReadAttribute(int id, unsigned long tag, double &value);
  int ReadAttribute(int id, unsigned long tag, std::string **values);
  int ReadAttribute(int id, unsigned long tag, short **values);
  int ReadAttribute(int id, unsigned long tag, int **values);
  int ReadAttribute(int id, unsigned long tag, float **values);
  int ReadAttribute(int id, unsigned long tag, double **values);
  // the same straight from a file (its header, pixel data left out)
  bool ReadAttribute(const std::string &file, unsigned long tag, std::string &value);
  bool ReadAttribute(const std::string &file, unsigned long tag, short &value);
  bool ReadAttribute(const std::string &file, unsigned long tag, int &value);
  bool ReadAttribute(const std::string &file, unsigned long tag, float &value);
  bool ReadAttribute(const std::string &file, unsigned long tag, double &value);
  int ReadAttribute(const std::string &file, unsigned long tag, std::string **values);
  int ReadAttribute(const std::string &file, unsigned long tag, short **values);
  int ReadAttribute(const std::string &file, unsigned long tag, int **values);
  int ReadAttribute(const std::string &file, unsigned long tag, float **values);
  int ReadAttribute(const std::string &file, unsigned long tag, double **values);
  bool ReadByteAttribute(const std::string &file, unsigned long tag, std::string &value);
  bool ReadByteAttribute(const std::string &file, unsigned long tag, unsigned char **bytes, int &length);
  bool WriteEmptyAttribute(int id, unsigned long tag);
  bool AddValue(int id, unsigned long tag, plat::Variant value);

  // ---- private attributes: creator code, odd group, element byte; a vr >= 0
  // is imposed on the attribute before the access
  bool ReadPrivateByteAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                                std::string &value, int vr);
  std::string PrivInfo(const std::string &code, unsigned short group, unsigned char element, int vr);
  bool SetPrivVR(int id, const std::string &code, unsigned short group, unsigned char element, int vr);
  bool CreatePrivateTag(int id, const std::string &code, unsigned short group, unsigned char element, int vr);
  bool ReadUnknownVRPrivAttrib(int id, const std::string &code, unsigned short group, unsigned char element,
                               std::string &value);
  int ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                           std::string **values, int vr);
  int ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                           short **values, int vr);
  int ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                           int **values, int vr);
  int ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                           float **values, int vr);
  int ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                           double **values, int vr);
  bool ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                            std::string &value, int vr);
  bool ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                            short &value, int vr);
  bool ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                            int &value, int vr);
  bool ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                            float &value, int vr);
  bool ReadPrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                            double &value, int vr);
  int ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                           unsigned char element, std::string **values, int vr);
  int ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                           unsigned char element, short **values, int vr);
  int ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                           unsigned char element, int **values, int vr);
  int ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                           unsigned char element, float **values, int vr);
  int ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                           unsigned char element, double **values, int vr);
  bool ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                            unsigned char element, std::string &value, int vr);
  bool ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                            unsigned char element, short &value, int vr);
  bool ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                            unsigned char element, int &value, int vr);
  bool ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                            unsigned char element, float &value, int vr);
  bool ReadPrivateAttribute(const std::string &file, const std::string &code, unsigned short group,
                            unsigned char element, double &value, int vr);
  bool WritePrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                             const plat::Variant &value, int vr);
  bool WritePrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element,
                             void *bytes, int length, int vr);
  bool AddPrivateValue(int id, const std::string &code, unsigned short group, unsigned char element,
                       const plat::Variant &value, int vr);
  bool DeletePrivateAttribute(int id, const std::string &code, unsigned short group, unsigned char element);

  // ---- pixel data
  int ReadPixels(int id, FRAMEDATA **frames, ProgressCallback progress = nullptr, void *userData = nullptr);
  int ReadPixels(const std::string &fileName, FRAMEDATA **frames, ProgressCallback progress = nullptr,
                 void *userData = nullptr);
  bool ReadInterceptSlope(int id, double &intercept, double &slope, int &frameIndex, int &frameCount);
  static void DeleteFrameData(FRAMEDATA *list, bool withBuffers);
  bool WritePixels(int id, FRAMEDATA *list, bool crop);
  bool WriteEncodedPixels(int id, FRAMEDATA *list, TRANSFER_SYNTAX code, bool crop);
  bool WriteStandardPixels(int id, FRAMEDATA *list, bool crop);
  bool RescalePixels(int id, int bits);
  std::string GetDicomUID(const std::string &serviceName);
  // The stream is read whole from its start; an odd length gets one zero byte.
  bool WritePDF(int id, std::istream &stream, const std::string &title);
  // Lets the host show the message boxes of WritePDF; headless programs leave it.
  static void (*ShowMessage)(const std::string &text);
  // The copy in a lossy target syntax has its values reduced to the
  // target's bits; one whose values can be negative (a signed pixel
  // representation, a rescale that makes them so, or a value below zero)
  // takes the rescale that gives them back, and the values' own meaning
  // (the program's pixel scale, the real-world value mapping) follows.
  int CopyMessage(int id, int target);
  bool CopyFile(int id, const std::string &newName);
  // The image window of the message in the records that a writer reads.
  struct WriteLayout {
    int rows = 0, columns = 0, bits = 0, frames = 1, rowOffset = 0, columnOffset = 0;
    bool crop = false;
  };

  // ---- what the stored values mean to every reader
  // A "US or SS" attribute (smallest and largest values, values mapped) in
  // the representation that the pixel representation asks.
  bool WritePixelValue(int id, unsigned long tag, int value, bool signedValues);
  // One item of the Real World Value Mapping Sequence: the stored values
  // from `first` to `last` x slope + intercept are the image's own values.
  struct ValueMapping {
    double slope = 1, intercept = 0;
    int first = 0, last = 0;
    bool signedValues = false;
    std::string explanation, label;
  };
  // The sequence of one item, replacing what was there.
  bool WriteValueMapping(int id, const ValueMapping &mapping);
  // After the stored values were changed so that a value before is the one
  // now x `slope` + `intercept`, every item maps the values now stored,
  // from `first` to `last`. A sequence with an item that maps through a
  // table is dropped.
  bool FollowValueMapping(int id, double slope, double intercept, int first, int last, bool signedValues);
  // The item of a map whose own values are its values as read (stored x
  // its rescale) x `scale`, over the whole stored range that its bits and
  // pixel representation declare.
  bool WriteMapScale(int id, double scale, const std::string &explanation);
  // The stored range of an image: 0..2^bits-1, or signed about zero.
  static void StoredRange(int bitsStored, bool signedValues, int &first, int &last);

  // ---- UIDs, listing, keywords, transfer syntax, multi-frame ordering
  static std::string createUID(int level, int number);
  plat::TStringList *ListFile(int id, int frame);
  plat::TStringList *ListFile(const std::string &fileName, int frame);
  void GetTagKeyword(unsigned long tag, std::string *keyword);
  bool SetTransferSyntax(int id, int syntax);
  void MultiframeScrollSortParameters(const std::string &fileName, int *echoes, int *slices, int *dynamics);
  static plat::MC_STATUS getPixelData(int id, unsigned long tag, void *userInfo, int dataSize,
                                      void *dataBuffer, int isFirst, int isLast);

  // Eight upper-case hexadecimal digits with "," after the fourth.
  static std::string TagText(unsigned long tag);

private:
  bool writeLayout(int id, FRAMEDATA *list, bool crop, WriteLayout &layout);
  bool writeColourLayout(int id, int bits);
  bool writeGreyLayout(int id);
  bool writeBitLayout(int id, int bits);
  bool writeRepresentation(int id, int bits);
  // How a lossy reduction changed the values: each value before (as read,
  // through its rescale) is about the one stored now x slope + intercept;
  // `rescaled` when the rescale written with them gives it back.
  struct Reduction {
    double slope = 1, intercept = 0;
    bool rescaled = false;
    bool changed = false;          // the values were written anew
    int smallest = 0, largest = 0; // stored now, where rescaled
    // the rescale and pixel scale the values had before
    double oldSlope = 1, oldIntercept = 0;
  };
  bool reducePixels(int id, int bits, bool keepSign, Reduction &reduction);
  // A copy's reduction on its working message, and the values' meaning
  // carried over to the copy made of it (the codec that makes the copy
  // takes the stored values as they are, and writes no rescale of its own).
  bool reduceForCopy(int id, int bits, Reduction &reduction);
  void carryMeaning(int copy, const Reduction &reduction);
  // ---- the last-error texts, one builder per shape; the first line (with
  // its own end) comes from the call site
  bool addTagPhrase(unsigned long tag, bool noBlank = false);
  void addStatusPhrase(plat::MC_STATUS status);
  // first, the toolkit's text of the status
  void failStatus(const char *first, plat::MC_STATUS status);
  // first, the tag as TagText, ".\n", the toolkit's text of the status
  void failTag(const char *first, unsigned long tag, plat::MC_STATUS status);
  // first, the tag as TagText, ".\nError:\n", the exception's text
  void failTag(const char *first, unsigned long tag, const std::exception &e);
  // first, the tag phrase, the status phrase
  void failRead(const char *first, unsigned long tag, plat::MC_STATUS status, bool noBlank = false);
  // the same naming the value (from 1) that failed
  void failReadValue(const char *first, unsigned long tag, int index, plat::MC_STATUS status);
  // first, the private attribute's PrivInfo, join, the toolkit's text of the status
  void failPrivate(const char *first, const std::string &info, plat::MC_STATUS status,
                   const char *join = "\n");
  // first, the system's text of the last error
  void failSystem(const std::string &first);
  // first in front of the text that the failed step left
  void prefixError(const char *first);

  // What an open reads: a file by name, with its progress report, or bytes in memory.
  struct ReadSource;
  int openFile(const ReadSource &source, bool header, unsigned long stopTag);
  int openMessage(const ReadSource &source, bool header);
  bool readBytes(int id, unsigned long tag, OtherBytesBlock &block);
  template <class T> bool readNumber(int id, unsigned long tag, T &value);
  template <class T> int readNumbers(int id, unsigned long tag, T **values);
  template <class T> bool convertText(const std::string &text, T &value, unsigned long tag);
  template <class T>
  int readPrivateNumbers(int id, const std::string &code, unsigned short group, unsigned char element,
                         T **values, int vr);
  template <class T>
  bool readPrivateNumber(int id, const std::string &code, unsigned short group, unsigned char element,
                         T &value, int vr);
  bool privateInfo(int id, const std::string &code, unsigned short group, unsigned char element, int vr,
                   int &reported, int &count);
  // defined in TagkitDetail.h, for the units that read by file name
  template <class Result, class Fn> Result byFile(const std::string &file, Result failure, Fn fn);

  std::string fLastError;
};
