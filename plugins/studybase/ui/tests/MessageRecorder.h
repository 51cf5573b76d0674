#pragma once
// Records the messages the code under test shows and answers them in turn.

#include "utilities/MessageSink.h"

#include <deque>
#include <string>
#include <vector>

class MessageRecorder : public MessageSink {
public:
  MessageRecorder() { fPrevious = setMessageSink(this); }
  ~MessageRecorder() override { setMessageSink(fPrevious); }
  int showMessage(EIconType icon, EDialogType, const std::string &headline,
                  const std::string &text) override {
    shown.push_back({int(icon), headline, text});
    if (answers.empty())
      return 1;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  struct Shown {
    int icon;
    std::string caption, text;
  };
  std::vector<Shown> shown;
  std::deque<int> answers; // button values, OK when empty

private:
  MessageSink *fPrevious;
};
