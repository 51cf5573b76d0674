// Writes the seeds, one folder per fuzz target under the folder given: DICOM
// files through DicomIO (a multi-frame image with per-frame rescale, a
// colour image, a compressed copy, nested sequences) and the public sample
// files no larger than a fuzz input, the data sets of all of them for the
// stream read, storage associations that send some of them, command-port
// exchanges, the toolkit's configuration and a settings file for the ini
// reader, transformation files for their reader, and the files of the
// workstation's and the service's own readers (fuzz/ReaderSeeds.cpp).
//
//   velm_fuzz_seeds <out folder> [<public sample folder>]

#include "fuzz/FuzzSupport.h"
#include "fuzz/ReaderSeeds.h"

#include "io/AnalyzeUtils.h"
#include "pixstore/nImage.h"
#include "platform/dicomtk/DicomToolkit.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Variant.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"
#include "utilities/geometry/TGeomTransformationUtils.h"
#include "utilities/math/MathArrays.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using plat::Variant;

namespace {

int gFailures = 0;

void Check(bool ok, const std::string &what) {
  if (!ok) {
    std::fprintf(stderr, "velm_fuzz_seeds: %s failed\n", what.c_str());
    ++gFailures;
  }
}

std::string ReadAll(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path &file, const std::string &bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// The data set of a file: preamble, magic word and the explicit little
// endian file meta group left out; "" when the file has none of them. The
// transfer syntax named in the meta group goes to *syntax.
std::string DataSet(const std::string &b, std::string *syntax = nullptr) {
  if (b.size() < 132 || b.compare(128, 4, "DICM") != 0)
    return "";
  size_t pos = 132;
  while (pos + 8 <= b.size() && uint8_t(b[pos]) == 0x02 && b[pos + 1] == 0) {
    const bool transferSyntax = uint8_t(b[pos + 2]) == 0x10 && b[pos + 3] == 0;
    const std::string vr = b.substr(pos + 4, 2);
    const bool longForm = vr == "OB" || vr == "OW" || vr == "UN" || vr == "SQ" || vr == "UT";
    uint32_t length;
    if (longForm) {
      if (pos + 12 > b.size())
        return "";
      length = uint8_t(b[pos + 8]) | uint8_t(b[pos + 9]) << 8 | uint8_t(b[pos + 10]) << 16 |
               uint32_t(uint8_t(b[pos + 11])) << 24;
      pos += 12;
    } else {
      length = uint8_t(b[pos + 6]) | uint8_t(b[pos + 7]) << 8;
      pos += 8;
    }
    if (transferSyntax && syntax && pos + length <= b.size()) {
      *syntax = b.substr(pos, length);
      while (!syntax->empty() && (syntax->back() == '\0' || syntax->back() == ' '))
        syntax->pop_back();
    }
    pos += length;
  }
  return pos < b.size() ? b.substr(pos) : "";
}

// ---- association streams: the PDUs a storage sender writes

std::string Be16(unsigned v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string Title(const std::string &ae) { return (ae + std::string(16, ' ')).substr(0, 16); }
std::string SubItem(int type, const std::string &value) {
  return std::string{char(type), 0} + Be16(unsigned(value.size())) + value;
}

struct Context {
  int id;
  std::string abstractSyntax, transferSyntax;
};

std::string AssociateRequest(const std::string &called, const std::vector<Context> &contexts) {
  std::string items = SubItem(0x10, "1.2.840.10008.3.1.1.1");
  for (const Context &c : contexts)
    items += SubItem(0x20, std::string{char(c.id), 0, 0, 0} + SubItem(0x30, c.abstractSyntax) +
                               SubItem(0x40, c.transferSyntax));
  items += SubItem(0x50, SubItem(0x51, Be32(16384)) + SubItem(0x52, "1.2.826.0.1.3680043.9.7.99"));
  const std::string body =
      Be16(1) + Be16(0) + Title(called) + Title("SENDER") + std::string(32, '\0') + items;
  return std::string{1, 0} + Be32(uint32_t(body.size())) + body;
}

// One implicit little endian command element.
std::string CommandElement(unsigned element, const std::string &value) {
  std::string v = value;
  if (v.size() % 2)
    v += '\0';
  return Le16(0) + Le16(element) + Le32(uint32_t(v.size())) + v;
}

std::string CommandSet(const std::string &elements) {
  return CommandElement(0x0000, Le32(uint32_t(elements.size()))) + elements;
}

// P-DATA-TF PDUs of one value: the command or data set in fragments of at most `piece` bytes.
std::string Pdvs(int context, bool command, const std::string &bytes, size_t piece) {
  std::string out;
  size_t at = 0;
  do {
    const size_t n = std::min(piece, bytes.size() - at);
    const bool last = at + n >= bytes.size();
    const std::string pdv = Be32(uint32_t(n + 2)) + char(context) + char((command ? 1 : 0) | (last ? 2 : 0)) +
                            bytes.substr(at, n);
    out += std::string{4, 0} + Be32(uint32_t(pdv.size())) + pdv;
    at += n;
  } while (at < bytes.size());
  return out;
}

std::string EchoRequest(int context, unsigned messageID) {
  return Pdvs(context, true,
              CommandSet(CommandElement(0x0002, "1.2.840.10008.1.1") + CommandElement(0x0100, Le16(0x0030)) +
                         CommandElement(0x0110, Le16(messageID)) + CommandElement(0x0800, Le16(0x0101))),
              16000);
}

std::string StoreRequest(int context, unsigned messageID, const std::string &sopClass,
                         const std::string &dataSet, size_t piece) {
  const std::string command =
      CommandSet(CommandElement(0x0002, sopClass) + CommandElement(0x0100, Le16(0x0001)) +
                 CommandElement(0x0110, Le16(messageID)) + CommandElement(0x0700, Le16(0)) +
                 CommandElement(0x0800, Le16(0)) + CommandElement(0x1000, "1.2.826.0.1.3680043.9.7.1"));
  return Pdvs(context, true, command, 16000) + Pdvs(context, false, dataSet, piece);
}

std::string ReleaseRequest() { return std::string{5, 0} + Be32(4) + Be32(0); }

const char *kVerification = "1.2.840.10008.1.1";
const char *kMRStorage = "1.2.840.10008.5.1.4.1.1.4";
const char *kImplicitLittle = "1.2.840.10008.1.2";

// Storage associations: an echo alone, one store per data set (whole, and
// in small fragments after an echo), two stores on one association, and a
// request to a title that is not the service's.
void AssociationSeeds(const fs::path &out, const std::vector<std::pair<std::string, std::string>> &sets) {
  const std::string called = fuzzsupport::kServiceTitle;
  WriteAll(out / "echo.pdu", AssociateRequest(called, {{1, kVerification, kImplicitLittle}}) +
                                 EchoRequest(1, 1) + ReleaseRequest());
  WriteAll(out / "stranger.pdu",
           AssociateRequest("SOMEONE_ELSE", {{1, kVerification, kImplicitLittle}}) + EchoRequest(1, 1));
  int n = 0;
  for (const auto &[syntax, set] : sets) {
    const std::string request =
        AssociateRequest(called, {{1, kVerification, kImplicitLittle}, {3, kMRStorage, syntax}});
    const std::string name = "store" + std::to_string(++n);
    WriteAll(out / (name + ".pdu"), request + StoreRequest(3, 1, kMRStorage, set, 16000) + ReleaseRequest());
    WriteAll(out / (name + "-pieces.pdu"), request + EchoRequest(1, 1) +
                                               StoreRequest(3, 2, kMRStorage, set, 700) +
                                               StoreRequest(3, 3, kMRStorage, set, 16000) + ReleaseRequest());
  }
}

// Command-port exchanges, each after the byte that names the peer (1: a
// control peer, 2: a remote entity's node, 0: neither).
void CommandSeeds(const fs::path &out) {
  const struct {
    const char *name;
    char peer;
    std::string bytes;
  } seeds[] = {
      {"ping", 0, "PING\r\nEOT\r\n"},
      {"stop", 1, "STOP\r\nEOT\r\n"},
      {"continue", 1, "CONTINUE\r\nEOT\r\n"},
      {"reset", 1, "RESET\r\nEOT\r\n"},
      {"stop-stranger", 0, "STOP\r\nEOT\r\n"},
      {"register", 0, "REGISTERNEWJOB\r\n"},
      {"newjob", 2, "NEWJOB\r\n2\r\n7\r\n1\r\nuser\r\n1.2.3.4\r\n1.2.3.5\r\nEOT\r\n"},
      {"newjob-count", 1, "NEWJOB\r\n3\r\n7\r\n1\r\nuser\r\n1.2.3.4\r\nEOT\r\n"},
      {"design", 2, "ADDDESIGN\r\n..\\plan.xml\r\n12\r\nEOT\r\n<design />\r\nEOT\r\n"},
      {"design-noeot", 1, "ADDDESIGN\r\nplan.xml\r\n12\r\nXYZ\r\n"},
      {"design-short", 1, "ADDDESIGN\r\nplan.xml\r\n99\r\nEOT\r\nabc"},
      {"session", 2,
       "ADDSESSION\r\n2\r\nEOT\r\nsession.xml\r\n5\r\nEOT\r\nC:\\data\\scan.nii\r\n3\r\nEOT\r\n"
       "<s/>\n\r\nEOT\r\nabc\r\nEOT\r\n"},
      {"session-empty", 1, "ADDSESSION\r\n0\r\nEOT\r\n"},
  };
  for (const auto &s : seeds)
    WriteAll(out / s.name, std::string(1, s.peer) + s.bytes);
}

struct Image {
  DicomIO io;
  int id = -1;
  void put(unsigned long tag, const Variant &v) { Check(io.WriteAttribute(id, tag, v), "a value"); }
};

// A grey MR image of rows x columns x frames, 16 bits.
void MakeImage(Image &im, int rows, int columns, int frames) {
  Check(plat::MC_Open_Empty_Message(&im.id) == plat::MC_NORMAL_COMPLETION, "a message");
  im.put(DicomTags::SOPClassUID,
         Variant(frames > 1 ? "1.2.840.10008.5.1.4.1.1.4.1" : "1.2.840.10008.5.1.4.1.1.4"));
  im.put(DicomTags::SOPInstanceUID, Variant("1.2.826.0.1.3680043.9.7.1"));
  im.put(DicomTags::StudyInstanceUID, Variant("1.2.826.0.1.3680043.9.7.2"));
  im.put(DicomTags::SeriesInstanceUID, Variant("1.2.826.0.1.3680043.9.7.3"));
  im.put(DicomTags::PatientName, Variant("Doe^Jane"));
  im.put(DicomTags::PatientID, Variant("PAT-7"));
  im.put(DicomTags::Modality, Variant("MR"));
  im.put(DicomTags::StudyDate, Variant("20240131"));
  im.put(DicomTags::SamplesPerPixel, Variant(1));
  im.put(DicomTags::PhotometricInterpretation, Variant("MONOCHROME2"));
  im.put(DicomTags::Rows, Variant(rows));
  im.put(DicomTags::Columns, Variant(columns));
  im.put(DicomTags::BitsAllocated, Variant(16));
  im.put(DicomTags::BitsStored, Variant(12));
  im.put(DicomTags::HighBit, Variant(11));
  im.put(DicomTags::PixelRepresentation, Variant(0));
  im.put(DicomTags::RescaleIntercept, Variant(0));
  im.put(DicomTags::RescaleSlope, Variant(1));
  if (frames > 1)
    im.put(DicomTags::NumberOfFrames, Variant(frames));
  std::vector<unsigned char> px(size_t(rows) * columns * frames * 2);
  for (size_t k = 0; k < px.size() / 2; ++k)
    px[2 * k] = static_cast<unsigned char>(k * 7);
  Check(im.io.WriteAttribute(im.id, DicomTags::PixelData, px.data(), int(px.size())), "pixel data");
}

int NewItem() {
  int item = -1;
  Check(plat::MC_Open_Item(&item, "ITEM") == plat::MC_NORMAL_COMPLETION, "an item");
  return item;
}

// Hands an item to a sequence (which keeps a copy).
void AddItem(int parent, unsigned long sequence, int item) {
  Check(plat::MC_Set_Next_Value_From_Int(parent, sequence, item) == plat::MC_NORMAL_COMPLETION, "an item");
  plat::MC_Free_Item(&item);
}

void WriteFile(Image &im, const fs::path &file) {
  Check(im.io.MessageToFile(im.id, file.string(), "") && im.io.WriteFile(im.id, ""), file.string());
  im.io.CloseObject(im.id);
}

void DicomSeeds(const fs::path &out) {
  {
    // multi-frame with a rescale per frame in the functional groups
    Image im;
    MakeImage(im, 16, 12, 4);
    for (int f = 0; f < 4; ++f) {
      int frame = NewItem(), transform = NewItem(), position = NewItem();
      DicomIO io;
      io.WriteAttribute(transform, DicomTags::RescaleIntercept, Variant(-100 * f));
      io.WriteAttribute(transform, DicomTags::RescaleSlope, Variant(0.5 * (f + 1)));
      io.WriteAttribute(position, DicomTags::ImagePositionPatient, Variant("0\\0\\" + std::to_string(5 * f)));
      AddItem(frame, DicomTags::PixelValueTransformationSequence, transform);
      AddItem(frame, DicomTags::PlanePositionSequence, position);
      AddItem(im.id, DicomTags::PerFrameFunctionalGroupsSequence, frame);
    }
    WriteFile(im, out / "multiframe.dcm");
  }
  {
    // compressed copy of a single frame
    Image im;
    MakeImage(im, 8, 8, 1);
    int copy = im.io.CopyMessage(im.id, plat::RLE);
    Check(copy >= 0, "a compressed copy");
    if (copy >= 0) {
      Image rle;
      rle.id = copy;
      WriteFile(rle, out / "rle.dcm");
    }
    im.io.CloseObject(im.id);
  }
  {
    // colour, planar configuration 0
    Image im;
    MakeImage(im, 4, 6, 1);
    im.put(DicomTags::SamplesPerPixel, Variant(3));
    im.put(DicomTags::PhotometricInterpretation, Variant("RGB"));
    im.put(DicomTags::PlanarConfiguration, Variant(0));
    im.put(DicomTags::BitsAllocated, Variant(8));
    im.put(DicomTags::BitsStored, Variant(8));
    im.put(DicomTags::HighBit, Variant(7));
    std::vector<unsigned char> px(4 * 6 * 3);
    for (size_t k = 0; k < px.size(); ++k)
      px[k] = static_cast<unsigned char>(k * 11);
    Check(im.io.WriteAttribute(im.id, DicomTags::PixelData, px.data(), int(px.size())), "colour pixels");
    WriteFile(im, out / "colour.dcm");
  }
  {
    // sequences nested a few levels
    Image im;
    MakeImage(im, 2, 2, 1);
    int inner = NewItem();
    DicomIO io;
    io.WriteAttribute(inner, DicomTags::PatientID, Variant("innermost"));
    for (int level = 0; level < 8; ++level) {
      int outer = NewItem();
      AddItem(outer, DicomTags::FrameContentSequence, inner);
      inner = outer;
    }
    AddItem(im.id, DicomTags::FrameContentSequence, inner);
    WriteFile(im, out / "nested.dcm");
  }
}

void IniSeeds(const fs::path &out) {
  Check(plat::MC_Write_Default_MergeINI((out / "merge.ini").c_str()) == plat::MC_NORMAL_COMPLETION,
        "merge.ini");
  plat::TIniFile ini((out / "settings.ini").string());
  ini.WriteString("General", "UidRoot", "1.2.826.0.1.3680043.9");
  ini.WriteInteger("General", "Count", -42);
  ini.WriteFloat("Window", "Centre", 1234.5);
  ini.WriteBool("Window", "Inverted", true);
  ini.WriteString("Paths", "Data", "/var/lib/data folder");
}

void TransformationSeeds(const fs::path &out) {
  TGeomTransformation unit;
  TGeomTransformationUtils::WriteTransformation((out / "unit.txt").string(), unit);
  TGeomTransformation turned;
  turned.SetRotation(TGeomTransformationUtils::GetRotationMatrix(0.3, -0.2, 1.1));
  turned.SetTranslation(TGeomTransformationUtils::GetTranslationMatrix(1.5, -2.25, 30));
  TGeomTransformationUtils::WriteTransformation((out / "turned.txt").string(), turned);
}

// Headers and volumes as the NIfTI/Analyze writer makes them: a 16-bit
// volume as one ".nii" file and a float volume as a pair (header and image
// joined; the fuzz target splits an input without the single-file magic).
void NiftiSeeds(const fs::path &out) {
  nImage image(nullptr, "");
  image.width = 6;
  image.height = 4;
  ImagePar &p = *image.GetImageParameters();
  p.pixelSpacingRow = 0.9f;
  p.pixelSpacingColumn = 1.1f;
  p.sliceSpacing = 3.0f;
  p.repetitionTime = 2000;
  utilities::WorkMatrix4 m;
  const float rows[4][4] = {{0.9f, 0, 0, -2}, {0, 1.1f, 0, 3}, {0, 0, 3, 5}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m[r + 1][c + 1] = rows[r][c];
  for (int single : {1, 0}) {
    const fs::path base = out / (single ? "volume" : "pair");
    nifti_image *nim = AnalyzeUtils::create_NIFTI_hdr(&image, 3, 2, 4, 2.0f, base.string(), single,
                                                      single ? DT_INT16 : DT_FLOAT32, m.get());
    Check(nim != nullptr, "a NIfTI header");
    nim->cal_max = 0.5f;
    nim->data = std::calloc(nim->nvox, size_t(nim->nbyper));
    for (size_t i = 0; i < nim->nvox; ++i)
      if (single)
        static_cast<int16_t *>(nim->data)[i] = int16_t(i * 7 - 20);
      else
        static_cast<float *>(nim->data)[i] = float(i) * 0.25f;
    nifti_image_write(nim);
    if (!single) {
      const std::string joined =
          ReadAll(base.string() + ".hdr").substr(0, 348) + ReadAll(base.string() + ".img");
      WriteAll(base.string() + ".nii", joined);
      fs::remove(base.string() + ".hdr");
      fs::remove(base.string() + ".img");
    }
    nifti_image_free(nim);
  }
}

// At most 256 x 256 pixels in all frames (or no image): a larger compressed
// image takes most of each run in the codec libraries, which are not
// instrumented, and mutations of the small ones reach the same code here.
bool SmallImage(const fs::path &file) {
  DicomIO io;
  int id = -1;
  try {
    id = io.OpenFileHeader(file.string(), nullptr, nullptr, DicomTags::PixelDataGroupLength);
  } catch (...) {
    return true; // a broken sample is a seed like any other
  }
  if (id < 0)
    return true;
  int rows = 0, columns = 0, frames = 1;
  io.ReadAttribute(id, DicomTags::Rows, rows);
  io.ReadAttribute(id, DicomTags::Columns, columns);
  io.ReadAttribute(id, DicomTags::NumberOfFrames, frames);
  io.CloseFile(id);
  return int64_t(rows) * columns * std::max(frames, 1) <= 256 * 256;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: velm_fuzz_seeds <out folder> [<public sample folder>]\n");
    return 2;
  }
  fuzzsupport::Scratch(); // the product's folders away from the user's
  const fs::path out = argv[1];
  const fs::path files = out / "fuzz_dicom_file", streams = out / "fuzz_dicom_stream",
                 inis = out / "fuzz_ini_file", transformations = out / "fuzz_transformation_file";
  for (const fs::path &p : {files, streams, inis, transformations})
    fs::create_directories(p);
  DicomSeeds(files);
  IniSeeds(inis);
  TransformationSeeds(transformations);
  const fs::path nifti = out / "fuzz_nifti_file";
  fs::create_directories(nifti);
  NiftiSeeds(nifti);
  // the small public samples as files, the data sets of every file for the
  // stream read, and the little endian ones sent over an association
  if (argc > 2 && fs::is_directory(argv[2]))
    for (const auto &e : fs::directory_iterator(argv[2]))
      if (e.is_regular_file() && e.path().extension() == ".dcm" && e.file_size() <= fuzzsupport::kMaxInput &&
          SmallImage(e.path()))
        fs::copy_file(e.path(), files / ("public-" + e.path().filename().string()),
                      fs::copy_options::overwrite_existing);
  std::vector<std::pair<std::string, std::string>> sent;
  for (const auto &e : fs::directory_iterator(files)) {
    std::string syntax;
    const std::string set = DataSet(ReadAll(e.path()), &syntax);
    if (set.empty())
      continue;
    WriteAll(streams / (e.path().stem().string() + ".raw"), set);
    const std::string name = e.path().filename().string();
    if (!syntax.empty() &&
        (name.rfind("public-", 0) != 0 || name == "public-MR_small.dcm" || name == "public-MR_small_RLE.dcm"))
      sent.emplace_back(syntax, set);
  }
  const fs::path associations = out / "fuzz_association", commands = out / "fuzz_command_handler";
  fs::create_directories(associations);
  fs::create_directories(commands);
  AssociationSeeds(associations, sent);
  CommandSeeds(commands);
  try {
    fuzzseeds::ReaderSeeds(out);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "velm_fuzz_seeds: %s\n", e.what());
    ++gFailures;
  }
  return gFailures ? 1 : 0;
}
