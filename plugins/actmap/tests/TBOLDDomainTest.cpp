// The BOLD overlay state: its queries and aspects, and the map operations
// through the database module.

#include "plugins/actmap/TBOLDDomain.h"

#include "pixstore/nImage.h"
#include "plugins/actmap/tests/BoldTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// Unpacks the bit mask of each update into aspect numbers, so a test can compare a plain list.
// Numbers from one update are in rising order; separate updates follow in order of arrival.
class AspectLog : public Observer {
public:
  void obsUpdate(Observable *, unsigned long long aspects) override {
    for (int n = 0; n < 64; ++n)
      if (Domain::containsAspect(aspects, n))
        seen.push_back(n);
  }
  std::vector<int> seen;
};

// Records what the domain hands to the host. The map keeps the last value per name and the call
// list keeps the order, so a cookie that was set and then cleared can still be told from one never
// set.
class CookieHost : public FakeHost {
public:
  void setCurrentDomainIF(WinDomainInterface *d) override { current.push_back(d); }
  void setCookie(const std::string &name, void *value) override {
    cookies[name] = value;
    cookieCalls.push_back(name);
  }
  std::vector<WinDomainInterface *> current;
  std::map<std::string, void *> cookies;
  std::vector<std::string> cookieCalls;
};

// A structural window of two images, each with one overlay.
class OverlayWindow : public StubWinDomain {
public:
  // Each image has 4 x 4 = 16 pixels, and its overlay holds 0, 10, 20 up to 150, which is why the
  // maximum is 150.
  OverlayWindow() {
    for (int i = 0; i < 2; ++i) {
      auto im = std::make_unique<nImage>(nullptr, "/data/t1_" + std::to_string(i));
      im->width = im->height = 4;
      im->pixelCount = 16;
      im->Allocate();
      im->overlays = std::make_unique<OverlayList>();
      auto ov = std::make_unique<OverlayStruct>(im.get());
      ov->values = std::make_unique<int16_t[]>(16);
      for (int k = 0; k < 16; ++k)
        ov->values[size_t(k)] = int16_t(k * 10);
      ov->maxValue = 150;
      ov->windowMin = 50;
      im->overlays->push_back(std::move(ov));
      // The list gets a plain pointer and the vector ownership. The pointer has to be taken before
      // the move, which leaves im empty; the image itself stays at the same address.
      list.Add(im.get());
      images.push_back(std::move(im));
    }
  }
  ImageList *getActiveImageArray() override { return &list; }
  int getImageCount() override { return list.Count(); }
  nImage *getCurrentImage() override { return list.First(); }
  // Declared before the list so that it is destroyed after it, and the list's pointers stay valid
  // for as long as the list exists.
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
};

// A window whose getters return what a test put in and whose setters also log their names, so both
// the values passed on and the order of the calls can be checked.
class MapWindow : public StubWinDomain {
public:
  WinDomainInterface *getParentDomainIF() override { return parent; }
  WinDomainInterface *getRefWinDomainIF() override { return ref; }
  std::string getRefSeriesInsUID() override { return uid; }
  float *getCoregTrfMatrix() override { return matrix; }
  void setRefWinDomainIF(WinDomainInterface *d) override { ref = d, calls.push_back("ref"); }
  void setRefSeriesInsUID(std::string u) override { uid = u, calls.push_back("uid"); }
  void setCoregTrfMatrix(const float *m) override {
    // All 16 elements are copied, so the map keeps its own matrix instead of pointing into the
    // source window.
    std::copy(m, m + 16, matrix);
    calls.push_back("matrix");
  }
  void copyImageGeometry(WinDomainInterface *source) override {
    geometryFrom = source;
    calls.push_back("geometry");
  }
  WinDomainInterface *parent = nullptr, *ref = nullptr, *geometryFrom = nullptr;
  std::string uid;
  float matrix[16] = {};
  std::vector<std::string> calls;
};

TEST(TBOLDDomain, QueriesSettersAndAspects) {
  TBOLDDomain d;
  AspectLog log;
  d.attach(&log);
  EXPECT_EQ(d.GetPValue(), 0.0);
  EXPECT_EQ(d.GetTValue(), 0.0);
  EXPECT_FALSE(d.GetThresholdAll());
  EXPECT_EQ(d.GetCurrentOverlay(), -1);
  EXPECT_FALSE(d.GetCurrentOverlayVisibility());
  // The sevens are markers: with no current overlay the getter must leave the caller's array
  // untouched.
  double rgb[3] = {7, 7, 7};
  d.GetCurrentOverlayColor(rgb);
  EXPECT_EQ(rgb[0], 7.0);

  // Hiding overlay 2 makes the list three long, with 0 and 1 filled in as visible. Overlay 3 lies
  // past the end and counts as hidden. The call also makes 2 the current overlay, yet announces
  // aspect 5 alone.
  d.SetOverlayVisibility(2, false);
  EXPECT_TRUE(d.GetOverlayVisibility(0));
  EXPECT_TRUE(d.GetOverlayVisibility(1));
  EXPECT_FALSE(d.GetOverlayVisibility(2));
  EXPECT_FALSE(d.GetOverlayVisibility(3));
  EXPECT_EQ(d.GetCurrentOverlay(), 2);
  EXPECT_EQ(log.seen, std::vector<int>{5});

  // Colours grow red; a negative red keeps the overlay's own palette.
  d.SetOverlayColor(0, -1, 0, 0);
  // Setting colour 3 fills the gap at 1 and 2 with red and makes 3 the current overlay, which is
  // why the current colour read below is blue.
  d.SetOverlayColor(3, 0, 0, 1);
  d.GetOverlayColor(1, rgb);
  EXPECT_EQ((std::vector<double>{rgb[0], rgb[1], rgb[2]}), (std::vector<double>{1, 0, 0}));
  d.GetCurrentOverlayColor(rgb);
  EXPECT_EQ((std::vector<double>{rgb[0], rgb[1], rgb[2]}), (std::vector<double>{0, 0, 1}));
  d.GetOverlayColor(0, rgb);
  EXPECT_EQ(rgb[0], -1.0);
  // Colours do not make visibilities.
  EXPECT_FALSE(d.GetOverlayVisibility(3));

  log.seen.clear();
  // The p value, the current overlay and the reference window change without telling the
  // observers.
  d.SetPValue(0.01);
  d.SetCurrentOverlay(1);
  d.SetRefWinDomainIF(nullptr);
  EXPECT_TRUE(log.seen.empty());
  // Showing and hiding are separate aspects, 1 and 2. The four setters after them announce 3 to 6,
  // one each, in the order called.
  d.SetShowOverlay(true);
  d.SetShowOverlay(false);
  d.SetTValue(3.1);
  d.SetThresholdAll(true);
  // Acts on overlay 1, made current above; its visibility is checked by number below.
  d.SetCurrentOverlayVisibility(false);
  d.SetCurrentOverlayColor(0, 1, 0);
  EXPECT_EQ(log.seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(d.GetPValue(), 0.01);
  EXPECT_EQ(d.GetTValue(), 3.1);
  EXPECT_TRUE(d.GetThresholdAll());
  EXPECT_FALSE(d.GetOverlayVisibility(1));
  // The log is declared after the domain and so destroyed first. It must detach, because the
  // domain still notifies its observers when it is destroyed.
  d.detach(&log);
}

// The page filling its list anew drops every overlay's visibility and colour
// and the current overlay, unannounced: what it sets next starts afresh.
TEST(TBOLDDomain, ClearingTheOverlaysStartsTheirListsAfresh) {
  TBOLDDomain d;
  d.SetOverlayVisibility(1, false);
  d.SetOverlayColor(2, 0, 0, 1);
  AspectLog log;
  // Attached after the first settings, so the log starts with the clearing.
  d.attach(&log);
  d.ClearOverlays();
  EXPECT_EQ(d.GetCurrentOverlay(), -1);
  EXPECT_FALSE(d.GetOverlayVisibility(1)); // none held any more
  double rgb[3] = {7, 7, 7};
  d.GetOverlayColor(2, rgb);
  EXPECT_EQ(rgb[2], 7.0); // no colour held for it any more
  d.SetOverlayColor(0, 0, 1, 0);
  d.GetOverlayColor(0, rgb);
  EXPECT_EQ((std::vector<double>{rgb[0], rgb[1], rgb[2]}), (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(log.seen.size(), 1u); // the colour set afterwards, not the clearing
  d.detach(&log);
}

TEST(TBOLDDomain, ClosingTellsTheObserversFirst) {
  // An observer that lets go of the domain when it closes, as the 3D view does.
  struct Viewer : Observer {
    void obsUpdate(Observable *source, unsigned long long aspects) override {
      // Aspect 0 announces the closing. It has to arrive while the domain can still carry out a
      // detach.
      if (Domain::containsAspect(aspects, 0)) {
        source->detach(this);
        domain = nullptr;
      }
    }
    TBOLDDomainInterface *domain = nullptr;
  } viewer;
  // Created with new so that the test itself decides when the destructor runs.
  auto *d = new TBOLDDomain;
  viewer.domain = d;
  d->attach(&viewer);
  delete d;
  EXPECT_EQ(viewer.domain, nullptr);
}

class MapOperations : public ::testing::Test {
protected:
  void SetUp() override { setMessageSink(&messages); }
  // The sink is a member of the fixture and dies with it, so the global pointer must be cleared
  // first.
  void TearDown() override { setMessageSink(nullptr); }
  RecordingSink messages;
  CookieHost host;
};

TEST_F(MapOperations, SaveMapsSkipsClosedWindowsInListOrder) {
  FakePlugin &db = host.Add("Studybase");
  MapWindow a, c;
  // A null entry stands for a window closed since the list was made; it is skipped and the rest
  // keep their order.
  TBOLDDomain::WindowList maps{&a, nullptr, &c};
  TBOLDDomain d;
  // A missing list is accepted and does nothing: the results below come from the second call
  // alone.
  d.SaveMaps(nullptr);
  d.SaveMaps(&maps);
  EXPECT_EQ(host.current, (std::vector<WinDomainInterface *>{&a, &c}));
  // Each map is first made the host's current window, then the database module performs action 1,
  // once per open window.
  EXPECT_EQ(db.performed, (std::vector<unsigned>{1, 1}));
  EXPECT_TRUE(messages.All().empty());
}

TEST_F(MapOperations, WithoutTheDatabaseNothingIsSavedOrExported) {
  OverlayWindow t1;
  MapWindow a;
  TBOLDDomain::WindowList maps{&a};
  TBOLDDomain d;
  // Without a reference window the export ends quietly, before the database is looked for, so no
  // error appears.
  d.ExportOverlay(0, "no reference");
  EXPECT_TRUE(messages.All().empty());
  d.SetRefWinDomainIF(&t1);
  d.ExportOverlay(0, "Activation");
  EXPECT_EQ(messages.Texts(itError), std::vector<std::string>{"DICOM Database not available!"});
  EXPECT_TRUE(host.cookieCalls.empty());
  d.SaveMaps(&maps);
  EXPECT_EQ(messages.All().size(), 2u);
  // The missing database is noticed before a map is made current, so the host's state stays as it
  // was.
  EXPECT_TRUE(host.current.empty());
}

TEST_F(MapOperations, ExportHandsTheSeriesOverOnlyDuringTheCall) {
  FakePlugin &db = host.Add("Studybase");
  OverlayWindow t1;
  // Starts at -1 so that a callback that never ran, or ran without a list, differs from an empty
  // list.
  int images = -1;
  void *ref = nullptr;
  // Runs while the module performs its action, the one moment when both cookies must be filled.
  db.onPerform = [&](unsigned) {
    auto *list = static_cast<ImageList *>(host.cookies["DicomImageList"]);
    images = list ? list->Count() : -1;
    ref = host.cookies["RefDomain"];
  };
  TBOLDDomain d;
  d.SetRefWinDomainIF(&t1);
  d.ExportOverlay(0, "Contrast 1 (Export)");
  EXPECT_EQ(db.performed, std::vector<unsigned>{4});
  EXPECT_EQ(images, 2);
  EXPECT_EQ(ref, &t1);
  // Both cookies are set before the action and both are cleared after it. This check is needed
  // beside the two below, since looking up an unknown name in the map would give null as well.
  EXPECT_EQ(host.cookieCalls,
            (std::vector<std::string>{"DicomImageList", "RefDomain", "DicomImageList", "RefDomain"}));
  EXPECT_EQ(host.cookies["DicomImageList"], nullptr);
  EXPECT_EQ(host.cookies["RefDomain"], nullptr);
}

TEST_F(MapOperations, MapsTakeTheirSourceSeriesCoregistration) {
  MapWindow structural, bold, map, orphan;
  // The map's parent is the functional series, and that series refers to the structural one. The
  // map must therefore end up referring to the structural window, not to its own parent.
  bold.ref = &structural;
  bold.uid = "1.2.3";
  // A value other than zero is needed, as the map's own matrix starts out all zero and a missing
  // copy would go unnoticed.
  bold.matrix[0] = 2.0f;
  map.parent = &bold;
  TBOLDDomain::WindowList maps{&map, nullptr, &orphan};
  TBOLDDomain d;
  d.UpdateMapsCoregistration(nullptr);
  d.UpdateMapsCoregistration(&maps);
  EXPECT_EQ(map.calls, (std::vector<std::string>{"ref", "uid", "matrix", "geometry"}));
  EXPECT_EQ(map.ref, &structural);
  EXPECT_EQ(map.uid, "1.2.3");
  EXPECT_EQ(map.matrix[0], 2.0f);
  // The geometry comes from the parent itself, unlike the reference window, which is passed on
  // from it.
  EXPECT_EQ(map.geometryFrom, &bold);
  // A map without a parent has no source to copy from, so none of its setters may be called.
  EXPECT_TRUE(orphan.calls.empty());
}

} // namespace
