// The batch runs' configuration records (Config_<prefix>.txt): nothing in
// the program reads them back, so what comes from outside is what goes
// into them, the edits' texts (prefix, file names, the SVD threshold and
// scaling factor as typed) and the settings' numbers. The input's lines
// (a saved record's at first) are those texts, its bytes the switches and
// numbers; each of the perfusion, DCE and ASL records is saved and must
// hold exactly its lines, each ended by CR LF, and every number written
// must read back as the single-precision value it came from.

#include "fuzz/FuzzSupport.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/BatchDceAslRules.h"
#include "plugins/runqueue/BatchPerfusion.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Bytes of the input taken in turn for switches and numbers, zero past its end.
class Bits {
public:
  Bits(const uint8_t *data, size_t size) : p(data), n(size) {}
  uint8_t Byte() { return at < n ? p[at++] : 0; }
  bool Flag() { return Byte() & 1; }
  int Small(int count) { return Byte() % count; }
  float Real() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
      v = v << 8 | Byte();
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }

private:
  const uint8_t *p;
  size_t n, at = 0;
};

void Saved(const std::vector<std::string> &lines) {
  const std::string path = fuzzsupport::Scratch() + "Config_record.txt";
  batchrules::SaveRecord(path, lines);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected;
  for (const std::string &line : lines)
    expected += line + "\r\n";
  if (bytes != expected)
    __builtin_trap();
}

// A number as the records write it reads back as the value it came from.
void ReadsBack(float value) {
  const std::string text = batchrules::RealText(double(value));
  if (!std::isfinite(value))
    return;
  char *end = nullptr;
  const double back = std::strtod(text.c_str(), &end);
  if (*end != '\0' || float(back) != value)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> texts;
  const std::string input(reinterpret_cast<const char *>(data), size);
  for (size_t from = 0; from <= input.size() && texts.size() < 8;) {
    const size_t end = input.find('\n', from);
    std::string line = input.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    texts.push_back(line);
    if (end == std::string::npos)
      break;
    from = end + 1;
  }
  texts.resize(8);
  Bits bits(data, size);

  batchperfusion::PerfConfigTexts perf;
  perf.prefix = texts[0];
  perf.svdThreshold = texts[1];
  perf.scalingFactor = texts[2];
  perf.removeSpikes = bits.Flag();
  perf.motionCorrection = bits.Flag();
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fRemoveVessels = bits.Flag();
  p.fLeakageCorrect = bits.Flag();
  p.fLeakageCorrMethod = bits.Small(3);
  p.fParametricResidueFit = bits.Flag();
  p.fKtransCutoff = bits.Real();
  p.normalizeAUC = bits.Flag();
  TBatchAttrib::GetInstance()->bGlobalResCorr = bits.Flag();
  Saved(batchperfusion::PerfConfigLines(perf));
  ReadsBack(p.fKtransCutoff);

  batchrules::DceRecord dce;
  dce.prefix = texts[0];
  dce.kineticModel = batchrules::KineticModelCode(bits.Small(6), 200);
  dce.aifSource = bits.Flag() ? 2 : 3;
  dce.popAIFType = bits.Small(3);
  dce.aifFileName = texts[3];
  dce.useCarryOnAIF = bits.Flag();
  dce.estimateGlobalDelay = bits.Flag();
  dce.fixedDelay = bits.Byte() - 128;
  dce.hctFactor = bits.Real();
  dce.doTempSmooth = bits.Flag();
  dce.siConvType = bits.Small(6);
  dce.fixedT1 = bits.Flag();
  dce.t1BaselineValue = bits.Real();
  dce.t1Map = texts[4];
  Saved(batchrules::DceRecordLines(dce));
  ReadsBack(dce.hctFactor);
  ReadsBack(dce.t1BaselineValue);

  batchrules::AslRecord asl;
  asl.prefix = texts[0];
  asl.doMoCo = bits.Flag();
  asl.excludeOutliers = bits.Flag();
  asl.tr = bits.Real();
  asl.pld = bits.Real();
  asl.moSource = 1 + bits.Small(3);
  asl.moValue = bits.Real();
  asl.moImageName = texts[5];
  asl.correctT1 = bits.Flag();
  asl.t1Ref = bits.Real();
  asl.normMethod = 1 + bits.Small(3);
  asl.globalCBF = bits.Real();
  asl.sliceWise = bits.Flag();
  Saved(batchrules::AslRecordLines(asl));
  for (double v : {asl.tr, asl.pld, asl.moValue, asl.t1Ref, asl.globalCBF})
    ReadsBack(float(v));
  return 0;
}
