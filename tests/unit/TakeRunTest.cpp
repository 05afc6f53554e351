/*
 * Checks TakeRun, which keeps the takes made on each output during one run and then hands each
 * panel the rows it should show. The helpers build panels from a list of outputs and compare
 * TakeRun's panel lookup with a linear scan. The index cases require that lookup to follow moved
 * panels after end(), and a changed panel count within a run. The apply cases pass takes through
 * keep(), then call apply() with a row finder and a show callback, and expect the shown pairs in
 * order. A last test expects keep() to ask for an apply at kMaxKept.
 */
#include "panel/TakeRun.h"

#include <gtest/gtest.h>
#include <ostream>
#include <utility>

namespace {

// Panels past the end of exchange get no preset exchange, so the default empty list leaves it off
// on every panel.
std::vector<Panel> panelsOn(const std::vector<int> &outputs, const std::vector<bool> &exchange = {})
{
    std::vector<Panel> panels(outputs.size());
    for (size_t p = 0; p < outputs.size(); ++p) {
        panels[p].outputChannel = static_cast<qint16>(outputs[p]);
        panels[p].presetExchange = p < exchange.size() && exchange[p];
    }
    return panels;
}

// Copies the returned span into a vector so EXPECT_EQ can compare it with expectedOn's result.
std::vector<int> onOutput(TakeRun &run, const std::vector<Panel> &panels, int output)
{
    const std::span<const int> found = run.panelsOnOutput(panels, output);
    return {found.begin(), found.end()};
}

// The panels on each output, found the slow way.
std::vector<int> expectedOn(const std::vector<int> &outputs, int output)
{
    std::vector<int> panels;
    for (size_t p = 0; p < outputs.size(); ++p) {
        // A negative output lists no panel, even one whose own output is -1 as in OnNoOutput.
        if (output >= 0 && outputs[p] == output)
            panels.push_back(static_cast<int>(p));
    }
    return panels;
}

// The index after the panels changed: in a new run, or within one when their number changed.
struct IndexCase
{
    const char *name;
    std::vector<int> before;
    std::vector<int> after;
    // True when the panels change in a way the run is told of through end(); the false cases
    // change the panel count, which the lookup is expected to notice within the run.
    bool newRun;
};

void PrintTo(const IndexCase &c, std::ostream *os)
{
    *os << c.name;
}

class TakeRunIndex : public ::testing::TestWithParam<IndexCase>
{ };

TEST_P(TakeRunIndex, FindsThePanelsWhereTheyAreNow)
{
    const IndexCase &c = GetParam();
    TakeRun run;
    const std::vector<Panel> before = panelsOn(c.before);
    // Querying -1 to 7 covers every output the cases use, plus outputs no panel is on, so the run
    // has already answered for the before panels when they change.
    for (int o = -1; o < 8; ++o)
        ASSERT_EQ(onOutput(run, before, o), expectedOn(c.before, o)) << "output " << o;
    if (c.newRun)
        run.end();
    const std::vector<Panel> after = panelsOn(c.after);
    for (int o = -1; o < 8; ++o)
        EXPECT_EQ(onOutput(run, after, o), expectedOn(c.after, o)) << "output " << o;
}

INSTANTIATE_TEST_SUITE_P(Cases, TakeRunIndex,
    ::testing::Values(IndexCase {"Moved", {0, 1, 2}, {2, 1, 0}, true},
        IndexCase {"MovedToOneOutput", {0, 1, 2}, {3, 3, 3}, true},
        IndexCase {"Added", {0, 1}, {0, 1, 1, 6}, false},
        IndexCase {"Removed", {0, 1, 5}, {0, 1}, false},
        IndexCase {"RemovedAndMoved", {0, 1, 5}, {5, 0}, false},
        IndexCase {"OnNoOutput", {0, 1}, {-1, 1}, true}, IndexCase {"LastRemoved", {4}, {}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Takes kept in one run and applied: the shows each panel gets, in order. A panel lists a
// source as row 10 * source + panel, or not at all when it is in `unlisted`.
struct ApplyCase
{
    const char *name;
    std::vector<int> outputs;
    std::vector<bool> exchange;
    std::vector<std::pair<int, int>> takes; // output, source
    std::vector<std::pair<int, int>> shown; // panel, row
    std::vector<std::pair<int, int>> unlisted = {}; // panel, source
};

void PrintTo(const ApplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class TakeRunApply : public ::testing::TestWithParam<ApplyCase>
{ };

TEST_P(TakeRunApply, ShowsTheLastTakesOfEachOutput)
{
    const ApplyCase &c = GetParam();
    const std::vector<Panel> panels = panelsOn(c.outputs, c.exchange);
    TakeRun run;
    for (const auto &[output, source] : c.takes)
        EXPECT_FALSE(run.keep(panels, output, source));
    std::vector<std::pair<int, int>> shown;
    // A listed pair gives row 10 * source + panel, e.g. panel 2 with source 2 gives 22; a pair in
    // unlisted gives -1.
    const auto find = [&c](int p, int source) {
        for (const auto &u : c.unlisted) {
            if (u == std::pair(p, source))
                return -1;
        }
        return 10 * source + p;
    };
    run.apply(panels, find, [&shown](int p, int row) { shown.emplace_back(p, row); });
    EXPECT_EQ(shown, c.shown);

    // Applied once: the next run starts empty.
    shown.clear();
    run.end();
    run.apply(panels, find, [&shown](int p, int row) { shown.emplace_back(p, row); });
    EXPECT_TRUE(shown.empty());
}

// A preset-exchange panel shows the take before the last and then the last (rows 20 then 30 for a
// burst of sources 1, 2, 3), and only the one with a single take. An unlisted last source falls
// back to the take before it (row 20 in AnUnlistedSourceIsPassedOver). In both cases with two
// outputs, the output taken most recently is shown first.
INSTANTIATE_TEST_SUITE_P(Cases, TakeRunApply,
    ::testing::Values(ApplyCase {"OneTake", {0}, {}, {{0, 3}}, {{0, 30}}},
        ApplyCase {"LastOfABurstWins", {0}, {}, {{0, 1}, {0, 2}, {0, 3}}, {{0, 30}}},
        ApplyCase {"PresetExchangeShowsTheOneBeforeFirst", {0}, {true}, {{0, 1}, {0, 2}, {0, 3}},
            {{0, 20}, {0, 30}}},
        ApplyCase {"PresetExchangeWithASingleTake", {0}, {true}, {{0, 3}}, {{0, 30}}},
        ApplyCase {"SeveralPanelsOnOneOutput", {0, 1, 0}, {}, {{0, 2}, {1, 5}},
            {{1, 51}, {0, 20}, {2, 22}}},
        ApplyCase {"OnePanelOfTwoExchanges", {0, 0}, {true, false}, {{0, 1}, {0, 2}},
            {{0, 10}, {0, 20}, {1, 21}}},
        ApplyCase {"OtherOutputsBetweenDoNotCount", {0, 1}, {true, false},
            {{0, 1}, {1, 4}, {1, 5}, {0, 2}}, {{0, 10}, {0, 20}, {1, 51}}},
        ApplyCase {"AnUnlistedSourceIsPassedOver", {0, 0}, {}, {{0, 2}, {0, 3}}, {{0, 20}, {1, 31}},
            {{0, 3}}},
        ApplyCase {"NothingListedShowsNothing", {0}, {}, {{0, 3}}, {}, {{0, 3}}},
        ApplyCase {"AnOutputNoPanelShows", {0}, {}, {{4, 1}}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TakeRun, AskedToApplyWhenTheKeptTakesReachTheirBound)
{
    const std::vector<Panel> panels = panelsOn({0});
    TakeRun run;
    // The kMaxKept - 1 takes made with k from 1, with sources varying as k % 7, stay under the
    // bound; the next one reaches it and keep() returns true.
    for (size_t k = 1; k < TakeRun::kMaxKept; ++k)
        ASSERT_FALSE(run.keep(panels, 0, static_cast<int>(k % 7)));
    EXPECT_TRUE(run.keep(panels, 0, 1));
    EXPECT_FALSE(run.keep(panels, 3, 1)) << "not kept: no panel shows it";
}

} // namespace
