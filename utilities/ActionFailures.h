#pragma once
// An exception that ends an action outside an event handler (a command-line
// run, a module's unload, a batch case, a worker thread) is caught where the
// action was started and reported with the action's name: shown as an error
// message, or, in an unattended run (a batch message sink installed, see
// RunFeedback), added to the run's errors, which make the run fail; never a
// dialog there. The program goes on.

#include <functional>
#include <string>

// Reports `message` as what ended `action`.
void ReportActionFailure(const std::string &action, const std::string &message);
// Inside a handler: the text of the exception being handled, what() of a
// std::exception and "An unknown error occurred." for anything else.
std::string CurrentExceptionText();
// Runs `body`; an exception it lets out is reported (an abort, plat::EAbort,
// silently) and false is answered.
bool RunReportingFailure(const std::string &action, const std::function<void()> &body);
