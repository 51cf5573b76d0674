#pragma once
// DICOM files built in the tests with DCMTK: an MR image (or an enhanced MR
// object of several frames) whose attributes, private blocks and sequence
// items a test sets, saved into the test's scratch folder; and a domain that
// records what a load tells it.

#include "pixstore/tests/StubWinDomain.h"
#include "tagkit/tests/TestEnv.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrobow.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace io_test {

class DicomFixture {
public:
  // rows x columns 16-bit samples per frame, sample i of frame f = base + f * 100 + i.
  explicit DicomFixture(int rows = 4, int columns = 4, int frames = 1, int base = 10)
      : r(rows), c(columns), n(frames) {
    Set(DCM_SOPClassUID, frames > 1 ? UID_EnhancedMRImageStorage : UID_MRImageStorage);
    Set(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.9.7.1");
    Set(DCM_Modality, "MR");
    Set(DCM_SamplesPerPixel, "1");
    Set(DCM_PhotometricInterpretation, "MONOCHROME2");
    Set(DCM_Rows, std::to_string(rows));
    Set(DCM_Columns, std::to_string(columns));
    Set(DCM_BitsAllocated, "16");
    Set(DCM_BitsStored, "16");
    Set(DCM_HighBit, "15");
    Set(DCM_PixelRepresentation, "1");
    if (frames > 1)
      Set(DCM_NumberOfFrames, std::to_string(frames));
    pixels.resize(size_t(rows) * columns * frames);
    for (int f = 0; f < frames; ++f)
      for (int i = 0; i < rows * columns; ++i)
        pixels[size_t(f) * rows * columns + i] = uint16_t(base + f * 100 + i);
  }

  DcmDataset &Data() { return *file.getDataset(); }
  DicomFixture &Set(const DcmTagKey &key, const std::string &value) { return Set(Data(), key, value); }
  DicomFixture &Set(DcmItem &item, const DcmTagKey &key, const std::string &value) {
    EXPECT_TRUE(item.putAndInsertString(DcmTag(key), value.c_str()).good()) << DcmTag(key).getTagName();
    return *this;
  }
  DicomFixture &Remove(const DcmTagKey &key) {
    Data().findAndDeleteElement(key);
    return *this;
  }
  // A private element `element` of `creator`'s block in `group` (blocks
  // are reserved in the order creators first appear in the item).
  DicomFixture &Private(uint16_t group, uint8_t element, const char *creator, DcmEVR vr,
                        const std::string &value) {
    return Private(Data(), group, element, creator, vr, value);
  }
  DicomFixture &Private(DcmItem &item, uint16_t group, uint8_t element, const char *creator, DcmEVR vr,
                        const std::string &value) {
    const uint16_t block = Block(item, group, creator);
    EXPECT_TRUE(item.putAndInsertString(DcmTag(group, uint16_t(block << 8 | element), DcmVR(vr)),
                                        value.c_str(), OFTrue)
                    .good());
    return *this;
  }
  // Raw bytes for an OB (or UN) element of a private block.
  DicomFixture &PrivateBytes(uint16_t group, uint8_t element, const char *creator, const std::string &bytes,
                             DcmEVR vr = EVR_OB) {
    const uint16_t block = Block(Data(), group, creator);
    auto *e = new DcmOtherByteOtherWord(DcmTag(group, uint16_t(block << 8 | element), DcmVR(vr)));
    EXPECT_TRUE(e->putUint8Array(reinterpret_cast<const Uint8 *>(bytes.data()), bytes.size()).good());
    EXPECT_TRUE(Data().insert(e, OFTrue).good());
    return *this;
  }
  // Item `index` of a sequence of `parent` (the data set when null), made when missing.
  DcmItem &Item(const DcmTagKey &sequence, int index = 0, DcmItem *parent = nullptr) {
    DcmItem *item = nullptr;
    EXPECT_TRUE((parent ? parent : &Data())->findOrCreateSequenceItem(sequence, item, index).good());
    return *item;
  }
  DcmItem &PrivateItem(DcmItem &parent, uint16_t group, uint8_t element, const char *creator) {
    const uint16_t block = Block(parent, group, creator);
    DcmItem *item = nullptr;
    EXPECT_TRUE(
        parent.findOrCreateSequenceItem(DcmTag(group, uint16_t(block << 8 | element), DcmVR(EVR_SQ)), item, 0)
            .good());
    return *item;
  }

  std::string Save(const std::string &name = "im.dcm", E_TransferSyntax ts = EXS_LittleEndianExplicit) {
    if (!pixels.empty())
      Data().putAndInsertUint16Array(DCM_PixelData, pixels.data(), unsigned(pixels.size()));
    const std::string path = tagkit_test::NewPath(name);
    EXPECT_TRUE(file.saveFile(path.c_str(), ts).good()) << path;
    return path;
  }

  std::vector<uint16_t> pixels;
  int r, c, n;

private:
  uint16_t Block(DcmItem &item, uint16_t group, const char *creator) {
    auto key = std::make_tuple(&item, group, std::string(creator));
    auto it = blocks.find(key);
    if (it != blocks.end())
      return it->second;
    uint16_t used = 0x10;
    for (const auto &[k, b] : blocks)
      if (std::get<0>(k) == &item && std::get<1>(k) == group)
        used = std::max<uint16_t>(used, uint16_t(b + 1));
    EXPECT_TRUE(item.putAndInsertString(DcmTag(group, used, DcmVR(EVR_LO)), creator).good());
    blocks[key] = used;
    return used;
  }

  DcmFileFormat file;
  std::map<std::tuple<DcmItem *, uint16_t, std::string>, uint16_t> blocks;
};

// A domain that notes what a load hands it.
class RecordingDomain : public StubWinDomain {
public:
  void setPalette(PaletteType type) override { palettes.push_back(type); }
  PaletteType getActivePaletteType() override { return active; }
  void setCoregTrfMatrix(const float *m) override {
    matrix.assign(m, m + 16);
    ++matrixCalls;
  }
  void setRefSeriesInsUID(std::string uid) override { refUid = uid; }
  void setIsRealigned(bool r) override { realigned = r; }
  void setCoregVolSlices(int s) override { volSlices = s; }
  void setIsProcessed(bool p) override {
    processed = p;
    ++processedCalls;
  }
  void setIsMultiFrame(bool m) override { multiFrame = m; }
  void setProgressBar(unsigned max, unsigned value) override { progress.push_back({max, value}); }
  void stepProgress() override { ++steps; }
  void setProgressBarVisible(bool v) override { progressVisible = v; }

  PaletteType active = ptGreyscale;
  std::vector<PaletteType> palettes;
  std::vector<float> matrix;
  int matrixCalls = 0, processedCalls = 0, steps = 0, volSlices = -1;
  std::string refUid;
  bool realigned = false, processed = true, multiFrame = false, progressVisible = true;
  std::vector<std::pair<unsigned, unsigned>> progress;
};

} // namespace io_test
