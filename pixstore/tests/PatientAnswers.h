#pragma once
// Series of different patients in a test: the patient an image names, and a
// message sink that answers the question about another patient's series with
// Yes or No, any other message with `otherAnswer`, and counts the questions.
// While it lives it stands in for the sink it replaced.

#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"

#include <string>
#include <vector>

namespace velm_test {

// Null leaves the attribute absent, as a file without patient data does.
inline void NamePatient(nImage *image, const char *id, const char *name) {
  ImagePar &p = *image->GetImageParameters();
  if (id)
    p.patientId = id;
  if (name)
    p.patientName = name;
}

class PatientAnswers : public MessageSink {
public:
  explicit PatientAnswers(bool yes_ = false, int otherAnswer_ = 1)
      : yes(yes_), otherAnswer(otherAnswer_), previous(setMessageSink(this)) {}
  ~PatientAnswers() override { setMessageSink(previous); }
  PatientAnswers(const PatientAnswers &) = delete;
  PatientAnswers &operator=(const PatientAnswers &) = delete;

  int showMessage(EIconType, EDialogType, const std::string &headline, const std::string &text) override {
    if (headline == "Another patient") {
      questions.push_back(text);
      return yes ? 6 : 7;
    }
    others.push_back(text.empty() ? headline : text);
    return otherAnswer;
  }

  bool yes;
  int otherAnswer;
  std::vector<std::string> questions, others;

private:
  MessageSink *previous;
};

} // namespace velm_test
