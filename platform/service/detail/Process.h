#pragma once
// Running the service manager's tools, shared by the status query and the
// start and stop commands.

#include <string>
#include <vector>

namespace plat::service_detail {

// Runs a program and waits for it; its exit code, or -errno when it could not
// be started. Standard error goes to /dev/null; standard output too, or into
// `out` when given. `searchPath`: the program is looked up in PATH.
int RunAndWait(const std::string &program, std::vector<std::string> args, bool searchPath,
               std::string *out = nullptr);

// Whether systemd manages this machine.
bool SystemdRuns();

// The text without its trailing line ends.
std::string WithoutLineEnds(std::string text);

} // namespace plat::service_detail
