// Default message sink and clipboard, and their replacement.

#include "utilities/Clipboard.h"
#include "utilities/MessageSink.h"

#include <iostream>

namespace {

class StderrSink : public MessageSink {
public:
  int showMessage(EIconType, EDialogType, const std::string &headline,
                  const std::string &information) override {
    std::cerr << headline << ": " << information << std::endl;
    // Matches neither value that Ask gives for an unattended answer (6 for Yes, 1 for OK).
    return 0;
  }
};

class ProcessClipboard : public ClipboardBackend {
public:
  bool hasText() override { return fHas; }
  std::string getText() override { return fHas ? fText : std::string(); }
  void setText(const std::string &text) override {
    fText = text;
    fHas = true;
  }

private:
  std::string fText;
  // Tells a copied empty text from nothing copied yet: after setText("") hasText answers true.
  bool fHas = false;
};

StderrSink gDefaultSink;
// Never null: it starts at the default and setMessageSink turns null into the default, so the
// calls below dereference it unchecked.
MessageSink *gSink = &gDefaultSink;
ProcessClipboard gDefaultClipboard;
ClipboardBackend *gClipboard = &gDefaultClipboard;

} // namespace

// Ownership stays with the caller, who keeps the sink alive while it is installed and can hand the
// returned pointer back to reinstate the earlier one.
MessageSink *setMessageSink(MessageSink *sink) {
  MessageSink *previous = gSink;
  gSink = sink ? sink : &gDefaultSink;
  return previous;
}

MessageSink &messageSink() { return *gSink; }

int showGeneralMessage(EIconType icon, EDialogType buttons, const std::string &headline,
                       const std::string &information) {
  return gSink->showMessage(icon, buttons, headline, information);
}

ClipboardBackend *setClipboard(ClipboardBackend *backend) {
  ClipboardBackend *previous = gClipboard;
  gClipboard = backend ? backend : &gDefaultClipboard;
  return previous;
}

ClipboardBackend &clipboard() { return *gClipboard; }
