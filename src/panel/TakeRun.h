#pragma once

#include "Panel.h"

#include <array>
#include <functional>
#include <span>
#include <vector>

// The takes of a run on their way to the display panels. A link reports takes one after
// another up to the end of a run of changes; of those on one output only the last ones can
// show, so they are kept and reach the panels together when the run ends, before anything
// else does.
class TakeRun
{
public:
    // The panels on an output channel, from an index of the panels by output. The index is
    // checked against the panels' outputs at the first take of every run and made again when
    // any differs, so that panels added, removed or moved to another output are always found
    // where they are.
    std::span<const int> panelsOnOutput(const std::vector<Panel> &panels, int output);

    // Keeps a take of `source` to `output` when a panel shows that output; true when so many
    // wait that they should be applied now.
    bool keep(const std::vector<Panel> &panels, int output, int source);

    // The kept takes, as the panels would show them one by one: from the last take back, each
    // panel on a taken output looks for the last source its table lists (`find`: its table row,
    // or -1) and, with preset exchange, the one before; `show` then shows those rows on it,
    // the earlier first.
    using Find = std::function<int(int panel, int source)>;
    using Show = std::function<void(int panel, int row)>;
    void apply(const std::vector<Panel> &panels, const Find &find, const Show &show);

    // The run is over: the panels may change before the next one.
    void end() { m_index.checked = false; }

    static constexpr size_t kMaxKept = 4096;

private:
    struct Index
    {
        std::vector<qint16> outputs; // each panel's output when the index was made
        std::vector<int> first; // by output channel: where its panels start in `panels`
        std::vector<int> panels; // panel numbers, grouped by output in order
        bool checked = false; // in the run under way
    };
    Index m_index;
    void check(const std::vector<Panel> &panels);

    struct Take
    {
        int output = 0;
        int source = 0;
    };
    std::vector<Take> m_kept;

    // Kept from run to run, so that applying allocates nothing.
    struct Found
    {
        int wanted = 0; // sources the panel looks for: 2 with preset exchange, else 1
        int count = 0; // found so far
        std::array<int, 2> rows {}; // their table rows, the last take's first
    };
    std::vector<Found> m_found; // by panel
    std::vector<int> m_looking; // by output: panels still looking, -1 before the first take
    std::vector<int> m_outputs; // the outputs the kept takes reached
};
