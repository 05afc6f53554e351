// The panels' source lists: 60 panels with Hide Inhibits on, one source in eight inhibited
// for each panel's destination, rebuilt as the poll and start-up rebuild them; and, as the
// yardstick, the exchange sort the source tables were once sorted with.

#include "BenchSupport.h"
#include "model/CodePage.h"

#include <benchmark/benchmark.h>
#include <utility>
#include <vector>

namespace {

constexpr int kPanels = 60;

// A main window after start-up on a switcher of `sources` sources and destinations.
std::unique_ptr<bench::Panel> startedPanel(benchmark::State &state, int sources)
{
    auto panel = std::make_unique<bench::Panel>(bench::switcher(sources, sources, true), kPanels);
    if (!panel->form->session.fileLink()->readServerFiles()) {
        state.SkipWithError("the switcher's files could not be read");
        return nullptr;
    }
    return panel;
}

QString upper(const QByteArray &name)
{
    QString key = CodePage::decode(name);
    for (QChar &c : key)
        c = c.toUpper();
    return key;
}

// The former way to build a panel's source table: the names in alpha order, inhibited ones
// marked with a leading "{", then for every row a and every later row b, rows swapped when
// b's name is not empty and a's upper-cased name is greater than b's, upper-casing both at
// each comparison. For measuring only.
void exchangeSortTable(const Variables &v, ::Panel &panel)
{
    const int n = v.iNumInputs;
    const int output = panel.outputChannel;
    std::vector<QByteArray> names(static_cast<size_t>(n));
    std::vector<qint16> channels(static_cast<size_t>(n));
    bool marked = false;
    for (int k = 0; k < n; ++k) {
        const qint16 channel = v.iInputChannel[static_cast<size_t>(k)];
        QByteArray name = v.sInputAlpha[static_cast<size_t>(k)];
        if (panel.hideInhibits && v.iInhibit.value(output, channel) == 1) {
            name = '{' + name.mid(1, 7);
            marked = true;
        }
        names[static_cast<size_t>(k)] = name;
        channels[static_cast<size_t>(k)] = channel;
    }
    if (panel.hideInhibits && marked) {
        for (size_t a = 0; a < names.size(); ++a) {
            for (size_t b = a + 1; b < names.size(); ++b) {
                if (!names[b].isEmpty() && upper(names[a]) > upper(names[b])) {
                    std::swap(names[a], names[b]);
                    std::swap(channels[a], channels[b]);
                }
            }
        }
    }
    panel.resetSources(n);
    for (int k = 0; k < n; ++k) {
        panel.sourceNames.set(k, names[static_cast<size_t>(k)]);
        panel.sourceChannels.set(k, channels[static_cast<size_t>(k)]);
        panel.sourceHidden.set(k, char(names[static_cast<size_t>(k)].startsWith('{')));
    }
}

// The upper-cased names a panel's list offers, in table order: what both sorts must agree on
// (rows of equal names may come in another order, and the OFF source has a place of its own).
std::vector<QString> listedKeys(const ::Panel &panel)
{
    std::vector<QString> keys;
    for (int k = 0; k < panel.sourceNames.size(); ++k) {
        const QByteArray &name = panel.sourceNames(k);
        if (!panel.rowHidden(k) && name != "- OFF -")
            keys.push_back(upper(name));
    }
    return keys;
}

void BM_LoadInputCombo(benchmark::State &state)
{
    const auto panel = startedPanel(state, static_cast<int>(state.range(0)));
    if (!panel)
        return;
    for (auto _ : state) {
        for (int p = 0; p < kPanels; ++p)
            panel->form->feed.loadSourceList(p);
    }
    state.SetItemsProcessed(state.iterations() * kPanels);
    state.SetLabel("60 panels");
}
BENCHMARK(BM_LoadInputCombo)
    ->ArgName("sources")
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

// The table sort alone, the part the baseline stands against.
void BM_InhibitSort(benchmark::State &state)
{
    const auto panel = startedPanel(state, static_cast<int>(state.range(0)));
    if (!panel)
        return;
    for (auto _ : state) {
        for (int p = 0; p < kPanels; ++p)
            panel->form->feed.sortByInhibits(p);
    }
    state.SetItemsProcessed(state.iterations() * kPanels);
    state.SetLabel("60 panels");
}
BENCHMARK(BM_InhibitSort)->ArgName("sources")->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ExchangeSortBaseline(benchmark::State &state)
{
    const auto panel = startedPanel(state, static_cast<int>(state.range(0)));
    if (!panel)
        return;
    const Variables &v = panel->v;
    std::vector<::Panel> &panels = panel->form->panels;
    // Both sorts must give panel 0 the same list, or the comparison means nothing.
    panel->form->feed.sortByInhibits(0);
    const std::vector<QString> expected = listedKeys(panels[0]);
    exchangeSortTable(v, panels[0]);
    if (listedKeys(panels[0]) != expected) {
        state.SkipWithError("the baseline sorts differently");
        return;
    }
    for (auto _ : state) {
        for (::Panel &p : panels)
            exchangeSortTable(v, p);
    }
    state.SetItemsProcessed(state.iterations() * kPanels);
    state.SetLabel("60 panels");
}
// At 4096 sources one pass takes about a minute and a half on the machine of the README.
BENCHMARK(BM_ExchangeSortBaseline)
    ->ArgName("sources")
    ->Arg(1024)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExchangeSortBaseline)
    ->ArgName("sources")
    ->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
