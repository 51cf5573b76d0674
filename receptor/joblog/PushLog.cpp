// The push logs: designs and sessions waiting to be pushed to remote
// workstations (DesignLog, SessionLog and the session's FilesLog rows), and
// those received from them.

#include "receptor/joblog/TLogDBModule.h"

#include "platform/db/IBQuery.h"
#include "platform/rtl/Exception.h"
#include "receptor/commands/TSocketHandler.h"
#include "receptor/log/LogUnit.h"
#include "studydb/Statements.h"

#include <set>

namespace sql = studydb::sql;

namespace receptor {

namespace {

// Designs and sessions share this event in GetTransfer, so a design whose transfer details can't
// be read is logged under it too.
constexpr uint32_t kTransferEvent = LogUnit::SessionReceiveError;

// A status is an index into LogStatus::Names, so it must pass here before the lookup. With n
// names, 0 to n - 1 pass; -1 and n do not. The size is cast to int so that a negative status
// compares as negative.
bool KnownStatus(int status) { return status >= 0 && status < int(std::size(LogStatus::Names)); }

} // namespace

// Looks for a waiting design first and asks for a session only when there is none. When it returns
// true, one of the two ids is -1 and the other names the push. When it returns false, the
// arguments are left as they were, because the results are kept in locals until the outcome is
// known.
bool TLogDBModule::GetNextPush(int &designLogId, int &sessionLogId) {
  int design = -1, session = -1;
  const bool ok = Run("", [&] {
    // Among rows of equal priority the oldest finish_datetime goes first. UpdateDesignStatus
    // writes that column at each booking, so a design put back to waiting goes behind those that
    // have waited longer.
    plat::TIBQuery &d = Statement(R"(SELECT "LogDesUID" FROM "DesignLog" WHERE "status" = ? )"
                                  R"(ORDER BY "priority" DESC, "finish_datetime" ASC)");
    sql::Bind(d, LogStatus::Names[LogStatus::Waiting]);
    Open(d);
    if (!d.Eof()) {
      design = d.Fields(0).AsInteger();
      return;
    }
    // A session waits for its series; those of ordinary send jobs carry no
    // session key and hold nothing back.
    plat::TIBQuery &s = Statement(
        R"(SELECT s."LogSesUID" FROM "SessionLog" s WHERE s."status" = ? AND NOT EXISTS )"
        R"((SELECT 1 FROM "SeriesLog" r WHERE r."LogSesUID" = s."LogSesUID" AND r."status" IS DISTINCT FROM ?) )"
        R"(ORDER BY s."priority" DESC, s."finish_datetime" ASC)");
    // The second value belongs to the subquery: one series row that is not Sent, a null status
    // included, holds the session back. A session with no series rows is free at once.
    sql::Bind(s, LogStatus::Names[LogStatus::Waiting], LogStatus::Names[LogStatus::Sent]);
    Open(s);
    if (!s.Eof())
      session = s.Fields(0).AsInteger();
  });
  if (!ok || (design < 0 && session < 0))
    return false;
  designLogId = design;
  sessionLogId = session;
  return true;
}

// Reads what one push needs: the files to send and the remote's name, node and port. The three
// strings are filled before the further files are read, so use them only when the result is not
// null.
std::unique_ptr<std::vector<std::string>> TLogDBModule::GetTransfer(bool design, int id, std::string &name,
                                                                    std::string &node, std::string &port) {
  const char *key = design ? "LogDesUID" : "LogSesUID";
  std::unique_ptr<std::vector<std::string>> files;
  const bool ok = RunOperation(
      "",
      [&] {
        try {
          plat::TIBQuery &q = Statement(
              design ? R"(SELECT f."Path", r."name", r."quillNode", r."quillPort" FROM "DesignLog" l )"
                       R"(JOIN "RemoteEntities" r ON l."RemoteUID" = r."uid" )"
                       R"(JOIN "DesignFile" f ON l."DesignID" = f."DesignID" WHERE l."LogDesUID" = ?)"
                     : R"(SELECT f."Path", r."name", r."quillNode", r."quillPort" FROM "SessionLog" l )"
                       R"(JOIN "RemoteEntities" r ON l."RemoteUID" = r."uid" )"
                       R"(JOIN "SessionFile" f ON l."SessionID" = f."SessionID" WHERE l."LogSesUID" = ?)");
          sql::Bind(q, int64_t(id));
          Open(q);
          // The joins are inner ones, so an empty result can mean that the log row, its remote
          // entity or its file row is missing.
          if (q.Eof())
            throw plat::Exception(std::string("No information found. (") + key + " = '" + std::to_string(id) +
                                  "')");
          // A session row keeps its file's bare name, a files row may: both
          // are read from the Sessions folder.
          const auto path = [design](const std::string &stored) {
            return design ? stored : TSocketHandler::SessionFilePath(stored);
          };
          files = std::make_unique<std::vector<std::string>>(1, path(q.Fields(0).AsString()));
          name = q.Fields(1).AsString();
          node = q.Fields(2).AsString();
          port = q.Fields(3).AsString();
          // A design is a single file, so its list is complete here.
          if (design)
            return;
          // The session file first: the receiver takes the first file as it.
          // A session received from another workstation has its further
          // files on the rows of its receive; the push's own rows add what
          // the workstation sent with it. Each file goes once.
          std::set<std::string> listed(files->begin(), files->end());
          const auto add = [&](plat::TIBQuery &rows) {
            Open(rows);
            for (; !rows.Eof(); rows.Next()) {
              std::string file = path(rows.Fields(0).AsString());
              if (listed.insert(file).second)
                files->push_back(std::move(file));
            }
          };
          // Goes from the push row to its session, and from there to the log rows of that session
          // with status Received. The ordering by key keeps the files in the order of their rows.
          plat::TIBQuery &received = Statement(
              R"(SELECT f."Path" FROM "FilesLog" f WHERE f."LogSesUID" IN )"
              R"((SELECT r."LogSesUID" FROM "SessionLog" r JOIN "SessionLog" p ON r."SessionID" = p."SessionID" )"
              R"(WHERE p."LogSesUID" = ? AND r."status" = ?) ORDER BY f."LogFileUID")");
          sql::Bind(received, int64_t(id), LogStatus::Names[LogStatus::Received]);
          add(received);
          plat::TIBQuery &own =
              Statement(R"(SELECT "Path" FROM "FilesLog" WHERE "LogSesUID" = ? ORDER BY "LogFileUID")");
          sql::Bind(own, int64_t(id));
          add(own);
        } catch (const std::exception &e) {
          // Only the text is changed here. The exception still has to leave the body, since that
          // is what makes RunOperation roll back and log it.
          throw plat::Exception(std::string("Failed to retrieve transfer details from database. \nError:") +
                                e.what());
        }
      },
      false, kTransferEvent);
  // The list may already hold files when a later query fails, so success is decided by ok and not
  // by the pointer. A partial list never reaches the caller.
  return ok ? std::move(files) : nullptr;
}

std::unique_ptr<std::vector<std::string>>
TLogDBModule::GetDesignTransfer(int logDesUID, std::string &name, std::string &node, std::string &port) {
  return GetTransfer(true, logDesUID, name, node, port);
}

std::unique_ptr<std::vector<std::string>>
TLogDBModule::GetSessionTransfer(int logSesUID, std::string &name, std::string &node, std::string &port) {
  return GetTransfer(false, logSesUID, name, node, port);
}

// Books the outcome of a design push. An unknown status is dropped without a trace in the table,
// and the info is flattened to one line first.
void TLogDBModule::UpdateDesignStatus(int logDesUID, int status, const std::string &info) {
  if (!KnownStatus(status))
    return;
  const std::string now = NowText();
  const std::string text = NormaliseInfo(info);
  Run("", [&] {
    plat::TIBQuery &q = Statement(
        R"(UPDATE "DesignLog" SET "status" = ?, "finish_datetime" = ?, "info" = ? WHERE "LogDesUID" = ?)");
    // The empty string only holds the place of the info parameter; the next line sets its real
    // text. Indexes count from 0, so 2 is the third question mark.
    sql::Bind(q, LogStatus::Names[status], now, std::string(), int64_t(logDesUID));
    sql::Text(q, 2, text);
    Exec(q);
  });
}

// The session row and its files rows get the same status, time and info. Both updates are in one
// body, so they belong to the same operation and should stay there: split up, a failure could
// leave the two tables disagreeing.
void TLogDBModule::UpdateSessionStatus(int logSesUID, int status, const std::string &info) {
  if (!KnownStatus(status))
    return;
  const std::string now = NowText();
  const std::string text = NormaliseInfo(info);
  Run("", [&] {
    for (const char *table : {"SessionLog", "FilesLog"}) {
      plat::TIBQuery &q =
          Statement(std::string("UPDATE \"") + table +
                    R"(" SET "status" = ?, "finish_datetime" = ?, "info" = ? WHERE "LogSesUID" = ?)");
      sql::Bind(q, LogStatus::Names[status], now, std::string(), int64_t(logSesUID));
      sql::Text(q, 2, text);
      Exec(q);
    }
  });
}

// Shared by the design and session inserts. The statement must take id, status, start, finish and
// info in that order and return the new key as its first field. Start and finish get the same
// time, as the receive is already over when it is logged.
int TLogDBModule::AddReceivedLogRow(const std::string &insert, int id, const std::string &info,
                                    uint32_t event, const std::string &insertFailed,
                                    const std::string &keyFailed) {
  const std::string now = NowText();
  int key = -1;
  RunOperation(
      "",
      [&] {
        // Kept outside the try so that the key can be read after it. A missing key then throws
        // keyFailed as it stands, without the insertFailed text in front.
        plat::TIBQuery *inserted = nullptr;
        try {
          inserted = &Statement(insert);
          sql::Bind(*inserted, int64_t(id), LogStatus::Names[LogStatus::Received], now, now, info);
          Exec(*inserted);
        } catch (const std::exception &e) {
          throw plat::Exception(insertFailed + " \nError:" + e.what());
        }
        plat::TIBQuery &q = *inserted;
        // No field, a null or a negative key counts as a failed insert, and the throw takes the
        // new row back.
        key = q.FieldCount() > 0 && !q.Fields(0).IsNull() ? q.Fields(0).AsInteger() : -1;
        if (key < 0)
          throw plat::Exception(keyFailed);
      },
      false, event);
  return key;
}

// The row is written as Received, so GetNextPush, which looks for waiting rows, passes over it.
int TLogDBModule::AddDesignToLog(int designId, const std::string &info) {
  return AddReceivedLogRow(
      R"(INSERT INTO "DesignLog" ("DesignID", "status", "start_datetime", "finish_datetime", "info") )"
      R"(VALUES (?, ?, ?, ?, ?) RETURNING "LogDesUID")",
      designId, info, LogUnit::DesignReceiveError, "Failed to insert design file log in database.",
      "Failed to insert design file log-entry in database. \nError:Insert design log entry failed.");
}

// The Received status matters later: GetTransfer finds the further files of a session through its
// rows with this status.
int TLogDBModule::AddSessionToLog(int sessionId, const std::string &info) {
  return AddReceivedLogRow(
      R"(INSERT INTO "SessionLog" ("SessionID", "status", "start_datetime", "finish_datetime", "info") )"
      R"(VALUES (?, ?, ?, ?, ?) RETURNING "LogSesUID")",
      sessionId, info, kTransferEvent, "Failed to insert session file log in database.",
      "Failed to insert session log entry in database. \nError:Insert session log entry failed.");
}

// Adds one row for one file. The key is that of the session's log row, so AddSessionToLog has to
// come first. The path is stored as given; GetTransfer maps it to a full path when it reads it.
void TLogDBModule::AddFilesToLog(int logSesUID, const std::string &path) {
  const std::string now = NowText();
  RunOperation(
      "",
      [&] {
        try {
          plat::TIBQuery &q = Statement(
              R"(INSERT INTO "FilesLog" ("LogSesUID", "Path", "status", "start_datetime", "finish_datetime") )"
              R"(VALUES (?, ?, ?, ?, ?))");
          sql::Bind(q, int64_t(logSesUID), path, LogStatus::Names[LogStatus::Received], now, now);
          Exec(q);
        } catch (const std::exception &e) {
          throw plat::Exception(std::string("Failed to insert files log in database. \nError:") + e.what());
        }
      },
      false, kTransferEvent);
}

} // namespace receptor
