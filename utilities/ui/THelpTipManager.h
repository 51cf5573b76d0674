#pragma once
// Short tips and yes-or-no questions that the user can switch off for good
// with "Do not show this again". Each is named by a tag; the switched-off
// tags live in section "HelpTipSettings" of the settings file. One window,
// created once and reused for every tip and question.

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class IniSeriesdesk;
class QCheckBox;
class QLabel;
class QPushButton;

// The switched-off tags, compared without regard to case.
class THelpTipTags {
public:
  bool Contains(const std::string &tag) const;
  void Add(const std::string &tag) { fTags.push_back(tag); }
  void Clear() { fTags.clear(); }
  const std::vector<std::string> &Tags() const { return fTags; }

  // Every key of the section whose value reads as false switches its tag
  // off; an unreadable value counts as the key before it (true for the first).
  void Load(IniSeriesdesk &ini, const std::string &section);
  // Writes every tag as a key with the value false, in list order.
  void Store(IniSeriesdesk &ini, const std::string &section) const;

private:
  std::vector<std::string> fTags;
};

class THelpTipManager : public QDialog {
  Q_OBJECT
public:
  // The single manager, created by the first call with owner as its owner.
  static THelpTipManager *getInstance(QWidget *owner = nullptr);

  // ini: the settings-file manager to use; the program's singleton when null.
  explicit THelpTipManager(QWidget *owner, IniSeriesdesk *ini = nullptr);
  // Stores the switched-off tags.
  ~THelpTipManager() override;

  void init();
  // Shows a tip without blocking, unless its tag is switched off; an empty
  // caption gives "Velm Tip".
  void displayTip(const std::string &tag, const std::string &text, const std::string &caption = "");
  // Asks modally: 1 for OK, 2 for Cancel or a closed window, or -1 without
  // showing anything when the tag is switched off.
  int displayQuestion(const std::string &tag, const std::string &text);
  void registerTag(const std::string &tag);
  // Erases the section (which stops all saving for this run) and forgets
  // every switched-off tag.
  void reset();

  const THelpTipTags &SuppressedTags() const { return fTags; }
  bool QuestionMode() const { return fQuestionMode; }

  // Tests answer questions through this hook: it runs from the question's
  // modal loop; a question it leaves open is closed by the title bar.
  static std::function<void(THelpTipManager &)> &ModalHook();

  QLabel *TipLabel;
  QCheckBox *ShowAgainCheckBox;
  QPushButton *CloseButton;
  QPushButton *OKButton;

public slots:
  void OKButtonClick();
  void CloseButtonClick();

protected:
  // The title bar's close box (and Escape) ends a question with Cancel.
  void reject() override;

private:
  bool fQuestionMode = false;
  THelpTipTags fTags;
  std::string fCurrentTag;
  const std::string fSection = "HelpTipSettings";
  IniSeriesdesk *fIni;
  static THelpTipManager *sInstance;
};
