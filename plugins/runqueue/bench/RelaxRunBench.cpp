// The batch T1 relaxometry run over 10 DICOM inversion-recovery case folders
// of 200 files each (256 x 256, 20 slices x 10 inversion times) through a
// headless host: each case's series is found, loaded into a real window
// domain, its inversion times are read from the images and a fixture
// relaxometry module makes two maps (T1Map, R1Map) of one slice volume each,
// which the run saves. Beside it dcm2niix converts the same folders. The
// module's own time is the relaxometry module's benchmark; this measures the
// runner around it. Prints seconds, files per second, the ratio (goal:
// within 2x) and the resident memory at the start of each case, which stays
// flat from case 2 on since one case's series and maps are held at a time.

#include "parameters/GeneralSettings.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "plugins/runqueue/bench/CaseRunBench.h"

int main(int argc, char **argv) {
  constexpr int kInversionTimes = 10;
  case_run_bench::Spec spec;
  spec.slices = 20;
  spec.dynamics = kInversionTimes;
  spec.size = 256;
  spec.uidRoot = "1.2.826.0.1.3680043.9.11.";
  spec.seriesFolder = "LL";
  spec.scratch = "runqueue-relax-bench";
  spec.attributes = [](DcmDataset &d, int dynamic) {
    d.putAndInsertString(DCM_EchoTime, "10");
    d.putAndInsertString(DCM_RepetitionTime, "10000");
    d.putAndInsertString(DCM_InversionTime, std::to_string(100 + 322 * dynamic).c_str());
  };
  spec.module = "Decayfit";
  spec.maps = {"T1Map", "R1Map"};
  // The maps only come when the run read every image's inversion time.
  spec.ready = [] { return TT1RelaxationAttrib::GetInstance()->fTIFAList.size() == size_t(kInversionTimes); };
  spec.settings = [](TBatchAttrib &b) {
    b.rlxIpFileType = 0;
    b.sRlxExt = ".dcm";
    b.rlxOpFileType = 1;
    b.sRlxOpSubDir = "maps";
    b.sRlxPrefix = "prefix_";
    b.bGaussSmooth = false;
    b.bUseDcmHeaderValues = true;
    TT1RelaxationAttrib::GetInstance()->fSeqType = 0;
    GeneralSettings::GetInstance()->invTimeIdent = 0;
  };
  spec.run = [](BatchPluginInstance &plugin) { plugin.executeT1RelaxAnalysis(); };
  spec.outputFolder = "maps";
  spec.lastSaved = "prefix_R1Map";
  spec.runName = "doT1RelaxAnalysis";
  spec.title =
      "batch T1 relaxometry run (fixture module, 2 maps) / dcm2niix, 10 cases of 200 files of 256 x 256";
  return case_run_bench::Main(argc, argv, spec);
}
