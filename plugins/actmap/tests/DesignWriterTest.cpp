// Saving designs: the file's exact text, the save's checks and questions,
// and designs read back through the design reader.

#include "plugins/actmap/CBOLDDesignWriter.h"

#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"
#include "plugins/actmap/DesignEditorRules.h"
#include "plugins/actmap/tests/DesignEditorTestSupport.h"
#include "testsupport/ChildProcess.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>

using actmap::DesignEditorRules;

namespace {

// Reads in binary so that line ends and single bytes compare exactly as they lie on disk. A file
// that can't be opened gives an empty string, because the stream iterator is then at its end from
// the start.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fixed version, date and time make the saved text predictable down to the last character. The
// listed names are left unset here; a test that wants the replace question fills them in itself.
actmap::DesignSaveContext Context(const std::string &folder) {
  actmap::DesignSaveContext c;
  c.folder = folder;
  c.version = "2.1";
  c.date = "20261227";
  c.time = "13:05:09";
  // The letter outside ASCII shows the encoding at work: the file test expects it as the single
  // byte F6, in keeping with the Windows-1252 declaration.
  c.patientName = "Doe^J\u00f6e";
  c.patientCode = "P17";
  return c;
}

// Builds a contrast straight from its weights, without an editor, and hands ownership to the
// caller. The vector is sized from the list, so a weight for the constant must be given by the
// caller too.
std::unique_ptr<BOLDContrast> MakeContrast(const std::vector<double> &w, const std::string &name) {
  auto c = std::make_unique<BOLDContrast>();
  TVectorD v(static_cast<int>(w.size()));
  for (std::size_t i = 0; i < w.size(); ++i)
    v[static_cast<int>(i)] = w[i];
  c->SetContrast(v);
  c->SetContrastName(name);
  return c;
}

} // namespace

// Gives the tests an editor on the fixture's series, with a repetition time of 2 and the name
// Motor, so a successful save ends up in Motor.des below the test's root folder.
class DesignWriterTest : public DesignEditorTest {
protected:
  void SetUp() override {
    // The base set-up comes first because the editor is built on the series it creates.
    DesignEditorTest::SetUp();
    rules = std::make_unique<DesignEditorRules>(series.get(), nullptr);
    rules->f.tr = "2";
    // The tests write the field texts directly, so the exit handler has to be called by hand, as
    // when the user leaves the field.
    rules->TrExit();
    rules->f.designName = "Motor";
  }
  void TearDown() override {
    // The editor was given a plain pointer to the series, so it goes before the base class frees
    // that series.
    rules.reset();
    DesignEditorTest::TearDown();
  }
  std::string Saved() { return ReadFile(root + "Motor.des"); }
  std::unique_ptr<DesignEditorRules> rules;
};

TEST(DesignWriterTexts, ContrastAndParadigmTexts) {
  // The closing zero weight doesn't appear in the text: the weights 1, -1, 0 are written as 1 -1
  // between single spaces.
  EXPECT_EQ(CBOLDDesignWriter::ContrastText(*MakeContrast({1, -1, 0}, "x")), " 1 -1 ");
  EXPECT_EQ(CBOLDDesignWriter::ContrastText(*MakeContrast({0.5, 0}, "x")), " 0.5 ");
  // A row is the condition's number counted from 1, then onset, duration and amplitude, set apart
  // by tabs and closed by a comma. An empty design still yields one newline.
  EXPECT_EQ(CBOLDDesignWriter::ParadigmText({{{0, 15, 1}, {30, 15, 1}}}),
            "\n\t1\t0\t15\t1,\n\t1\t30\t15\t1,\n");
  // Conditions without entries leave no gap in the numbers.
  EXPECT_EQ(CBOLDDesignWriter::ParadigmText({{}, {{2.5, 10, 2}}}), "\n\t1\t2.5\t10\t2,\n");
  EXPECT_EQ(CBOLDDesignWriter::ParadigmText({}), "\n");
}

TEST_F(DesignWriterTest, FileHoldsTheElementsInOrder) {
  rules->AddCondition();
  // One duration serves both onsets, so this condition becomes two rows, 0 20 and 40 20, each with
  // the default amplitude of 1.
  ASSERT_TRUE(StoreEntries(*rules, "0 40", "20"));
  rules->AddCondition();
  ASSERT_TRUE(StoreEntries(*rules, "20", "10.5", "2"));
  rules->AddContrast();
  rules->ToggleChanged({1, -1});
  // The name holds two characters that XML reserves, so the file must show them as entities.
  rules->RenameContrast("A<B&C");
  rules->f.glm = true;
  rules->f.motion = true;
  rules->f.interleaved = false;
  rules->f.dim2D = false;
  // The three widths cover a number, an empty field and a zero. The empty one is saved as a single
  // space while the zero is kept as 0, so the two stay distinct in the file.
  rules->f.xSmooth = "2.5";
  rules->f.ySmooth = "";
  rules->f.zSmooth = "0";
  rules->f.startOffset = "2";
  ASSERT_TRUE(rules->Save(Context(root)));
  // The whole text is compared, so a change in order, indentation or spacing fails too. The
  // patient name is split after \xf6 because a hex escape swallows all hex digits that follow, and
  // the next letter, e, is one.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n"
      "<DesignFile>\n"
      "\t<VersionInfo>\n"
      "\t\t<Version> BOLD Module version: 2.1 </Version>\n"
      "\t\t<!-- Date format: yyyymmdd -->\n"
      "\t\t<Date>  20261227 </Date>\n"
      "\t\t<!-- Time format: hhmmss -->\n"
      "\t\t<Time> 13:05:09 </Time>\n"
      "\t</VersionInfo>\n"
      "\t<PatientInfo>\n"
      "\t\t<PatientName> Doe^J\xf6"
      "e </PatientName>\n"
      "\t\t<PatientCode> P17 </PatientCode>\n"
      "\t\t<PatientBirth>   </PatientBirth>\n"
      "\t\t<PatientSex>   </PatientSex>\n"
      "\t\t<PatientSeries>   </PatientSeries>\n"
      "\t\t<PatientStudy>   </PatientStudy>\n"
      "\t</PatientInfo>\n"
      "\t<Settings>\n"
      "\t\t<Volumes> 100 </Volumes>\n"
      "\t\t<VolumeStartOffset> 2 </VolumeStartOffset>\n"
      "\t\t<VolumeEndOffset> 0 </VolumeEndOffset>\n"
      "\t\t<Slices> 4 </Slices>\n"
      "\t\t<!-- seconds -->\n"
      "\t\t<RepetitionTime> 2 </RepetitionTime>\n"
      "\t</Settings>\n"
      "\t<Process>\n"
      "\t\t<PreProcOn> false </PreProcOn>\n"
      "\t\t<GlmOn> true </GlmOn>\n"
      "\t\t<SliceTime>\n"
      "\t\t\t<SliceTimeOn> false </SliceTimeOn>\n"
      "\t\t\t<InterleavedOn> false </InterleavedOn>\n"
      "\t\t\t<AscendingOn> true </AscendingOn>\n"
      "\t\t\t<OddOn> true </OddOn>\n"
      "\t\t</SliceTime>\n"
      "\t\t<Motion>\n"
      "\t\t\t<MotionOn> true </MotionOn>\n"
      "\t\t</Motion>\n"
      "\t\t<Gaussian>\n"
      "\t\t\t<SmoothOn> false </SmoothOn>\n"
      "\t\t\t<GaussDim> 3D </GaussDim>\n"
      "\t\t\t<X_dir> 2.5 </X_dir>\n"
      "\t\t\t<Y_dir> </Y_dir>\n"
      "\t\t\t<Z_dir> 0 </Z_dir>\n"
      "\t\t</Gaussian>\n"
      "\t\t<Temporal>\n"
      "\t\t\t<TemporalOn> false </TemporalOn>\n"
      "\t\t\t<CutOff> 100000 </CutOff>\n"
      "\t\t</Temporal>\n"
      "\t</Process>\n"
      "\t<Contrasts>\n"
      "\t\t<Contrast name=\"A&lt;B&amp;C\"> 1 -1 </Contrast>\n"
      "\t</Contrasts>\n"
      "\t<Design inSeconds=\"True\">\n\t1\t0\t20\t1,\n\t1\t40\t20\t1,\n\t2\t20\t10.5\t2,\n"
      "</Design>\n"
      "</DesignFile>\n";
  EXPECT_EQ(Saved(), expected);
  EXPECT_EQ(answers.texts.back(), "Design has been saved as 'Motor'!");
}

TEST_F(DesignWriterTest, EmptyConditionsAndContrastsAreLeftOut) {
  // The first condition stays empty and the second gets the entries, so the saved rows must carry
  // the number 1 instead of 2.
  rules->AddCondition();
  rules->AddCondition();
  ASSERT_TRUE(StoreEntries(*rules, "0 30", "15"));
  ASSERT_TRUE(rules->Save(Context(root)));
  EXPECT_EQ(answers.Count("A condition with no entries is present. It will not be included."), 1);
  const std::string text = Saved();
  // Without contrasts the element is still written, holding one space.
  EXPECT_NE(text.find("<Contrasts> </Contrasts>"), std::string::npos);
  EXPECT_NE(text.find("<Design inSeconds=\"True\">\n\t1\t0\t15\t1,\n\t1\t30\t15\t1,\n</Design>"),
            std::string::npos);
}

TEST_F(DesignWriterTest, ChecksStopTheSaveInOrder) {
  // A case spoils one field of a valid design, then names the message expected and the page the
  // editor must show after the refusal.
  struct Case {
    std::function<void(DesignEditorRules &)> change;
    std::string message;
    int page;
  };
  // The paradigm ends at 100 + 20 = 120 seconds, or 60 scans at a repetition time of 2. An end
  // offset of 80 leaves 20 of the 100 scans, below the minimum of 25; an offset of 60 leaves 40,
  // enough for the minimum but too short for the paradigm. The first of these breaks both rules,
  // yet the minimum is reported, so it is checked earlier.
  const Case cases[] = {
      {[](DesignEditorRules &r) { r.f.designName = " "; },
       "Could not save the design. Please fill in the design name prior to saving the design.", 0},
      {[](DesignEditorRules &r) { r.f.dynScans = ""; },
       "Could not save the design. Please ensure that the number of dynamic scans is specified.", 0},
      {[](DesignEditorRules &r) { r.f.endOffset = "80"; },
       "Could not save the design. There are not enough dynamic scans present in the analysis. There should "
       "at "
       "least be 25 dynamic scans.",
       3},
      {[](DesignEditorRules &r) { r.f.endOffset = "60"; },
       "Could not save the design. The length of the paradigm exceeds the number of dynamic scans present in "
       "the "
       "time-series.",
       3},
      {[](DesignEditorRules &r) { r.f.tr = "0"; },
       "Could not save the design. Please ensure that the repetition time (TR) is specified by a positive "
       "number.",
       0},
  };
  rules->AddCondition();
  ASSERT_TRUE(StoreEntries(*rules, "0 100", "20"));
  for (const Case &c : cases) {
    // A new editor for each case keeps a field spoiled by one case out of the next.
    DesignEditorRules r(series.get(), nullptr);
    r.f.tr = "2";
    r.TrExit();
    r.AddCondition();
    ASSERT_TRUE(StoreEntries(r, "0 100", "20"));
    // Starting on page 3 makes a jump to page 0 visible; the cases that expect 3 check that the
    // editor is there after the refusal.
    r.f.page = 3;
    c.change(r);
    answers.Clear();
    EXPECT_FALSE(r.Save(Context(root)));
    // Comparing the full list proves that the save stops at the first failed check and shows a
    // single box.
    EXPECT_EQ(answers.texts, std::vector<std::string>{c.message});
    EXPECT_EQ(r.f.page, c.page) << c.message;
  }
  EXPECT_FALSE(std::filesystem::exists(root + "Design File.des"));
}

TEST_F(DesignWriterTest, AListedNameAsksBeforeReplacing) {
  actmap::DesignSaveContext context = Context(root);
  // MOTOR matches the design name Motor, so case doesn't count. The question depends on this list
  // and not on the disk, since no Motor.des exists yet.
  context.listedNames = {"Other", "MOTOR"};
  rules->f.page = 3;
  // Cancel makes the save return false, write nothing and move the editor to page 0.
  answers.answers = {2};
  EXPECT_FALSE(rules->Save(context));
  EXPECT_EQ(rules->f.page, 0);
  EXPECT_FALSE(std::filesystem::exists(root + "Motor.des"));
  EXPECT_EQ(answers.texts.back(),
            "There already exists a design with the name Motor. The existing file will be "
            "replaced by the new one. Press OK to proceed.");
  answers.answers = {1};
  EXPECT_TRUE(rules->Save(context));
  EXPECT_TRUE(std::filesystem::exists(root + "Motor.des"));
  // A name with folders writes only below the design folder.
  rules->f.designName = "../sub\\Walk";
  // With no listed names there is nothing to ask about, so the save goes straight to writing.
  context.listedNames.clear();
  EXPECT_TRUE(rules->Save(context));
  EXPECT_TRUE(std::filesystem::exists(root + "Walk.des"));
}

// Every saved design whose contrasts pass the reader's check reads back to
// the same conditions, contrasts and switches, whatever the locale.
TEST_F(DesignWriterTest, SavedDesignsReadBack) {
  struct Case {
    const char *locale;
    bool inSeconds;
    std::vector<std::pair<std::string, std::string>> conditions; // onsets, durations
    std::vector<std::vector<double>> contrasts;                  // without the constant
    bool glm, smooth, interleaved;
  };
  // The German locale writes decimals with a comma, so values such as 40.25 and 12.75 would be
  // damaged if the writer or the reader followed the locale. The last case stores its design in
  // scans instead of seconds.
  const Case cases[] = {
      {"C", true, {{"0 40 80", "20"}, {"20 60", "10.5"}}, {{1, -1}, {0, 1}}, true, false, true},
      {"de_DE.UTF-8", true, {{"0.5 40.25", "12.75"}, {"20", "2.5"}}, {{1, -1}, {1, 1}}, false, true, false},
      {"C", false, {{"0 30 60", "10"}, {"10", "5"}, {"50:10:90", "2"}}, {{1, 0, -1}}, true, true, true},
  };
  for (const Case &c : cases) {
    // setlocale returns null when the system lacks the locale. That case is then reported as a
    // failure, and the remaining ones still run.
    const char *set = std::setlocale(LC_ALL, c.locale);
    if (!set && std::string(c.locale) != "C") {
      ADD_FAILURE() << "locale " << c.locale << " missing";
      continue;
    }
    DesignEditorRules r(series.get(), nullptr);
    r.f.designName = "Round";
    r.f.tr = "2";
    r.TrExit();
    r.f.inSeconds = c.inSeconds;
    for (const auto &[onsets, durations] : c.conditions) {
      r.AddCondition();
      ASSERT_TRUE(StoreEntries(r, onsets, durations)) << onsets;
    }
    // Counts the contrasts that CheckContrast accepts, because the reader drops the others and the
    // design read back may hold fewer than the editor.
    int passing = 0;
    for (const auto &w : c.contrasts) {
      r.AddContrast();
      r.ToggleChanged(w);
      r.RenameContrast("c" + std::to_string(r.ContrastCount()));
      passing += r.Contrast(r.ContrastCount() - 1).CheckContrast();
    }
    r.f.glm = c.glm;
    r.f.smooth = c.smooth;
    r.f.interleaved = c.interleaved;
    ASSERT_TRUE(r.Save(Context(root)));

    // Forgets the boxes shown while editing and saving, so the count below sees those of the
    // reader.
    answers.Clear();
    BoldResponseFunction hrf(nullptr, series.get());
    CBOLDDesign design(nullptr, series.get(), &hrf);
    ASSERT_TRUE(design.ReadXMLFromFile(nullptr, root + "Round.des"));
    ASSERT_EQ(design.GetNoOfConditions(), r.ConditionCount());
    for (int k = 0; k < r.ConditionCount(); ++k) {
      const auto &read = design.GetConditions(k);
      const auto &edited = r.Condition(k);
      // The sizes must agree before the entries are compared, as the loop indexes both lists with
      // one counter.
      ASSERT_EQ(read.size(), edited.size());
      for (std::size_t e = 0; e < read.size(); ++e) {
        // Exact equality is intended: fractions such as 0.5, 10.5 and 12.75 have exact binary
        // forms, so no rounding is excused.
        EXPECT_EQ(read[e].onset, edited[e].onset);
        EXPECT_EQ(read[e].duration, edited[e].duration);
        EXPECT_EQ(read[e].amplitude, edited[e].amplitude);
      }
    }
    ASSERT_EQ(design.GetNoOfContrasts(), passing) << c.locale;
    // The reader complains once for the whole file, however many contrasts it rejects.
    EXPECT_EQ(answers.Count("Error in the specified contrasts. Loading of at least one contrast failed."),
              passing < static_cast<int>(c.contrasts.size()) ? 1 : 0);
    // k walks the editor's contrasts and j those read back; j moves on only for a contrast that
    // passed. If the first failed and the second passed, editor contrast 1 would be compared with
    // read contrast 0.
    for (int k = 0, j = 0; k < r.ContrastCount(); ++k) {
      if (!r.Contrast(k).CheckContrast())
        continue;
      const BOLDContrast *read = design.GetContrast(j++);
      EXPECT_EQ(read->GetContrastName(), r.Contrast(k).GetContrastName());
      EXPECT_EQ(read->GetContrastTitle(), r.Contrast(k).GetContrastTitle());
    }
    EXPECT_EQ(Settings().DesignInSecons, c.inSeconds);
    EXPECT_EQ(Settings().GlmOn, c.glm);
    EXPECT_EQ(Settings().SmoothOn, c.smooth);
    EXPECT_EQ(Settings().SliceTimeInterleaved, c.interleaved);
    EXPECT_EQ(Settings().RepetitionTime, 2);
    // The locale belongs to the whole process, so it is put back before other tests format
    // numbers.
    std::setlocale(LC_ALL, "C");
  }
}

TEST_F(DesignWriterTest, AFailedWriteKeepsTheOldDesign) {
  const std::string path = root + "Kept.des";
  { std::ofstream(path, std::ios::binary) << "old design"; }
  // A mode chosen by the test shows further down that replacing the file keeps its permissions.
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  pugi::xml_document document;
  pugi::xml_node design = document.append_child("BOLDDesign");
  // The hundred texts alone come to 3,800 characters, long enough for a write to break off midway.
  for (int i = 0; i < 100; ++i)
    design.append_child("Condition").text() = "a condition that makes the design long";
  // The disk fills up part-way through the new design.
  const int status = velm_test::RunInChild({1000}, [&] {
    // The outcome crosses the process boundary as an exit status: 1 for the expected exception, 0
    // for a save that went through.
    try {
      CBOLDDesignWriter::Save(document, path);
      return 0;
    } catch (const plat::EInOutError &) {
      return 1;
    }
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ReadFile(path), "old design");
  // The same save in the parent process, where the child's limit doesn't apply, must replace the
  // old design.
  CBOLDDesignWriter::Save(document, path);
  EXPECT_NE(ReadFile(path).find("BOLDDesign"), std::string::npos);
  EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
  // Neither the failed nor the finished save may leave a helper file behind. rfind with position 0
  // tests whether a name begins with Kept.des, and the design itself is the one such name allowed.
  for (const auto &e : std::filesystem::directory_iterator(root))
    EXPECT_TRUE(e.path().filename() == "Kept.des" || e.path().filename().string().rfind("Kept.des", 0) != 0)
        << e.path();
}
