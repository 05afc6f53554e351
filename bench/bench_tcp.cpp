// The TCP/IP link: a storm of takes arriving in one read, and the link-up of a large switcher
// with its memory.

#include "BenchSupport.h"
#include "frames.h"
#include "model/CodePage.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <malloc.h>

namespace {

constexpr int kPanels = 60;
constexpr int kTakes = 100000;
constexpr int kStormOutputs = 4;
// One frame per tick of the 10 ms receive timer: what the panel once drained.
constexpr double kOldFramesPerSecond = 100;

struct Storm
{
    QByteArray bytes;
    std::array<int, kStormOutputs> last {}; // the source each output ends on
};

// kTakes takes over outputs 0 to kStormOutputs - 1 in turn, on sources spread over the
// switcher; `variant` moves every source, so two storms end on different ones.
Storm makeStorm(int sources, int variant)
{
    Storm s;
    s.bytes.reserve(kTakes * 9);
    for (int k = 0; k < kTakes; ++k) {
        const int output = k % kStormOutputs;
        const int source = (k * 131 + variant * 17 + output) % sources;
        s.bytes += switchersim::frames::take(output, source);
        s.last[static_cast<size_t>(output)] = source;
    }
    return s;
}

// Every panel shows the source the storm left on its output.
bool showsStorm(const bench::TcpPanel &panel, const bench::TcpSwitcher &s, const Storm &storm)
{
    for (int p = 0; p < kPanels; ++p) {
        const ::Panel &shown = panel.form->panels[static_cast<size_t>(p)];
        const int source = storm.last[static_cast<size_t>(shown.outputChannel)];
        const QString name = CodePage::decode(s.sourceNames[static_cast<size_t>(source)]);
        if (shown.controls.inUseLabel.caption != name)
            return false;
    }
    return true;
}

// 100 000 takes in one read, 60 panels on four outputs of a switcher of `sources` sources,
// timed until the read returns with every take shown. Two storms in turn, so that every
// iteration changes what the panels show.
void BM_TakeStorm(benchmark::State &state)
{
    const int sources = static_cast<int>(state.range(0));
    const bench::TcpSwitcher &s = bench::tcpSwitcher(sources, 16, 10);
    std::vector<int> outputs;
    for (int p = 0; p < kPanels; ++p)
        outputs.push_back(p % kStormOutputs);
    bench::TcpPanel panel(outputs);
    panel.linkUp(s);
    if (!panel.loaded()) {
        state.SkipWithError("the link did not load the panels");
        return;
    }
    const std::array<Storm, 2> storms = {makeStorm(sources, 0), makeStorm(sources, 1)};
    if (showsStorm(panel, s, storms[0]) || showsStorm(panel, s, storms[1])) {
        state.SkipWithError("the panels show a storm's end before it came");
        return;
    }
    size_t turn = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        panel.socket.incoming = storms[turn].bytes;
        panel.form->session.tcpLink()->onBytesArrived();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        const bool shown = showsStorm(panel, s, storms[turn])
            && panel.form->session.tcpLink()->sRxBuffer.isEmpty();
        turn ^= 1;
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the panels do not show the storm's last takes");
            break;
        }
    }
    // Plain numbers, from the reads' own wall time.
    const double framesPerSecond
        = seconds > 0 ? kTakes * static_cast<double>(state.iterations()) / seconds : 0;
    state.counters["frames_per_s"] = framesPerSecond;
    state.counters["x_old_drain"] = framesPerSecond / kOldFramesPerSecond;
    state.SetLabel("60 panels on 4 outputs");
}
BENCHMARK(BM_TakeStorm)->ArgName("sources")->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// Hostile streams that once cost quadratic time to cut: a megabyte of frame starts that never
// end (each broken off by the next) with an end byte after them, and a frame that never ends
// filling the 4 MiB bound, fed on in 4 KiB reads.
void BM_HostileStream(benchmark::State &state)
{
    const bool endless = state.range(0) == 1;
    bench::TcpPanel panel({0});
    QByteArray starts(1024 * 1024, static_cast<char>(0xFC));
    starts += static_cast<char>(0xFF);
    QByteArray open(4 * 1024 * 1024, '\x01');
    open[0] = static_cast<char>(0xFC);
    const QByteArray more(4096, '\x01');
    for (auto _ : state) {
        if (!endless) {
            panel.socket.incoming = starts;
            panel.form->session.tcpLink()->onBytesArrived();
        } else {
            state.PauseTiming();
            panel.form->session.tcpLink()->sRxBuffer.clear();
            panel.socket.incoming = open;
            panel.form->session.tcpLink()->onBytesArrived();
            state.ResumeTiming();
            for (int k = 0; k < 16; ++k) {
                panel.socket.incoming = more;
                panel.form->session.tcpLink()->onBytesArrived();
            }
        }
        if (panel.form->session.tcpLink()->sRxBuffer.size() > 4 * 1024 * 1024) {
            state.SkipWithError("the buffer outgrew its bound");
            break;
        }
    }
    state.SetLabel(endless ? "4 MiB open frame, then 16 reads of 4 KiB"
                           : "1 MiB of frame starts, then an end byte");
}
BENCHMARK(BM_HostileStream)->ArgName("endless")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Starts a new peak of the resident set at its present size (Linux 4.0 on).
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The link-up of a 4096 x 4096 switcher with 1000 salvos on 60 panels: every table decoded in
// one read, then the poll tick that loads the panels. The resident set is measured around the
// link-up alone: free memory goes back to the system first, the peak is reset, and the
// growth is the peak less the size before, so the window, the prepared frames and the
// benchmark library are not counted. Kept: the growth right after; live: after the
// allocator's free memory went back too.
void BM_LinkUp(benchmark::State &state)
{
    const bench::TcpSwitcher &s = bench::tcpSwitcher(4096, 4096, 1000);
    std::vector<int> outputs;
    for (int p = 0; p < kPanels; ++p)
        outputs.push_back(p * s.destinations / kPanels);
    double peakGrowthMiB = 0;
    double keptMiB = 0;
    double liveMiB = 0;
    double tablesMs = 0;
    double refreshMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<bench::TcpPanel>(outputs);
        malloc_trim(0);
        const bool peakReset = resetPeak();
        const long before = bench::statusKb("VmRSS");
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        panel->socket.incoming = s.linkUp;
        panel->form->session.tcpLink()->onBytesArrived();
        const auto t1 = std::chrono::steady_clock::now();
        panel->form->session.tcpLink()->tcpPollTick();
        const auto t2 = std::chrono::steady_clock::now();

        state.PauseTiming();
        const long peak = bench::statusKb("VmHWM");
        const long after = bench::statusKb("VmRSS");
        // What the loaded state itself holds, without the allocator's free memory.
        malloc_trim(0);
        const long live = bench::statusKb("VmRSS");
        tablesMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        refreshMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        if (!peakReset || before < 0 || peak < 0) {
            state.SkipWithError("cannot read or reset the resident set");
            break;
        }
        peakGrowthMiB = std::max(peakGrowthMiB, (peak - before) / 1024.0);
        keptMiB = std::max(keptMiB, (after - before) / 1024.0);
        liveMiB = std::max(liveMiB, (live - before) / 1024.0);

        // Everything arrived and every panel shows its destination's source.
        const Variables &v = panel->v;
        bool ok = panel->loaded() && v.iNumInputs == s.sources + 1
            && v.iNumOutputs == s.destinations && v.iNumSalvos == s.salvos
            && v.iSalvoKey.size() == static_cast<size_t>(s.salvos)
            && panel->form->session.tcpLink()->sRxBuffer.isEmpty();
        for (int p = 0; ok && p < kPanels; ++p) {
            const size_t pi = static_cast<size_t>(p);
            const int route = s.routes[static_cast<size_t>(outputs[pi])];
            const QString name = route == s.sources
                ? QStringLiteral("- OFF -")
                : CodePage::decode(s.sourceNames[static_cast<size_t>(route)]);
            const DisplayPanel &shown = panel->form->panels[pi].controls;
            const ComboBox &list = shown.sourceList;
            ok = shown.inUseLabel.caption == name && list.items.size() == s.sources + 1
                && list.text() == name;
        }
        panel.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the link-up did not load the panels as sent");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["peak_MiB"] = peakGrowthMiB;
    state.counters["kept_MiB"] = keptMiB;
    state.counters["live_MiB"] = liveMiB;
    state.counters["tables_ms"] = n > 0 ? tablesMs / n : 0;
    state.counters["refresh_ms"] = n > 0 ? refreshMs / n : 0;
    state.SetLabel("4096 x 4096, 1000 salvos, 60 panels");
}
BENCHMARK(BM_LinkUp)->Unit(benchmark::kMillisecond);

} // namespace
