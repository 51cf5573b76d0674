// The batch perfusion run over 10 DICOM case folders of 720 files each
// (128 x 128, 12 slices x 60 dynamics) through a headless host: each case's
// series is found, loaded into a real window domain and handed to a fixture
// perfusion module that makes two maps (rBF, rBV) of one slice volume each,
// which the run saves. Beside it dcm2niix converts the same folders. The
// module's own time is the perfusion module's benchmark; this measures the
// runner around it. Prints seconds, files per second, the ratio (goal:
// within 2x) and the resident memory at the start of each case, which stays
// flat from case 2 on since one case's series and maps are held at a time.

#include "parameters/PerfusionAttrib.h"
#include "plugins/runqueue/bench/CaseRunBench.h"

int main(int argc, char **argv) {
  case_run_bench::Spec spec;
  spec.slices = 12;
  spec.dynamics = 60;
  spec.size = 128;
  spec.uidRoot = "1.2.826.0.1.3680043.9.9.";
  spec.seriesFolder = "Perf";
  spec.scratch = "runqueue-perf-bench";
  spec.attributes = [](DcmDataset &d, int) {
    d.putAndInsertString(DCM_EchoTime, "30");
    d.putAndInsertString(DCM_RepetitionTime, "1500");
  };
  spec.module = "Bolusflow";
  spec.maps = {"rBF", "rBV"};
  spec.settings = [](TBatchAttrib &b) {
    b.fgIpFileType = 0;
    b.sPerfExt = ".dcm";
    b.fgOpFileType = 1;
    b.sOpSubDir = "maps";
    b.sPerfPrefix = "prefix_";
    b.bSaveImageQA = b.bAIFFromFile = b.bDoVAIAnalysis = b.bGaussSmooth = b.bDoTestRetest = false;
    PerfusionAttrib::GetInstance()->fFixedT1Baseline = true;
  };
  spec.run = [](BatchPluginInstance &plugin) { plugin.executePerfAnalysis(); };
  spec.outputFolder = "maps";
  spec.lastSaved = "prefix_rBV";
  spec.runName = "doPerfusionAnalysis";
  spec.title = "batch perfusion run (fixture module, 2 maps) / dcm2niix, 10 cases of 720 files of 128 x 128";
  return case_run_bench::Main(argc, argv, spec);
}
