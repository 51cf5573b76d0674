// The downsampling run's case loop in a stand-in program: a folder whose
// files make the loading throw is reported and the next folder runs.

#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/TBatchUnit.h"
#include "plugins/runqueue/tests/BatchTestSupport.h"
#include "plugins/runqueue/tests/PerfusionRunSupport.h"

#include "mapcalc/ArithmAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "utilities/MessageSink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace batch_test;

namespace {

class ThrowingProgram : public FakeProgram {
public:
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool noWindow,
                  LoadProgressCallback progress, void *data, bool isDicom) override {
    // Count is tested first because Get(0) needs an entry. The first file's folder decides for the
    // whole list, and the comparison is of full paths.
    if (files->Count() > 0 && fs::path(files->Get(0)).parent_path() == broken)
      throw std::runtime_error("unreadable");
    FakeProgram::loadImages(files, echoes, slices, dynamics, noWindow, progress, data, isDicom);
  }
  fs::path broken;
};

TEST(BatchArithmCases, AFolderWhoseFilesThrowIsReportedAndTheNextFolderRuns) {
  // Both settings objects are process-wide, so copies are kept here and written back after the run
  // for the tests that follow.
  const TBatchAttrib saved = *TBatchAttrib::GetInstance();
  const ArithmAttrib savedArithm = *ArithmAttrib::GetInstance();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.arithmIpFileType = 1;
  b.sArithmExt = ".nii";
  b.iImAvg = 2;
  b.bDoMPRReformat = false;
  b.sPerfNiftiImName.clear();
  const std::string base = ScratchFolder();
  ThrowingProgram program;
  View view;
  for (const char *name : {"bad", "good"}) {
    const std::string folder = base + "/" + name + "/FLAIR";
    fs::create_directories(folder);
    std::ofstream(folder + "/flair.nii") << "x";
    view.cases.Add(folder);
  }
  // Written without a trailing slash, because parent_path of ".../FLAIR/flair.nii" has none and
  // the two would otherwise compare unequal.
  program.broken = base + "/bad/FLAIR";
  BatchPluginInstance plugin;
  plugin.init(&program);
  // The maker returns the local view by reference, and messages is local too; maker and sink are
  // both put back before the function ends.
  BatchSettingsView::setMaker([&](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
    return static_cast<BatchSettingsView *>(&view);
  });
  ASSERT_TRUE(plugin.performAction(0));
  Messages messages;
  MessageSink *previous = setMessageSink(&messages);
  TBatchUnit(&plugin, &program).doArithmAnalysis();
  setMessageSink(previous);
  BatchSettingsView::setMaker({});
  *TBatchAttrib::GetInstance() = saved;
  *ArithmAttrib::GetInstance() = savedArithm;
  fs::current_path(fs::temp_directory_path());

  // The stand-in's window holds no image: the second folder is refused for its count.
  EXPECT_EQ(messages.shown,
            (std::vector<std::string>{
                "\nCorrupted or invalid image files encountered in directory: " + base + "/bad/FLAIR" +
                "\nDownsample factor > number of slices for series:" + base + "/good/FLAIR/"}));
  // Rows 0 and 1 both appear, so the throw in case 0 did not end the loop.
  EXPECT_EQ(view.rows, (std::vector<int>{0, 1}));
}

} // namespace
