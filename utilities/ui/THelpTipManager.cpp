/*
 * Shows one reusable window either as a non-blocking tip or as a modal question, and remembers the
 * tags the user has switched off. Both display methods return early for a switched-off tag;
 * otherwise they set fCurrentTag and fQuestionMode, which tell the button handlers what to
 * suppress and how to close. The tag list is read from the settings by init() and written back by
 * the destructor, so init() has to run before stored choices take effect.
 */
#include "utilities/ui/THelpTipManager.h"

#include "platform/rtl/Classes.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/ui/TUiGlobals.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

// ---- tags

bool THelpTipTags::Contains(const std::string &tag) const {
  // Compared as QString so that ignoring case also works for letters beyond ASCII.
  const QString wanted = QString::fromStdString(tag);
  for (const std::string &t : fTags)
    if (QString::fromStdString(t).compare(wanted, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

void THelpTipTags::Load(IniSeriesdesk &ini, const std::string &section) {
  ini.setSection(section);
  plat::TStringList keys;
  ini.readSection(&keys);
  bool value = true;
  for (const std::string &key : keys.Lines()) {
    ini.loadValue(key, value);
    if (!value)
      Add(key);
  }
}

void THelpTipTags::Store(IniSeriesdesk &ini, const std::string &section) const {
  ini.setSection(section);
  for (const std::string &tag : fTags)
    ini.saveValue(tag, plat::Variant(false));
}

// ---- window

THelpTipManager *THelpTipManager::sInstance = nullptr;

THelpTipManager *THelpTipManager::getInstance(QWidget *owner) {
  // The owner counts on the call that creates the window; later calls return the existing one
  // whatever they pass.
  if (!sInstance)
    sInstance = new THelpTipManager(owner);
  return sInstance;
}

std::function<void(THelpTipManager &)> &THelpTipManager::ModalHook() {
  static std::function<void(THelpTipManager &)> hook;
  return hook;
}

THelpTipManager::THelpTipManager(QWidget *owner, IniSeriesdesk *ini)
    : QDialog(owner), fIni(ini ? ini : IniSeriesdesk::getInstance(nullptr)) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle("Tip");
  QFont f("MS Sans Serif");
  f.setPixelSize(11);
  setFont(f);
  setFixedSize(334, 198);

  TipLabel = new QLabel(this);
  TipLabel->setWordWrap(true);
  TipLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  TipLabel->setGeometry(32, 16, 273, 121);
  TipLabel->setMinimumSize(273, 121);
  ShowAgainCheckBox = new QCheckBox("Do not show this again", this);
  ShowAgainCheckBox->setGeometry(8, 176, 137, 17);
  CloseButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Cancel", this);
  CloseButton->setGeometry(160, 160, 75, 25);
  OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "OK", this);
  OKButton->setGeometry(248, 160, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &THelpTipManager::OKButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &THelpTipManager::CloseButtonClick);
}

THelpTipManager::~THelpTipManager() {
  // Uses fIni, so the settings manager has to outlive this window.
  fTags.Store(*fIni, fSection);
  if (sInstance == this)
    sInstance = nullptr;
}

void THelpTipManager::init() {
  fTags.Clear();
  fTags.Load(*fIni, fSection);
}

void THelpTipManager::displayTip(const std::string &tag, const std::string &text,
                                 const std::string &caption) {
  if (fTags.Contains(tag))
    return;
  fCurrentTag = tag;
  setWindowTitle(caption.empty() ? QString("Velm Tip") : QString::fromStdString(caption));
  ShowAgainCheckBox->setChecked(false);
  TipLabel->setText(QString::fromStdString(text));
  CloseButton->hide();
  OKButton->show();
  fQuestionMode = false;
  TUiGlobals::CentreOnMainForm(this);
  show();
}

int THelpTipManager::displayQuestion(const std::string &tag, const std::string &text) {
  if (fTags.Contains(tag))
    return -1;
  fCurrentTag = tag;
  setWindowTitle("Velm Question");
  ShowAgainCheckBox->setChecked(false);
  TipLabel->setText(QString::fromStdString(text));
  CloseButton->show();
  OKButton->show();
  // Set before exec(), because the button handlers run inside it and use the flag to choose done()
  // over hide().
  fQuestionMode = true;
  TUiGlobals::CentreOnMainForm(this);
  if (ModalHook()) {
    QTimer::singleShot(0, this, [this] {
      ModalHook()(*this);
      if (isVisible())
        reject();
    });
  }
  const int result = exec();
  fQuestionMode = false;
  return result;
}

void THelpTipManager::registerTag(const std::string &tag) { fTags.Add(tag); }

void THelpTipManager::reset() {
  fIni->setSection(fSection);
  fIni->resetSection();
  // Leaves the destructor nothing to write back unless tags are added later.
  fTags.Clear();
}

void THelpTipManager::OKButtonClick() {
  if (ShowAgainCheckBox->isChecked())
    fTags.Add(fCurrentTag);
  if (!fQuestionMode)
    hide();
  // A tip is closed by hide() alone, so its result is recorded here; for a question, done(1) makes
  // exec() return 1.
  setResult(1);
  if (fQuestionMode)
    done(1);
}

void THelpTipManager::CloseButtonClick() {
  if (!fQuestionMode)
    hide();
  // Cancel honours the tick box too: the question returns 2 now and -1 the next time its tag is
  // asked.
  if (ShowAgainCheckBox->isChecked())
    fTags.Add(fCurrentTag);
  setResult(2);
  if (fQuestionMode)
    done(2);
}

// QDialog sends Escape and the close box here. Its own version would end with 0, which
// displayQuestion would pass on instead of 2.
void THelpTipManager::reject() { done(2); }
