#pragma once
// What the design editor's tests share: a message sink that records every
// box and answers questions from a queue (OK once the queue is empty), and a
// fixture with a series of 100 dynamic scans and 4 slices whose messages
// go to that sink.

#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/DesignEditorRules.h"
#include "plugins/actmap/tests/BoldTestSupport.h"
#include "utilities/MessageSink.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class AnsweringSink : public MessageSink {
public:
  int showMessage(EIconType icon, EDialogType buttons, const std::string &,
                  const std::string &text) override {
    texts.push_back(text);
    icons.push_back(icon);
    if (buttons == dtOK || answers.empty())
      return 1;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int Count(const std::string &text) const {
    int n = 0;
    for (const std::string &t : texts)
      n += t == text;
    return n;
  }
  void Clear() { texts.clear(), icons.clear(); }
  std::vector<std::string> texts;
  std::vector<EIconType> icons;
  std::deque<int> answers; // 1 OK, 2 Cancel
};

class DesignEditorTest : public BoldTest {
protected:
  void SetUp() override {
    BoldTest::SetUp();
    setMessageSink(&answers);
    series = std::make_unique<FakeSeries>(2, 2, 4, 100);
  }
  void TearDown() override {
    setMessageSink(&sink);
    series.reset();
    BoldTest::TearDown();
  }
  BOLDAttrib &Settings() { return *BOLDAttrib::GetInstance(series.get()); }

  AnsweringSink answers;
  std::unique_ptr<FakeSeries> series;
};

// Types onsets, durations and an amplitude into the selected condition and
// stores them; false when the editor refused them.
inline bool StoreEntries(actmap::DesignEditorRules &rules, const std::string &onsets,
                         const std::string &durations, const std::string &amplitude = "1") {
  rules.f.onset = onsets;
  rules.f.duration = durations;
  rules.f.height = amplitude;
  rules.f.onsetModified = rules.f.durationModified = rules.f.heightModified = true;
  rules.EditConditionOnsetExit();
  rules.EditConditionDurationExit();
  rules.EditConditionHeightExit();
  return rules.UpdateCondition();
}
