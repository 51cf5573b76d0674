// What the stored values of an image mean, said where every reader looks:
// the smallest and largest values in the representation the pixel
// representation asks, and the Real World Value Mapping Sequence.

#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"

#include <memory>

using namespace plat;

// Turns scaling factors into the items of a Real World Value Mapping Sequence and keeps existing
// items true when the stored pixels are rescaled. WriteMapScale gathers the image's slope,
// intercept and pixel format, gets the value range from StoredRange and hands a filled
// ValueMapping to WriteValueMapping, which builds the items and attaches them. FollowValueMapping
// instead edits the items already in the object. Both paths write the first and last mapped values
// through WritePixelValue, since those two tags must carry the same signedness as the pixels.
bool DicomIO::WritePixelValue(int id, unsigned long tag, int value, bool signedValues) {
  // The representation has to be fixed as SS or US before the value goes in. A tag that already
  // has one is accepted, and the write goes ahead.
  const MC_STATUS st = MC_Set_Value_Representation(id, tag, signedValues ? SS : US);
  if (st != MC_NORMAL_COMPLETION && st != MC_VR_ALREADY_SET) {
    failTag("Failed to write value to tag: ", tag, st);
    return false;
  }
  return WriteAttribute(id, tag, Variant(value));
}

// A bit count outside 1 to 16 is taken as 16. With 12 bits the range is -2048 to 2047 signed and 0
// to 4095 unsigned.
void DicomIO::StoredRange(int bitsStored, bool signedValues, int &first, int &last) {
  const int bits = bitsStored < 1 || bitsStored > 16 ? 16 : bitsStored;
  first = signedValues ? -(1 << (bits - 1)) : 0;
  last = signedValues ? (1 << (bits - 1)) - 1 : (1 << bits) - 1;
}

bool DicomIO::WriteValueMapping(int id, const ValueMapping &m) {
  int item = OpenItem("ITEM"), unit = OpenItem("ITEM");
  // Holds references to both handles and passes each one that was opened to MC_Free_Item on every
  // way out, including when only one of the two could be opened.
  struct Free {
    int &a, &b;
    ~Free() {
      for (int *i : {&a, &b})
        if (*i >= 0)
          MC_Free_Item(i);
    }
  } release{item, unit};
  // The chain stops at the first write that fails. The unit is filled before it goes into the
  // item, and the item is attached to the object last, so an earlier failure leaves the object's
  // own sequence as it was.
  if (item < 0 || unit < 0)
    return false;
  // The program's maps carry no unit of their own.
  return WriteAttribute(unit, DicomTags::CodeValue, Variant("1")) &&
         WriteAttribute(unit, DicomTags::CodingSchemeDesignator, Variant("UCUM")) &&
         WriteAttribute(unit, DicomTags::CodeMeaning, Variant("no units")) &&
         WriteAttribute(item, DicomTags::LUTExplanation, Variant(m.explanation)) &&
         WriteAttribute(item, DicomTags::LUTLabel, Variant(m.label)) &&
         WritePixelValue(item, DicomTags::RealWorldValueFirstValueMapped, m.first, m.signedValues) &&
         WritePixelValue(item, DicomTags::RealWorldValueLastValueMapped, m.last, m.signedValues) &&
         WriteAttribute(item, DicomTags::RealWorldValueIntercept, Variant(m.intercept)) &&
         WriteAttribute(item, DicomTags::RealWorldValueSlope, Variant(m.slope)) &&
         WriteAttribute(item, DicomTags::MeasurementUnitsCodeSequence, Variant(unit)) &&
         WriteAttribute(id, DicomTags::RealWorldValueMappingSequence, Variant(item));
}

// Scales the whole line from stored to real values, so slope and intercept are both multiplied:
// slope 2 and intercept -10 with scale 0.5 give slope 1 and intercept -5.
bool DicomIO::WriteMapScale(int id, double scale, const std::string &explanation) {
  double intercept = 0, slope = 1;
  int frame = 0, frames = 1, stored = 16, representation = 0;
  ReadInterceptSlope(id, intercept, slope, frame, frames);
  ReadAttribute(id, DicomTags::BitsStored, stored);
  ReadAttribute(id, DicomTags::PixelRepresentation, representation);
  ValueMapping m;
  m.slope = scale * slope;
  m.intercept = scale * intercept;
  m.signedValues = representation == 1;
  StoredRange(stored, m.signedValues, m.first, m.last);
  m.explanation = explanation.empty() ? "Map values" : explanation;
  m.label = "VELM_MAP";
  return WriteValueMapping(id, m);
}

// The old stored value equals slope * new + intercept, and this is put into each item's own line.
// An item with slope 2 and intercept 1, followed by 0.5 and 10, becomes slope 1 and intercept 21:
// new value 4 was 12 before, and both give 25.
bool DicomIO::FollowValueMapping(int id, double slope, double intercept, int first, int last,
                                 bool signedValues) {
  int *items = nullptr;
  const int n = ReadAttribute(id, DicomTags::RealWorldValueMappingSequence, &items);
  const std::unique_ptr<int[]> held(items);
  if (n <= 0)
    return true;
  // The items are those of the sequence itself: what is written to them
  // stays in the object.
  for (int k = 0; k < n; ++k) {
    // This pass only checks, so no item is changed until all are known to be linear. One item with
    // a lookup table, or without slope or intercept, removes the whole sequence, because a table
    // cannot follow a change of slope.
    double s = 0, b = 0, table = 0;
    if (ReadAttribute(items[k], DicomTags::RealWorldValueLUTData, table) ||
        !ReadAttribute(items[k], DicomTags::RealWorldValueSlope, s) ||
        !ReadAttribute(items[k], DicomTags::RealWorldValueIntercept, b))
      return DeleteAttribute(id, DicomTags::RealWorldValueMappingSequence);
  }
  // The reads need no check here, as the pass above has already read both values from every item.
  for (int k = 0; k < n; ++k) {
    double s = 0, b = 0;
    ReadAttribute(items[k], DicomTags::RealWorldValueSlope, s);
    ReadAttribute(items[k], DicomTags::RealWorldValueIntercept, b);
    if (!WriteAttribute(items[k], DicomTags::RealWorldValueSlope, Variant(s * slope)) ||
        !WriteAttribute(items[k], DicomTags::RealWorldValueIntercept, Variant(s * intercept + b)) ||
        // the range of the values before may not fit the representation now
        !DeleteAttribute(items[k], DicomTags::RealWorldValueFirstValueMapped) ||
        !DeleteAttribute(items[k], DicomTags::RealWorldValueLastValueMapped) ||
        !WritePixelValue(items[k], DicomTags::RealWorldValueFirstValueMapped, first, signedValues) ||
        !WritePixelValue(items[k], DicomTags::RealWorldValueLastValueMapped, last, signedValues))
      return false;
  }
  return true;
}
