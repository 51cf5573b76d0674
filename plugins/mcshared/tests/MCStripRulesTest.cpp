// The strip's rules: the image a thumbnail shows, the square box of a
// parametric map's target, the grey bytes, the strip's layout, and the
// question before a series of another patient joins the analysis.

#include "plugins/mcshared/MCStripRules.h"
#include "pixstore/ImagePar.h"
#include "pixstore/SeriesPatient.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"
#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mcstrip::Rect;

// Four of the six images vary (0, 2, 3, 5), and entry 4 / 2 = 2 of that list is image 3. With an
// even count the later of the two middle images wins.
TEST(MCStripRules, ChoosesTheMiddleOfTheImagesThatAreNotConstant) {
  TestWindow w;
  // Images 0, 2, 3 and 5 vary; 1 and 4 are constant.
  w.AddImages(6, 4, 4, [](int i, int k) { return (i == 1 || i == 4) ? 7 : k * (i + 1); });
  EXPECT_EQ(mcstrip::ChooseImage(&w.images), 3);
  TestWindow flat;
  flat.AddImages(5, 4, 4, [](int, int) { return 9; });
  // When no image varies, the middle of the whole list is taken instead: 5 / 2 = 2.
  EXPECT_EQ(mcstrip::ChooseImage(&flat.images), 2);
  ImageList none;
  // An empty list and a null list both give -1, so a caller must test the result before using it
  // as an index.
  EXPECT_EQ(mcstrip::ChooseImage(&none), -1);
  EXPECT_EQ(mcstrip::ChooseImage(nullptr), -1);
}

// A box holds x from, x to, y from, y to, while a Rect holds x, y, width, height. The longer side
// sets the square: {20, 30, 10, 50} has sides 10 and 40 and centre (25, 30), so the square starts
// at (5, 10) and is 40 wide. What falls outside the image is cut off rather than shifted back in:
// about x = 5 the square would run from -15 to 25, and 25 columns remain.
TEST(MCStripRules, CropBoxIsTheSquareAboutTheTargetHeldInTheImage) {
  const struct {
    const char *label;
    int box[4];
    Rect expected;
  } table[] = {
      {"10 x 40 inside", {20, 30, 10, 50}, {5, 10, 40, 40}},
      {"10 x 40 at the left border", {0, 10, 10, 50}, {0, 10, 25, 40}},
      {"40 x 10 at the bottom", {10, 50, 60, 70}, {10, 45, 40, 19}},
      {"empty side spans the image", {5, 5, 10, 20}, {0, 0, 64, 47}},
      {"side beyond the image", {0, 80, 0, 64}, {0, 0, 64, 64}},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(mcstrip::CropBox(64, 64, row.box), row.expected);
  }
  // Without a target the whole image is the box, and it need not be square.
  EXPECT_EQ(mcstrip::CropBox(64, 48, nullptr), (Rect{0, 0, 64, 48}));
}

TEST(MCStripRules, GreyBytesFollowTheWindowWithEqualLimitsOpenedBy100) {
  // The values lie below, on, inside and above the window, so both clamped ends are covered.
  const int16_t px[6] = {-5, 0, 10, 50, 100, 300};
  const Rect all{0, 0, 6, 1};
  const auto bytes = mcstrip::GreyBytes(px, 6, all, 0, 100);
  for (int i = 0; i < 6; ++i) {
    const int v = std::clamp<int>(px[i], 0, 100);
    // The window maps to 0..254, not 0..255, and rounds to nearest: 10 gives 25.4 + 0.5, cut to
    // 25.
    EXPECT_EQ(bytes[static_cast<size_t>(i)], static_cast<int>(std::floor(2.54f * v + 0.5f))) << i;
  }
  EXPECT_EQ(bytes.back(), 254);
  // lo = hi = 10: 10 to 110.
  const auto equal = mcstrip::GreyBytes(px, 6, all, 10, 10);
  EXPECT_EQ(equal, mcstrip::GreyBytes(px, 6, all, 10, 110));
  // Pixel 50 lies 40 above the lower limit of the opened window: 2.54 * 40 + 0.5 = 102.1, stored
  // as 102.
  EXPECT_EQ(equal[3], static_cast<int>(std::floor(254.0f / 100 * 40 + 0.5f)));
  // A box reads its own rows and columns.
  const int16_t grid[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  // The second argument is the row length of the full image, not of the box. A window of 0..254
  // has scale 1, so the bytes equal the pixels and show directly which ones were read.
  EXPECT_EQ(mcstrip::GreyBytes(grid, 3, Rect{1, 1, 2, 2}, 0, 254), (std::vector<uint8_t>{4, 5, 7, 8}));
}

TEST(MCStripRules, PictureCropsOnlyAParametricMapWithATargetOutsideTheWholeImageScope) {
  StateMCDomain domain;
  TestWindow map;
  map.derived = true;
  // Each pixel holds its column number, so the first byte of a crop tells where the crop starts.
  map.AddImages(1, 64, 64, [](int, int k) { return k % 64; });
  EXPECT_EQ(mcstrip::Picture(&map, &domain).width, 64); // target never set
  domain.funcVoi[0] = 20;
  domain.funcVoi[1] = 30;
  domain.funcVoi[2] = 10;
  domain.funcVoi[3] = 50;
  // The target gives the same square as the first row of the crop table, {5, 10, 40, 40}, hence 40
  // * 40 = 1600 bytes.
  ThumbnailPixels t = mcstrip::Picture(&map, &domain);
  EXPECT_EQ(t.width, 40);
  EXPECT_EQ(t.height, 40);
  EXPECT_EQ(t.bytes.size(), 1600u);
  EXPECT_EQ(t.bytes[0], 5); // column 5 of the window 0..254
  domain.r_getVOIAnalysisScope = TMCDomainInterface::vsWholeVolume;
  EXPECT_EQ(mcstrip::Picture(&map, &domain).width, 64);
  TestWindow source;
  source.AddImages(1, 64, 64, [](int, int k) { return k; });
  // The scope goes back to the target, so only the missing derived flag can keep the source series
  // uncropped.
  domain.r_getVOIAnalysisScope = TMCDomainInterface::vsTargetVoi;
  EXPECT_EQ(mcstrip::Picture(&source, &domain).width, 64);
}

TEST(MCStripRules, ColourImagesAndEmptySeriesGetNoPicture) {
  TestWindow colour, empty;
  colour.AddImages(1, 4, 4, [](int, int k) { return k; });
  colour.images.getItem(0)->isColour = true;
  // A null image marks "no picture". The domain may be null here, as no crop is needed.
  EXPECT_EQ(mcstrip::Picture(&colour, nullptr).image, nullptr);
  EXPECT_EQ(mcstrip::Picture(&empty, nullptr).image, nullptr);
}

TEST(MCStripRules, AMultiDimensionalSeriesShowsTheMiddleOfItsFirstEntry) {
  TestWindow w;
  w.multiDim = true;
  // The values ignore the pixel index, so all five images are constant and the choice falls back
  // to the middle one, 5 / 2 = 2.
  w.AddImages(5, 4, 4, [](int i, int) { return i == 1 ? 3 : 5 * i; });
  const ThumbnailPixels t = mcstrip::Picture(&w, nullptr);
  EXPECT_EQ(t.image, w.images.getItem(2));
  // The exact order matters: the first entry is selected and shown before an image is chosen, and
  // the combo is back at 0 at the end.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"scrollComboChange(0)", "scrollAndUpdate(0)",
                                               "scrollComboChange(1)", "scrollComboChange(0)"}));
}

TEST(MCStripRules, LayoutInTheParent) {
  // The source box is half of what two 30 high panels leave, (601 - 60) / 2 = 270 in whole
  // numbers, and the derived box is one and a half times that, 405. Each part starts where the one
  // above ends: 12 + 30 = 42, 42 + 270 = 312, 312 + 30 = 342.
  const mcstrip::Layout l = mcstrip::StripLayout(601, 0, 0, 0, 0);
  EXPECT_EQ(l.strip, (Rect{0, 0, 271, 601}));
  EXPECT_EQ(l.panel1, (Rect{0, 12, 271, 30}));
  EXPECT_EQ(l.sourcePanel, (Rect{1, 1, 269, 28}));
  EXPECT_EQ(l.sourceBox, (Rect{0, 42, 271, 270}));
  EXPECT_EQ(l.panel2, (Rect{0, 312, 271, 30}));
  EXPECT_EQ(l.derivedBox, (Rect{0, 342, 271, 405}));
  // The margins move the strip to (4, 8), widen it from 271 to 277 and take 20 off the height;
  // (580 - 60) / 2 = 260 follows.
  const mcstrip::Layout m = mcstrip::StripLayout(600, 4, 6, 8, 20);
  EXPECT_EQ(m.strip, (Rect{4, 8, 277, 580}));
  EXPECT_EQ(m.sourceBox.height, 260);
  EXPECT_EQ(m.derivedBox.height, 390);
}

} // namespace

namespace {

// A series of one patient; an empty text is an attribute the series does not carry.
class PatientWindow : public TestWindow {
public:
  // Both texts must be non-null, since their first character is read. The images are added first
  // because the attributes belong to image 0.
  PatientWindow(std::string caption, const char *id, const char *name) : TestWindow(std::move(caption)) {
    AddImages(1, 4, 4, [](int, int k) { return k; });
    ImagePar *p = images.getItem(0)->GetImageParameters();
    if (*id)
      p->patientId = id;
    if (*name)
      p->patientName = name;
  }
  nImage *getCurrentImage() override { return images.getItem(0); }
};

// Answers each question Yes or No and keeps its text.
class Answers : public MessageSink {
public:
  // The sink is installed while the last member is initialised, so texts and yes are ready before
  // a message can arrive. Nested objects must end in reverse order for the right sink to return.
  Answers() : previous(setMessageSink(this)) {}
  ~Answers() override { setMessageSink(previous); }
  Answers(const Answers &) = delete;
  Answers &operator=(const Answers &) = delete;
  int showMessage(EIconType, EDialogType buttons, const std::string &headline,
                  const std::string &text) override {
    texts.push_back(text.empty() ? headline : text);
    // 6 stands for Yes and 7 for No; a message without Yes/No buttons gets 7 even when yes is set.
    return buttons == dtYesNo && yes ? 6 : 7;
  }
  std::vector<std::string> texts;
  bool yes = false;

private:
  MessageSink *previous;
};

} // namespace

TEST(MCStripRules, AnotherPatientIsAQuestionNamingBothPatients) {
  const struct {
    const char *name;
    SeriesPatient a, b;
    bool other;
  } cases[] = {
      {"same ID and name", {"42", "Doe^Jane"}, {"42", "Doe^Jane"}, false},
      {"padded the same", {"42 ", "Doe^Jane "}, {"42", "Doe^Jane"}, false},
      {"ID differs", {"42", "Doe^Jane"}, {"43", "Doe^Jane"}, true},
      {"name differs", {"42", "Doe^Jane"}, {"42", "Roe^Rick"}, true},
      {"one without an ID, names alike", {"", "Doe^Jane"}, {"42", "Doe^Jane"}, false},
      {"one without a name, IDs differ", {"42", ""}, {"43", "Doe^Jane"}, true},
      {"neither carries anything", {"", ""}, {"", ""}, false},
  };
  for (const auto &c : cases) {
    PatientWindow a("A", c.a.id.c_str(), c.a.name.c_str()), b("B", c.b.id.c_str(), c.b.name.c_str());
    Answers answers;
    // The sink answers No by default, so acceptance here means that nothing was asked. The null
    // entry checks that an empty panel is skipped.
    EXPECT_EQ(AcceptPatientOf(&b, {nullptr, &a}), !c.other) << c.name;
    EXPECT_EQ(answers.texts.size(), c.other ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(OtherPatientQuestion("DSC", {"43", "Roe^Rick"}, {"42", "Doe^Jane"}),
            "The series \"DSC\" is of another patient:\nRoe^Rick, ID 43\nThe analysis holds the series of\n"
            "Doe^Jane, ID 42\n\nUse it in this analysis anyway?");
}

TEST(MCStripRules, ASeriesOfAnotherPatientJoinsThePanelsOnlyWithYes) {
  PatientWindow head("Head", "42", "Doe^Jane"), dsc("DSC", "42", "Doe^Jane"),
      other("Other DSC", "43", "Roe^Rick"), otherHead("Other head", "43", "Roe^Rick");
  other.multiDim = dsc.multiDim = true;
  ListHost host;
  // No has to come first: other.calls is not cleared between the passes, and the Yes pass fills
  // it.
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    StateMCDomain domain;
    domain.setMPRDomain(&head, true);
    Answers answers;
    answers.yes = yes;
    // Functional panel: the question comes before the series is touched.
    mcstrip::DisplayNonMPRDomain(&host, &domain, &other);
    // An ASSERT, because the next lines index texts[0].
    ASSERT_EQ(answers.texts.size(), yes ? 2u : 1u); // after Yes "3D module not found" follows
    EXPECT_NE(answers.texts[0].find("Roe^Rick, ID 43"), std::string::npos);
    EXPECT_NE(answers.texts[0].find("Doe^Jane, ID 42"), std::string::npos);
    EXPECT_EQ(domain.getFuncDomain(), yes ? &other : nullptr);
    EXPECT_EQ(other.calls.empty(), !yes);
    // Structural panel against the functional series.
    answers.texts.clear();
    // In the Yes pass the functional series is now of patient 43, like otherHead, and no question
    // would come; dsc of patient 42 restores the conflict.
    domain.setFuncDomain(&dsc);
    mcstrip::DisplayMPRDomain(&domain, &otherHead);
    EXPECT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(domain.getMPRDomain(), yes ? &otherHead : &head);
  }
  // The same patient is not asked about.
  StateMCDomain domain;
  domain.setMPRDomain(&head, true);
  Answers answers;
  mcstrip::DisplayNonMPRDomain(&host, &domain, &dsc);
  // Only the notice about the module appears, and the series is still set as the functional one.
  EXPECT_EQ(answers.texts, (std::vector<std::string>{"3D module not found. Operation aborted"}));
  EXPECT_EQ(domain.getFuncDomain(), &dsc);
}
