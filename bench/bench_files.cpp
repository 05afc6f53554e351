// The file-mode link: a poll tick with nothing changed, and reading the data files of a large
// switcher.

#include "BenchSupport.h"
#include "filelink/NetworkFiles.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kPanels = 60;
const QByteArray kSentinel = QByteArrayLiteral("SENTINEL");

// One tick on a switcher directory whose files did not change since the tick before:
// args (channels, extended). The tick must only look at file times and the map's first byte.
void BM_PollTickUnchanged(benchmark::State &state)
{
    const int channels = static_cast<int>(state.range(0));
    const bool extended = state.range(1) != 0;
    const bench::Switcher &s = bench::switcher(channels, channels, extended);
    bench::Panel panel(s, kPanels);
    Variables &v = panel.v;
    if (!panel.form->session.fileLink()->readServerFiles()) {
        state.SkipWithError("the switcher's files could not be read");
        return;
    }
    panel.form->onPollTimer(); // start-up leaves the status file to the first tick
    // Marks that a tick reading the names or inhibits again would overwrite.
    v.sInputAlpha[0] = kSentinel;
    v.iInhibit(0, 0) = 9;

    for (auto _ : state)
        panel.form->onPollTimer();

    if (v.sInputAlpha[0] != kSentinel || v.iInhibit(0, 0) != 9)
        state.SkipWithError("a tick read files that had not changed");
    else if (!v.bFilesRead || panel.form->session.fileLink()->missedPolls != 0)
        state.SkipWithError("a tick failed");
    state.SetLabel(extended ? "extended files" : "plain files");
}
BENCHMARK(BM_PollTickUnchanged)
    ->ArgNames({"channels", "extended"})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Args({4096, 1})
    ->Unit(benchmark::kMicrosecond);

// The readers on the bytes of the extended files of a 4096 x 4096 switcher, in memory.
void BM_ReadAlpha(benchmark::State &state)
{
    const bench::Switcher &s = bench::switcher(4096, 4096, true);
    Variables v;
    for (auto _ : state) {
        if (!NetworkFiles::readAlpha(s.alpha, true, v)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * s.alpha.size());
}
BENCHMARK(BM_ReadAlpha)->Unit(benchmark::kMicrosecond);

void BM_ReadXptMap(benchmark::State &state)
{
    const bench::Switcher &s = bench::switcher(4096, 4096, true);
    Variables v;
    v.iNumInputs = 4097;
    for (auto _ : state) {
        if (!NetworkFiles::readXptMap(s.xptmap, true, NetworkFiles::kPlainChannels, v)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * s.xptmap.size());
}
BENCHMARK(BM_ReadXptMap)->Unit(benchmark::kMicrosecond);

void BM_ReadInhibits(benchmark::State &state)
{
    const bench::Switcher &s = bench::switcher(4096, 4096, true);
    Variables v;
    if (!NetworkFiles::readAlpha(s.alpha, true, v)) {
        state.SkipWithError("names could not be read");
        return;
    }
    for (auto _ : state) {
        if (!NetworkFiles::readInhibits(s.inhibits, true, v)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * s.inhibits.size());
}
BENCHMARK(BM_ReadInhibits)->Unit(benchmark::kMillisecond);

// Everything the start-up reads, from disk, and every panel's source list rebuilt.
void BM_ReadServerFiles(benchmark::State &state)
{
    const bench::Switcher &s = bench::switcher(4096, 4096, true);
    bench::Panel panel(s, kPanels);
    for (auto _ : state) {
        if (!panel.form->session.fileLink()->readServerFiles()) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetLabel("60 panels");
}
BENCHMARK(BM_ReadServerFiles)->Unit(benchmark::kMillisecond);

} // namespace
