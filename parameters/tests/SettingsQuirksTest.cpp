// The ways in which single classes read and write their sections: markers,
// keys read but never written, a key holding another field, flush and
// section rules, the window placement and the general settings' folders.

#include "parameters/ASLAttrib.h"
#include "parameters/DWIAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/ImageFormat.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/RoiAttrib.h"
#include "parameters/ScreenSize.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TBiasCorrAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "parameters/TRestingStateAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"

#include "SettingsTestEnv.h"

#include <cstring>
#include <filesystem>

namespace {

using SettingsQuirksTest = SettingsTest;

// An empty value is handled by type: the number and the flag end as 5 and false, while the text
// field takes the empty string as its value. A fraction under an integer key ends as 0 here, not
// rounded as ASLAttrib rounds fOutlierHigh.
TEST_F(SettingsQuirksTest, GeneralSettingsEmptyAndUnreadableValues) {
  put("GeneralSettings", "MPRSnapDist", "");
  put("GeneralSettings", "MosaicID", "");
  put("GeneralSettings", "DefaultFileSaveIndex", "98.5");
  put("GeneralSettings", "linkWL", "");
  GeneralSettings g;
  g.LoadFromFile();
  EXPECT_EQ(g.MPRSnapDist, 5);
  EXPECT_EQ(g.MosaicID, "");
  EXPECT_EQ(g.DefaultFileSaveIndex, 0);
  EXPECT_FALSE(g.linkWL);
  EXPECT_EQ(ini().getSection(), "GeneralSettings"); // no flush, no return to "Misc"

  // The unsigned time difference keeps its full range.
  g.MaxTimeDiff = 4000000000u;
  // 4000000000 lies above 2147483647, the largest signed 32-bit number, so a detour through a
  // signed int on the way out or in would change it.
  g.SaveToFile();
  EXPECT_EQ(value("GeneralSettings", "MaxTimeDiff"), "4000000000");
  GeneralSettings h;
  h.LoadFromFile();
  EXPECT_EQ(h.MaxTimeDiff, 4000000000u);
  // The object h already holds 4000000000, so this shows that unreadable text leaves the field as
  // it was and that the leading 12 is not picked out of it.
  put("GeneralSettings", "MaxTimeDiff", "12ms");
  h.LoadFromFile();
  EXPECT_EQ(h.MaxTimeDiff, 4000000000u);
}

// A successful load changes the current directory of the whole process. The case with an existing
// folder therefore has to come last, because the two blocks before it compare against the starting
// directory.
TEST_F(SettingsQuirksTest, GeneralSettingsLoadSetsTheWorkingFolders) {
  {
    GeneralSettings g;
    // Both folders start with a value the load cannot produce, so the checks below prove that the
    // load overwrites them.
    g.lastSaveDir = g.currentDir = "/elsewhere";
    g.LoadFromFile(); // empty section: the user's home folder
    EXPECT_EQ(g.lastSaveDir, DefaultUserFolder());
    EXPECT_EQ(g.currentDir, DefaultUserFolder());
    EXPECT_EQ(std::filesystem::current_path(), cwd) << "the program stays where it was started";
  }
  put("GeneralSettings", "DefImageDir", root + "missing");
  {
    GeneralSettings g;
    g.LoadFromFile();
    EXPECT_EQ(std::filesystem::current_path(), cwd); // no such folder: stays
  }
  std::string images = root + "images";
  // The folder must exist before the load, or the program stays where it is as in the block above.
  std::filesystem::create_directories(images);
  put("GeneralSettings", "DefImageDir", images);
  GeneralSettings g;
  g.LoadFromFile();
  EXPECT_EQ(g.lastSaveDir, images);
  EXPECT_EQ(g.currentDir, images);
  // The system reports the working directory with symbolic links resolved, so the expected path is
  // made canonical before the comparison.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(images));
}

TEST_F(SettingsQuirksTest, GeneralSettingsPresetDescriptionsFitTheirBuffer) {
  GeneralSettings g;
  // The text has exactly 15 characters, the longest that passes uncut; strcpy itself checks no
  // length, so a longer literal must not be used here.
  std::strcpy(g.winLW[1].Descr, "Fifteen chars!!");
  g.SaveToFile();
  EXPECT_EQ(value("GeneralSettings", "winLW[1].Descr"), "Fifteen chars!!");
  // This text is put straight into the file, so the cut to 15 characters has to happen on loading:
  // "A description f" is what remains.
  put("GeneralSettings", "winLW[2].Descr", "A description far longer than the buffer");
  GeneralSettings h;
  h.LoadFromFile();
  EXPECT_STREQ(h.winLW[1].Descr, "Fifteen chars!!");
  EXPECT_STREQ(h.winLW[2].Descr, "A description f");
  EXPECT_EQ(h.winLW[2].Level, 1000); // the neighbours are untouched
  EXPECT_EQ(h.winLW[3].Level, 200);
}

// Fifteen characters, not bytes: multi-byte UTF-8 characters count once and
// a cut never splits one.
TEST_F(SettingsQuirksTest, GeneralSettingsPresetDescriptionsHoldFifteenCharacters) {
  // Each text goes through both ways into a preset, the load and SetPresetDescr, and both must
  // give the same result. The four-byte row keeps 15 characters in 60 bytes, so Descr needs room
  // for at least 61 with the terminator.
  const struct {
    const char *stored, *loaded;
  } cases[] = {
      {"Weichteil Über", "Weichteil Über"},                                 // 14 characters, 15 bytes
      {"Übersicht Kopf", "Übersicht Kopf"},                                 // 14 characters
      {"Schädel-Übersic", "Schädel-Übersic"},                               // exactly 15 characters, 17 bytes
      {"Schädel-Übersicht", "Schädel-Übersic"},                             // cut after the 15th character
      {"Ωμέγα-παράθυρο-εγκεφάλου", "Ωμέγα-παράθυρο-"},                      // two bytes a character
      {"脳の窓の設定です一二三四五六七", "脳の窓の設定です一二三四五六七"}, // 15 of three bytes each
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},                              // four bytes each
  };
  for (const auto &c : cases) {
    // All rows share the same checks, so the trace adds the stored text to a failure to show which
    // row it came from.
    SCOPED_TRACE(c.stored);
    put("GeneralSettings", "winLW[0].Descr", c.stored);
    GeneralSettings g;
    g.LoadFromFile();
    EXPECT_STREQ(g.winLW[0].Descr, c.loaded);
    // Saving after the load replaces the long text in the file with the cut one, so a further load
    // has nothing left to shorten.
    g.SaveToFile();
    EXPECT_EQ(value("GeneralSettings", "winLW[0].Descr"), c.loaded);
    // what the dialog sets is cut the same way
    SetPresetDescr(g.winLW[1], c.stored);
    EXPECT_STREQ(g.winLW[1].Descr, c.loaded);
  }
}

// Widened to double, 0.1f would print as 0.10000000149 and so on. The shortest text that still
// reads back as the same float is expected instead, which is why the checks after the load compare
// exactly, even for one third.
TEST_F(SettingsQuirksTest, FloatsAreWrittenInTheirShortestForm) {
  ImageFormat f;
  f.defXdim = 0.1f;
  f.defYdim = 1.0f / 3.0f;
  f.SaveToFile();
  EXPECT_EQ(value("ImageSettings", "defXdim"), "0.1");
  EXPECT_EQ(value("ImageSettings", "defZdim"), "1");
  ImageFormat g;
  g.LoadFromFile();
  EXPECT_EQ(g.defXdim, 0.1f);
  EXPECT_EQ(g.defYdim, 1.0f / 3.0f);
}

// The value wraps and is not clamped to 65535: 70000 - 65536 = 4464.
TEST_F(SettingsQuirksTest, ImageFormatCutsPixelMaxTo16Bits) {
  put("ImageSettings", "pixelMax", "70000");
  ImageFormat f;
  f.LoadFromFile();
  EXPECT_EQ(f.pixelMax, 4464);
}

TEST_F(SettingsQuirksTest, PerfusionWindowIsPlacedWhenNoPositionIsStored) {
  // Odd sizes make the rounding visible: 1921 / 2 gives 960 and 1083 / 4 gives 270, both with the
  // fraction dropped.
  setScreenSizeProvider([] { return ScreenSize{1921, 1083}; });
  PerfusionAttrib p;
  p.LoadFromFile(nullptr);
  EXPECT_EQ(p.PerfusionWinPosition[0], 960);
  EXPECT_EQ(p.PerfusionWinPosition[1], 270);
  // Nothing else changed: saving gives the defaults but for the position.
  p.PerfusionWinPosition[0] = p.PerfusionWinPosition[1] = -1;
  // With the position back at -1, the object must save the same entries as a fresh one, which
  // shows that placing the window touched no other stored field.
  p.SaveToFile();
  auto saved = entries("PerfusionSettings");
  PerfusionAttrib().SaveToFile();
  EXPECT_EQ(entries("PerfusionSettings"), saved);

  // A single -1 is a real coordinate. Only x is -1 here, so the window is not placed and x does
  // not become 960.
  put("PerfusionSettings", "PerfusionWinPosition[0]", "-1");
  put("PerfusionSettings", "PerfusionWinPosition[1]", "200");
  PerfusionAttrib q;
  q.LoadFromFile(nullptr);
  EXPECT_EQ(q.PerfusionWinPosition[0], -1);
  EXPECT_EQ(q.PerfusionWinPosition[1], 200);
}

TEST_F(SettingsQuirksTest, PerfusionConfigurationFileSetsKeysTheProgramNeverWrites) {
  // The file goes into the common folder because the manager below is given only the bare name
  // "perf.ini".
  writeFile(filesFolders::getCommonVelmoraneFolder() + "perf.ini",
            "[PerfusionSettings]\nfDoAIFDeconv=1\nfPopAIFType=1\nfEstimateDelay=1\ndoMultiSlicePerfusion=0\n"
            "fNoiseLevel=55\n");
  // Parking the program's own manager on a known section lets the check after the load show that
  // it was not used.
  ini().setSection("Misc");
  IniSeriesdesk config(nullptr, "perf.ini");
  PerfusionAttrib p;
  p.LoadFromFile(&config);
  EXPECT_TRUE(p.fDoAIFDeconv);
  EXPECT_EQ(p.fPopAIFType, 1);
  EXPECT_TRUE(p.fEstimateDelay);
  EXPECT_FALSE(p.doMultiSlicePerfusion);
  EXPECT_EQ(p.fNoiseLevel, 55);
  EXPECT_EQ(config.getSection(), "PerfusionSettings");
  EXPECT_EQ(ini().getSection(), "Misc");
  EXPECT_FALSE(hasSection("PerfusionSettings")); // the program's file is not touched

  // Saving goes to the program's file even though the values came from the other one, and it
  // leaves out these four keys.
  p.SaveToFile();
  for (const char *key : {"fDoAIFDeconv", "fPopAIFType", "fEstimateDelay", "doMultiSlicePerfusion"})
    EXPECT_EQ(value("PerfusionSettings", key), "<missing>") << key;
  // Loading the program's file keeps the fields the file has no keys for.
  PerfusionAttrib q = p;
  // The copy q starts with the values from perf.ini. A null manager means the program's file,
  // which lacks the four keys, so they must survive this load.
  q.LoadFromFile(nullptr);
  EXPECT_TRUE(q.fDoAIFDeconv);
  EXPECT_EQ(q.fPopAIFType, 1);
  EXPECT_FALSE(q.doMultiSlicePerfusion);
}

// The ShowNoiseLevel field is saved under two keys and read back from both. The
// AIFTargetPixelCount key decides the outcome, and the field of that name is never filled from it.
TEST_F(SettingsQuirksTest, PermeabilityPixelCountKeyHoldsTheNoiseSwitch) {
  PermeabilityAttrib fresh;
  fresh.SaveToFile();
  EXPECT_EQ(value("PermeabilitySettings", "ShowNoiseLevel"), "1");
  EXPECT_EQ(value("PermeabilitySettings", "AIFTargetPixelCount"), "1");

  // The file still holds ShowNoiseLevel=1 from the save above, so the false result can only come
  // from the second key.
  put("PermeabilitySettings", "AIFTargetPixelCount", "0");
  PermeabilityAttrib p;
  p.LoadFromFile();
  EXPECT_FALSE(p.ShowNoiseLevel);

  put("PermeabilitySettings", "ShowNoiseLevel", "0");
  // The keys now disagree the other way round: 12 is not zero and so switches the noise level on,
  // while the pixel count stays 5.
  put("PermeabilitySettings", "AIFTargetPixelCount", "12");
  PermeabilityAttrib q;
  q.LoadFromFile();
  EXPECT_TRUE(q.ShowNoiseLevel);
  EXPECT_EQ(q.AIFTargetPixelCount, 5);
}

// For these type fields -1 in the file works like an absent key. For example, fgOpFileType=-1
// loads as 1, while fgOpFileType=6 loads as 6.
TEST_F(SettingsQuirksTest, StoredMinusOneCountsAsMissing) {
  struct Case {
    const char *section, *key, *text;
    int expected;
  };
  const Case cases[] = {
      {"PermeabilitySettings", "fSIConvType", "-1", 2}, {"PermeabilitySettings", "fSIConvType", "4", 4},
      {"T1RelaxationSettings", "fSeqType", "-1", 0},    {"T1RelaxationSettings", "fSeqType", "2", 2},
      {"BatchSettings", "fgIpFileType", "-1", 0},       {"BatchSettings", "fgIpFileType", "1", 1},
      {"BatchSettings", "fgOpFileType", "-1", 1},       {"BatchSettings", "fgOpFileType", "6", 6},
      {"BatchSettings", "dceIpFileType", "-1", 0},      {"BatchSettings", "dceOpFileType", "-1", 1},
  };
  for (const Case &c : cases) {
    put(c.section, c.key, c.text);
    // No row expects -99, so it cannot pass for a loaded value.
    int got = -99;
    if (std::string(c.section) == "PermeabilitySettings") {
      PermeabilityAttrib p;
      p.LoadFromFile();
      got = p.fSIConvType;
    } else if (std::string(c.section) == "T1RelaxationSettings") {
      TT1RelaxationAttrib t;
      t.LoadFromFile();
      got = t.fSeqType;
    } else {
      // Every section not named above ends up here, and every key not named below reads
      // dceOpFileType, so a row for another class or key needs its own branch.
      TBatchAttrib b;
      b.LoadFromFile();
      std::string k = c.key;
      got = k == "fgIpFileType"    ? b.fgIpFileType
            : k == "fgOpFileType"  ? b.fgOpFileType
            : k == "dceIpFileType" ? b.dceIpFileType
                                   : b.dceOpFileType;
    }
    EXPECT_EQ(got, c.expected) << c.key << "=" << c.text;
  }
}

TEST_F(SettingsQuirksTest, BatchLoadFlushesAndReturnsToMisc) {
  TBatchAttrib b;
  b.LoadFromFile();
  EXPECT_EQ(ini().getSection(), "Misc");
  EXPECT_EQ(b.sFileSortChar, "#");
  // An empty value is not a missing one: without the key the load gives "#", but a key with
  // nothing after it replaces the "#" with an empty string.
  put("BatchSettings", "sFileSortChar", "");
  b.LoadFromFile();
  EXPECT_EQ(b.sFileSortChar, "");
}

// The section left selected matters to whoever uses the shared manager next. Most loads leave
// their own section selected, while the batch, bias and lesion loads and most saves return to
// "Misc".
TEST_F(SettingsQuirksTest, FlushAndSectionRulesDifferByClass) {
  struct Case {
    const char *name;
    std::function<void()> op;
    const char *sectionAfter;
  };
  const Case cases[] = {
      {"ImageFormat load", [] { ImageFormat().LoadFromFile(); }, "ImageSettings"},
      {"ImageFormat save", [] { ImageFormat().SaveToFile(); }, "Misc"},
      {"resting-state load", [] { TRestingStateAttrib().LoadFromFile(nullptr); }, "RestingStateSettings"},
      {"resting-state save", [] { TRestingStateAttrib().SaveToFile(); }, "RestingStateSettings"},
      {"coreg load", [] { TCoregAttrib().LoadParams(); }, "CoregSettings"},
      {"coreg save", [] { TCoregAttrib().SaveParams(); }, "Misc"},
      {"MC load", [] { MCAttrib().LoadFromFile(); }, "MCSettings"},
      {"MC save", [] { MCAttrib().SaveToFile(); }, "Misc"},
      {"VAI load", [] { VAIAttrib().LoadFromFile(); }, "VAISettings"},
      {"VAI save", [] { VAIAttrib().SaveToFile(); }, "Misc"},
      {"bias load", [] { TBiasCorrAttrib().LoadFromFile(); }, "Misc"},
      {"lesion load", [] { TLesionsegAttrib().LoadFromFile(); }, "Misc"},
      {"DWI load", [] { DWIAttrib().LoadFromFile(); }, "DWISettings"},
      {"Roi save", [] { RoiAttrib().SaveToFile(); }, "Misc"},
  };
  for (const Case &c : cases) {
    // No row expects "Other", so an operation that selects no section at all fails its row.
    ini().setSection("Other");
    c.op();
    EXPECT_EQ(ini().getSection(), c.sectionAfter) << c.name;
  }
  // Running these operations must leave no keys behind in the four sections; for MC and VAI that
  // includes a save.
  for (const char *section : {"MCSettings", "VAISettings", "BiasCorrSettings", "LesionsegSettings"})
    EXPECT_TRUE(keysOf(section).empty()) << section;
}

TEST_F(SettingsQuirksTest, RestingStateReadsAPassedManagerOnly) {
  writeFile(filesFolders::getCommonVelmoraneFolder() + "rs.ini",
            "[RestingStateSettings]\nHpCutoff=0.02\nDoMoCo=0\n");
  IniSeriesdesk other(nullptr, "rs.ini");
  // With a null manager the same load would move the program's manager to RestingStateSettings, so
  // finding "Misc" afterwards proves that only the passed one was used.
  ini().setSection("Misc");
  TRestingStateAttrib r;
  r.LoadFromFile(&other);
  EXPECT_DOUBLE_EQ(r.HpCutoff, 0.02);
  EXPECT_FALSE(r.DoMoCo);
  EXPECT_EQ(ini().getSection(), "Misc");
}

TEST_F(SettingsQuirksTest, LoadingLeavesFieldsWithoutKeysAlone) {
  // A section holding every key with changed values.
  put("ASLSettings", "fPLD", "1500");
  // The half is rounded up to 99; rounding to the nearest even number would give 98.
  put("ASLSettings", "fOutlierHigh", "98.5");
  ASLAttrib a;
  a.Stats.Mean = 7;
  a.fGlobalCBF = 60;
  a.LoadFromFile();
  EXPECT_FLOAT_EQ(a.fPLD, 1500.0f);
  EXPECT_EQ(a.fOutlierHigh, 99);
  EXPECT_FLOAT_EQ(a.fLD, 1800.0f);
  EXPECT_FLOAT_EQ(a.Stats.Mean, 7.0f);
  EXPECT_FLOAT_EQ(a.fGlobalCBF, 60.0f);

  // Each array element has its own key, so storing only the second leaves the first at -1.
  put("RoiSettings", "HistogramPosition[1]", "300");
  RoiAttrib roi;
  roi.roiType = Polygon;
  roi.excludeZeroValuePixels = true;
  roi.LoadFromFile();
  EXPECT_EQ(roi.HistogramPosition[0], -1);
  EXPECT_EQ(roi.HistogramPosition[1], 300);
  EXPECT_EQ(roi.roiType, Polygon);
  EXPECT_TRUE(roi.excludeZeroValuePixels);

  put("DWISettings", "NoiseLevel", "12");
  DWIAttrib d;
  d.bValues = {0, 500, 1000};
  d.ExpModel = 2;
  d.LoadFromFile();
  EXPECT_EQ(d.NoiseLevel, 12);
  EXPECT_EQ(d.bValues, (std::vector<float>{0, 500, 1000}));
  EXPECT_EQ(d.ExpModel, 2);

  // The first object fills the section so that the second loads real keys and still keeps its own
  // TRms and ExcludeStart.
  TRestingStateAttrib r;
  r.TRms = 2000;
  r.ExcludeStart = 3;
  r.SaveToFile();
  TRestingStateAttrib s;
  s.TRms = 2000;
  s.ExcludeStart = 3;
  s.LoadFromFile(nullptr);
  EXPECT_DOUBLE_EQ(s.TRms, 2000);
  EXPECT_EQ(s.ExcludeStart, 3);

  TBatchAttrib b;
  // The two factors differ on purpose: had the save written the 9, the load would bring it back in
  // place of the 11.
  b.iTempSmoothFactor = 9;
  b.SaveToFile();
  TBatchAttrib c;
  c.iTempSmoothFactor = 11;
  c.LoadFromFile();
  EXPECT_EQ(c.iTempSmoothFactor, 11);
}

} // namespace
