// Writes the seeds that the project's own writers make, one folder per fuzz
// target under the folder given: DICOM files through DicomIO (a multi-frame
// image with per-frame rescale, a colour image, a compressed copy, nested
// sequences), the data sets of those and of the public sample files for the
// stream read, the toolkit's configuration and a settings file for the ini
// reader, and transformation files for their reader.
//
//   velm_fuzz_seeds <out folder> [<public sample folder>]

#include "fuzz/FuzzSupport.h"

#include "io/AnalyzeUtils.h"
#include "pixstore/nImage.h"
#include "platform/dicomtk/DicomToolkit.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Variant.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomTags.h"
#include "utilities/geometry/TGeomTransformationUtils.h"
#include "utilities/math/MathArrays.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
// endian file meta group left out; "" when the file has none of them.
std::string DataSet(const std::string &b) {
  if (b.size() < 132 || b.compare(128, 4, "DICM") != 0)
    return "";
  size_t pos = 132;
  while (pos + 8 <= b.size() && uint8_t(b[pos]) == 0x02 && b[pos + 1] == 0) {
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
    pos += length;
  }
  return pos < b.size() ? b.substr(pos) : "";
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
  // the data sets of every DICOM seed and public sample for the stream read
  std::vector<fs::path> dicom;
  for (const auto &e : fs::directory_iterator(files))
    dicom.push_back(e.path());
  if (argc > 2 && fs::is_directory(argv[2]))
    for (const auto &e : fs::directory_iterator(argv[2]))
      if (e.is_regular_file() && e.path().extension() == ".dcm")
        dicom.push_back(e.path());
  for (const fs::path &p : dicom) {
    const std::string set = DataSet(ReadAll(p));
    if (!set.empty())
      WriteAll(streams / (p.stem().string() + ".raw"), set);
  }
  return gFailures ? 1 : 0;
}
