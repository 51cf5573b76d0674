/*
 * Exercises the message dialog, whose constructor shows it, runs ModalHook while it is visible and
 * returns once it is hidden again. Each test therefore installs its hook first, looks at or clicks
 * the live dialog inside the hook, and reads GetBtnClick or the captured values after
 * construction. The sizing and icon rules are tested apart from any window. The hooks, the main
 * form and the message sink are shared by the whole process, so a test that sets one clears it
 * again.
 */
#include "utilities/ui/TGeneralDialogForm.h"

#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Clears the hook when the scope ends, also when a failed ASSERT leaves the test early; the hooks
// capture locals by reference and must not be called after those are gone. Declare it before the
// dialog it serves.
struct HookGuard {
  explicit HookGuard(std::function<void(TGeneralDialogForm &)> hook) {
    TGeneralDialogForm::ModalHook() = std::move(hook);
  }
  ~HookGuard() { TGeneralDialogForm::ModalHook() = nullptr; }
};

// Names the button by its place in the dialog, not by its caption: for dtYesCancelNo the Ignore
// button reads "No".
enum class Press { OK, Cancel, Ignore };

// Goes through each type with each of its visible buttons. The value belongs to the caption, not
// to the button: "No" gives 7 both as the Cancel button of dtYesNo and as the Ignore button of
// dtYesCancelNo. Types outside the table, 7 and -1, fall back to a lone OK.
TEST(GeneralDialogFormTest, EachDialogTypeShowsItsButtonsAndRecordsTheirValues) {
  struct Case {
    int type;
    const char *ok, *cancel, *ignore; // "" = hidden
    int okValue, cancelValue, ignoreValue;
  } cases[] = {
      {dtOK, "OK", "", "", 1, 0, 0},
      {dtOKCancel, "OK", "Cancel", "", 1, 2, 0},
      {dtYesNo, "Yes", "No", "", 6, 7, 0},
      {dtRetryAbortIgnore, "Retry", "Abort", "Ignore", 4, 3, 5},
      {dtYesCancelNo, "Yes", "Cancel", "No", 6, 2, 7},
      {7, "OK", "", "", 1, 0, 0},
      {-1, "OK", "", "", 1, 0, 0},
  };
  for (const Case &c : cases) {
    for (Press press : {Press::OK, Press::Cancel, Press::Ignore}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " press " << static_cast<int>(press));
      const char *caption = press == Press::OK ? c.ok : press == Press::Cancel ? c.cancel : c.ignore;
      // A hidden button cannot be clicked, so that combination is skipped.
      if (!*caption)
        continue;
      bool seen = false;
      HookGuard hook([&](TGeneralDialogForm &d) {
        seen = true;
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.OKBtn->text(), c.ok);
        EXPECT_EQ(d.OKBtn->isVisible(), *c.ok != 0);
        EXPECT_EQ(d.CancelBtn->isVisible(), *c.cancel != 0);
        EXPECT_EQ(d.IgnoreBtn->isVisible(), *c.ignore != 0);
        if (*c.cancel) {
          EXPECT_EQ(d.CancelBtn->text(), c.cancel);
        }
        if (*c.ignore) {
          EXPECT_EQ(d.IgnoreBtn->text(), c.ignore);
        }
        QPushButton *b = press == Press::OK ? d.OKBtn : press == Press::Cancel ? d.CancelBtn : d.IgnoreBtn;
        QTest::mouseClick(b, Qt::LeftButton);
      });
      // The hook has run and the click is recorded by the time this constructor returns.
      TGeneralDialogForm d(nullptr, itInformation, static_cast<EDialogType>(c.type), "Headline", "Text");
      EXPECT_TRUE(seen);
      EXPECT_FALSE(d.isVisible());
      const int expected = press == Press::OK       ? c.okValue
                           : press == Press::Cancel ? c.cancelValue
                                                    : c.ignoreValue;
      EXPECT_EQ(d.GetBtnClick(), expected);
    }
  }
}

// The hook returns without pressing anything; 0 is the value of no button, so callers can tell it
// from every answer.
TEST(GeneralDialogFormTest, ClosingWithoutAButtonGivesZero) {
  HookGuard hook([](TGeneralDialogForm &) {});
  TGeneralDialogForm d(nullptr, itError, dtYesNo, "Delete", "Really?");
  EXPECT_EQ(d.GetBtnClick(), 0);
}

// Only 1 and 2 keep their own picture; 3 and -5 become 0.
TEST(GeneralDialogFormTest, IconTypesOutsideTheTableShowInformation) {
  for (int icon : {0, 1, 2, 3, -5})
    EXPECT_EQ(TGeneralDialogRules::PictureFor(icon), icon == 1 || icon == 2 ? icon : 0);
}

// Texts of fixed measure: width w per line, 20 pixels per wrapped line.
TGeneralDialogRules::Text FixedText(int natural) {
  // Rounds the line count up: a natural width of 1500 at 594 gives 2093 / 594 = 3 lines, so 60
  // pixels.
  return {natural, [natural](int width) { return 20 * ((natural + width - 1) / width); }};
}

TEST(GeneralDialogFormTest, LayoutFollowsTheSizingRules) {
  // Short texts: the labels keep the smallest width, the dialog its least height.
  auto g = TGeneralDialogRules::Layout(FixedText(40), FixedText(30));
  // The message is 30 wider than the headline, and the dialog 32 wider than the message: 304, 334,
  // 366. The height would be 34 + 20 + 41 = 95, so the minimum of 120 applies.
  EXPECT_EQ(g.headlineWidth, 304);
  EXPECT_EQ(g.infoWidth, 334);
  EXPECT_EQ(g.width, 366);
  EXPECT_EQ(g.infoTop, 8 + 20 + 6);
  EXPECT_EQ(g.height, 120);

  // A long headline wraps at 594 and the dialog grows by its extra lines.
  g = TGeneralDialogRules::Layout(FixedText(1500), FixedText(30));
  EXPECT_EQ(g.headlineWidth, 594);
  EXPECT_EQ(g.headlineHeight, 60);
  EXPECT_EQ(g.width, 656);
  EXPECT_EQ(g.infoWidth, 624);
  EXPECT_EQ(g.infoTop, 8 + 60 + 6);
  // 74 + 20 + 41 = 135, which is above the minimum.
  EXPECT_EQ(g.height, std::max(120, 74 + 20 + 41));

  // A long message wraps inside the width and raises the height.
  g = TGeneralDialogRules::Layout(FixedText(400), FixedText(4000));
  EXPECT_EQ(g.headlineWidth, 400);
  EXPECT_EQ(g.infoWidth, 430);
  // 4000 wraps at 430 into 10 lines, so the height is 34 + 200 + 41 = 275. The long message does
  // not widen the dialog; the headline alone sets the width.
  EXPECT_EQ(g.height, 34 + 20 * 10 + 41);
}

// Repeats the sizing checks on real labels and fonts. Exact text widths depend on the font, so the
// short dialog is held to lower bounds, while the long headline is sure to hit the 594 cap and
// gives exact widths.
TEST(GeneralDialogFormTest, ShownDialogIsSizedToItsTexts) {
  QSize shortSize, longSize;
  int shortInfoWidth = 0, longHeadWidth = 0;
  {
    HookGuard hook([&](TGeneralDialogForm &d) {
      shortSize = d.size();
      shortInfoWidth = d.information->width();
    });
    TGeneralDialogForm d(nullptr, itInformation, dtOK, "Hi", "Done");
  }
  EXPECT_GE(shortSize.height(), 120);
  EXPECT_GE(shortInfoWidth, 304);
  {
    HookGuard hook([&](TGeneralDialogForm &d) {
      longSize = d.size();
      longHeadWidth = d.headline->width();
    });
    TGeneralDialogForm d(nullptr, itWarning, dtOK, QString("A very long headline ").repeated(20), "Done");
  }
  EXPECT_EQ(longHeadWidth, 594);
  EXPECT_EQ(longSize.width(), 656);
  EXPECT_GT(longSize.height(), shortSize.height());
}

// The first part needs mainForm to be null on entry. In the second, the backdrop must match the
// main window's frame, title bar included, and not just its client area.
TEST(GeneralDialogFormTest, BackdropCoversTheMainFormOnlyWhenThereIsOne) {
  {
    bool hadBackdrop = true;
    HookGuard hook([&](TGeneralDialogForm &d) { hadBackdrop = d.Backdrop() != nullptr; });
    TGeneralDialogForm d(nullptr, itInformation, dtOK, "No main form", "text");
    EXPECT_FALSE(hadBackdrop);
  }
  QWidget main;
  main.setGeometry(50, 60, 700, 500);
  main.show();
  NApplicationGlobals::GetInstance()->mainForm = &main;
  QRect covered;
  bool visible = false;
  HookGuard hook([&](TGeneralDialogForm &d) {
    ASSERT_NE(d.Backdrop(), nullptr);
    covered = d.Backdrop()->geometry();
    visible = d.Backdrop()->isVisible();
  });
  {
    TGeneralDialogForm d(nullptr, itInformation, dtOK, "With main form", "text");
    EXPECT_TRUE(visible);
    EXPECT_EQ(covered, main.frameGeometry());
    // The backdrop object lives on with the dialog but must be hidden once the dialog is answered,
    // or it would keep covering the main window.
    EXPECT_FALSE(d.Backdrop()->isVisible());
  }
  // main is a local, so the global pointer has to be cleared before it is destroyed.
  NApplicationGlobals::GetInstance()->mainForm = nullptr;
}

// An empty headline must not leave the window without a title; a fixed name takes its place.
TEST(GeneralDialogFormTest, TheWindowIsNamedByItsHeadline) {
  QString named, unnamed;
  {
    HookGuard hook([&](TGeneralDialogForm &d) { named = d.windowTitle(); });
    TGeneralDialogForm d(nullptr, itInformation, dtOK, "Receptor - Status", "text");
  }
  {
    HookGuard hook([&](TGeneralDialogForm &d) { unnamed = d.windowTitle(); });
    TGeneralDialogForm d(nullptr, itInformation, dtOK, "", "text");
  }
  EXPECT_EQ(named, "Receptor - Status");
  EXPECT_EQ(unnamed, "Velmorane");
}

// A main form is present here, so the missing backdrop can only come from the compositing answer.
// Without blending, a translucent cover would appear opaque and hide the main window.
TEST(GeneralDialogFormTest, WithoutBlendingTheMainFormStaysUncovered) {
  QWidget main;
  main.setGeometry(50, 60, 700, 500);
  main.show();
  NApplicationGlobals::GetInstance()->mainForm = &main;
  TGeneralDialogForm::CompositingHook() = [] { return false; }; // remote X, VNC
  bool hadBackdrop = true;
  {
    HookGuard hook([&](TGeneralDialogForm &d) { hadBackdrop = d.Backdrop() != nullptr; });
    TGeneralDialogForm d(nullptr, itInformation, dtOK, "No compositing", "text");
  }
  EXPECT_FALSE(hadBackdrop);
  TGeneralDialogForm::CompositingHook() = nullptr;
  NApplicationGlobals::GetInstance()->mainForm = nullptr;
}

} // namespace

namespace {

// Goes in through showGeneralMessage, which knows no dialog: the installed sink builds one, and
// the value of the pressed button comes back as the return value. The Ignore button stands for
// "No" here, hence 7.
TEST(GeneralDialogFormTest, CoreMessagesAppearInTheStyledDialog) {
  TGeneralDialogForm::InstallAsMessageSink();
  QString shownHeadline;
  HookGuard hook([&](TGeneralDialogForm &d) {
    shownHeadline = d.headline->text();
    QTest::mouseClick(d.IgnoreBtn, Qt::LeftButton);
  });
  EXPECT_EQ(showGeneralMessage(itError, dtYesCancelNo, "Insert failed", "Retry later"), 7);
  EXPECT_EQ(shownHeadline, "Insert failed");
  // Takes the dialog out again, so that messages of later tests do not open it.
  setMessageSink(nullptr);
}

} // namespace
