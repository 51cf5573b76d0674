// The file-manager dialogs' rules: header edit rows and "Anonymize", the
// new-series modality, block selection and the image selection lists.

#include "seriesdesk/SeriesDialogsForms.h"

#include "pixstore/nImage.h"
#include "pixstore/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace {

// A missing value and an empty one both become "", as in an edit field. The texts alone therefore
// can't tell them apart, and DicomEditApply has to look at its target for that.
DicomEditTexts TextsOf(const DicomEditValues &values) {
  DicomEditTexts texts;
  for (size_t r = 0; r < values.size(); ++r)
    texts[r] = values[r].value_or("");
  return texts;
}

TEST(DicomEditRules, RowsReadAndWriteTheEightAttributesInOrder) {
  // The patient address is left unset on purpose; it is the one missing row among the eight.
  ImagePar p;
  p.patientName = "Doe^J";
  p.patientId = "42";
  p.patientBirthDate = "19700101";
  p.accessionNumber = "A1";
  p.seriesDescription = "t1";
  p.studyDescription = ""; // present but empty: stays editable
  p.imageComments = "c";
  const DicomEditValues v = DicomEditFrom(p);
  EXPECT_EQ(v[0], "Doe^J");
  EXPECT_EQ(v[2], "19700101");
  EXPECT_FALSE(v[3].has_value()); // no address
  EXPECT_EQ(v[6], "");
  EXPECT_EQ(DicomEditRows()[3].tag, std::string("0010,1040"));
  EXPECT_EQ(DicomEditRows()[5].description, std::string("Series description:"));

  DicomEditTexts t = TextsOf(v);
  // Replaces the identifying rows in the texts only; p changes when DicomEditApply runs. The study
  // description is typed afterwards so that it can't be overwritten here.
  DicomEditAnonymize(t, FT_DICOM);
  t[6] = "Brain";
  DicomEditApply(t, p);
  EXPECT_EQ(p.patientName, "Anonymous");
  EXPECT_EQ(p.patientId, "0");
  EXPECT_EQ(p.patientBirthDate, "19000101");
  EXPECT_EQ(p.accessionNumber, "1");
  EXPECT_EQ(p.seriesDescription, "t1");
  EXPECT_EQ(p.studyDescription, "Brain");
  // The missing address stays missing, though "Anonymize" filled its edit.
  EXPECT_EQ(t[3], "Unknown");
  EXPECT_FALSE(p.patientAddress.has_value());
}

TEST(DicomEditRules, AnonymizeEmptiesTheSeriesDescriptionOfAnalyzeImagesOnly) {
  // Fresh texts for each type keep one pass from affecting the next.
  for (ImageFileType type : {FT_DICOM, FT_ANALYZE, FT_NIFTI}) {
    DicomEditTexts t;
    t[5] = "series";
    DicomEditAnonymize(t, type);
    EXPECT_EQ(t[5], type == FT_ANALYZE ? "" : "series") << type;
  }
}

TEST(DicomEditRules, AnonymizeInfoTakesAllEightStrings) {
  // The values are given by position, so they depend on the field order of AnonymizeInfo. The
  // fourth, the address, is empty but present, because these fields are plain strings.
  AnonymizeInfo info{"n", "i", "b", "", "acc", "s", "st", "c"};
  const DicomEditValues v = DicomEditFrom(info);
  for (const OptText &value : v)
    EXPECT_TRUE(value.has_value()); // every row is editable
  EXPECT_EQ(v[3], "");
  DicomEditTexts t = TextsOf(v);
  // Unlike the missing address of an ImagePar, this empty row accepts a text and is written back.
  t[3] = "Main Street";
  t[7] = "x";
  DicomEditApply(t, info);
  EXPECT_EQ(info.PatAddr, "Main Street");
  EXPECT_EQ(info.ImCom, "x");
  EXPECT_EQ(info.PatNam, "n");
  EXPECT_EQ(info.AccNo, "acc");
}

TEST(NewSeriesRules, OnlyAnExactModalityIsSelected) {
  // The match is exact in case and length: "mr" and "MR " fall to the last entry, "OT", just as
  // the empty and the unlisted modality do.
  const struct {
    const char *modality;
    int index;
  } cases[] = {{"MR", 0}, {"CT", 1},  {"NM", 2}, {"US", 3}, {"OT", 4},
               {"mr", 4}, {"MR ", 4}, {"", 4},   {"PT", 4}};
  for (const auto &c : cases)
    EXPECT_EQ(NewSeriesModalityIndex(c.modality), c.index) << '"' << c.modality << '"';
  EXPECT_EQ(NewSeriesModalities()[4], "OT");
  EXPECT_EQ(NewSeriesCompressions()[1], "JPEG - Lossless");
}

TEST(AdvancedSelectionRules, BlocksSkipsAndBounds) {
  // Images count from 0 and `last` is exclusive. In the final case, block 1 and skip 2 give a step
  // of 3 from image 1: 1, 4 and 7, with 8 already out of range. A block as long as the list is
  // accepted and cut off at `last`; a longer one is refused.
  const struct {
    int count;
    double block, skip, first, last;
    std::vector<int> selected;
    const char *message;
  } cases[] = {
      {12, 2, 1, 0, 12, {0, 1, 3, 4, 6, 7, 9, 10}, ""},
      {12, 2.7, 1.9, 0, 12, {0, 1, 3, 4, 6, 7, 9, 10}, ""}, // fractions act as their whole part
      {5, 5, 1, 2, 5, {2, 3, 4}, ""},                       // one block of all images from the first
      {12, 2, 1, 3, 3, {}, "Invalid selection."},
      {12, 2, 1, 5, 4, {}, "Invalid selection."},
      {4, 5, 1, 0, 4, {}, "Block length cannot be > total number of images.\nSelection discarded"},
      {10, 1, 2, 1, 8, {1, 4, 7}, ""},
  };
  for (const auto &c : cases) {
    // A plain array, because std::vector<bool> packs its flags and can't hand out a bool pointer.
    auto flags = std::make_unique<bool[]>(static_cast<size_t>(c.count));
    // Starting with every flag set proves that the function clears what it doesn't select, also
    // when it refuses the input.
    std::fill(flags.get(), flags.get() + c.count, true);
    bool *selection = flags.get();
    EXPECT_EQ(AdvancedBlockSelection(selection, c.count, c.block, c.skip, c.first, c.last), c.message);
    std::vector<int> got;
    for (int i = 0; i < c.count; ++i)
      if (selection[i])
        got.push_back(i);
    EXPECT_EQ(got, c.selected) << c.count << " " << c.block << " " << c.first;
  }
}

// The returned pointers are valid only as long as `owner` lives. Growing the vector moves the
// unique_ptrs, not the images, so pointers collected earlier stay good.
std::vector<nImage *> Images(std::vector<std::unique_ptr<nImage>> &owner) {
  struct Row {
    int echo;
    const char *position, *time, *acq;
  } rows[] = {{1, "-10.5\\20\\30.25", "101010.5", "101000"},
              {2, "-10.50\\20\\31", "101011", nullptr},
              {1, nullptr, nullptr, "101000"},
              {2, "1\\2", "101010.5", "101001"}}; // a broken position adds nothing
  std::vector<nImage *> images;
  for (const Row &r : rows) {
    owner.emplace_back(NewImage(2, 2, [&](nImage &, ImagePar &p) {
      p.echoNumber = r.echo;
      if (r.position)
        p.imagePositionText = r.position;
      if (r.time)
        p.contentTime = r.time;
      if (r.acq)
        p.acquisitionTime = r.acq;
    }));
    images.push_back(owner.back().get());
  }
  return images;
}

TEST(ImageSelectionRules, ListsKeepFirstAppearanceAndSkipMissingValues) {
  std::vector<std::unique_ptr<nImage>> owner;
  const ImageSelectionLists l = ImageSelectionParameterLists(Images(owner));
  using V = std::vector<std::string>;
  // Entry 0 is "All", and the values follow in the order the images bring them. Positions merge by
  // value, so the X list holds one entry for the first two images.
  EXPECT_EQ(l.echo, (V{"All", "1", "2"}));
  EXPECT_EQ(l.x, (V{"All", "-10.5"}));
  EXPECT_EQ(l.y, (V{"All", "20"}));
  EXPECT_EQ(l.z, (V{"All", "30.25", "31"}));
  EXPECT_EQ(l.imageTime, (V{"All", "101010.5", "101011"}));
  EXPECT_EQ(l.acqTime, (V{"All", "101000", "101001"}));
}

// Positions are DICOM decimal strings: a comma locale in the environment reads them the same.
TEST(ImageSelectionRules, PositionsReadTheSameInACommaLocale) {
  // The copy is needed because a later setlocale may overwrite the returned string.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no comma locale installed";
  std::vector<std::unique_ptr<nImage>> owner;
  // Must run between the two setlocale calls, since the position texts are read here.
  const ImageSelectionLists l = ImageSelectionParameterLists(Images(owner));
  std::setlocale(LC_ALL, saved.c_str());
  using V = std::vector<std::string>;
  EXPECT_EQ(l.x, (V{"All", "-10.5"}));
  EXPECT_EQ(l.z, (V{"All", "30.25", "31"}));
}

TEST(ImageSelectionRules, ChoicesBecomeFlags) {
  std::vector<std::unique_ptr<nImage>> owner;
  const std::vector<nImage *> images = Images(owner);
  const ImageSelectionLists l = ImageSelectionParameterLists(images);
  // Each choice is an index into its list, where 0 means "All" and leaves that attribute
  // unfiltered. The result has one digit per image.
  auto flags = [&](ImageSelectionChoice c) {
    bool selection[4] = {false, false, false, false};
    ImageSelectionApply(images, l, c, selection);
    std::string s;
    for (bool b : selection)
      s += b ? '1' : '0';
    return s;
  };
  EXPECT_EQ(flags({}), "1111");
  // The start counts from 1, so every second image from the second gives images 2 and 4.
  EXPECT_EQ(flags({.every = 2, .start = 2}), "0101");
  EXPECT_EQ(flags({.echo = 1}), "1010");
  EXPECT_EQ(flags({.z = 2}), "0100"); // images without position never match a position
  // Acquisition time 1 is "101000", held by images 1 and 3. "Every second" counts places in the
  // whole list, which also gives 1 and 3; counting among the matches would leave "1000".
  EXPECT_EQ(flags({.every = 2, .acqTime = 1}), "1010");
}

// The range in the label runs from 1 to the number of volumes.
TEST(MultiVolumeRules, Label) { EXPECT_EQ(MultiVolumeLabel(2), "Select volume to load [1..2] :"); }

} // namespace
