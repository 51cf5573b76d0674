#pragma once
// ReceptorDBInsertModule: the database insertion as the receiving service
// runs it, on the database file of the service's database folder. Beyond the
// workstation's insertion it
//   - brings existing study, series and MR series rows up to date where
//     they hold placeholders or nothing and the new image has real values;
//   - stores the series' manufacturer;
//   - drops the stored settings row of a series that receives another image
//     and, once the insertion committed, its icon file (only a file inside
//     the image store);
//   - is shared by every store thread of the service, handed out with a
//     count, and runs each insertion, or each group of insertions that
//     share one transaction and one commit, under one process-wide lock.
// A single insertion is one transaction, as in the workstation's module.

#include "studydb/TDBInsertModule.h"

#include <mutex>
#include <string>
#include <vector>

class ReceptorDBInsertModule : public studydb::TDBInsertModule {
public:
  // Connects to DicomDB.ib of the database folder: one attempt and five
  // retries, 100 ms apart; never raises because of the database.
  explicit ReceptorDBInsertModule(plat::TComponent *owner = nullptr);
  ~ReceptorDBInsertModule() override;

  static ReceptorDBInsertModule *GetInstance(plat::TComponent *owner = nullptr);
  static void ReleaseInstance();
  // The lock of every insertion; re-entrant.
  static std::recursive_mutex &DBInsertSection();

  // Without replacement; errorText receives the last error unless the result is 0.
  int InsertImage(DicomParser *parser, std::string &errorText);
  int InsertImage(DicomParser *parser, bool replace);

  // A group commit (BeginGroup first), without replacement, under
  // DBInsertSection held by the caller for the whole group: errorText as
  // above; Redo when the group was taken back (TDBInsertModule). The icons
  // of dropped settings rows go once the group is committed.
  int GroupInsert(DicomParser *parser, std::string &errorText);
  bool CommitGroup(std::string &errorText);

  // The path the instance row of the object names: true with the path, or
  // with "" when there is no row; false when the database could not say.
  bool InstancePath(const std::string &sopInstanceUID, std::string &path);

  // Drops the parsed series' settings row and notes its icon file for
  // removal after the commit. False when the removal failed (see GetLastError).
  bool DeleteSeriesSettings();

  int checkInstanceInsert() override;
  int checkStudyInsert() override;
  int checkSeriesInsert() override;
  int checkMRSeriesInsert() override;
  int updateStudyInsert() override;
  int updateSeriesInsert() override;
  int updateMRSeriesInsert();
  int insertSeries() override;

  bool doUpdateStudy = false;
  bool doUpdateSeries = false;
  bool doUpdateMRSeries = false;

  static constexpr int OpenAttempts = 6;

private:
  void removeIcons(const std::vector<std::string> &icons);

  std::vector<std::string> fIcons, fGroupIcons;
  static ReceptorDBInsertModule *fInstance;
  static int fInstanceCount;
};
