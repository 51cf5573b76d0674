#pragma once
// Records the plain message boxes the forms show, answering questions with
// the given answer, for the lifetime of the recorder.

#include "utilities/ui/TMessageBoxes.h"

#include <QStringList>

namespace uitest {

class MessageRecorder {
public:
  explicit MessageRecorder(bool answer = true) : fAnswer(answer) {
    TMessageBoxes::TestHook() = [this](TMessageBoxes::Kind kind, const QString &text) {
      kinds.push_back(kind);
      texts.push_back(text);
      return fAnswer;
    };
  }
  ~MessageRecorder() { TMessageBoxes::TestHook() = nullptr; }
  MessageRecorder(const MessageRecorder &) = delete;
  MessageRecorder &operator=(const MessageRecorder &) = delete;
  void SetAnswer(bool answer) { fAnswer = answer; }

  QStringList texts;
  std::vector<TMessageBoxes::Kind> kinds;

private:
  bool fAnswer;
};

} // namespace uitest
