// The receiving service as a process forwarding series whose values can be
// negative (a signed MR, a CT under its intercept) to a peer that takes MR
// only compressed: storescp writes what it receives, and DCMTK reads it as
// any reader would.
#include "receptor/tests/ServiceTestSupport.h"

#include "studydb/tests/StudyDbTestEnv.h"
#include "tagkit/tests/ProgramValues.h"
#include "testsupport/SignedSeries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace receptor_test;
namespace fs = std::filesystem;

namespace {

// storescp's negotiation: MR in the one syntax only, verification as usual.
std::string PeerProfile(const std::string &folder, const std::string &syntax) {
  const std::string path = folder + "peer.cfg";
  std::ofstream(path) << "[[TransferSyntaxes]]\n[Only]\nTransferSyntax1 = " << syntax
                      << "\n[Plain]\nTransferSyntax1 = LittleEndianImplicit\n"
                         "[[PresentationContexts]]\n[Contexts]\n"
                         "PresentationContext1 = MRImageStorage\\Only\n"
                         "PresentationContext2 = VerificationSOPClass\\Plain\n"
                         "[[Profiles]]\n[Only]\nPresentationContexts = Contexts\n";
  return path;
}

} // namespace

TEST(SignedForwarding, APeerTakingMROnlyCompressedGetsEveryValueOfItsSignOrNothing) {
  const struct {
    const char *syntax; // storescp's name of it
    const char *uid;
    bool sent;
  } peers[] = {
      // Stored images are forwarded losslessly only: the service proposes
      // no lossy syntax, so such a peer takes nothing of it.
      {"JPEGBaseline", UID_JPEGProcess1TransferSyntax, false},
      {"JPEGLossless:Non-hierarchical-1stOrderPrediction", UID_JPEGProcess14SV1TransferSyntax, true},
      {"RLELossless", UID_RLELosslessTransferSyntax, true},
  };
  const velm_test::SignedSource sources[] = {velm_test::kSignedSources[0], velm_test::kSignedSources[1]};
  for (const auto &p : peers) {
    SCOPED_TRACE(p.syntax);
    ServiceSetup setup;
    Receptor receptor(setup);
    const ForwardingPeer peer(setup, {"-xf", PeerProfile(setup.common, p.syntax), "Only"});
    fs::create_directories(setup.common + "in");
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> uids;
    for (const velm_test::SignedSource &s : sources) {
      velm_test::ValidMR m;
      m.series += int(files.size()) + 1;
      m.seriesUid += "." + std::to_string(m.series);
      m.sop = m.seriesUid + ".1";
      files.push_back(setup.common + "in/" + std::to_string(m.series) + ".dcm");
      ASSERT_TRUE(velm_test::WriteSignedSource(files.back(), s, m));
      uids.push_back({m.sop});
    }
    ASSERT_EQ(StoreSCU(setup, files, nullptr, "STORESCU", false), 0);
    peer.SendJob(uids);
    const auto booked = [&](const std::string &uid) {
      return studydb_test::Value(setup.database,
                                 R"(SELECT "status" || '/' || COALESCE("info", '') FROM "ImageLog" )"
                                 R"(WHERE "SOPInsUID" = ? AND "status" <> 'Received')",
                                 {uid});
    };
    const std::string outcome = p.sent ? "Sent/" : "Aborted/";
    for (size_t k = 0; k < uids.size(); ++k) {
      SCOPED_TRACE(sources[k].name);
      const std::string &uid = uids[k][0];
      EXPECT_TRUE(Eventually([&] { return booked(uid).rfind(outcome, 0) == 0; }, 20000))
          << booked(uid) << "\n"
          << setup.LogText();
      const std::string received = peer.received + "MR." + uid;
      if (!p.sent) {
        EXPECT_FALSE(fs::exists(received));
        continue;
      }
      ASSERT_TRUE(fs::exists(received));
      EXPECT_EQ(velm_test::ReadLossyCopy(received).syntax, p.uid);
      // Lossless: every value as it was, to the unit.
      EXPECT_EQ(velm_test::LossyFindings(received, sources[k], 0, velm_test::ProgramValues(received)), "");
    }
    EXPECT_EQ(receptor.Stop(), 0);
  }
}
