#pragma once
// Series whose values can be negative, as scanners and earlier builds write
// them, for the lossy copies: a signed MR image, a CT image stored unsigned
// under an intercept of -1024, a t map stored signed with the program's
// pixel scale and a value mapping, and maps of an earlier build stored
// unsigned with both, under a rescale slope of 1 and of 2. Each is a complete MR image that dciodvfy accepts;
// beside them, a lossy copy read back as any reader reads it.

#include "testsupport/DcmtkPixels.h"
#include "testsupport/DicomValidator.h"

#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrfd.h>
#include <dcmtk/dcmdata/dcvrss.h>
#include <dcmtk/dcmdata/dcvrus.h>
#include <dcmtk/dcmjpeg/djdecode.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace velm_test {

struct SignedSource {
  const char *name;
  int representation;
  double intercept;    // the rescale's
  float pixScale;      // 0: none
  int lowest, highest; // stored values, a ramp between them
  double slope = 1;    // the rescale's (a whole number)
};

inline const SignedSource kSignedSources[] = {
    {"signed MR", 1, 0, 0, -900, 1500},
    {"CT", 0, -1024, 0, 0, 3000},
    {"t map", 1, 0, 0.002f, -26000, 22000},
    {"map of an earlier build", 0, 0, 0.01f, 0, 30000},
    {"map of an earlier build under a rescale slope", 0, 0, 0.01f, 0, 15000, 2},
};

// The real values of sample k of an 8 x 8 source: its modality values
// times its pixel scale.
inline double RealValue(const SignedSource &s, int k) {
  const double stored = s.lowest + double(s.highest - s.lowest) * k / 63.0;
  return (std::round(stored) * s.slope + s.intercept) * (s.pixScale ? s.pixScale : 1.0);
}

inline bool WriteSignedSource(const std::string &path, const SignedSource &s, ValidMR m) {
  m.side = 8;
  if (!WriteValidMR(path, m))
    return false;
  DcmFileFormat file;
  if (!file.loadFile(path.c_str()).good())
    return false;
  DcmDataset *d = file.getDataset();
  std::vector<Uint16> pixels(64);
  for (int k = 0; k < 64; ++k)
    pixels[size_t(k)] = Uint16(Sint16(std::lround(s.lowest + double(s.highest - s.lowest) * k / 63.0)));
  bool ok = d->putAndInsertUint16(DCM_BitsStored, 16).good() &&
            d->putAndInsertUint16(DCM_HighBit, 15).good() &&
            d->putAndInsertUint16(DCM_PixelRepresentation, Uint16(s.representation)).good() &&
            d->putAndInsertUint16Array(DCM_PixelData, pixels.data(), 64).good() &&
            d->putAndInsertString(DCM_RescaleIntercept, std::to_string(int(s.intercept)).c_str()).good() &&
            d->putAndInsertString(DCM_RescaleSlope, std::to_string(int(s.slope)).c_str()).good();
  if (ok && s.pixScale) {
    // The program's block, and one item mapping the stored values.
    ok = d->putAndInsertString(DcmTag(0x0077, 0x0010, EVR_LO), "AMB_Velm_ATT").good() &&
         d->putAndInsertFloat32(DcmTag(0x0077, 0x1001, EVR_FL), s.pixScale).good();
    DcmItem *item = nullptr, *unit = nullptr;
    ok = ok && d->findOrCreateSequenceItem(DCM_RealWorldValueMappingSequence, item, 0).good() &&
         item->putAndInsertString(DCM_LUTExplanation, "Map values").good() &&
         item->putAndInsertString(DCM_LUTLabel, "VELM_MAP").good() &&
         item->putAndInsertFloat64(DCM_RealWorldValueSlope, s.slope * double(s.pixScale)).good() &&
         item->putAndInsertFloat64(DCM_RealWorldValueIntercept, s.intercept * double(s.pixScale)).good() &&
         item->findOrCreateSequenceItem(DCM_MeasurementUnitsCodeSequence, unit, 0).good() &&
         unit->putAndInsertString(DCM_CodeValue, "1").good() &&
         unit->putAndInsertString(DCM_CodingSchemeDesignator, "UCUM").good() &&
         unit->putAndInsertString(DCM_CodeMeaning, "no units").good();
    for (const auto &[key, value] :
         {std::pair{DCM_RealWorldValueFirstValueMapped, s.representation ? -32768 : 0},
          std::pair{DCM_RealWorldValueLastValueMapped, s.representation ? 32767 : 65535}}) {
      if (!ok)
        break;
      if (s.representation) {
        auto *e = new DcmSignedShort(DcmTag(key, EVR_SS));
        e->putSint16(Sint16(value));
        ok = item->insert(e, true).good();
      } else {
        auto *e = new DcmUnsignedShort(DcmTag(key, EVR_US));
        e->putUint16(Uint16(value));
        ok = item->insert(e, true).good();
      }
    }
  }
  return ok && file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good();
}

// A copy as other readers find it: its modality values (stored x rescale,
// as DCMTK's image layer takes the header), and the real values through
// its first value mapping item (empty when it has none).
struct ReadCopy {
  std::vector<double> modality, mapped;
  std::string syntax;
};

inline ReadCopy ReadLossyCopy(const std::string &path) {
  DJDecoderRegistration::registerCodecs();
  ReadCopy r;
  DcmFileFormat file;
  if (!file.loadFile(path.c_str()).good())
    return r;
  OFString syntax;
  file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, syntax);
  r.syntax = syntax.c_str();
  DcmDataset *d = file.getDataset();
  Float64 rs = 1, ri = 0;
  d->findAndGetFloat64(DCM_RescaleSlope, rs);
  d->findAndGetFloat64(DCM_RescaleIntercept, ri);
  DicomImage image(&file, d->getOriginalXfer());
  r.modality = ModalityValues(image);
  DcmItem *item = nullptr;
  Float64 ws = 0, wi = 0;
  if (d->findAndGetSequenceItem(DCM_RealWorldValueMappingSequence, item, 0).good() &&
      item->findAndGetFloat64(DCM_RealWorldValueSlope, ws).good() &&
      item->findAndGetFloat64(DCM_RealWorldValueIntercept, wi).good())
    for (double v : r.modality)
      r.mapped.push_back(std::round((v - ri) / rs) * ws + wi);
  return r;
}

// "" when the copy gives every value of the source back, as DCMTK reads it
// (for values that can be negative), through its value mapping where the
// source had one, and as the program
// reads it (`program`: its values times its pixel scale): within `steps` of the 8-bit
// reduction's steps, and no value farther from zero than that of another
// sign.
inline std::string LossyFindings(const std::string &file, const SignedSource &s, double steps,
                                 const std::vector<double> &program) {
  const ReadCopy copy = ReadLossyCopy(file);
  const double scale = s.pixScale ? s.pixScale : 1.0;
  const double lo = std::min(0.0, RealValue(s, 0)), hi = std::max(0.0, RealValue(s, 63));
  const double tolerance = steps * (hi - lo) / 254.0 + scale;
  std::vector<double> modality = copy.modality;
  for (double &v : modality)
    v *= scale;
  std::string findings;
  const std::pair<const char *, const std::vector<double> *> readers[] = {
      {"DCMTK", &modality}, {"the mapping", &copy.mapped}, {"the program", &program}};
  for (const auto &[reader, values] : readers) {
    if (values == &copy.mapped && !s.pixScale)
      continue;
    // Values that cannot be negative keep the plain reduction, divided by
    // their largest value without a rescale: only the program's pixel
    // scale and the mapping say what they are.
    if (values == &modality && s.representation == 0 && s.intercept >= 0)
      continue;
    if (values->size() != 64) {
      findings += std::string(reader) + " read " + std::to_string(values->size()) + " values; ";
      continue;
    }
    int wrong = 0, first = -1;
    for (int k = 0; k < 64; ++k) {
      const double want = RealValue(s, k), got = (*values)[size_t(k)];
      if (std::fabs(got - want) > tolerance || (std::fabs(want) > tolerance && (got < 0) != (want < 0)))
        first = first < 0 ? k : first, ++wrong;
    }
    if (wrong)
      findings += std::string(reader) + ": " + std::to_string(wrong) + " of 64 wrong, the first " +
                  std::to_string((*values)[size_t(first)]) + " for " + std::to_string(RealValue(s, first)) +
                  "; ";
  }
  return findings;
}

} // namespace velm_test
