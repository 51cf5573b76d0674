/*
 * Checks the palette manager, which reads palette files and hands palettes to attribute records,
 * overlay descriptions and windows, and the level and width arithmetic of TAttWin. The fixture
 * points the single manager at a scratch folder, and the tests write small files there and compare
 * entries, lengths and error texts. Default palettes exist only after an update call, so tests
 * that need them make that call first. The manager is deleted after each fixture test, so neither
 * the folder nor the defaults carry over.
 */
#include "pixstore/TAttWin.h"
#include "pixstore/TPaletteManager.h"

#include "pixstore/tests/StubWinDomain.h"
#include "pixstore/tests/TestSupport.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A fresh palette manager reading from a scratch folder.
class PaletteTest : public ::testing::Test {
protected:
  std::string folder;
  // The single instance, fetched in SetUp; it dangles once a test deletes the manager.
  TPaletteManager *pm = nullptr;

  void SetUp() override {
    // An unset or empty variable falls back to /tmp.
    const char *base = std::getenv("VELM_TEST_TMP");
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id together keep tests that run at the same time out of each other's
    // folder.
    folder = std::string(base && *base ? base : "/tmp") + "/pixstore/" + info->name() + "." +
             std::to_string(::getpid());
    // Files left by an earlier run with the same process id would otherwise be read as palettes.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    pm = TPaletteManager::GetInstance();
    pm->SetPaletteDirectory(folder);
  }
  void TearDown() override {
    // Asks for the instance again instead of using pm, because a test may have deleted the manager
    // itself and pm would then be released twice.
    delete TPaletteManager::GetInstance();
    std::filesystem::remove_all(folder);
  }

  std::string Write(const std::string &name, const std::string &text) {
    // Binary mode keeps the line ends as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before its path is returned.
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
    return folder + "/" + name;
  }
  // n lines "v;v;v" with v = 0 ... n - 1.
  std::string Ramp(const std::string &name, int n, bool finalLineFeed = true) {
    std::string text;
    for (int v = 0; v < n; ++v)
      text += std::to_string(v) + ";" + std::to_string(v) + ";" + std::to_string(v) +
              (v + 1 < n || finalLineFeed ? "\n" : "");
    return Write(name, text);
  }
};

} // namespace

TEST_F(PaletteTest, LinesOfAPaletteFile) {
  // Fields use a decimal comma, and halves round up: 12,5 gives 13 and 127,5 gives 128, while 0,4
  // gives 0. Blanks around a number and a carriage return before the line feed are accepted.
  const std::string path = Write("a.pal", "12,5; 0 ;255\n256;-1;300\r\n0,4;127,5;1\n");
  const PaletteEntries e = pm->GetPaletteEntries(path);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0], (PaletteEntry{13, 0, 255, 0}));
  // 256 becomes 0, -1 becomes 255 and 300 becomes 300 - 256 = 44.
  EXPECT_EQ(e[1], (PaletteEntry{0, 255, 44, 0})); // low 8 bits, no clamping
  EXPECT_EQ(e[2], (PaletteEntry{0, 128, 1, 0}));

  // A decimal point is a conversion error, just like a letter; a line with too few fields or an
  // empty line between others is reported as a read error instead.
  EXPECT_THROW(pm->GetPaletteEntries(Write("b.pal", "12.5;0;255\n")), plat::EConvertError);
  EXPECT_THROW(pm->GetPaletteEntries(Write("c.pal", "x;0;255\n")), plat::EConvertError);
  EXPECT_EQ(Message([&] { pm->GetPaletteEntries(Write("d.pal", "12;0\n")); }), "Palette file read error.");
  EXPECT_EQ(Message([&] { pm->GetPaletteEntries(Write("e.pal", "1;2;3\n\n4;5;6\n")); }),
            "Palette file read error.");
  EXPECT_EQ(Message([&] { pm->GetPaletteEntries(folder + "/missing.pal"); }),
            "Palette file " + folder + "/missing.pal could not be opened.");
  // A type without a file names the folder itself, which cannot be opened.
  EXPECT_EQ(Message([&] { pm->GetPaletteEntries(ptCardiac); }),
            "Palette file " + folder + "/ could not be opened.");
}

TEST_F(PaletteTest, LastLineWithoutLineFeedIsRead) {
  EXPECT_EQ(pm->GetPaletteEntries(Ramp("Hot.pal", 256)).size(), 256u);
  // Rewrites the same file without its last line feed; the count must stay 256, or a full palette
  // would look one entry short.
  const PaletteEntries e = pm->GetPaletteEntries(Ramp("Hot.pal", 256, false));
  ASSERT_EQ(e.size(), 256u);
  EXPECT_EQ(e[255], (PaletteEntry{255, 255, 255, 0}));
  TAttWin att;
  att.paletteType = ptHot;
  // An underlay palette must have exactly 256 entries, so this succeeds only if the last line was
  // counted.
  att.UpdatePalette();
  EXPECT_EQ(att.paletteLength, 256);
}

// A type may have an underlay file, an overlay file, both or neither; an empty name means there is
// none. EntriesFile takes the overlay name for ptBone, which has both.
TEST_F(PaletteTest, FileNamesByType) {
  EXPECT_EQ(TPaletteManager::UnderlayFile(ptBone), "Bone.pal");
  EXPECT_EQ(TPaletteManager::OverlayFile(ptBone), "BoneOverlay.pal");
  EXPECT_EQ(TPaletteManager::EntriesFile(ptBone), "BoneOverlay.pal");
  EXPECT_EQ(TPaletteManager::EntriesFile(ptPerfusion), "French.pal");
  EXPECT_EQ(TPaletteManager::OverlayFile(ptCardiac), "");
  EXPECT_EQ(TPaletteManager::UnderlayFile(ptRed), "");
  EXPECT_EQ(TPaletteManager::OverlayFile(ptGreyOverlay), "GreyOverlay.pal");
  EXPECT_EQ(TPaletteManager::OverlayFile(static_cast<PaletteType>(14)), "");
  // Only the overlay file is written, so the seven entries prove which name was used and that
  // reading by type sets no fixed length.
  Ramp("BoneOverlay.pal", 7);
  EXPECT_EQ(pm->GetPaletteEntries(ptBone).size(), 7u);
}

TEST_F(PaletteTest, MenuListsAndIndexMaps) {
  ASSERT_EQ(pm->GetOverlayPaletteStrings()->Count(), 12);
  EXPECT_EQ(pm->GetOverlayPaletteStrings()->Get(8), "Greyscale");
  EXPECT_EQ(pm->GetOverlayPaletteStrings()->Get(11), "Model");
  ASSERT_EQ(pm->GetUnderlayPaletteStrings()->Count(), 8);
  EXPECT_EQ(pm->GetUnderlayPaletteStrings()->Get(3), "Cardiac");
  EXPECT_EQ(pm->GetDefaultUnderlayPaletteType(), 0);
  EXPECT_EQ(pm->GetDefaultOverlayPaletteType(), 12);

  // Menu order differs from the numeric order of the types, so a menu index must go through this
  // map and never be cast to a type.
  const int toType[12] = {2, 1, 5, 8, 10, 9, 11, 4, 12, 13, 6, 7};
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(TPaletteManager::OverlayIndexToPaletteType(i), toType[i]) << i;
  // An index outside the menu gives type 2, the same as the first menu entry.
  EXPECT_EQ(TPaletteManager::OverlayIndexToPaletteType(12), 2);
  EXPECT_EQ(TPaletteManager::OverlayIndexToPaletteType(-1), 2);
  // Type 2 really is at index 0; the types 0, 3 and 14 are not in the overlay menu and fall back
  // to that index.
  for (int t : {0, 2, 3, 14})
    EXPECT_EQ(TPaletteManager::OverlayPaletteTypeToIndex(static_cast<PaletteType>(t)), 0) << t;
  // For the twelve types in the menu the two maps must undo each other.
  for (int t : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
    const auto type = static_cast<PaletteType>(t);
    EXPECT_EQ(TPaletteManager::OverlayIndexToPaletteType(TPaletteManager::OverlayPaletteTypeToIndex(type)),
              t);
  }
  EXPECT_EQ(TPaletteManager::UnderlayIndexToPaletteType(6), 6);
  EXPECT_EQ(TPaletteManager::UnderlayPaletteTypeToIndex(ptJet), 6);
}

TEST_F(PaletteTest, DefaultPalettes) {
  // There is no default palette until the first update, so the getter returns null.
  EXPECT_EQ(pm->GetDefaultUnderlayPalette(), nullptr);
  // Both limits are included: 0 to 255 gives 256 entries, 0 to 254 gives 255.
  pm->UpdateDefaultUnderlayPalette(0, 255);
  pm->UpdateDefaultOverlayPalette(0, 254);
  PaletteHandle under = pm->GetDefaultUnderlayPalette();
  ASSERT_EQ(under->Count(), 256);
  EXPECT_EQ(under->version, 0x300);
  EXPECT_EQ(under->entries[254], (PaletteEntry{254, 254, 254, 0}));
  // The last underlay entry is red instead of the grey level 255; the overlay default below has no
  // such entry.
  EXPECT_EQ(under->entries[255], (PaletteEntry{255, 0, 0, 0}));
  PaletteHandle over = pm->GetDefaultOverlayPalette();
  ASSERT_EQ(over->Count(), 255);
  EXPECT_EQ(over->entries[254], (PaletteEntry{254, 254, 254, 0}));
  PaletteHandle copy = pm->GetCopyOfDefaultOverlayPalette();
  // The copy is a separate object with equal entries, so changing it leaves the default alone.
  EXPECT_NE(copy, over);
  EXPECT_EQ(copy->entries, over->entries);
  pm->UpdateDefaultOverlayPalette(250, 260); // grey levels wrap at 8 bits
  // Entry 6 stands for the level 250 + 6 = 256, which wraps to 0.
  EXPECT_EQ(pm->GetDefaultOverlayPalette()->entries[6], (PaletteEntry{0, 0, 0, 0}));
}

TEST_F(PaletteTest, AttributePalettes) {
  pm->UpdateDefaultUnderlayPalette(0, 255);
  pm->UpdateDefaultOverlayPalette(0, 254);
  TAttWin over;
  over.layerKind = 1;
  over.paletteType = ptCardiac;
  // An arbitrary length that shows whether the update touches it: the default palette is handed
  // over without setting the length.
  over.paletteLength = 17;
  over.UpdatePalette();
  EXPECT_EQ(over.palette, pm->GetDefaultOverlayPalette()); // the handle itself
  EXPECT_EQ(over.paletteLength, 17);

  TAttWin under;
  pm->UpdatePalette(&under);
  EXPECT_EQ(under.palette, pm->GetDefaultUnderlayPalette());

  // One entry short of the 256 an underlay needs.
  Ramp("Jet.pal", 255);
  const std::string jet = folder + "/Jet.pal";
  under.paletteType = ptJet;
  EXPECT_EQ(Message([&] { pm->UpdatePalette(&under); }), "Invalid length of palette in " + jet + ".");
  EXPECT_EQ(under.palette, pm->GetDefaultUnderlayPalette()); // unchanged after the failure

  // An overlay may have another length; the number of lines read becomes the palette length.
  Ramp("JetOverlay.pal", 3);
  over.paletteType = ptJet;
  pm->UpdatePalette(&over);
  EXPECT_EQ(over.paletteLength, 3);
  EXPECT_EQ(over.palette->entries[2], (PaletteEntry{2, 2, 2, 0}));

  TAttWin other;
  // A layer kind that is neither underlay nor overlay is left without a palette, and no error is
  // raised.
  other.layerKind = 2;
  pm->UpdatePalette(&other);
  EXPECT_EQ(other.palette, nullptr);

  // The default handle held by a record stays valid when the manager goes.
  PaletteHandle kept = under.palette;
  // The record shares ownership of the palette, so its entries outlive the manager. The next
  // GetInstance call builds a new manager with the default folder, and pm must not be used from
  // here on.
  delete TPaletteManager::GetInstance();
  EXPECT_EQ(under.palette->Count(), 256);
  EXPECT_NE(TPaletteManager::GetInstance(), nullptr);
  EXPECT_EQ(TPaletteManager::GetInstance()->GetPaletteDirectory(), "Palette");
}

TEST_F(PaletteTest, OverlaySpecPalettes) {
  OverlaySpec spec;
  Ramp("HotOverlay.pal", 4);
  const std::string hot = folder + "/HotOverlay.pal";
  // The two numbers are the smallest and largest length allowed: four entries are too few for 5
  // but fit from 3 upwards. The failed call leaves the bitmap without a palette.
  EXPECT_EQ(Message([&] { pm->UpdateOverlayPalette(&spec, 5, 255); }),
            "Length of palette in " + hot + " is out of bounds.");
  EXPECT_EQ(spec.colourBitmap->palette, nullptr);
  pm->UpdateOverlayPalette(&spec, 3, 255);
  EXPECT_EQ(spec.paletteLength, 4);
  EXPECT_EQ(spec.colourBitmap->palette->Count(), 4);
  Ramp("HotOverlay.pal", 256);
  // The upper limit is included, so 256 entries pass; readers of paletteLength must take the true
  // count from the palette, since 0 is stored here.
  pm->UpdateOverlayPalette(&spec, 5, 256);
  EXPECT_EQ(spec.paletteLength, 0); // kept modulo 256
  // Unlike an attribute record, an overlay description gets no default palette for a type without
  // a file: the call fails and the earlier palette of 256 entries stays.
  spec.paletteType = ptCardiac;
  EXPECT_EQ(Message([&] { pm->UpdateOverlayPalette(&spec, 5, 255); }),
            "Palette file " + folder + "/ could not be opened.");
  EXPECT_EQ(spec.colourBitmap->palette->Count(), 256);
}

namespace {

// Stands in for a window: it offers a bitmap and a colour table and counts the table updates, so a
// test can see which of the two the manager changed.
class FakeDomain : public StubWinDomain {
public:
  PaletteType type = ptGreyscale;
  TPaletteBitmap bitmap;
  PaletteEntry table[256] = {};
  int tableUpdates = 0;

  PaletteType getActivePaletteType() override { return type; }
  TPaletteBitmap *getBitmap() override { return &bitmap; }
  void setColorPaletteEntries(const PaletteEntries &entries) override {
    ++tableUpdates;
    // Bounded by both sizes, so a short list leaves the rest of the table as it was.
    for (size_t i = 0; i < 256 && i < entries.size(); ++i)
      table[i] = entries[i];
  }
  const PaletteEntry *getColorPalette() override { return table; }
};

} // namespace

TEST_F(PaletteTest, WindowPalettes) {
  pm->UpdateDefaultUnderlayPalette(0, 255);
  FakeDomain domain;
  // For greyscale the window gets its own copy of the default underlay palette, and the colour
  // table is not written.
  pm->UpdatePalette(&domain);
  ASSERT_NE(domain.bitmap.palette, nullptr);
  EXPECT_NE(domain.bitmap.palette, pm->GetDefaultUnderlayPalette()); // a copy
  EXPECT_EQ(domain.bitmap.palette->entries[255], (PaletteEntry{255, 0, 0, 0}));
  EXPECT_EQ(domain.tableUpdates, 0);

  domain.type = ptFlow;
  Ramp("Flow.pal", 256);
  // Another type is read from its file and goes to both the colour table and the bitmap palette.
  // Entry 255 is now the file's white, not the red of the default.
  pm->UpdatePalette(&domain);
  EXPECT_EQ(domain.tableUpdates, 1);
  EXPECT_EQ(domain.table[200], (PaletteEntry{200, 200, 200, 0}));
  ASSERT_EQ(domain.bitmap.palette->Count(), 256);
  EXPECT_EQ(domain.bitmap.palette->entries[255], (PaletteEntry{255, 255, 255, 0}));

  // A failed update keeps the window's palette.
  PaletteHandle before = domain.bitmap.palette;
  Ramp("Flow.pal", 100);
  EXPECT_EQ(Message([&] { pm->UpdatePalette(&domain); }),
            "Invalid length of palette in " + folder + "/Flow.pal.");
  // The length is checked before anything is changed: the same handle remains and the table has
  // not been written a second time.
  EXPECT_EQ(domain.bitmap.palette, before);
  EXPECT_EQ(domain.tableUpdates, 1);
}

TEST(TAttWin, LevelWidthAndLimits) {
  // Width counts both limits: 100 - 51 / 2 = 75, and 75 + 51 - 1 = 125. The constructor also takes
  // the two values as defaults.
  TAttWin att(100, 51, 1.0f, 1.0f, false, false, 1);
  EXPECT_EQ(att.windowMin, 75);
  EXPECT_EQ(att.windowMax, 125);
  EXPECT_EQ(att.defaultLevel, 100);
  EXPECT_EQ(att.defaultWidth, 51);
  TAttWin neg(-10, 5, 1.0f, 1.0f, false, false, 1); // -5 / 2 truncates toward zero
  EXPECT_EQ(neg.windowMin, -12);
  EXPECT_EQ(neg.windowMax, -8);

  TAttWin def;
  EXPECT_EQ(def.level, 0);
  EXPECT_EQ(def.width, 0);
  EXPECT_EQ(def.windowMin, 0);
  EXPECT_EQ(def.windowMax, 0);
  EXPECT_EQ(def.opacity, 1.0f);
  EXPECT_EQ(def.checkerCount, 1);
  def.windowMin = -3;
  def.windowMax = 4;
  // In this direction the width is the plain difference, 4 - (-3) = 7, and the level is half the
  // sum, 1 / 2 = 0.
  def.UpdateWinLevelWidth();
  EXPECT_EQ(def.level, 0);
  EXPECT_EQ(def.width, 7);
  def.windowMin = -9;
  // Works from the same limits but sets the default pair: (-9 + 4) / 2 truncates to -2, and the
  // width is 13.
  def.UpdateDefaultWinLevelWidth();
  EXPECT_EQ(def.defaultLevel, -2);
  EXPECT_EQ(def.defaultWidth, 13);
  def.level = 10;
  def.width = 7;
  // Back to limits that both count: level 10 and width 7 span the seven values 7 to 13.
  def.UpdateWinMinMax();
  EXPECT_EQ(def.windowMin, 7);
  EXPECT_EQ(def.windowMax, 13);
}

TEST(TAttWin, TakesAnOverlayDescription) {
  OverlaySpec spec;
  EXPECT_EQ(spec.paletteLength, 255);
  EXPECT_NE(spec.matrix.get(), nullptr);
  TAttWin att;
  att.level = 40;
  // Assigning from a description takes opacity, checker count, palette type and length, but leaves
  // the level at 40, since the description does not set the window.
  att = &spec;
  EXPECT_EQ(att.opacity, 0.5f);
  EXPECT_EQ(att.checkerCount, 8);
  EXPECT_FALSE(att.disabled);
  EXPECT_EQ(att.paletteType, 2);
  EXPECT_EQ(att.paletteLength, 255);
  EXPECT_EQ(att.level, 40);
  EXPECT_EQ(att.palette, nullptr);

  spec.colourBitmap->palette = MakePalette({{1, 2, 3, 0}});
  // The record stores the opposite flag, so enabled = false must arrive as disabled = true.
  spec.enabled = false;
  spec.name = "T2 map";
  att = &spec;
  EXPECT_TRUE(att.disabled);
  EXPECT_EQ(att.name, "T2 map");
  ASSERT_NE(att.palette, nullptr);
  EXPECT_NE(att.palette, spec.colourBitmap->palette); // its own copy
  EXPECT_EQ(att.palette->entries, spec.colourBitmap->palette->entries);
}
