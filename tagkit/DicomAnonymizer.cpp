// The anonymiser object: renewal of patient, study and series identity, the
// in-place UnIdentify, the building of a new message and the chunk writers.

#include "tagkit/DicomAnonymizer.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"
#include "tagkit/TagkitDetail.h"

#include <cstdlib>
#include <cstring>

using namespace plat;

DicomAnonymizer::DicomAnonymizer() = default;

DicomAnonymizer::~DicomAnonymizer() { freeNarrow(); }

DicomAnonymizer::DicomAnonymizer(const DicomAnonymizer &other) { *this = other; }

DicomAnonymizer &DicomAnonymizer::operator=(const DicomAnonymizer &o) {
  if (this == &o)
    return *this;
  sourceMsgId = o.sourceMsgId;
  newMsgId = o.newMsgId;
  std::memcpy(sopClassUID, o.sopClassUID, sizeof sopClassUID);
  SerNum = o.SerNum;
  imageCounter = o.imageCounter;
  StuID = o.StuID;
  patIDGiven = o.patIDGiven;
  PatNam = o.PatNam, PatID = o.PatID, BirthDate = o.BirthDate, AccNo = o.AccNo, SerDesc = o.SerDesc,
  StuDesc = o.StuDesc, ProtNam = o.ProtNam, ImCom = o.ImCom;
  APatNam = o.APatNam, APatID = o.APatID, ABirthDate = o.ABirthDate, AAccNo = o.AAccNo, ASerDesc = o.ASerDesc,
  AStuDesc = o.AStuDesc, AProtNam = o.AProtNam, AImCom = o.AImCom;
  newStudyUID = o.newStudyUID;
  newSeriesUID = o.newSeriesUID;
  lastError = o.lastError;
  // the parser and everything pointing into it stay with their owner
  parser.reset();
  currentFrame = nullptr;
  freeNarrow();
  pixelChunks = PixelChunks();
  byteChunks = ByteChunks();
  frameIndex = o.frameIndex;
  lastPatientID = o.lastPatientID;
  lastStudyUID = o.lastStudyUID;
  lastSeriesUID = o.lastSeriesUID;
  return *this;
}

void DicomAnonymizer::setParser(DicomParser *p) {
  currentFrame = nullptr;
  parser.reset(p);
}

void DicomAnonymizer::freeNarrow() {
  std::free(pixelChunks.narrow);
  pixelChunks.narrow = nullptr;
}

int DicomAnonymizer::fail(const char *text, MC_STATUS status) {
  lastError = text;
  return status;
}

// ---- renewal

void DicomAnonymizer::NextPatient() {
  StuID = 1;
  if (!patIDGiven)
    PatID = DicomIO::createUID(0, 0);
  if (parser)
    lastPatientID = parser->patient.PatientID;
  NextStudy();
}

void DicomAnonymizer::NextStudy() {
  SerNum = 1;
  ++StuID;
  newStudyUID = DicomIO::createUID(1, StuID);
  if (parser)
    lastStudyUID = parser->study.StudyInstanceUID;
  NextSeries();
}

void DicomAnonymizer::NextSeries() {
  imageCounter = 1;
  ++SerNum;
  newSeriesUID = DicomIO::createUID(2, SerNum);
  if (parser)
    lastSeriesUID = parser->series.SeriesInstanceUID;
}

void DicomAnonymizer::renew() {
  if (lastPatientID != parser->patient.PatientID)
    NextPatient();
  else if (lastStudyUID != parser->study.StudyInstanceUID)
    NextStudy();
  else if (lastSeriesUID != parser->series.SeriesInstanceUID)
    NextSeries();
}

// ---- in place

namespace {
template <size_t N> void CopyInto(char (&field)[N], const std::string &text) {
  size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}
} // namespace

bool DicomAnonymizer::UnIdentify(int id) {
  if (parser)
    parser->SetNewMsgFileItem(id);
  else
    parser = std::make_unique<DicomParser>(id);
  int st = parser->ParseForInsert();
  if (st != 1) {
    lastError = std::string("Could not parse original image.") + "\n" + MC_Error_Message(st);
    return false;
  }
  renew();
  currentFrame = &parser->frame;

  auto write = [&](unsigned long tag, const std::string &value, const char *failText) {
    MC_STATUS s =
        value.empty() ? MC_Set_Value_To_NULL(id, tag) : MC_Set_Value_From_String(id, tag, value.c_str());
    if (!stored(s)) {
      lastError = std::string(failText) + "\n" + MC_Error_Message(s);
      return false;
    }
    return true;
  };
  auto substitute = [](std::string &value, const char *text) {
    if (value.empty())
      value = text;
  };
  if (APatNam) {
    substitute(PatNam, "Anonymous");
    if (!write(DicomTags::PatientName, PatNam, "Failed setting patient name."))
      return false;
    CopyInto(parser->patient.PatientName, PatNam);
  }
  if (APatID) {
    substitute(PatID, "Anonymous");
    if (!write(DicomTags::PatientID, PatID, "Failed setting patient id."))
      return false;
    CopyInto(parser->patient.PatientID, PatID);
  }
  if (ABirthDate) {
    substitute(BirthDate, "19000101");
    if (!write(DicomTags::PatientBirthDate, BirthDate, "Failed setting patient birth date."))
      return false;
    int32_t date = 0;
    if (!TryStrToInt(BirthDate, date)) {
      // a date the record cannot hold is reported here, not raised past the caller
      lastError = "Failed setting patient birth date.\n'" + BirthDate + "' is not a valid integer value";
      return false;
    }
    parser->patient.PatientBirthDate = date;
  }
  if (AAccNo) {
    substitute(AccNo, "1");
    if (!write(DicomTags::AccessionNumber, AccNo, "Failed setting accession number."))
      return false;
    CopyInto(parser->study.AccessionNumber, AccNo);
  }
  if (ASerDesc) {
    if (!write(DicomTags::SeriesDescription, SerDesc, "Failed setting series description."))
      return false;
    CopyInto(parser->series.SeriesDescription, SerDesc);
  }
  if (AStuDesc) {
    if (!write(DicomTags::StudyDescription, StuDesc, "Failed setting study description."))
      return false;
    CopyInto(parser->study.StudyDescription, StuDesc);
  }
  if (AProtNam) {
    if (!write(DicomTags::ProtocolName, ProtNam, "Failed setting protocol name."))
      return false;
    CopyInto(parser->series.ProtocolName, ProtNam);
  }
  if (AImCom) {
    if (!write(DicomTags::ImageComments, ImCom, "Failed setting image comments."))
      return false;
    CopyInto(parser->frame.ImageComments, ImCom);
  }
  if (!write(DicomTags::StudyInstanceUID, newStudyUID, "Failed setting study instance uid."))
    return false;
  CopyInto(parser->study.StudyInstanceUID, newStudyUID);
  if (!write(DicomTags::SeriesInstanceUID, newSeriesUID, "Failed setting Series Instance UID."))
    return false;
  CopyInto(parser->series.SeriesInstanceUID, newSeriesUID);
  const std::string sop = DicomIO::createUID(3, imageCounter);
  if (!write(DicomTags::SOPInstanceUID, sop, "Failed setting SOP Instance UID."))
    return false;
  CopyInto(parser->image.SOPInstanceUID, sop);
  ++imageCounter;
  return true;
}

// ---- building a new message

int DicomAnonymizer::Anonymize(int sourceId, int *newId, int index) {
  frameIndex = index;
  sourceMsgId = sourceId;
  if (!parser || index == 0) {
    if (!parser)
      parser = std::make_unique<DicomParser>(sourceId);
    else
      parser->SetNewMsgFileItem(sourceId);
    currentFrame = nullptr;
    int st = parser->ParseForInsert();
    if (st == 1)
      st = parser->ParseForAnonymize();
    if (st != 1) {
      lastError = "Could not parse original image.";
      return st;
    }
  }
  renew();
  currentFrame = &parser->frame;
  for (int k = 0; k < index; ++k) {
    currentFrame = currentFrame->next;
    if (!currentFrame) {
      lastError = "Requested frame number out of range";
      return MC_CANNOT_COMPLY;
    }
  }
  MC_STATUS st = MC_Open_Empty_Message(&newMsgId);
  if (st != MC_NORMAL_COMPLETION) {
    lastError = "Could not create empty message.";
    return st;
  }
  // A message that could not be built completely is never handed out.
  tagkit::detail::ObjectHandle built = tagkit::detail::MessageHandle(newMsgId);
  auto abandon = [&](int status) {
    newMsgId = -1;
    return status;
  };
  {
    DicomIO io;
    if (!io.SetTransferSyntax(newMsgId, EXPLICIT_LITTLE_ENDIAN)) {
      lastError = io.GetfLastError();
      return abandon(MC_CANNOT_COMPLY);
    }
  }
  using Module = int (DicomAnonymizer::*)();
  struct Step {
    Module module;
    const char *prefix;
  };
  auto run = [&](std::initializer_list<Step> steps) {
    for (const Step &s : steps) {
      int r = (this->*s.module)();
      if (r != 1) {
        lastError = s.prefix + lastError;
        return r;
      }
    }
    return 1;
  };
  int r = run({{&DicomAnonymizer::createPatient, "Could not create patient information.\n"},
               {&DicomAnonymizer::createStudy, "Could not create study information.\n"},
               {&DicomAnonymizer::createSeries, "Could not create series information.\n"},
               {&DicomAnonymizer::createGeneralImage, "Could not insert general image information.\n"},
               {&DicomAnonymizer::createImagePixel, "Could not insert pixel information.\n"},
               {&DicomAnonymizer::createSOP, "Could not insert SOP information.\n"}});
  if (r != 1)
    return abandon(r);

  char mr[65], enhancedMr[65], ct[65], enhancedCt[65];
  const struct {
    const char *service;
    char *uid;
  } lookups[] = {{"STANDARD_MR", mr},
                 {"ENHANCED_MR_IMAGE", enhancedMr},
                 {"STANDARD_CT", ct},
                 {"ENHANCED_CT_IMAGE", enhancedCt}};
  for (const auto &l : lookups) {
    st = MC_Get_UID_From_MergeCOM_Service(l.service, sopClassUID, 64);
    if (st != MC_NORMAL_COMPLETION) {
      lastError = "Failed to get SOP Class UID";
      return abandon(st);
    }
    std::strcpy(l.uid, sopClassUID);
  }
  const char *cls = parser->image.SOPClassUID;
  const bool isMr = std::strcmp(cls, mr) == 0 || std::strcmp(cls, enhancedMr) == 0;
  const bool isCt = std::strcmp(cls, ct) == 0 || std::strcmp(cls, enhancedCt) == 0;
  if (isMr || isCt)
    r = run({{&DicomAnonymizer::createFrameOfReference, "Could not insert frame of reference.\n"},
             {&DicomAnonymizer::createGeneralEquipment, "Could not insert general equipment information.\n"},
             isMr ? Step{&DicomAnonymizer::createMRImage, "Could not insert MR Specific information.\n"}
                  : Step{&DicomAnonymizer::createCTImage, "Could not insert CT Specific information.\n"}});
  else
    r = run({{&DicomAnonymizer::createSCEquipment, "Could not insert SC equipment information.\n"},
             {&DicomAnonymizer::createSCImage, "Could not insert SC specific information.\n"}});
  if (r == 1)
    r = run({{&DicomAnonymizer::createImagePlane, "Could not insert image plane information.\n"},
             {&DicomAnonymizer::createContrast, "Could not insert contrast information.\n"},
             {&DicomAnonymizer::createPrivate, "Could not create Private tags.\n"}});
  if (r != 1)
    return abandon(r);
  *newId = built.release();
  ++imageCounter;
  return 1;
}

// ---- chunk writers

MC_STATUS DicomAnonymizer::setBytes(int, unsigned long, int isFirst, void *userInfo, int *dataSize,
                                    void **dataBuffer, int *isLast) {
  auto *c = static_cast<PixelChunks *>(userInfo);
  if (!c)
    return MC_CANNOT_COMPLY;
  if (isFirst)
    c->position = 0;
  const int remaining = c->count - c->position;
  const int n = remaining <= 16192 ? remaining : 16192;
  *isLast = remaining <= 16192 ? 1 : 0;
  if (c->bitsAllocated >= 9) {
    *dataBuffer = const_cast<unsigned short *>(c->data + c->position);
    *dataSize = 2 * n;
  } else {
    std::free(c->narrow);
    const int bytes = n + (n & 1);
    c->narrow = static_cast<unsigned char *>(std::malloc(size_t(bytes > 0 ? bytes : 1)));
    if (!c->narrow)
      return MC_CANNOT_COMPLY;
    for (int k = 0; k < n; ++k)
      c->narrow[k] = static_cast<unsigned char>(c->data[c->position + k] & 0xFF);
    if (n & 1)
      c->narrow[n] = 0;
    *dataBuffer = c->narrow;
    *dataSize = bytes;
  }
  c->position += n;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS DicomAnonymizer::setOtherBytes(int, unsigned long, int isFirst, void *userInfo, int *dataSize,
                                         void **dataBuffer, int *isLast) {
  auto *c = static_cast<ByteChunks *>(userInfo);
  if (!c)
    return MC_CANNOT_COMPLY;
  if (isFirst)
    c->position = 0;
  const int remaining = c->length - c->position;
  if (remaining > 16192) {
    *dataBuffer = const_cast<unsigned char *>(c->data + c->position);
    *dataSize = 16192;
    *isLast = 0;
    c->position += 16192;
    return MC_NORMAL_COMPLETION;
  }
  *isLast = 1;
  if (remaining & 1) {
    // the even part straight from the block; the odd last byte would need a
    // pad beyond the block's end, so it goes out with its pad in the next call
    if (remaining > 1) {
      *dataBuffer = const_cast<unsigned char *>(c->data + c->position);
      *dataSize = remaining - 1;
      *isLast = 0;
      c->position += remaining - 1;
      return MC_NORMAL_COMPLETION;
    }
    c->pad[0] = c->data[c->position];
    c->pad[1] = 0;
    *dataBuffer = c->pad;
    *dataSize = 2;
  } else {
    *dataBuffer = const_cast<unsigned char *>(c->data + c->position);
    *dataSize = remaining;
  }
  c->position += remaining;
  return MC_NORMAL_COMPLETION;
}
