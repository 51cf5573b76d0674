#pragma once
// SQL scripts as the engine's own command-line tool reads them: statements
// end with the terminator, ";" until a "SET TERM <new> <old>" changes it;
// comments ("--" to the end of the line, "/* */") and quoted texts and names
// never end a statement.

#include "platform/db/IBDatabase.h"

#include <string>
#include <vector>

namespace plat {

class TIBScript {
public:
  // The statements of a script, without their terminators, comments kept
  // inside a statement; SET TERM lines are consumed.
  static std::vector<std::string> Split(const std::string &script);
  // Runs the statements one after the other in their own transactions, each
  // committed as soon as it ran (so that a table exists for the statements
  // after it); "COMMIT" and "COMMIT WORK" are accepted. A failing statement
  // raises EIBError with the statement's first line after the engine's text.
  static void Run(TIBDatabase &db, const std::string &script);
};

} // namespace plat
