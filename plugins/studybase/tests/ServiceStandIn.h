#pragma once
// A stand-in for the receiving service as the workstation finds it without
// systemd: a program of the service's name that holds the service's lock
// until it is ended (SIGTERM), for a scripted admin program to start.

#include "plugins/studybase/maintenance/TReceptorControl.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace studybase_test {

// Writes `folder`receptor; its command line, with the lock file.
inline std::string ServiceStandIn(const std::string &folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(
      std::filesystem::path(studybase::TReceptorControl::LockFile()).parent_path());
  const std::string program = folder + studybase::TReceptorControl::ServiceProgram;
  std::ofstream(program) << "#!/usr/bin/perl\nuse Fcntl qw(:flock);\nopen(my $f, '>>', $ARGV[0]) or die;\n"
                            "flock($f, LOCK_EX) or die;\nsleep 30;\n";
  ::chmod(program.c_str(), 0755);
  return program + " " + studybase::TReceptorControl::LockFile();
}

// A line of the admin program's script: Start runs the stand-in in the
// background (its pid in `pidFile`), Stop ends it.
inline std::string StandInStartStop(const std::string &standIn, const std::string &pidFile) {
  return "if [ \"$2\" = Start ]; then " + standIn + " & echo $! > " + pidFile + "; else kill $(cat " +
         pidFile + "); rm -f " + pidFile + "; fi\n";
}

} // namespace studybase_test
