// The multi-channel window's handshake with fakes of Volumetrix and the DCE
// module, offscreen: Layerblend's action 0 up to the window shown, then its
// close and release.

#include "plugins/layerblend/MCPluginInstance.h"
#include "plugins/layerblend/ui/TMCForm.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"

#include <QApplication>
#include <QMenu>

#include <benchmark/benchmark.h>

namespace {

void BM_WindowHandshake(benchmark::State &state) {
  ListHost host;
  StateMCDomain domain;
  domain.r_getFrameWidth = 300;
  TestWindow window("Structural");
  window.AddImages(3, 64, 64, [](int i, int k) { return k + i; });
  QWidget owner;
  window.component = &owner;
  host.windows = {&window};
  host.active = &window;
  host.Add("Volumetrix").onPerform = [&](unsigned i) {
    if (i == 7)
      window.setCookie("MCDomainInterface", static_cast<TMCDomainInterface *>(&domain));
  };
  host.Add("Ktransmap");
  InstallLayerblendWindows();
  MCPluginInstance plugin(&host);
  for (auto _ : state) {
    plugin.performAction(0);
    state.PauseTiming();
    plugin.performAction(1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  RemoveLayerblendWindows();
}

} // namespace

BENCHMARK(BM_WindowHandshake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
