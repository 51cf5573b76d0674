#include "utilities/ActionFailures.h"

#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <exception>

void ReportActionFailure(const std::string &action, const std::string &message) {
  const std::string text = (action.empty() ? std::string() : action + ": ") + message;
  if (!RunFeedback::PassToBatch("\n" + text))
    showGeneralMessage(itError, dtOK, "Velmorane", text);
}

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

bool RunReportingFailure(const std::string &action, const std::function<void()> &body) {
  try {
    body();
    return true;
  } catch (const plat::EAbort &) {
  } catch (...) {
    ReportActionFailure(action, CurrentExceptionText());
  }
  return false;
}
