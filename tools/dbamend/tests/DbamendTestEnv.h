#pragma once
// Real embedded databases for the upgrade's tests: every product folder in a
// scratch folder of the process, the engine folder shared by the whole test
// run ($VELM_TEST_TMP/firebird, as the workstation's tests keep it), and
// database files made with the engine's script runner from the schema or the
// older fixtures (one template per script and run, copied per test).
#include <functional>
#include <string>
#include <vector>

namespace dbamend_test {

// The scratch folder of this process (ends with '/').
const std::string &Scratch();

// Script sets: the current schema, the oldest fixture, and the later one.
enum class Kind { Current, Old0, Old1 };

// A fresh installation (the common folder emptied) with a database of that
// kind as its file (DatabaseFile()); `edit` changes the script text first.
std::string Install(Kind kind, const std::function<std::string(std::string)> &edit = {});

// The keyword table of a script with a Keyword column too narrow for
// "Fingertapping" (12 characters in place of 16).
std::string NarrowKeywords(std::string script);

// Rows of a query through a connection of its own (as SYSDBA unless another
// user is named), each row its values as text ("<null>" for NULL).
std::vector<std::vector<std::string>>
Rows(const std::string &sql, const std::vector<std::string> &params = {}, const std::string &user = "SYSDBA");
std::string Value(const std::string &sql, const std::vector<std::string> &params = {});
// One statement, committed.
void Execute(const std::string &sql, const std::vector<std::string> &params = {},
             const std::string &user = "SYSDBA");

// The whole catalogue as text: relations, fields with positions, types and
// defaults, triggers, generators, constraints and grants.
std::string Catalogue();
// The schema without its constraint names: relations with their fields in
// order (name, type, length, null flag, default), triggers, generators and
// every foreign key's columns, target and rules; one line each.
std::vector<std::string> Shape();
// "<table> <count>" for every user table.
std::string RowCounts();
// The columns of a table in position order.
std::vector<std::string> Columns(const std::string &table);

// The log lines from the one that begins with `heading` up to the next
// empty line.
std::vector<std::string> After(const std::vector<std::string> &log, const std::string &heading);

// Empty files of these names in the design folder.
void InstallDesigns(const std::vector<std::string> &files);

// Runs the program with the arguments; its exit code, and what it wrote to
// its standard output and error.
int RunProgram(const std::vector<std::string> &args, std::string *output = nullptr);

} // namespace dbamend_test
