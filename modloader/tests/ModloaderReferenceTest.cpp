/*
 * Tests three helpers of the module loader: the holder of the host pointer, the lookup of the file
 * an address belongs to, and the sorting of version texts into key slots. The holder is one
 * instance for the whole program, so its test expects it empty at the start and empties it again
 * at the end.
 */
#include "modloader/ModloaderReference.h"
#include "modloader/ModulePath.h"
#include "modloader/PluginVersion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
// Stands for a host: the holder never looks behind the pointer.
VLMHostInterface *FakeHost(int n) {
  // Gives 0x10 for 1 and 0x20 for 2: distinct, not null, and good for comparing only, never for
  // dereferencing.
  return reinterpret_cast<VLMHostInterface *>(static_cast<uintptr_t>(n * 16));
}
} // namespace

TEST(ModloaderReference, OneInstanceEmptyUntilSetAndReplacedBySecondSet) {
  ModloaderReference *ref = ModloaderReference::getInstance();
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ModloaderReference::getInstance(), ref);
  EXPECT_EQ(ref->getReference(), nullptr);

  ref->setReference(FakeHost(1));
  ref->setReference(FakeHost(2));
  EXPECT_EQ(ModloaderReference::getInstance()->getReference(), FakeHost(2));

  // A copy shares the pointer and leaves the instance alone when changed.
  ModloaderReference copy(*ref);
  EXPECT_EQ(copy.getReference(), FakeHost(2));
  copy.setReference(nullptr);
  EXPECT_EQ(ref->getReference(), FakeHost(2));

  // The instance outlives this test, so the made-up pointer must not stay in it.
  ref->setReference(nullptr);
  EXPECT_EQ(ref->getReference(), nullptr);
}

namespace {
int InThisProgram() { return 1; }
bool EndsWith(const std::string &s, const std::string &end) {
  // The size check comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the ending.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
} // namespace

TEST(ModulePath, TheFileThatHoldsASymbol) {
  EXPECT_TRUE(EndsWith(ModulePathOf(&ModloaderReference::getInstance), "/libmodloader.so"))
      << ModulePathOf(&ModloaderReference::getInstance);
  // A function of the test program itself must give the program's file, not the library's;
  // renaming the test binary breaks this line.
  EXPECT_TRUE(EndsWith(ModulePathOf(&InThisProgram), "modloader_tests")) << ModulePathOf(&InThisProgram);
  // An address inside no loaded file, and none.
  int onTheStack = 0;
  EXPECT_EQ(ModulePathOf(&onTheStack), "");
  EXPECT_EQ(ModulePathOf(static_cast<const void *>(nullptr)), "");
}

TEST(PluginVersion, TextsGoToTheSlotsOfTheirKeys) {
  const PluginVersionKeys &keys = StandardPluginVersionKeys();
  EXPECT_STREQ(keys[0], "CompanyName");
  EXPECT_STREQ(keys[5], "LegalTradeMarks");
  EXPECT_STREQ(keys[8], "ProductVersion");
  EXPECT_STREQ(keys[9], "Comments");
  PluginVersionTexts texts;
  texts[3] = "kept";
  FillPluginVersionTexts(keys,
                         {{"ProductVersion", "1.0"},
                          {"CompanyName", "Maker"},
                          {"LegalTrademarks", "not a key of this table"},
                          {"ProductVersion", "2.0"}},
                         texts);
  // Slot 8 holds "2.0", the later of two entries; slot 5 stays empty because the entry's key has a
  // small m; slot 3 has no entry and keeps its text.
  const PluginVersionTexts expected = {"Maker", "", "", "kept", "", "", "", "", "2.0", ""};
  EXPECT_EQ(texts, expected);

  PluginVersionTexts product;
  FillPluginVersionTexts(keys, ProductVersionBlock("1.2.3"), product);
  const PluginVersionTexts productTexts = {"Tessaro", "", "1.2.3.0",   "",      "Copyright Tessaro",
                                           "",        "", "Velmorane", "1.2.3", ""};
  EXPECT_EQ(product, productTexts);
}
