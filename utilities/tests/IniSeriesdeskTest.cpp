/*
 * Drives IniSeriesdesk against real files in the per-test scratch folder. Most tests start from
 * opened(), which takes the shared manager, lets init create or open the personal file and then
 * picks section "S". Values go in through saveValue and are checked through a separate TIniFile on
 * the same path, or are planted with writeFile and read back through loadValue. Other tests cover
 * directly constructed managers, the lifetime of the shared one, and files that cannot be written,
 * where messages are caught by a replaced message sink.
 */
#include "utilities/IniSeriesdesk.h"

#include "ScratchEnv.h"

#include "platform/rtl/IniFiles.h"
#include "utilities/MessageSink.h"

#include <clocale>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class IniSeriesdeskTest : public ScratchEnv {
protected:
  // A manager opened on the personal file, working in section "S".
  IniSeriesdesk *opened() {
    // The order matters: init leaves "Misc" as the current section, so setSection has to follow
    // it. init also writes Version=1.0 to "Misc", which is why that section turns up in files
    // these tests never gave one.
    IniSeriesdesk *ini = IniSeriesdesk::getInstance();
    ini->init("1.0");
    ini->setSection("S");
    return ini;
  }
  std::string personal() { return IniSeriesdesk::getFileName(); }
};

TEST_F(IniSeriesdeskTest, FirstStartSeedsFromInstalledCopyAndAddsVersion) {
  writeFile(filesFolders::getCommonVelmoraneFolder() + "Velmorane.ini", "[GeneralSettings]\nZoom=2\n");
  EXPECT_EQ(personal(), root + "config/Tessaro/Velmorane/Velmorane.ini");
  // The copy from the common folder is made only when the personal file is absent; with one
  // already there, init would take the later-start path tested below.
  ASSERT_FALSE(std::filesystem::exists(personal()));

  IniSeriesdesk::getInstance()->init("3.2.1");
  // The whole text is compared: the seeded section stays as it was and "Misc" is appended after a
  // blank line.
  EXPECT_EQ(readFile(personal()), "[GeneralSettings]\nZoom=2\n\n[Misc]\nVersion=3.2.1\n");
  EXPECT_EQ(IniSeriesdesk::getInstance()->getSection(), "Misc");

  // A later start keeps the user's file and only updates the version.
  plat::TIniFile(personal()).WriteString("GeneralSettings", "Zoom", "5");
  // The installed copy still says Zoom=2, so a 5 read back below proves that it was not copied
  // over the user's file again.
  IniSeriesdesk::getInstance()->init("3.3");
  plat::TIniFile check(personal());
  EXPECT_EQ(check.ReadString("GeneralSettings", "Zoom", ""), "5");
  EXPECT_EQ(check.ReadString("Misc", "Version", ""), "3.3");
}

TEST_F(IniSeriesdeskTest, FirstStartWithoutInstalledCopyCreatesTheFileOnWrite) {
  IniSeriesdesk::getInstance()->init("1.0");
  EXPECT_EQ(readFile(personal()), "[Misc]\nVersion=1.0\n");
}

TEST_F(IniSeriesdeskTest, SaveWritesByVariantType) {
  struct Case {
    const char *key;
    plat::Variant value;
    const char *stored; // nullptr: nothing written
  };
  // The variant's type decides, not its value: the int64 5 would fit an integer but is not
  // written, and unsigned char 200 is stored while signed char -3 is not. Doubles are stored with
  // 15 significant digits, so 1/3 ends after fifteen threes.
  const std::vector<Case> cases = {
      {"smallint", short(-7), "-7"},
      {"integer", 70000, "70000"},
      {"word", (unsigned short)65535, "65535"},
      {"longword", 4000000000u, "4000000000"},
      {"single", 0.5f, "0.5"},
      {"double", 0.1, "0.1"},
      {"third", 1.0 / 3.0, "0.333333333333333"},
      {"ustring", std::string("a b"), "a b"},
      {"olestr", plat::Variant::String("w", plat::varOleStr), "w"},
      {"strarg", plat::Variant::String("x", plat::varStrArg), "x"},
      {"narrow", plat::Variant::String("y", plat::varString), "y"},
      {"byte", (unsigned char)200, "200"},
      {"true", true, "1"},
      {"false", false, "0"},
      {"empty", plat::Variant(), nullptr},
      {"null", plat::Variant::Null(), nullptr},
      {"date", plat::Variant::Date(45000.5), nullptr},
      {"currency", plat::Variant::Currency(12.5), nullptr},
      {"shortint", (signed char)-3, nullptr},
      {"int64", int64_t(5), nullptr},
      {"uint64", uint64_t(5), nullptr},
  };
  IniSeriesdesk *ini = opened();
  for (const Case &c : cases)
    ini->saveValue(c.key, c.value);
  // No writeSection comes before this, so a second reader must see the values once saveValue has
  // returned.
  plat::TIniFile check(personal());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    // Existence is checked apart from the text because ReadString returns its default "" for a
    // missing key, which would look like a stored empty value.
    EXPECT_EQ(check.ValueExists("S", c.key), c.stored != nullptr);
    if (c.stored) {
      EXPECT_EQ(check.ReadString("S", c.key, ""), c.stored);
    }
  }
}

TEST_F(IniSeriesdeskTest, LoadKeepsDefaultsAndCutsShortsTo16Bits) {
  writeFile(personal(), "[S]\nbig=70000\nminus=-1\ntext=abc\nnum=2.5\nfive=5\nzero=0\nempty=\n");
  IniSeriesdesk *ini = opened();

  short s = 1;
  ini->loadValue("big", s);
  // 70000 - 65536 = 4464: the number is read in full and then cut to its low 16 bits, not refused
  // or clamped to 32767.
  EXPECT_EQ(s, 4464);
  unsigned short us = 1;
  ini->loadValue("big", us);
  EXPECT_EQ(us, 4464);
  ini->loadValue("minus", us);
  // The low 16 bits of -1 are all set, which is 65535 when unsigned.
  EXPECT_EQ(us, 65535);

  int i = 42;
  ini->loadValue("absent", i);
  EXPECT_EQ(i, 42);
  ini->loadValue("text", i);
  EXPECT_EQ(i, 42);
  ini->loadValue("num", i); // not an integer
  EXPECT_EQ(i, 42);
  ini->loadValue("big", i);
  EXPECT_EQ(i, 70000);

  double d = 9;
  ini->loadValue("text", d);
  EXPECT_EQ(d, 9);
  // An empty value is no number, so the 9 stays. The string load further down differs: there the
  // empty value is a real one and replaces the default.
  ini->loadValue("empty", d);
  EXPECT_EQ(d, 9);
  ini->loadValue("num", d);
  EXPECT_EQ(d, 2.5);
  float f = 1;
  ini->loadValue("num", f);
  EXPECT_EQ(f, 2.5f);

  bool b = false;
  // A nonzero integer other than 1 also counts as true.
  ini->loadValue("five", b);
  EXPECT_TRUE(b);
  // b is still true from the load before, so this shows that unreadable text leaves the variable
  // alone; a fallback to false would fail here.
  ini->loadValue("text", b);
  EXPECT_TRUE(b);
  ini->loadValue("zero", b);
  EXPECT_FALSE(b);

  std::string t = "def";
  ini->loadValue("absent", t);
  EXPECT_EQ(t, "def");
  ini->loadValue("empty", t);
  EXPECT_EQ(t, "");
  ini->loadValue("text", t);
  EXPECT_EQ(t, "abc");
}

TEST_F(IniSeriesdeskTest, LoadIntoBufferNeverWritesPastIt) {
  writeFile(personal(), "[S]\nlong=abcdefghij\numlaut=ab\xC3\xA4\n");
  IniSeriesdesk *ini = opened();

  char buf[8];
  std::strcpy(buf, "dflt");
  ini->loadValue("absent", buf);
  EXPECT_STREQ(buf, "dflt");

  char guarded[12];
  std::memset(guarded, '#', sizeof guarded);
  // The size counts the terminator: 6 leaves room for five characters, filling bytes 0 to 5. Byte
  // 6 keeps its '#', though the array goes on to 12.
  ini->loadValue("long", guarded, 6);
  EXPECT_STREQ(guarded, "abcde");
  EXPECT_EQ(guarded[6], '#');

  char small[4]; // "ab" + a two-byte character does not fit: the character is left out whole
  // The whole value would need 2 + 2 + 1 = 5 bytes. Filling the third byte would leave half a
  // UTF-8 character. No size is passed, so the limit of 4 has to come from the array type.
  ini->loadValue("umlaut", small);
  EXPECT_STREQ(small, "ab");
}

TEST_F(IniSeriesdeskTest, ResetSectionErasesAndBlocksEverySaveAfterwards) {
  IniSeriesdesk *ini = opened();
  ini->saveValue("a", 1);
  ini->setSection("T");
  ini->saveValue("b", 2);

  plat::TStringList names;
  ini->readAllSections(&names);
  // Sections come in file order, with "Misc" first because init wrote it before the others.
  EXPECT_EQ(names.Lines(), (std::vector<std::string>{"Misc", "S", "T"}));

  ini->setSection("S");
  ini->resetSection();
  EXPECT_TRUE(ini->isSavingBlocked());
  ini->saveValue("a", 3);
  ini->setSection("T");
  ini->saveValue("c", 4);
  ini->writeSection();
  // writeSection has just made "Misc" current again, so this aims at the Version entry that init
  // wrote; it must still read 1.0 below.
  ini->saveValue("Version", std::string("2.0"));

  plat::TIniFile check(personal());
  // This covers both halves: the section was erased, and the blocked save of a=3 did not bring it
  // back.
  EXPECT_FALSE(check.SectionExists("S"));
  EXPECT_FALSE(check.ValueExists("T", "c"));
  EXPECT_EQ(check.ReadString("Misc", "Version", ""), "1.0");
  // Loads still work.
  int b = 0;
  ini->setSection("T");
  ini->loadValue("b", b);
  EXPECT_EQ(b, 2);
}

TEST_F(IniSeriesdeskTest, SectionKeysAndDeletion) {
  IniSeriesdesk *ini = opened();
  ini->saveValue("zeta", 1);
  ini->saveValue("alpha", 2);
  ini->saveValue("Mid", 3);
  ini->resetValue("ALPHA"); // names match without regard to case
  plat::TStringList keys;
  // readSection has to replace the list's content, not append to it.
  keys.Add("stale");
  ini->readSection(&keys);
  // Keys keep the order in which they were saved and are not sorted.
  EXPECT_EQ(keys.Lines(), (std::vector<std::string>{"zeta", "Mid"}));

  ini->writeSection();
  EXPECT_EQ(ini->getSection(), "Misc");
}

TEST_F(IniSeriesdeskTest, FloatsUseAFullStopUnderACommaLocale) {
  const char *old = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string behind the returned pointer.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  IniSeriesdesk *ini = opened();
  ini->saveValue("pi", 3.25);
  ini->saveValue("f", 0.75f);
  double d = 0;
  // Loaded while the comma locale is still active; a parser that follows the locale would stop at
  // the full stop and give 3.
  ini->loadValue("pi", d);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(plat::TIniFile(personal()).ReadString("S", "pi", ""), "3.25");
  EXPECT_EQ(plat::TIniFile(personal()).ReadString("S", "f", ""), "0.75");
  EXPECT_EQ(d, 3.25);
}

TEST_F(IniSeriesdeskTest, NamedFileFromCommonFolderOrPersonalFile) {
  writeFile(filesFolders::getCommonVelmoraneFolder() + "batch.ini", "[PerfusionSettings]\nx=1\n");
  IniSeriesdesk named(nullptr, "batch.ini");
  EXPECT_EQ(named.getOpenFileName(), filesFolders::getCommonVelmoraneFolder() + "batch.ini");
  // init was never called on this manager, so no section has been chosen for it.
  EXPECT_EQ(named.getSection(), "");
  named.setSection("PerfusionSettings");
  int x = 0;
  named.loadValue("x", x);
  EXPECT_EQ(x, 1);

  // With no such file in the common folder, the manager falls back to the personal file.
  IniSeriesdesk missing(nullptr, "nothere.ini");
  EXPECT_EQ(missing.getOpenFileName(), personal());
}

TEST_F(IniSeriesdeskTest, SharedInstanceFollowsItsOwner) {
  auto owner = std::make_unique<plat::TComponent>();
  IniSeriesdesk *first = IniSeriesdesk::getInstance(owner.get());
  // Once the shared manager exists it is returned whatever owner is passed.
  EXPECT_EQ(IniSeriesdesk::getInstance(nullptr), first);
  first->init("1.0");
  owner.reset(); // the owner destroys the manager

  // The destroyed manager must have given up its place as the shared one, or this call would
  // return a dangling pointer. first must not be used from here on.
  IniSeriesdesk *next = IniSeriesdesk::getInstance();
  ASSERT_NE(next, nullptr);
  // A new manager, not yet opened: loads keep defaults, saves do nothing.
  EXPECT_EQ(next->getOpenFileName(), "");
  next->setSection("Misc");
  std::string version = "none";
  // The file on disk does hold Version=1.0 from the first manager, so "none" proves that this one
  // has not opened it.
  next->loadValue("Version", version);
  EXPECT_EQ(version, "none");
  next->saveValue("Other", 1);
  EXPECT_FALSE(plat::TIniFile(personal()).ValueExists("Misc", "Other"));
}

} // namespace

namespace {

TEST_F(IniSeriesdeskTest, UnwritableFileLosesTheValueWithoutRaising) {
  std::filesystem::create_directories(personal()); // a folder where the file should be
  IniSeriesdesk *ini = IniSeriesdesk::getInstance();
  EXPECT_NO_THROW(ini->init("1.0"));
  ini->setSection("S");
  EXPECT_NO_THROW(ini->saveValue("k", 1));
  int k = 5;
  ini->loadValue("k", k);
  // The failed save leaves nothing behind, not even in memory: the load finds no 1 and keeps the
  // 5.
  EXPECT_EQ(k, 5);
}

} // namespace

namespace {

// Records what the settings manager tells the user.
struct RecordingSink : MessageSink {
  // One entry for each message, as "icon number|headline|information".
  std::vector<std::string> shown;
  int showMessage(EIconType icon, EDialogType, const std::string &headline,
                  const std::string &information) override {
    shown.push_back(std::to_string(int(icon)) + "|" + headline + "|" + information);
    return 1;
  }
};

// A settings file that cannot be written is reported once per flush, with
// the file's name and the system's reason, and the destructor that flushes
// last raises nothing. Tests may run as root, so the file is made unwritable
// by a plain file standing where a folder of its path should be.
TEST_F(IniSeriesdeskTest, UnwritableFileIsReportedThroughTheMessageSink) {
  const struct {
    const char *name;
    std::string blocker; // the plain file in the way
  } cases[] = {{"a plain file for the settings folder", root + "config/Tessaro/Velmorane"},
               {"a plain file for the folder's parent", root + "config/Tessaro"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the blocker and any folders of the previous case; the second case needs a plain file
    // where the first had a folder.
    std::filesystem::remove_all(root + "config");
    writeFile(c.blocker, "not a folder");
    RecordingSink sink;
    // The sink lives only for this pass of the loop, so the previous one is put back at its end,
    // after the manager's last flush has reported here.
    MessageSink *previous = setMessageSink(&sink);
    // Built directly instead of through getInstance, so that the test decides when the destructor
    // runs.
    auto ini = std::make_unique<IniSeriesdesk>(nullptr, "Velmorane.ini");
    ini->setSection("S");
    ini->saveValue("first", 1);
    ini->saveValue("second", "two");
    EXPECT_TRUE(sink.shown.empty()); // nothing before the flush
    ini->writeSection();
    // Two values were lost, but one flush gives one message.
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0], "2|Settings not saved|The settings file " + personal() +
                                 " could not be written: Not a directory.\nChanged settings are lost when "
                                 "the program ends.");
    ini->writeSection(); // nothing new failed
    EXPECT_EQ(sink.shown.size(), 1u);
    // writeSection switched to "Misc", so the section has to be chosen again.
    ini->setSection("S");
    ini->saveValue("third", 3.5);
    EXPECT_NO_THROW(ini.reset()); // the destructor's flush reports and raises nothing
    // The unsaved "third" makes the destructor's flush fail anew, which adds the second message.
    EXPECT_EQ(sink.shown.size(), 2u);
    setMessageSink(previous);
  }
}

} // namespace
