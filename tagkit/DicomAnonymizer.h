#pragma once
// DicomAnonymizer: builds anonymised, derived and secondary-capture copies of
// DICOM images. Anonymize builds a NEW message from a white list of modules
// filled from the parsed source and the replacement values; UnIdentify
// overwrites the identifying attributes of an object in place. Across calls
// the patient, study and series identity is renewed only when the source's
// patient, study or series changes.

#include "platform/dicomtk/DicomToolkit.h"

#include <memory>
#include <string>
#include <vector>

class DicomParser;
struct frameInfo;

class DicomAnonymizer {
public:
  DicomAnonymizer();
  ~DicomAnonymizer();
  // A copy takes every value, flag, counter, key, UID and id, but not the
  // parser: it parses its next source afresh.
  DicomAnonymizer(const DicomAnonymizer &other);
  DicomAnonymizer &operator=(const DicomAnonymizer &other);

  DicomParser *getParser() const { return parser.get(); }
  void setParser(DicomParser *p);
  std::string GetLastError() const { return lastError; }

  std::string getPatNam() const { return PatNam; }
  void setPatNam(std::string v) { PatNam = std::move(v); }
  std::string getPatID() const { return PatID; }
  void setPatID(std::string v) {
    PatID = std::move(v);
    patIDGiven = true;
  }
  std::string getBirthDate() const { return BirthDate; }
  void setBirthDate(std::string v) { BirthDate = std::move(v); }
  std::string getAccNo() const { return AccNo; }
  void setAccNo(std::string v) { AccNo = std::move(v); }
  std::string getSerDesc() const { return SerDesc; }
  void setSerDesc(std::string v) { SerDesc = std::move(v); }
  std::string getStuDesc() const { return StuDesc; }
  void setStuDesc(std::string v) { StuDesc = std::move(v); }
  void setProtNam(std::string v) { ProtNam = std::move(v); }
  std::string getImCom() const { return ImCom; }
  void setImCom(std::string v) { ImCom = std::move(v); }

  bool getAPatNam() const { return APatNam; }
  void setAPatNam(bool v) { APatNam = v; }
  bool getAPatID() const { return APatID; }
  void setAPatID(bool v) { APatID = v; }
  bool getABirthDate() const { return ABirthDate; }
  void setABirthDate(bool v) { ABirthDate = v; }
  bool getAAccNo() const { return AAccNo; }
  void setAAccNo(bool v) { AAccNo = v; }
  bool getASerDesc() const { return ASerDesc; }
  void setASerDesc(bool v) { ASerDesc = v; }
  bool getAStuDesc() const { return AStuDesc; }
  void setAStuDesc(bool v) { AStuDesc = v; }
  void setAProtNam(bool v) { AProtNam = v; }
  bool getAImCom() const { return AImCom; }
  void setAImCom(bool v) { AImCom = v; }

  int getSerNum() const { return SerNum; }
  void setSerNum(int v) { SerNum = v; }
  int getStuID() const { return StuID; }
  void setStuID(int v) { StuID = v; }

  int Anonymize(int sourceId, int *newId, int frameIndex);
  bool UnIdentify(int id);
  void NextPatient();
  void NextStudy();
  void NextSeries();

  // Module builders: each writes one module into the new message.
  int createPatient();
  int createStudy();
  int createSeries();
  int createGeneralImage();
  int createImagePixel();
  int createSOP();
  int createFrameOfReference();
  int createGeneralEquipment();
  int createMRImage();
  int createCTImage();
  int createSCEquipment();
  int createSCImage();
  int createImagePlane();
  int createContrast();
  int createPrivate();

  static plat::MC_STATUS setBytes(int id, unsigned long tag, int isFirst, void *userInfo, int *dataSize,
                                  void **dataBuffer, int *isLast);
  static plat::MC_STATUS setOtherBytes(int id, unsigned long tag, int isFirst, void *userInfo, int *dataSize,
                                       void **dataBuffer, int *isLast);

  // The chunk state of a value written through setBytes.
  struct PixelChunks {
    const unsigned short *data = nullptr;
    unsigned char *narrow = nullptr; // low bytes of the current chunk, owned
    int count = 0;
    int position = 0;
    int bitsAllocated = 16;
  };
  // The chunk state of a byte block written through setOtherBytes.
  struct ByteChunks {
    const unsigned char *data = nullptr;
    int length = 0;
    int position = 0;
    unsigned char pad[2] = {0, 0}; // an odd last byte with its pad, so the block is never read past its end
  };

private:
  static bool stored(plat::MC_STATUS status);
  void renew();
  void freeNarrow();
  int fail(const char *text, plat::MC_STATUS status);
  // Writers of the common module rules: an empty text is a present attribute
  // without value; split writes append one value per backslash piece.
  int putText(unsigned long tag, const std::string &value, const char *failText);
  int putNull(unsigned long tag, const char *failText);
  int putInt(unsigned long tag, int value, const char *failText);
  int appendText(unsigned long tag, const std::string &value, const char *failText);
  int appendInt(unsigned long tag, int value, const char *failText);
  int putSplit(unsigned long tag, const std::string &value, const char *failText);
  int putSamples(unsigned long tag, const unsigned short *data, int count, int bits, const char *failText);
  int sopClass(const char *service);
  int addBlock(const char *creator, unsigned short group, const char *failText);
  int addElement(const char *creator, unsigned short group, unsigned char element, plat::MC_VR vr,
                 const char *failText);

  int sourceMsgId = -1;
  int newMsgId = -1;
  char sopClassUID[129] = {0};
  int SerNum = 0;
  int imageCounter = 0;
  int StuID = 0;
  bool patIDGiven = false;
  std::string PatNam = "Anonymous", PatID = "1", BirthDate = "19000101", AccNo = "0", SerDesc, StuDesc,
              ProtNam, ImCom;
  bool APatNam = true, APatID = true, ABirthDate = true, AAccNo = true, ASerDesc = true, AStuDesc = true,
       AProtNam = true, AImCom = true;
  std::string newStudyUID, newSeriesUID;
  std::string lastError;
  std::unique_ptr<DicomParser> parser;
  PixelChunks pixelChunks;
  ByteChunks byteChunks;
  frameInfo *currentFrame = nullptr;
  int frameIndex = 0;
  std::string lastPatientID, lastStudyUID, lastSeriesUID;
};
