// The Siemens measurement protocol text: key lookup windows, the slice count
// and last slice, base resolution, b-value and numbering flags.

#include "io/ImageRead.h"

#include "pixstore/nImage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A protocol line: key, blanks, "= ", value, line feed.
std::string Line(const std::string &key, const std::string &value, int blanks = 4) {
  // With the default 4 blanks and the value -12.5, the line feed comes 11 characters after the
  // key, well within the lookup window; 20 blanks push it to 27.
  return key + std::string(size_t(blanks), ' ') + "= " + value + "\n";
}

// p() refers into the image held here, so it is valid only as long as this object lives.
struct Parsed {
  nImage image{nullptr, "/data/im.dcm"};
  ImagePar &p() { return *image.GetImageParameters(); }
};

} // namespace

TEST(SiemensProtocol, KeysAndWindows) {
  struct Case {
    const char *name;
    std::string text;
    int b; // record's b-value before the parse
    float sag, lastSag;
    // resolution is the base value, doubled when interpolation is on: 128 becomes 256 with 0x1 and
    // stays 128 with 0x0.
    int slices, resolution, bAfter;
    bool transversal;
  };
  const std::string first = Line("asSlice[0].sPosition.dSag", "-12.5");
  // The two boundary cases fix the window at 20 characters: " = -12.5" and 12 blanks put the line
  // feed at offset 20 from the key's end, the last place that counts, and a thirteenth blank moves
  // it out. With 24 slices the last position comes from index 23, not from the entry at index 2. A
  // count key followed by binary data is passed over for the later, readable one.
  const Case cases[] = {
      {"line feed in the window", first, 0, -12.5f, -12.5f, 0, 0, 0, false},
      {"line feed beyond the window", Line("asSlice[0].sPosition.dSag", "-12.5", 20), 0, 0, 0, 0, 0, 0,
       false},
      {"not a number", Line("asSlice[0].sPosition.dSag", "abc"), 0, 0, 0, 0, 0, 0, false},
      // The window starts one character after the key.
      {"no blank before the equals sign", "asSlice[0].sPosition.dSag=-12.5\n", 0, 0, 0, 0, 0, 0, false},
      {"line feed at the window's last place",
       "asSlice[0].sPosition.dSag = -12.5" + std::string(12, ' ') + "\n", 0, -12.5f, -12.5f, 0, 0, 0, false},
      {"line feed just beyond the window", "asSlice[0].sPosition.dSag = -12.5" + std::string(13, ' ') + "\n",
       0, 0, 0, 0, 0, 0, false},
      {"one slice", first + Line("sSliceArray.lSize", "1") + "sSliceArray.ucImageNumbTra\n", 0, -12.5f,
       -12.5f, 1, 0, 0, false},
      {"24 slices",
       first + Line("sSliceArray.lSize", "24") + Line("asSlice[23].sPosition.dSag", "40") +
           Line("asSlice[2].sPosition.dSag", "7") + "sSliceArray.ucImageNumbTra = 0x1\n",
       0, -12.5f, 40, 24, 0, 0, true},
      {"slice count after a binary part",
       std::string("sSliceArray.lSize") + std::string(2, '\0') + "garbage\n" +
           Line("sSliceArray.lSize", "3") + Line("asSlice[2].sPosition.dSag", "9"),
       0, 0, 9, 3, 0, 0, false},
      {"interpolated resolution",
       Line("sKSpace.lBaseResolution", "128") + Line("sKSpace.uc2DInterpolation", "0x1"), 0, 0, 0, 0, 256, 0,
       false},
      {"no interpolation", Line("sKSpace.lBaseResolution", "128") + Line("sKSpace.uc2DInterpolation", "0x0"),
       0, 0, 0, 0, 128, 0, false},
      {"marker becomes the b-value", Line("sDiffusion.alBValue[1]", "1000"), 1, 0, 0, 0, 0, 1000, false},
      {"zero b-value stays", Line("sDiffusion.alBValue[1]", "1000"), 0, 0, 0, 0, 0, 0, false},
      {"a real b-value wins", Line("sDiffusion.alBValue[1]", "1000"), 10, 0, 0, 0, 0, 10, false},
      {"no key at all", "### ASCCONV BEGIN ###\nnothing here\n", 0, 0, 0, 0, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case, so values from one text cannot leak into the next.
    Parsed x;
    // Set before the parse because the old value decides the outcome: 1 is replaced by the
    // protocol's 1000, while 0 and 10 are kept.
    x.p().diffusionBValue = c.b;
    ImageRead::parseSiemensASCCONV(&x.image, c.text);
    EXPECT_EQ(x.p().firstSlicePosition[0], c.sag);
    // Without a usable slice count the first position is expected here too, as in the first case.
    EXPECT_EQ(x.p().lastSlicePosition[0], c.lastSag);
    EXPECT_EQ(x.p().numberOfSlices, c.slices);
    EXPECT_EQ(x.p().baseResolution, c.resolution);
    EXPECT_EQ(x.p().diffusionBValue, c.bAfter);
    EXPECT_EQ(x.p().transversalNumbering, c.transversal);
    EXPECT_FALSE(x.p().sagittalNumbering);
    // Set even when the text holds no known key, so it does not show that a value was found.
    EXPECT_TRUE(x.p().protocolParsed);
  }
}

TEST(SiemensProtocol, FieldsOfViewAndSliceMode) {
  Parsed x;
  ImageRead::parseSiemensASCCONV(
      &x.image, Line("asSlice[0].dPhaseFOV", "230") + Line("asSlice[0].dReadoutFOV", "240.5") +
                    Line("sSliceArray.ucMode", "0x4") + Line("asSlice[0].sPosition.dTra", "-30"));
  EXPECT_EQ(x.p().phaseFieldOfView, 230.0f);
  EXPECT_EQ(x.p().readoutFieldOfView, 240.5f);
  // The mode is kept as the protocol's text, not converted to a number.
  EXPECT_EQ(x.p().sliceAcquisitionOrder, "0x4");
  EXPECT_EQ(x.p().firstSlicePosition[2], -30.0f);
  // This text has no slice count, so the last slice takes the first one's position.
  EXPECT_EQ(x.p().lastSlicePosition[2], -30.0f);
}
