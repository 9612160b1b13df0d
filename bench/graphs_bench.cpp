// What one envelope screen costs on each presenter: the time to draw it and encode it for
// the terminal, and the bytes sent.
#include <benchmark/benchmark.h>

#include "model/new_library.h"
#include "patch/graphs.h"
#include "platform/graphics.h"
#include "platform/graphics_present.h"

namespace talvo {
namespace {

PatchValueTable Values() {
  LibraryState lib;
  // Unpacking comes first because it fills the value table from slot 0; the three values set after
  // it would otherwise be overwritten. They stay in the table only, as nothing packs them back
  // into the bank.
  lib.EditBank = MakeNewLibrary();
  UnpackPatch(lib, 0);
  lib.PatchValues[51].Value = 20;
  lib.PatchValues[52].Value = 15;
  lib.PatchValues[53].Value = 32;
  return lib.PatchValues;
}

void BM_DrawEnvelopes(benchmark::State& state) {
  const PatchValueTable v = Values();
  for (auto _ : state) {
    // A new Graphics each round, so its construction is part of the time and no picture is drawn
    // over the last.
    Graphics g(AdapterKind::kVga);
    std::string error;
    DrawGraphPicture(g, v, false, error);
    benchmark::DoNotOptimize(g.Screen().pixels.data());
  }
}

void BM_Present(benchmark::State& state) {
  const PatchValueTable v = Values();
  auto kind = static_cast<PresenterKind>(state.range(0));
  std::size_t bytes = 0;
  // Drawing is timed here too; subtract BM_DrawEnvelopes to estimate a presenter's own share.
  for (auto _ : state) {
    Graphics g(AdapterKind::kVga);
    std::string error;
    DrawGraphPicture(g, v, false, error);
    std::string out;
    switch (kind) {
      case PresenterKind::kKitty: out = KittyTransmit(g.Screen(), OverlayPlace{}); break;
      case PresenterKind::kSixel: {
        TerminalCapabilities caps;
        caps.cellWidth = 10, caps.cellHeight = 20;
        int w = 0, h = 0;
        SixelSize(caps, w, h);
        // The scaling to w by h counts towards the sixel time.
        out = SixelImage(ScaleFramebuffer(g.Screen(), w, h), OverlayPlace{});
        break;
      }
      case PresenterKind::kText: out = BrailleCells(g.Screen(), g.Texts(), OverlayPlace{}); break;
    }
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(std::string(PresenterKindName(kind)));
  // The sum is divided by the iterations: 3 rounds totalling 15000 bytes report 5000.
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_DrawEnvelopes);
// Each Arg is a separate run, read back through state.range(0); a kind without a case above would
// report 0 bytes.
BENCHMARK(BM_Present)
    ->Arg(static_cast<int>(PresenterKind::kKitty))
    ->Arg(static_cast<int>(PresenterKind::kSixel))
    ->Arg(static_cast<int>(PresenterKind::kText));

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
