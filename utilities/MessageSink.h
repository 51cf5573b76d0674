#pragma once
// Where the non-graphical code sends the messages it must show the user. The
// styled message dialog installs itself here; without it, messages go to the
// standard error stream and count as closed without a button.

#include <string>

// Which picture the message shows.
enum EIconType { itInformation = 0, itWarning = 1, itError = 2 };
// Which buttons the message offers.
enum EDialogType { dtOK = 0, dtOKCancel = 1, dtYesNo = 2, dtRetryAbortIgnore = 3, dtYesCancelNo = 4 };
// Button values: 0 none, 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.

class MessageSink {
public:
  virtual ~MessageSink() = default;
  // Shows the message modally and returns the button value once it is closed.
  virtual int showMessage(EIconType icon, EDialogType buttons, const std::string &headline,
                          const std::string &information) = 0;
};

// Installs `sink` (null restores the default) and returns the previous one.
// The caller keeps ownership.
MessageSink *setMessageSink(MessageSink *sink);
MessageSink &messageSink();
// Shows a message through the installed sink; returns the button value.
int showGeneralMessage(EIconType icon, EDialogType buttons, const std::string &headline,
                       const std::string &information);
