#pragma once
// The reads that the program makes of an opened DICOM object: the common
// attributes as text, numbers and arrays, the pixels, the listing, and the
// parser's passes for the database and the anonymiser.

#include "platform/rtl/Classes.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"

#include <memory>
#include <string>

namespace fuzzsupport {

inline void ReadCommonAttributes(DicomIO &io, int id) {
  for (unsigned long tag :
       {DicomTags::SOPClassUID, DicomTags::SOPInstanceUID, DicomTags::StudyInstanceUID,
        DicomTags::SeriesInstanceUID, DicomTags::PatientName, DicomTags::PatientID, DicomTags::Modality,
        DicomTags::StudyDate, DicomTags::SeriesDescription, DicomTags::ImageType,
        DicomTags::PhotometricInterpretation, DicomTags::SpecificCharacterSet}) {
    std::string text;
    io.ReadAttribute(id, tag, text);
  }
  for (unsigned long tag :
       {DicomTags::Rows, DicomTags::Columns, DicomTags::BitsAllocated, DicomTags::NumberOfFrames,
        DicomTags::SamplesPerPixel, DicomTags::InstanceNumber}) {
    int value = 0;
    io.ReadAttribute(id, tag, value);
    short narrow = 0;
    io.ReadAttribute(id, tag, narrow);
  }
  for (unsigned long tag : {DicomTags::ImagePositionPatient, DicomTags::ImageOrientationPatient,
                            DicomTags::PixelSpacing, DicomTags::WindowCenter, DicomTags::WindowWidth}) {
    double *values = nullptr;
    if (io.ReadAttribute(id, tag, &values) > 0)
      delete[] values;
    std::string *texts = nullptr;
    if (io.ReadAttribute(id, tag, &texts) > 0)
      delete[] texts;
  }
  unsigned char *bytes = nullptr;
  int length = 0;
  if (io.ReadByteAttribute(id, DicomTags::PixelData, &bytes, length))
    delete[] bytes;
  double intercept = 0, slope = 1;
  int frame = 0, frames = 1;
  io.ReadAttribute(id, DicomTags::NumberOfFrames, frames);
  io.ReadInterceptSlope(id, intercept, slope, frame, frames);
}

// The listing does not depend on how the object was read: one target runs it.
inline void ReadPixelsAndParse(DicomIO &io, int id, bool list) {
  FRAMEDATA *frames = nullptr;
  if (io.ReadPixels(id, &frames) > 0)
    DicomIO::DeleteFrameData(frames, true);
  if (list)
    delete io.ListFile(id, 0);
  DicomParser parser(id);
  parser.ParseForInsert();
  parser.ParseForAnonymize();
}

} // namespace fuzzsupport
