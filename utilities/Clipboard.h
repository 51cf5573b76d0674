#pragma once
// The text clipboard as the non-graphical code sees it. The user interface
// installs the desktop clipboard; the default keeps the text in the process.

#include <string>

class ClipboardBackend {
public:
  virtual ~ClipboardBackend() = default;
  virtual bool hasText() = 0;
  // "" when the clipboard holds no text.
  virtual std::string getText() = 0;
  virtual void setText(const std::string &text) = 0;
};

// Installs `backend` (null restores the in-process one) and returns the
// previous one. The caller keeps ownership.
ClipboardBackend *setClipboard(ClipboardBackend *backend);
ClipboardBackend &clipboard();
