#pragma once
// Steps the database savers share: the compression table, multi-valued
// geometry attributes, the pixel frame of an image, the private blocks and
// the secondary-capture time stamp.

#include "platform/dicomtk/DicomToolkit.h"

#include <optional>
#include <string>

class DicomIO;
class ImagePar;
class WinDomainInterface;
class nImage;
struct FRAMEDATA;

namespace studybase::detail {

inline constexpr const char *kVelmCreator = "AMB_Velm_ATT";
inline constexpr const char *kCoRegCreator = "AMB_CoReg_ATT";
inline constexpr unsigned short kPrivateGroup = 0x0077;
inline constexpr const char *kExplicitLittleEndianUid = "1.2.840.10008.1.2.1";

// 0 none, 1 JPEG lossless, 2 JPEG baseline, 3 RLE; anything else none.
plat::TRANSFER_SYNTAX SyntaxOf(int compression);
// Sets the syntax of the index; one that cannot be set falls back to
// Explicit VR Little Endian. False when that fails too.
bool SetCompression(DicomIO &io, int id, int compression);

// A backslash-separated text as the attribute's values. Absent text writes
// nothing (true). `strict`: a failed write answers false; otherwise the
// splitting just stops.
bool WriteMulti(DicomIO &io, int id, unsigned long tag, const std::optional<std::string> &text, bool strict);
// Pixel Spacing from the record, when it carries a spacing text or a
// spacing other than 1.0.
bool WriteSpacing(DicomIO &io, int id, const ImagePar &par, bool strict);

// Rows, Columns and the frame of the image's planes (not owned by the
// frame). A square buffer is written centred-in-square (`crop` true); any
// other as height x width.
bool ImageFrame(DicomIO &io, int id, const nImage &image, FRAMEDATA &frame, bool &crop);

// Some sample of the image's planes is below zero.
bool HoldsNegative(const nImage &image);
// Some sample of a grey image is below 0 or above 255.
bool HoldsOutsideBytes(const nImage &image);

// "AMB_Velm_ATT" (when `velm`) and "AMB_CoReg_ATT" of the image and its
// window; results of the single writes are not used.
void WriteVelmPrivate(DicomIO &io, int id, const nImage &image, WinDomainInterface *domain, bool velm);

struct CaptureTime {
  std::string date; // yyyymmdd
  std::string time; // hhnnss.fff000
};
CaptureTime Now();
CaptureTime FormatCaptureTime(int year, int month, int day, int hour, int minute, int second,
                              int millisecond);

// A legend label: the value in fixed point with one decimal, and a blank.
std::string LegendLabel(double value);

} // namespace studybase::detail
