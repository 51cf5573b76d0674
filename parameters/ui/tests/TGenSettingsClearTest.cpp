// "Clear all user settings" stops all saving for the rest of the run, so it
// has a test binary of its own.
#include "parameters/ui/TGenSettingsForm.h"

#include "parameters/GeneralSettings.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/ui/THelpTipManager.h"
#include "utilities/ui/tests/UiTestEnv.h"
#include "utilities/ui/tests/UiTestMessages.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Reads the file from disk on each call, so the checks see what was really saved and not what the
// settings objects hold in memory.
QString IniText() {
  QFile f(QString::fromStdString(IniSeriesdesk::getFileName()));
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}

// The order matters: the settings are first saved so that there is a section to lose, then
// cleared, and only then does OK try to write them again.
TEST(GenSettingsClearTest, ClearedSettingsAreNotSavedByOK) {
  IniSeriesdesk::getInstance()->init("test");
  GeneralSettings::GetInstance()->SaveToFile();
  THelpTipManager::getInstance()->init();
  THelpTipManager::getInstance()->registerTag("QueryAll");
  ASSERT_TRUE(IniText().contains("[GeneralSettings]"));

  uitest::MessageRecorder messages(false);
  auto *d = new TGenSettingsForm(nullptr);
  d->RestoreSettingsButton->click(); // answered No: nothing happens
  EXPECT_TRUE(IniText().contains("[GeneralSettings]"));
  messages.SetAnswer(true);
  d->RestoreSettingsButton->click();
  // Index 1 is the question of the second click; the declined one was recorded at index 0.
  EXPECT_TRUE(messages.texts.value(1).startsWith("Clearing settings will delete ALL"));
  EXPECT_FALSE(IniText().contains("[GeneralSettings]"));
  EXPECT_FALSE(IniText().contains("[Misc]"));
  EXPECT_TRUE(THelpTipManager::getInstance()->SuppressedTags().Tags().empty());

  d->LinkWLCheckBox->setChecked(true);
  d->OKbtnClick();
  EXPECT_TRUE(GeneralSettings::GetInstance()->linkWL); // memory keeps the values
  EXPECT_FALSE(IniText().contains("GeneralSettings")) << IniText().toStdString();
  EXPECT_FALSE(IniText().contains("ImageSettings"));
  // The manager is destroyed before the file is read once more, so anything saved on its
  // destruction would show up here.
  delete THelpTipManager::getInstance();
  EXPECT_FALSE(IniText().contains("HelpTipSettings"));
  delete d;
}

} // namespace
