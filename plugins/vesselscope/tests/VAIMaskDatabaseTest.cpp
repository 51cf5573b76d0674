// "Save mask to DB ..." into a real database: the mask the domain makes as
// an image series of the main program goes through a Studybase whose
// "Save to Database" runs the database saver into a fresh database.

#include "plugins/mcshared/tests/RecordingMCDomain.h"
#include "plugins/studybase/DicomSaver.h"
#include "plugins/studybase/tests/SaveFixture.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "stagechain/PipeLineController.h"
#include "tagkit/ReceptorAttrib.h"
#include "testsupport/FakeHost.h"

#include <gtest/gtest.h>

using namespace save_test;

namespace {

// saveLesionMask(true) leaves the mask as a derived series of two images.
class MaskMCDomain : public RecordingMCDomain {
public:
  std::string folder;
  std::unique_ptr<Series> mask;
  TestWindow window;
  void saveLesionMask(bool flag) override {
    Rec("saveLesionMask", flag);
    Source s;
    s.series = 7;
    s.fill = [](nImage &image, ImagePar &) {
      for (int i = 0; i < image.pixelCount; ++i)
        image.pixels[size_t(i)] = int16_t(i % 3 == 0);
    };
    mask = std::make_unique<Series>(folder, 2, s);
    window.list = &mask->list;
    window.derived = true;
  }
};

class CarrierWindow : public StubWinDomain {
public:
  void *cookie = nullptr;
  void *getCookie(std::string key) override { return key == "MCDomainInterface" ? cookie : nullptr; }
};

TEST(VAIMaskDatabase, SavedMaskLandsInAFreshDatabase) {
  ROIAnalyzer::deleteInstance();
  const std::string store = Folder("vai-mask-store");
  ReceptorAttrib::GetInstance()->DBFolder = store.substr(0, store.size() - 1);
  MaskMCDomain domain;
  domain.folder = Folder("vai-mask-src");
  CarrierWindow window;
  window.cookie = static_cast<TMCDomainInterface *>(&domain);
  TestDb db;
  TestHost host;
  host.seriesNumber = 41;
  int stored = -1;
  velm_test::FakePlugin studybase("Studybase");
  studybase.onPerform = [&](unsigned action) {
    ASSERT_EQ(action, 1u);
    DicomSaver saver(&host, &db);
    stored = saver.StoreImages(&domain.window);
  };
  {
    VAIVolRendPanel panel;
    panel.SetWinDomain(&window);
    panel.fStudybasePlugin = &studybase;
    panel.SaveMaskToDBBitBtnClick();
  }
  PipeLineController::getInstance()->SetCurrentTask(nullptr);
  EXPECT_EQ(domain.Calls("saveLesionMask"), (std::vector<std::string>{"saveLesionMask(true)"}));
  ASSERT_EQ(stored, 2);
  EXPECT_EQ(Files(store).size(), 2u);
  EXPECT_EQ(studybase_test::Value(db.db, R"(SELECT COUNT(*) FROM "InstanceTable")"), "2");
  Stored first(store + "SMITHJOH/12/41/1.dcm");
  const Uint16 *px = nullptr;
  ASSERT_TRUE(first.ds().findAndGetUint16Array(DCM_PixelData, px).good());
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[1], 0);
}

} // namespace
