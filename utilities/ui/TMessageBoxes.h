#pragma once
// The plain message boxes of the forms: a message with OK, a warning with OK,
// and a warning asking Yes or No. Tests replace them through TestHook().

#include <QString>

#include <functional>

class TMessageBoxes {
public:
  enum Kind { mbMessage, mbWarning, mbQuestion };

  static void ShowMessage(const QString &text);
  static void Warn(const QString &text);
  // True when the user answers Yes.
  static bool AskYesNo(const QString &text);

  // When set, receives every box instead of the screen; its result is the
  // answer to a question.
  using Hook = std::function<bool(Kind kind, const QString &text)>;
  static Hook &TestHook();
};
