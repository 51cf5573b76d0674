// The BOLD window's file dialog, offscreen: owned by the window, above the
// windows that stay on top.

#include "plugins/actmap/ui/TBoldForm.h"

#include "plugins/actmap/tests/BoldTestSupport.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>

namespace {

// The window's own chooser, taken before any test replaces it.
const std::function<std::string()> kChooser = TBoldForm::ChooseImportFile();

class BoldDialogs : public BoldTest {
protected:
  // The chooser is shared by all BOLD windows and outlives a test, so it is put back. The windows
  // must go here too, since the series they show belongs to the setup member, destroyed after
  // this.
  void TearDown() override {
    TBoldForm::ChooseImportFile() = kChooser;
    TBoldForm::ClearInstances();
    for (TBoldForm *f : TBoldForm::GetInstances())
      TBoldForm::DeleteInstance(f->GetBoldDomain());
    BoldTest::TearDown();
  }
  BoldSetup setup;
};

TEST_F(BoldDialogs, OpenDesignFileBelongsToTheWindowAndOpensAboveWhatStaysOnTop) {
  ASSERT_TRUE(setup.Make(root, 8, 8, 4, 100, DesignFile()));
  TBoldForm *form = TBoldForm::CreateInstance(nullptr, setup.series.get());
  form->TabLoadDesignShow(true);
  form->show();
  // A separate window that stays on top, shown first, so that the dialog has something to open
  // above.
  QWidget curves(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  curves.show();
  QApplication::setActiveWindow(form);
  TBoldForm::ChooseImportFile() = kChooser;
  QWidget *owner = nullptr;
  uitest::ModalSeen seen;
  {
    // Set up before the click, which does not return while the modal dialog runs. The owner is
    // read inside the callback, while the dialog still exists.
    uitest::NextModal next([&](QWidget &dialog) {
      seen = uitest::See(dialog);
      owner = dialog.parentWidget();
    });
    form->ImportDesignButton->click();
  }
  EXPECT_EQ(seen.title, "Open Design file...");
  EXPECT_EQ(owner, form);
  EXPECT_TRUE(seen.shown && seen.onTop && seen.nativeOnTop);
}

} // namespace
