#include "utilities/HelpSeriesdesk.h"

#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"

#include "platform/rtl/SysUtils.h"

#include <filesystem>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Hands the manual file to the desktop's viewer, detached from this process.
// A manual that is not there is told to the user here: the desktop's viewer
// would say so only on the standard error stream.
class XdgOpenLauncher : public ManualLauncher {
public:
  void open(const std::string &fileAndTopic) override {
    const std::string file = fileAndTopic.substr(0, fileAndTopic.find("::"));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      showGeneralMessage(itError, dtOK, "Manual not found",
                         "The users manual was not found:\n" +
                             std::filesystem::path(file).lexically_normal().string());
      return;
    }
    pid_t child = ::fork();
    if (child == 0) {
      // The grandchild runs the viewer; the child ends at once so that no
      // zombie is left behind.
      if (::fork() == 0) {
        ::setsid();
        ::execlp("xdg-open", "xdg-open", file.c_str(), static_cast<char *>(nullptr));
      }
      ::_exit(0);
    }
    if (child > 0)
      ::waitpid(child, nullptr, 0);
  }
};

XdgOpenLauncher gDefaultLauncher;
ManualLauncher *gLauncher = &gDefaultLauncher;
std::unique_ptr<HelpSeriesdesk> gHelp;

// "0" in front of numbers up to 9 (negative ones too), plain decimal otherwise.
std::string TwoDigits(int n) { return (n <= 9 ? "0" : "") + std::to_string(n); }

} // namespace

ManualLauncher *setManualLauncher(ManualLauncher *launcher) {
  ManualLauncher *previous = gLauncher;
  gLauncher = launcher ? launcher : &gDefaultLauncher;
  return previous;
}

HelpSeriesdesk::HelpSeriesdesk()
    : manualPath(plat::ExtractFilePath(NApplicationGlobals::GetInstance()->exeName) +
                 "../DOC/UsersManual.chm") {}

HelpSeriesdesk *HelpSeriesdesk::getInstance() {
  if (!gHelp)
    gHelp = std::make_unique<HelpSeriesdesk>();
  return gHelp.get();
}

void HelpSeriesdesk::clearInstance() { gHelp.reset(); }

void HelpSeriesdesk::displayManual() { gLauncher->open(manualPath); }

void HelpSeriesdesk::displayChapter(int chapter) {
  gLauncher->open(manualPath + "::/ch" + TwoDigits(chapter) + ".html");
}

void HelpSeriesdesk::displaySection(int chapter, int section) {
  gLauncher->open(manualPath + "::/ch" + TwoDigits(chapter) + "s" + TwoDigits(section) + ".html");
}
