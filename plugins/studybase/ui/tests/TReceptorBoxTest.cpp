// The service box: the state read from a scratch program folder, starting
// and stopping through a fixture admin program, and the reset.

#include "plugins/studybase/ui/TReceptorBox.h"
#include "plugins/studybase/ui/tests/MessageRecorder.h"

#include "plugins/studybase/tests/ServiceStandIn.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using studybase::TReceptorControl;
namespace fs = std::filesystem;

namespace {

// The path comes back with its trailing slash, so callers append file names directly. A name used
// twice gives the same folder with whatever it already holds, because create_directories accepts
// an existing one.
std::string Folder(const std::string &name) {
  const std::string dir = studybase_test::Scratch() + name + "/";
  fs::create_directories(dir);
  return dir;
}

void Script(const std::string &file, const std::string &body) {
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // and no longer open for writing when it is made executable and run.
  std::ofstream(file) << "#!/bin/sh\n" << body;
  ::chmod(file.c_str(), 0755);
}

// A program folder whose admin program starts the "service" (a stand-in
// that holds its lock) only when `starts` is set.
std::string ServiceFolder(const std::string &name, bool starts) {
  const std::string dir = Folder(name);
  Script(dir + "receptor", "exit 0\n");
  const std::string standIn = studybase_test::ServiceStandIn(dir + "standin/");
  Script(dir + "sysaide",
         "echo \"$@\" >> " + dir + "calls\n" +
             (starts ? studybase_test::StandInStartStop(standIn, dir + "standin.pid") : std::string()));
  // The tests compare the start of this record or all of it, so lines from before the test must
  // go. Removing a file that does not exist is no error here.
  fs::remove(dir + "calls");
  return dir;
}

// Sends the press without a release. Qt's own radio button changes its check mark on the release,
// so a change seen after this call comes from the box's handling of the press.
void Press(QRadioButton *b) { QTest::mousePress(b, Qt::LeftButton); }

} // namespace

TEST(ReceptorBox, NotInstalledDisablesTheBoxOnce) {
  MessageRecorder messages;
  TReceptorBox box(nullptr, Folder("empty"));
  box.ReceptorStatus();
  box.ReceptorStatus();
  // The second call finds the same missing unit but must not show the message again, hence one
  // message after two calls.
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "Receptor - Status");
  EXPECT_EQ(
      messages.shown[0].text,
      "Unable to find the systemd unit Velm_Receptor.service (1060)\nUnable to control Receptor running "
      "state from Velmorane, but Receptor will still function as usual.");
  EXPECT_FALSE(box.isEnabled());
  EXPECT_EQ(box.toolTip().left(11), "DISABLED - ");
  EXPECT_FALSE(box.ReceptorOnButton->isChecked());
  EXPECT_FALSE(box.ReceptorOffButton->isChecked());
}

TEST(ReceptorBox, StartingChecksOnAtOnceAndReadsTheStateAfterTheWait) {
  MessageRecorder messages;
  {
    const std::string dir = ServiceFolder("nostart", false);
    TReceptorBox box(nullptr, dir);
    // The press handler waits this long before it reads the state again, and the checks follow the
    // press directly, with no event loop between them.
    box.StartStopWaitMs = 300;
    box.ReceptorStatus();
    EXPECT_TRUE(box.ReceptorOffButton->isChecked());
    EXPECT_FALSE(box.ReceptorResetEnabledAction->isEnabled());
    std::vector<bool> onStates;
    // Connected after the first ReceptorStatus, so the list holds just the changes made by the
    // press.
    QObject::connect(box.ReceptorOnButton, &QRadioButton::toggled, [&](bool on) { onStates.push_back(on); });
    Press(box.ReceptorOnButton);
    // Checked at once, unchecked again when the service has not started.
    EXPECT_EQ(onStates, (std::vector<bool>{true, false}));
    EXPECT_TRUE(box.ReceptorOffButton->isChecked());
    // The admin program is a process of its own; this gives it time to write its line before the
    // file is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream calls(dir + "calls");
    std::string line;
    std::getline(calls, line);
    EXPECT_EQ(line, "/Receptor Start");
  }
  {
    const std::string dir = ServiceFolder("starts", true);
    TReceptorBox box(nullptr, dir);
    box.StartStopWaitMs = 300;
    box.ReceptorStatus();
    Press(box.ReceptorOnButton);
    EXPECT_TRUE(box.ReceptorOnButton->isChecked());
    EXPECT_TRUE(box.ReceptorResetEnabledAction->isEnabled());
    // Pressing "On" again starts nothing and does not wait.
    QElapsedTimer t;
    t.start();
    Press(box.ReceptorOnButton);
    // The limit lies below the 300 ms of StartStopWaitMs, so a press that did wait would fail
    // here.
    EXPECT_LT(t.elapsed(), 250);
    Press(box.ReceptorOffButton);
    EXPECT_TRUE(box.ReceptorOffButton->isChecked());
    std::ifstream calls(dir + "calls");
    std::string all((std::istreambuf_iterator<char>(calls)), {});
    // The whole file is compared: three presses, but two lines, since the second "On" found the
    // service running.
    EXPECT_EQ(all, "/Receptor Start\n/Receptor Stop\n");
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST(ReceptorBox, ResetSendsItsCommandOrShowsTheConnectError) {
  MessageRecorder messages;
  // This is a static member, so the value also holds for tests that run later in the same program.
  TReceptorControl::CommandWaitMs = 0;
  TReceptorBox box(nullptr, Folder("reset"));
  box.ResetWaitMs = 0;
  QProgressBar bar;
  box.StatusBar = &bar;

  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the system pick a free one. getsockname then writes the
  // chosen port back into `a`, in network byte order.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
  ::listen(listener, 2);
  ReceptorAttrib::GetInstance()->quillPort = ntohs(a.sin_port);
  std::string got;
  // Takes one connection and reads until the other end closes it. The join after the click
  // therefore returns only when the box has closed its socket, and `got` is then complete and no
  // longer written by the thread.
  std::thread peer([&] {
    const int c = ::accept(listener, nullptr, nullptr);
    char buf[64];
    ssize_t n;
    while ((n = ::read(c, buf, sizeof buf)) > 0)
      got.append(buf, size_t(n));
    ::close(c);
  });
  box.ReceptorResetButtonClick();
  peer.join();
  EXPECT_EQ(got, "RESET\r\nEOT\r\n");
  EXPECT_EQ(bar.value(), 0);
  EXPECT_FALSE(bar.isEnabled());

  // Nobody listens any more: the error is shown and the bar stays half-way.
  ::close(listener);
  box.ReceptorResetButtonClick();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "ERROR");
  // The first reset ended with the bar at 0; a failed connect leaves it at 50.
  EXPECT_EQ(bar.value(), 50);
}
