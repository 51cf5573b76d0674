// The series strip of the multi-channel window: its errors, grid and layout,
// the parametric maps it follows, the series a drop makes structural or
// functional, and the windows it stops showing when they close.

#include "app/tests/AppTestSupport.h"
#include "platform/rtl/Exception.h"
#include "plugins/layerblend/ui/TMCWinDomainFrame.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"
#include "utilities/ui/TThumbnailForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QMenu>
#include <QScrollArea>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

// Runs f and returns the text of the plat::Exception it throws, or "none" if it returns normally.
// Exceptions of other types pass through and fail the test.
std::string ErrorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const plat::Exception &e) {
    return e.what();
  }
  return "none";
}

// Builds a strip on one structural window. The strip is declared last and so destroyed first,
// while the windows, the parent widget, the domain and the host it uses are still there.
struct StripFixture : ::testing::Test {
  ListHost host;
  StateMCDomain domain;
  MessageCatcher messages;
  QWidget parent;
  // Owns the windows, while the host list holds plain pointers to them. Because the elements are
  // pointers, the windows stay in place when the vector grows.
  std::vector<std::unique_ptr<TestWindow>> windows;
  TestWindow *structural;
  std::unique_ptr<TMCWinDomainFrame> strip;

  StripFixture() {
    parent.resize(300, 601);
    structural = Add("Structural");
    // The strip finds its domain through this cookie. A window without it makes setParent() throw,
    // as the first test shows.
    structural->cookies["MCDomainInterface"] = static_cast<TMCDomainInterface *>(&domain);
    strip = std::make_unique<TMCWinDomainFrame>(nullptr, &host, structural);
  }
  // Creates a window with three images and enters it in the host list. Maps added after Start()
  // are brought into the strip by sending aspect 40.
  TestWindow *Add(const std::string &name, bool derived = false) {
    windows.push_back(std::make_unique<TestWindow>(name));
    TestWindow *w = windows.back().get();
    w->derived = derived;
    w->AddImages(3, 8, 8, [](int i, int k) { return k * (i + 1); });
    host.windows.push_back(w);
    return w;
  }
  // The parent comes first, since laying out without one throws. SetupThumbnails() then takes the
  // series the host lists at that moment, so a test adds those it wants in the source box before
  // calling this.
  void Start() {
    strip->setParent(&parent);
    strip->Init();
    strip->SetupThumbnails();
  }
  // Compares window pointers, not names. Null means that the strip has no thumbnail for the
  // window, which the tests use to prove a removal.
  TMCThumbnailForm *ThumbOf(WinDomainInterface *w) const {
    for (TMCThumbnailForm *t : strip->Thumbnails())
      if (t->GetWinDomainIF() == w)
        return t;
    return nullptr;
  }
  // Imitates a left press, which makes t the active thumbnail. That is static state shared by all
  // thumbnails, and the delete and update commands of the strip act on it.
  static void Activate(TMCThumbnailForm *t) { t->fMouseDown(Qt::LeftButton, {1, 1}); }
};

TEST_F(StripFixture, RefusesAnImproperParentAMissingDomainAndLayoutWithoutParent) {
  // The strip was constructed with a null parent and has not been given one yet.
  EXPECT_EQ(ErrorOf([&] { strip->ResizeToParent(); }),
            "TInteractionFrameHandler::resizeToParent(): Missing parent.");
  QObject notAWidget;
  EXPECT_EQ(ErrorOf([&] { strip->setParent(&notAWidget); }),
            "TMCWinDomainFrame::setParent(): Improper parent.");
  // The refused parent must not leave the strip half attached to a domain.
  EXPECT_EQ(strip->MCDomain(), nullptr);
  TestWindow bare;
  TMCWinDomainFrame other(nullptr, &host, &bare);
  EXPECT_EQ(ErrorOf([&] { other.setParent(&parent); }),
            "TMCWinDomainFrame::init():\tTMCDomain interface not found.");
}

TEST_F(StripFixture, ThreeThumbnailsARowInTheLaidOutStrip) {
  for (const char *n : {"B", "C", "D", "E"})
    Add(n);
  TestWindow *colour = Add("Colour");
  // All three images are marked as colour, and the series is then expected to get no thumbnail.
  for (int i = 0; i < 3; ++i)
    colour->images.getItem(i)->isColour = true;
  strip->setParent(&parent);
  strip->Init(); // no thumbnail yet: the design width 87
  // Three thumbnails of width 87 take 261 of the 271 pixels, so a fourth does not fit in the row.
  EXPECT_EQ(strip->geometry(), QRect(0, 0, 271, 601));
  strip->SetupThumbnails();
  ASSERT_EQ(strip->Thumbnails().size(), 5u); // the colour series has none
  // Positions are relative to the content widget of the box. Index 2 is the third column, 2 * 87 =
  // 174; index 3 wraps to the first column of the next row, 112 lower.
  EXPECT_EQ(strip->Thumbnails()[2]->pos(), QPoint(174, 0));
  EXPECT_EQ(strip->Thumbnails()[3]->pos(), QPoint(0, 112));
  EXPECT_EQ(strip->Thumbnails()[3]->parentWidget(), strip->SourceBox()->widget());
  EXPECT_EQ(strip->SourceBox()->geometry(), QRect(0, 42, 271, 270));
  EXPECT_EQ(strip->DerivedBox()->geometry(), QRect(0, 342, 271, 405));
  EXPECT_EQ(strip->Thumbnails()[0]->GetName(), "Structural");
}

TEST_F(StripFixture, NewMapsJoinTheDerivedBoxAndClosingOneClosesTheGap) {
  Start();
  TestWindow *a = Add("MapA", true), *b = Add("MapB", true), *c = Add("MapC", true);
  QWidget formB;
  // Gives map B a visible form, so that closing the map can be seen to hide it.
  b->visual = true;
  b->component = &formB;
  formB.show();
  domain.Send({40});
  EXPECT_EQ(domain.maps, (MCDomainList{a, b, c}));
  // Three maps arrive with one notification, and the statistics list is updated once for them all,
  // not once for each.
  EXPECT_EQ(domain.Count("updateDerivedDomainStatsList"), 1);
  ASSERT_EQ(strip->Thumbnails().size(), 4u);
  // The derived box counts its columns from zero, so the structural thumbnail in the other box
  // does not shift the third map from 2 * 87 = 174.
  EXPECT_EQ(ThumbOf(c)->pos(), QPoint(174, 0));
  EXPECT_EQ(ThumbOf(c)->parentWidget(), strip->DerivedBox()->widget());
  domain.Send({40}); // nothing new
  EXPECT_EQ(strip->Thumbnails().size(), 4u);

  Activate(ThumbOf(b));
  strip->DeleteItemClick();
  EXPECT_EQ(ThumbOf(b), nullptr);
  EXPECT_EQ(TMCThumbnailForm::GetActiveThumbnail(), nullptr);
  EXPECT_EQ(domain.maps, (MCDomainList{a, c}));
  EXPECT_FALSE(formB.isVisible());
  // With B gone, C moves from the third column to the second, from 174 to 87.
  EXPECT_EQ(ThumbOf(c)->pos(), QPoint(87, 0));
  // The overlay is cleared as well, so the domain does not keep pointing to the closed map.
  EXPECT_EQ(domain.Calls("setOvlDomain").back(), "setOvlDomain(null)");

  // A map that closes by itself goes too.
  a->SendClosing();
  EXPECT_EQ(ThumbOf(a), nullptr);
  EXPECT_EQ(domain.maps, (MCDomainList{c}));
  EXPECT_EQ(ThumbOf(c)->pos(), QPoint(0, 0));
}

TEST_F(StripFixture, OnlyDerivedSeriesCanBeClosed) {
  Start();
  Activate(ThumbOf(structural));
  strip->DeleteItemClick();
  EXPECT_EQ(messages.texts, Calls{"Only derived images can be deleted"});
  // The refusal must come before anything is removed.
  EXPECT_NE(ThumbOf(structural), nullptr);
}

TEST_F(StripFixture, AClosingSourceWindowLosesItsThumbnailAtOnce) {
  TestWindow *other = Add("Other");
  TestWindow *openMap = Add("OpenMap", true);
  Start();
  // Made active on purpose: the shared active pointer must be cleared when its thumbnail goes, or
  // it would point to a deleted object.
  Activate(ThumbOf(other));
  other->SendClosing();
  EXPECT_EQ(ThumbOf(other), nullptr);
  EXPECT_EQ(TMCThumbnailForm::GetActiveThumbnail(), nullptr);
  // A map open when the strip was filled keeps its one thumbnail, in the source box.
  EXPECT_EQ(ThumbOf(openMap)->parentWidget(), strip->SourceBox()->widget());
  // The open map already has a thumbnail, so this notification neither adds a second one nor
  // enters it in the domain's maps. The two left are the structural series and the map.
  domain.Send({40});
  EXPECT_EQ(strip->Thumbnails().size(), 2u);
  EXPECT_TRUE(domain.maps.empty());
  openMap->SendClosing();
  EXPECT_EQ(ThumbOf(openMap), nullptr);
}

TEST_F(StripFixture, ADroppedSeriesBecomesStructuralOrTheOverlay) {
  TestWindow *map = Add("Map", true);
  Start();
  Activate(ThumbOf(structural));
  domain.Send({43});
  // The recorded text shows only ptr, not which window was passed, so the overlay below is checked
  // through the stored pointer instead.
  EXPECT_EQ(domain.Calls("setMPRDomain"), Calls{"setMPRDomain(ptr, true)"});
  Activate(ThumbOf(map));
  // The same command that serves a structural series makes a derived one the overlay.
  strip->UpdateMPRSeries();
  EXPECT_EQ(domain.r_getOvlDomain, map);
  // A thumbnail whose window has gone finds nothing by its name.
  host.Remove(map);
  domain.calls.clear();
  strip->UpdateMPRSeries();
  strip->UpdateNonMPRSeries();
  EXPECT_TRUE(domain.calls.empty());
}

TEST_F(StripFixture, TheFunctionalSeriesChecksRunInOrder) {
  TestWindow *dynamic = Add("Dynamic");
  Start();
  std::vector<unsigned> volumetrix;
  // The rows build on each other and must keep their order: each setup removes the obstacle
  // reported by the row before and so exposes the next check. A null message means that the series
  // is accepted.
  const struct {
    const char *label;
    std::function<void()> setup;
    const char *message;
  } table[] = {
      {"the structural series", [&] { domain.r_getMPRDomain = dynamic; },
       "Sorry, cannot use same data for structural and functional series"},
      {"not convertible", [&] { domain.r_getMPRDomain = structural; }, "Unable to create 4D dynamic series"},
      {"undetermined orientation",
       [&] {
         // Clears the failure of the previous row, so that the orientation is the only thing left
         // to object to.
         dynamic->canConvert4D = true;
         dynamic->orientation = 3;
       },
       "Sorry, unable to determine image orientation for selected perfusion series."},
      {"no Volumetrix", [&] { dynamic->orientation = 0; }, "3D module not found. Operation aborted"},
      {"accepted", [&] { host.Add("Volumetrix").onPerform = [&](unsigned i) { volumetrix.push_back(i); }; },
       nullptr},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.label);
    row.setup();
    messages.texts.clear();
    // Reset for each row, so the pointer checked after the loop can only come from the last,
    // accepted one.
    domain.r_getFuncDomain = nullptr;
    strip->DisplayNonMPRDomain("Dynamic");
    if (row.message)
      EXPECT_EQ(messages.texts, Calls{row.message});
    else
      EXPECT_TRUE(messages.texts.empty());
  }
  EXPECT_EQ(domain.r_getFuncDomain, dynamic);
  // One entry shows that the module ran once, for the accepted row, and not during the refused
  // ones.
  EXPECT_EQ(volumetrix, std::vector<unsigned>{5});
  // The multi-dimensional series was left on its entry 1.
  EXPECT_EQ(dynamic->calls.back(), "scrollComboChange(1)");
}

TEST_F(StripFixture, DetachesFromEverythingWhenDestroyed) {
  TestWindow *map = Add("Map", true);
  Start();
  // The domain and the windows outlive the strip here. Any registration it left behind would make
  // the notifications below call into a destroyed object.
  strip.reset();
  domain.Send({40, 43});
  map->SendClosing();
  structural->SendClosing();
  EXPECT_EQ(domain.Count("updateDerivedDomainStatsList"), 0);
}

} // namespace
