#include "modloader/ModloaderReference.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
// Stands for a host: the holder never looks behind the pointer.
VLMHostInterface *FakeHost(int n) {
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

  ref->setReference(nullptr);
  EXPECT_EQ(ref->getReference(), nullptr);
}
