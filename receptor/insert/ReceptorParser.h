#pragma once
// ReceptorParser: the DICOM parser as the receiving service runs it. It
// differs from the workstation's in what it stores:
//   - an absent or empty Patient ID fails the parse (nothing is stored);
//   - repetition and echo time, averages, slice spacing, flip angle, patient
//     size and weight are read as numbers and kept in their shortest decimal
//     form ("2000", "0.5"), not as the message's text;
//   - the vendor's private diffusion values (b-value, gradient direction) are
//     read as numbers as well.

#include "tagkit/DicomParser.h"

class ReceptorParser : public DicomParser {
public:
  explicit ReceptorParser(int id) : DicomParser(id) {}

  int ParseForInsert();
  int parsePhilipsPrivateTags(DicomIO &io, frameInfo *f, int item) override;

private:
  void keepNumbersAsDecimalText();
  void setSliceSpacing();
};
