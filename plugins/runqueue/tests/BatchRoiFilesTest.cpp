// The file pattern lookups of the region runs and the normalise-and-mask
// run's region buffer files.

#include "plugins/runqueue/BatchRoiFiles.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"

#include "parameters/TBatchAttrib.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace batch_test;

// FirstMatchingFile returns the bare file name even when the pattern leads through Masks or "..",
// and an empty string when nothing matches. Matching minds case: b_*.nii skips B_1.nii and finds
// b_2.nii.
TEST(RoiFiles, PatternsFindTheFirstMatchingFileByName) {
  const std::string base = ScratchFolder();
  fs::create_directories(base + "/case/Masks");
  for (const char *name : {"case/b_2.nii", "case/B_1.nii", "case/rCBV.nii", "case/Masks/mask.nii"})
    std::ofstream(base + "/" + name) << "x";
  // A folder whose name fits *.nii, so that the lookup has to pass over entries that are not
  // regular files.
  fs::create_directories(base + "/case/a_dir.nii");
  struct Case {
    std::string pattern, found;
  } const cases[] = {
      {"rCBV.nii", "rCBV.nii"},
      {"b_*.nii", "b_2.nii"},
      {"?_1.nii", "B_1.nii"},
      {"*.nii", "B_1.nii"},
      {"Masks\\mask.nii", "mask.nii"},
      {"../case/Masks/m*", "mask.nii"},
      {"a_dir.nii", ""},
      {"none.nii", ""},
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(batchroi::FirstMatchingFile(base + "/case", c.pattern), c.found) << c.pattern;
}

TEST(RoiFiles, BufferFilesOfTheNormaliseAndMaskRun) {
  const std::string base = ScratchFolder();
  const fs::path cwd = fs::current_path();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // The settings are one shared instance, so they are copied here and put back at the end for the
  // tests that follow.
  const TBatchAttrib saved = b;
  for (const char *name : {"normROI_2.buf", "normROI_1.buf", "other.buf"})
    std::ofstream(base + "/" + name) << "x";
  b.sNrmNormRoiBuf = "normROI*";
  // Both start non-empty, so the empty mask below shows that a failed lookup clears the old name.
  std::string norm = "stale", mask = "stale";
  TBatchUnit(nullptr, nullptr).findRoiBufferFiles(norm, mask, base);
  EXPECT_EQ(norm, "normROI_1.buf");
  EXPECT_EQ(mask, ""); // maskROI.buf is not there
  EXPECT_EQ(fs::current_path(), fs::path(base));
  // The lookup leaves the process in the base folder, which would shift relative paths in later
  // tests.
  fs::current_path(cwd);
  b = saved;
}
