/*
 * Cuts a SQL script into statements in one pass and runs them in order. Split moves a cursor over
 * the text while a second index marks where the current statement began; quoted texts and comments
 * are stepped over whole, so a terminator inside them is not seen. Run takes the pieces from Split
 * and commits each before the next, so those ahead of a failing one stay done.
 */
#include "platform/db/IBScript.h"

#include "platform/rtl/SysUtils.h"

#include <cctype>

namespace plat {

namespace {

// `word` has to be in upper case, as only the script's letters are folded. The character after it
// must not continue an identifier: SETTER and SET_X do not match SET, but SET at the end of the
// text does.
bool StartsWithWord(const std::string &s, size_t at, const char *word) {
  size_t i = at;
  for (const char *w = word; *w; ++w, ++i)
    if (i >= s.size() || std::toupper(static_cast<unsigned char>(s[i])) != *w)
      return false;
  return i == s.size() || !(std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$');
}

// Skips blanks and comments from `at`.
size_t SkipSpace(const std::string &s, size_t at) {
  while (at < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[at]))) {
      ++at;
    } else if (s.compare(at, 2, "--") == 0) {
      size_t nl = s.find('\n', at);
      at = nl == std::string::npos ? s.size() : nl + 1;
    } else if (s.compare(at, 2, "/*") == 0) {
      size_t end = s.find("*/", at + 2);
      at = end == std::string::npos ? s.size() : end + 2;
    } else {
      break;
    }
  }
  return at;
}

} // namespace

std::vector<std::string> TIBScript::Split(const std::string &s) {
  std::vector<std::string> out;
  std::string term = ";";
  size_t i = SkipSpace(s, 0);
  size_t start = i;
  while (i < s.size()) {
    // Tested only where a statement begins: UPDATE X SET TERM = 1 stays an ordinary statement,
    // because its SET is not at `start`.
    if (i == start && StartsWithWord(s, i, "SET") && StartsWithWord(s, SkipSpace(s, i + 3), "TERM")) {
      // SET TERM <new> <current>: the new terminator runs to the next blank
      // or to the current terminator, which closes the line.
      size_t p = SkipSpace(s, SkipSpace(s, i + 3) + 4);
      // With !! in force, "set term ;!!" puts p on the semicolon and stops q at the !!, so `next`
      // becomes ";".
      size_t q = p;
      while (q < s.size() && !std::isspace(static_cast<unsigned char>(s[q])) &&
             s.compare(q, term.size(), term) != 0)
        ++q;
      std::string next = s.substr(p, q - p);
      size_t end = s.find(term, q);
      if (next.empty() || end == std::string::npos)
        throw EIBError("Malformed SET TERM in script");
      i = start = SkipSpace(s, end + term.size());
      term = next;
      continue;
    }
    const char c = s[i];
    if (c == '\'' || c == '"') {
      size_t j = i + 1;
      for (;;) {
        j = s.find(c, j);
        if (j == std::string::npos) {
          j = s.size();
          break;
        }
        // A doubled quote belongs to the text: in 'it''s;' the pair is jumped and the scan ends at
        // the last quote, past the semicolon.
        if (j + 1 < s.size() && s[j + 1] == c) {
          j += 2;
          continue;
        }
        ++j;
        break;
      }
      i = j;
    } else if (s.compare(i, 2, "--") == 0) {
      size_t nl = s.find('\n', i);
      i = nl == std::string::npos ? s.size() : nl + 1;
    } else if (s.compare(i, 2, "/*") == 0) {
      size_t end = s.find("*/", i + 2);
      i = end == std::string::npos ? s.size() : end + 2;
    } else if (s.compare(i, term.size(), term) == 0) {
      std::string stmt = Trim(s.substr(start, i - start));
      if (!stmt.empty())
        out.push_back(stmt);
      // Dropping blanks and comments here puts `start` on the next statement's first word, where
      // SET TERM is looked for.
      i = start = SkipSpace(s, i + term.size());
    } else {
      ++i;
    }
  }
  std::string rest = Trim(s.substr(start < s.size() ? start : s.size()));
  if (!rest.empty())
    out.push_back(rest);
  return out;
}

void TIBScript::Run(TIBDatabase &db, const std::string &script) {
  TIBTransaction tr(db);
  tr.LockTimeout = 0;
  for (const std::string &stmt : Split(script)) {
    if (StartsWithWord(stmt, 0, "COMMIT")) {
      if (tr.InTransaction())
        tr.Commit();
      continue;
    }
    try {
      tr.ExecuteImmediate(stmt);
      if (tr.InTransaction())
        tr.Commit();
    } catch (const EIBError &e) {
      // A one-line statement has no line break; find then gives npos and substr takes it whole.
      const std::string firstLine = stmt.substr(0, stmt.find('\n'));
      throw EIBError(e.Message() + "\nStatement: " + firstLine, e.Codes(), e.SQLCode(), e.SQLState());
    }
  }
}

} // namespace plat
